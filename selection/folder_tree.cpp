/*
 * Scans a source folder and its subfolders into a tree of picture lists, then turns that tree into
 * the folder sources an album is built from. The scan walks depth first, giving every folder an
 * index after its parent's, and records each subfolder it will not enter with a reason for the
 * user. Folders are told apart by device and inode, so a folder reached through links is entered
 * once, and the album folder and reserved output folders are never entered. albumFolders relies on
 * the parent-before-child numbering to total pictures bottom up, drops sub-albums with nothing
 * included, and sorts the rest by the tree's order.
 */
#include "selection/folder_tree.h"

#include "album/media_kinds.h"

#include "album/output_kinds.h"
#include "album/picture_names.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "selection/folder_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>
#include <utility>

namespace ombrel {

namespace {

using FolderKey = std::pair<std::uint64_t, std::uint64_t>;

// A folder's identity as device and inode, so two paths reaching one folder through links give
// equal keys; on failure the status error is handed back through error when it is asked for.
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

std::string cannotBeRead(int error) {
    // Permission errors get a hint about read rights; any other error asks the user to mend or
    // remove the entry.
    return "cannot be read: " + systemReason(error) +
           (error == EACCES || error == EPERM
                ? "; give yourself the right to read it to take its pictures in"
                : "; mend or remove it to take its pictures in");
}

// The folder's entries in listing order, with those a platform path cannot hold among them:
// a folder named "Party 10:30" is as much a part of the tree as any other. A name that cannot be
// looked at as a platform path (it holds a backslash) is given as a folder, for the walk to say
// why it is left out.
std::vector<FolderEntry> foldersAndFilesOf(FileSystem& fileSystem, const std::string& path) {
    std::vector<FolderEntry> entries = fileSystem.listFolder(path);
    const std::vector<std::string> others = fileSystem.unrepresentableNames(path);
    // With no extra names, the listing order of listFolder is kept as it is; only a merged list is
    // sorted again.
    if (others.empty())
        return entries;
    for (const std::string& name : others) {
        FolderEntry entry;
        entry.name = name;
        entry.hidden = name[0] == '.';
        // A name holding a backslash cannot be joined into a platform path, so it is looked at
        // through its host path instead.
        if (name.find('\\') != std::string::npos) {
            const std::string host = fileSystem.hostPath(path) + "/" + name;
            entry.isFolder = fileSystem.hostStatus(host, true).isFolder();
        } else {
            entry.isFolder = fileSystem.status(joinPath(path, name), true).isFolder();
        }
        // Files a platform path cannot hold are the check's to name.
        if (entry.isFolder)
            entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FolderEntry& a, const FolderEntry& b) {
                         const std::u32string keyA = upperCaseKey(a.name);
                         const std::u32string keyB = upperCaseKey(b.name);
                         // Upper-cased key first and raw bytes to break ties, so names that differ
                         // only in case still get a fixed order.
                         return keyA != keyB ? keyA < keyB : a.name < b.name;
                     });
    return entries;
}

} // namespace

FolderTreeOptions folderTreeOptionsFor(const AlbumSettings& settings) {
    // The album counts as written beside its pictures when the two paths match with ASCII letter
    // case ignored: "c:\Photos" and "C:\PHOTOS" do.
    FolderTreeOptions options;
    // Only an album written beside its pictures puts its own folders into the source folders:
    // anywhere else a folder of that name is the user's.
    if (upperAscii(settings.albumFolder) == upperAscii(settings.sourceFolder)) {
        if (usesImageSubfolder(settings)) {
            options.reservedNames.push_back(settings.imageSubfolder);
        } else {
            // Display copies and row thumbnails lie beside the thumbnails, here beside the
            // pictures; renditions and posters too, with all media.
            for (const OutputKindTraits& traits : outputKinds())
                if (traits.folder)
                    options.reservedNames.emplace_back(traits.folder);
            if (settings.allMedia) {
                options.reservedNames.emplace_back(kRenditionFolderName);
                options.reservedNames.emplace_back(kPosterFolderName);
            }
        }
    }
    options.allMedia = settings.allMedia;
    options.albumFolder = settings.albumFolder;
    return options;
}

std::pair<std::string, std::string> splitRelativePath(const std::string& relativePath) {
    std::vector<std::string> parts;
    std::string part;
    // The appended slash flushes the last part; empty parts and "." are dropped, so "a/./b//c.jpg"
    // gives {"a\b", "c.jpg"} and an empty path gives two empty strings.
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
    // Reserved names are matched by upper-cased key against the entries of every scanned folder,
    // not only the top one.
    std::set<std::u32string> reserved;
    for (const std::string& name : options.reservedNames)
        reserved.insert(upperCaseKey(name));
    // An album folder that does not exist has no key, and so it excludes nothing.
    const std::optional<FolderKey> album =
        options.albumFolder.empty() ? std::nullopt : folderKeyOf(fileSystem, options.albumFolder);

    std::set<FolderKey> entered;
    // The source itself counts as entered, so a link back up to it is reported like any other
    // repeat.
    if (const std::optional<FolderKey> top = folderKeyOf(fileSystem, sourceFolder))
        entered.insert(*top);
    // Index 0 is the source, with an empty relative path; the stack holds the indices still to be
    // listed.
    tree.folders_.push_back({});
    std::vector<std::size_t> stack = {0};
    while (!stack.empty()) {
        const std::size_t index = stack.back();
        stack.pop_back();
        const std::string path = tree.folders_[index].relativePath.empty()
                                     ? sourceFolder
                                     : joinPath(sourceFolder, tree.folders_[index].relativePath);
        // Each folder's pictures are read when it is popped, with the tree's order and media
        // choice.
        tree.folders_[index].pictures =
            PictureList::scan(fileSystem, path, order, options.allMedia);
        std::vector<std::size_t> children;
        // Tests run in a fixed order: reserved name, backslash, hidden, not a folder, unreadable
        // status, album folder, already entered, unreadable listing; only an entry that passes all
        // of them becomes a child.
        for (const FolderEntry& entry : foldersAndFilesOf(fileSystem, path)) {
            if (reserved.count(upperCaseKey(entry.name)))
                continue;
            const std::string childPath = joinPath(path, entry.name);
            if (entry.name.find('\\') != std::string::npos) {
                if (entry.isFolder)
                    tree.skipped_.push_back(
                        {childPath,
                         {{"has a backslash in its name, which no path of the album can hold; "
                           "rename the folder to take its pictures in"}},
                         fileSystem.hostPath(path) + "/" + entry.name});
                continue;
            }
            if (entry.hidden) {
                // Said only where it matters: a hidden folder of pictures.
                if (entry.isFolder && !listPictures(fileSystem, childPath).empty())
                    tree.skipped_.push_back(
                        {childPath,
                         {{"is hidden (its name starts with a dot); rename it without the dot "
                           "to take its pictures in"}}});
                continue;
            }
            if (!entry.isFolder) {
                // A link that leads round in a circle is neither file nor folder: say so.
                if (entry.system &&
                    fileSystem.status(childPath, false).kind == FileStatus::Kind::Other &&
                    fileSystem.status(childPath, true).error == ELOOP)
                    tree.skipped_.push_back({childPath, {{cannotBeRead(ELOOP)}}});
                continue;
            }
            int error = 0;
            const std::optional<FolderKey> key = folderKeyOf(fileSystem, childPath, &error);
            if (!key) {
                tree.skipped_.push_back({childPath, {{cannotBeRead(error)}}});
                continue;
            }
            // The album's own folder, wherever it lies in the tree, is passed over without a
            // message.
            if (album && *key == *album)
                continue;
            if (entered.count(*key)) {
                tree.skipped_.push_back(
                    {childPath,
                     {{"is a folder the album already holds (a link back up, or a "
                       "second link to one folder); its pictures are in the album once, where "
                       "it is first reached"}}});
                continue;
            }
            if (const int error = fileSystem.folderReadError(childPath)) {
                tree.skipped_.push_back({childPath, {{cannotBeRead(error)}}});
                continue;
            }
            // Marked on entry, so of two links to one folder, the one first reached in depth-first
            // listing order wins and the later one is reported.
            entered.insert(*key);
            Folder child;
            const std::string& parentPath = tree.folders_[index].relativePath;
            // The parent's path is read before the push below, which may move the elements of
            // folders_; every child gets an index larger than its parent's.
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
    // Nothing is left out after a scan; leftOut_ holds one flag per folder.
    tree.leftOut_.assign(tree.folders_.size(), false);
    return tree;
}

std::optional<std::size_t> PictureTree::findFolder(const std::string& relativePath) const {
    // The path is normalised the same way, so "a/b/" and "a\b" both find "a\b", and an empty path
    // finds the source at index 0; matching is exact, letter case included.
    const auto [folder, name] = splitRelativePath(relativePath);
    const std::string wanted = folder.empty() ? name : folder + "\\" + name;
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].relativePath == wanted)
            return i;
    return std::nullopt;
}

bool PictureTree::isLeftOut(std::size_t folder) const {
    // A folder counts as left out when it or any folder above it is marked, walking parent links
    // up to the source.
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
    // Only pictures marked included, in folders not left out, are counted.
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
        // A folder marked left out keeps a count of zero, so its parent drops it; its descendants
        // may still be totalled, but the walk from the source below never reaches them.
        if (leftOut_[f])
            continue;
        for (std::size_t k = 0; k < folder.pictures.size(); ++k)
            if (folder.pictures.included(k)) {
                // A folder's cover is its first included picture in list order; failing that, the
                // first sub-album's cover after sorting.
                if (covers[f].empty())
                    covers[f] = joinPath(folder.pictures.folder(), folder.pictures.name(k));
                ++counts[f];
            }
        // Sub-albums with nothing included are dropped; a child's count is already final because
        // its higher index was handled first.
        for (const std::size_t child : folder.children)
            if (!leftOut_[child] && counts[child] > 0)
                children[f].push_back(child);
        auto& subs = children[f];
        switch (order_) {
        // Name order keeps the children in the order the scan found them.
        case PictureOrder::Name:
            break;
        case PictureOrder::Natural:
            std::stable_sort(subs.begin(), subs.end(), [&](std::size_t a, std::size_t b) {
                return naturalLess(folders_[a].name, folders_[b].name);
            });
            break;
        // Timed orders compare the taken or modified time of each sub-album's cover picture, and
        // the stable sort keeps found order among equal times.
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
            // Counts include every sub-album below, so a folder with 2 pictures and sub-albums of
            // 3 and 5 totals 10.
            counts[f] += counts[sub];
            if (covers[f].empty())
                covers[f] = covers[sub];
        }
    }

    // Numbered anew depth first, so that every folder comes after its parent.
    std::vector<TreeFolderSource> sources;
    // The second walk starts at the source, which is always emitted even with no pictures, and
    // carries each entry's new parent index.
    std::vector<std::pair<std::size_t, std::optional<std::size_t>>> stack = {{0, std::nullopt}};
    while (!stack.empty()) {
        const auto [f, parent] = stack.back();
        stack.pop_back();
        const std::size_t index = sources.size();
        if (parent)
            sources[*parent].children.push_back(index);
        sources.push_back({folders_[f].relativePath, folders_[f].pictures.images(), {}});
        // Pushed in reverse so the first sorted sub-album is popped next: a source with sub-albums
        // A, holding A1, then B yields 0 source, 1 A, 2 A1, 3 B, with children {1, 3} and {2}.
        for (auto it = children[f].rbegin(); it != children[f].rend(); ++it)
            stack.emplace_back(*it, index);
    }
    return sources;
}

} // namespace ombrel
