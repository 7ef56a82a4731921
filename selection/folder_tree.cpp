#include "selection/folder_tree.h"

#include "album/media_kinds.h"

#include "album/output_kinds.h"
#include "album/picture_names.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>
#include <utility>

namespace ombrel {

namespace {

using FolderKey = std::pair<std::uint64_t, std::uint64_t>;

std::optional<FolderKey> folderKeyOf(FileSystem& fileSystem, const std::string& path,
                                     int* error = nullptr) {
    const FileStatus status = fileSystem.status(path, true);
    if (status.kind == FileStatus::Kind::None) {
        if (error)
            *error = status.error;
        return std::nullopt;
    }
    return FolderKey{status.identity.device, status.identity.inode};
}

} // namespace

FolderTreeOptions folderTreeOptionsFor(const AlbumSettings& settings) {
    FolderTreeOptions options;
    if (usesImageSubfolder(settings))
        options.reservedNames.push_back(settings.imageSubfolder);
    // Display copies and row thumbnails lie beside the thumbnails: in the image subfolder, or
    // beside the pictures without one.
    for (const OutputKindTraits& traits : outputKinds())
        if (traits.folder)
            options.reservedNames.emplace_back(traits.folder);
    if (settings.allMedia) {
        options.reservedNames.emplace_back(kRenditionFolderName);
        options.reservedNames.emplace_back(kPosterFolderName);
        options.allMedia = true;
    }
    options.albumFolder = settings.albumFolder;
    return options;
}

std::pair<std::string, std::string> splitRelativePath(const std::string& relativePath) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : relativePath + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.empty())
        return {};
    std::string folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        folder += (folder.empty() ? "" : "\\") + parts[i];
    return {folder, parts.back()};
}

PictureTree PictureTree::scan(FileSystem& fileSystem, const std::string& sourceFolder,
                              PictureOrder order, const FolderTreeOptions& options) {
    PictureTree tree;
    tree.fileSystem_ = &fileSystem;
    tree.source_ = sourceFolder;
    tree.order_ = order;
    std::set<std::u32string> reserved;
    for (const std::string& name : options.reservedNames)
        reserved.insert(upperCaseKey(name));
    const std::optional<FolderKey> album =
        options.albumFolder.empty() ? std::nullopt : folderKeyOf(fileSystem, options.albumFolder);

    std::set<FolderKey> entered;
    if (const std::optional<FolderKey> top = folderKeyOf(fileSystem, sourceFolder))
        entered.insert(*top);
    tree.folders_.push_back({});
    std::vector<std::size_t> stack = {0};
    while (!stack.empty()) {
        const std::size_t index = stack.back();
        stack.pop_back();
        const std::string path = tree.folders_[index].relativePath.empty()
                                     ? sourceFolder
                                     : joinPath(sourceFolder, tree.folders_[index].relativePath);
        tree.folders_[index].pictures =
            PictureList::scan(fileSystem, path, order, options.allMedia);
        std::vector<std::size_t> children;
        for (const FolderEntry& entry : fileSystem.listFolder(path)) {
            if (entry.hidden || reserved.count(upperCaseKey(entry.name)))
                continue;
            const std::string childPath = joinPath(path, entry.name);
            if (!entry.isFolder) {
                // A link that leads round in a circle is neither file nor folder: say so.
                if (entry.system &&
                    fileSystem.status(childPath, false).kind == FileStatus::Kind::Other &&
                    fileSystem.status(childPath, true).error == ELOOP)
                    tree.skipped_.push_back(
                        {childPath, {{"cannot be read: " + systemReason(ELOOP)}}});
                continue;
            }
            int error = 0;
            const std::optional<FolderKey> key = folderKeyOf(fileSystem, childPath, &error);
            if (!key) {
                tree.skipped_.push_back({childPath, {{"cannot be read: " + systemReason(error)}}});
                continue;
            }
            if (album && *key == *album)
                continue;
            if (entered.count(*key)) {
                tree.skipped_.push_back(
                    {childPath,
                     {{"is a folder the album already holds (a link back up, or a "
                       "second link to one folder)"}}});
                continue;
            }
            if (const int error = fileSystem.folderReadError(childPath)) {
                tree.skipped_.push_back({childPath, {{"cannot be read: " + systemReason(error)}}});
                continue;
            }
            entered.insert(*key);
            Folder child;
            const std::string& parentPath = tree.folders_[index].relativePath;
            child.relativePath = parentPath.empty() ? entry.name : parentPath + "\\" + entry.name;
            child.name = entry.name;
            child.parent = index;
            children.push_back(tree.folders_.size());
            tree.folders_.push_back(std::move(child));
        }
        tree.folders_[index].children = children;
        // Depth first, in listing order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    tree.leftOut_.assign(tree.folders_.size(), false);
    return tree;
}

std::optional<std::size_t> PictureTree::findFolder(const std::string& relativePath) const {
    const auto [folder, name] = splitRelativePath(relativePath);
    const std::string wanted = folder.empty() ? name : folder + "\\" + name;
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].relativePath == wanted)
            return i;
    return std::nullopt;
}

bool PictureTree::isLeftOut(std::size_t folder) const {
    for (std::optional<std::size_t> f = folder; f; f = folders_[*f].parent)
        if (leftOut_[*f])
            return true;
    return false;
}

void PictureTree::reorder(PictureOrder order) {
    order_ = order;
    for (Folder& folder : folders_)
        folder.pictures.reorder(order);
}

std::size_t PictureTree::includedCount() const {
    std::size_t count = 0;
    for (std::size_t f = 0; f < folders_.size(); ++f)
        if (!isLeftOut(f))
            for (std::size_t k = 0; k < folders_[f].pictures.size(); ++k)
                count += folders_[f].pictures.included(k) ? 1 : 0;
    return count;
}

std::vector<TreeFolderSource> PictureTree::albumFolders() const {
    const std::size_t n = folders_.size();
    std::vector<int> counts(n, 0);
    std::vector<std::string> covers(n); // platform path of the first included picture
    std::vector<std::vector<std::size_t>> children(n);
    // Bottom up: every folder comes after its parent, so its sub-albums are ordered before it.
    for (std::size_t f = n; f-- > 0;) {
        const Folder& folder = folders_[f];
        if (leftOut_[f])
            continue;
        for (std::size_t k = 0; k < folder.pictures.size(); ++k)
            if (folder.pictures.included(k)) {
                if (covers[f].empty())
                    covers[f] = joinPath(folder.pictures.folder(), folder.pictures.name(k));
                ++counts[f];
            }
        for (const std::size_t child : folder.children)
            if (!leftOut_[child] && counts[child] > 0)
                children[f].push_back(child);
        auto& subs = children[f];
        switch (order_) {
        case PictureOrder::Name:
            break;
        case PictureOrder::Natural:
            std::stable_sort(subs.begin(), subs.end(), [&](std::size_t a, std::size_t b) {
                return naturalLess(folders_[a].name, folders_[b].name);
            });
            break;
        case PictureOrder::Taken:
        case PictureOrder::Modified: {
            std::vector<std::pair<PictureTime, std::size_t>> timed;
            for (const std::size_t sub : subs)
                timed.emplace_back(order_ == PictureOrder::Taken
                                       ? takenTimeOf(*fileSystem_, covers[sub])
                                       : modifiedTimeOf(*fileSystem_, covers[sub]),
                                   sub);
            std::stable_sort(timed.begin(), timed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t k = 0; k < subs.size(); ++k)
                subs[k] = timed[k].second;
            break;
        }
        }
        for (const std::size_t sub : subs) {
            counts[f] += counts[sub];
            if (covers[f].empty())
                covers[f] = covers[sub];
        }
    }

    // Numbered anew depth first, so that every folder comes after its parent.
    std::vector<TreeFolderSource> sources;
    std::vector<std::pair<std::size_t, std::optional<std::size_t>>> stack = {{0, std::nullopt}};
    while (!stack.empty()) {
        const auto [f, parent] = stack.back();
        stack.pop_back();
        const std::size_t index = sources.size();
        if (parent)
            sources[*parent].children.push_back(index);
        sources.push_back({folders_[f].relativePath, folders_[f].pictures.images(), {}});
        for (auto it = children[f].rbegin(); it != children[f].rend(); ++it)
            stack.emplace_back(*it, index);
    }
    return sources;
}

} // namespace ombrel
