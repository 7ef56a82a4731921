/*
 * Turns a walked source tree into one run plan per album folder. planTree first checks that every
 * child comes after its parent, then counts included pictures bottom up. It plans each kept folder
 * with settings derived from its parent's, then fills covers from the bottom and sub-album entries
 * and breadcrumb links from the top, and finally builds a run order that writes children first.
 * Indices in tree.folders differ from those in the source list, and `planned` maps one to the
 * other. readCaptions and readFacts run the per-plan steps for every folder against the top's
 * source folder.
 */
#include "album/album_tree.h"

#include "album/modern_pages.h"
#include "album/output_kinds.h"
#include "album/picture_names.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

namespace ombrel {

namespace {

// Takes the text after the last backslash, or the whole path when it has none; "a\b\c" gives "c".
std::string lastComponentOf(const std::string& relativePath) {
    const std::size_t slash = relativePath.rfind('\\');
    return slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
}

// An empty folder reference (the top) leaves the name alone, so joinReference("", "x") is "x" and
// joinReference("a", "x") is "a\x".
std::string joinReference(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "\\" + name;
}

// Counts only images marked included; an empty list gives 0.
int includedCount(const ImageList& images) {
    int count = 0;
    for (const ImageEntry& image : images)
        count += image.included ? 1 : 0;
    return count;
}

// A byte sequence at the start of `text` that is one UTF-8 character; 0 when there is none.
std::size_t utf8CharacterAt(std::string_view text) {
    // The lead byte fixes the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; a continuation byte or any other lead gives 0. Callers pass non-empty text, as front()
    // needs.
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = lead < 0x80       ? 1
                               : lead >> 5 == 6  ? 2
                               : lead >> 4 == 14 ? 3
                               : lead >> 3 == 30 ? 4
                                                 : 0;
    // A sequence cut off by the end of the text, or one isValidUtf8 rejects, counts as no
    // character.
    if (length == 0 || length > text.size() || !isValidUtf8(text.substr(0, length)))
        return 0;
    return length;
}

// The name with each byte not part of UTF-8 as "_", and each control character as `control`.
std::string withReadableCharacters(const std::string& name, bool forFolder) {
    std::string out;
    // i advances by a whole character each pass, or by one byte when no character starts at i, so
    // it never lands inside a kept character.
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = utf8CharacterAt(std::string_view(name).substr(i));
        if (length == 0) {
            out += '_';
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[i]);
        // Control bytes (below 0x20, and 0x7F) become "_" in a folder name and a space in a title.
        if (length == 1 && (c < 0x20 || c == 0x7F))
            out += forFolder ? '_' : ' ';
        else if (length == 1 && forFolder && !isRepresentableName(std::string(1, name[i])))
            out += '_';
        else
            out.append(name, i, length);
        i += length;
    }
    return out;
}

} // namespace

// Folder form: multi-byte characters are kept, while control bytes and single-byte characters that
// isRepresentableName rejects become "_".
std::string safeFolderName(const std::string& name) {
    return withReadableCharacters(name, true);
}

std::string albumFolderNameOf(const AlbumSettings& settings, const std::string& listedName) {
    return settings.copyPictures ? workingNameOf(listedName) : listedName;
}

AlbumTreePlan planTree(const AlbumSettings& settings,
                       const std::vector<TreeFolderSource>& folders) {
    AlbumTreePlan tree;
    // An empty list gives a plan with no folders and no run order.
    if (folders.empty())
        return tree;
    const std::size_t n = folders.size();
    std::vector<std::optional<std::size_t>> parentOf(n);
    for (std::size_t i = 0; i < n; ++i)
        for (const std::size_t child : folders[i].children) {
            // A child must lie inside the list, come after its parent and have only one parent;
            // any breach throws. This order is what lets the loops below run parents first by
            // index, and counts run backwards.
            if (child <= i || child >= n || parentOf[child])
                throw std::invalid_argument("a folder tree lists each folder after its parent");
            parentOf[child] = i;
        }

    // Included pictures in each folder and below it: folders without any are left out.
    std::vector<int> counts(n, 0);
    // From the last index down, each total is final before it is added to its parent, since
    // children have larger indices. E.g. root 0 with 1 picture, child 1 with 0 and grandchild 2
    // with 3: counts end as 4, 3, 3.
    for (std::size_t i = n; i-- > 0;) {
        counts[i] += includedCount(folders[i].images);
        if (parentOf[i])
            counts[*parentOf[i]] += counts[i];
    }

    // Empty while a folder is skipped, which makes every folder below it skipped too.
    std::vector<std::optional<std::size_t>> planned(n); // index in tree.folders
    const bool inSource = upperAscii(settings.albumFolder) == upperAscii(settings.sourceFolder);
    // Names an album folder gives its sub-albums: not a sibling's, not its own outputs' folders.
    const auto taken = [&](const AlbumTreePlan::Folder& above, const std::string& name) {
        const std::string key = upperAscii(name);
        // With an image subfolder only its name is reserved; otherwise every output kind's folder
        // name is. All comparisons are upper-cased ASCII.
        if (usesImageSubfolder(settings) ? key == upperAscii(settings.imageSubfolder)
                                         : std::any_of(outputKinds().begin(), outputKinds().end(),
                                                       [&](const OutputKindTraits& traits) {
                                                           return traits.folder &&
                                                                  key == upperAscii(traits.folder);
                                                       }))
            return true;
        // Only siblings already planned under the same parent are checked, by the last component
        // of their relative path.
        return std::any_of(above.children.begin(), above.children.end(), [&](std::size_t s) {
            return upperAscii(lastComponentOf(tree.folders[s].relativePath)) == key;
        });
    };
    // Planning in source index order puts every parent into tree.folders before any of its
    // children.
    for (std::size_t i = 0; i < n; ++i) {
        AlbumTreePlan::Folder folder;
        AlbumSettings folderSettings = settings;
        // Index 0, the source folder, keeps the caller's settings and is planned even with no
        // included pictures.
        if (i > 0) {
            // Skipped: a folder that is no one's child, one whose parent was skipped, or one with
            // no included pictures here or below.
            if (!parentOf[i] || !planned[*parentOf[i]] || counts[i] == 0)
                continue;
            const std::size_t parent = *planned[*parentOf[i]];
            const AlbumTreePlan::Folder& above = tree.folders[parent];
            folder.name = lastComponentOf(folders[i].relativePath);
            folderSettings.sourceFolder = joinPath(above.plan.settings.sourceFolder, folder.name);
            std::string albumName;
            if (inSource) {
                // The pages go beside the pictures, into the folder itself.
                albumName = folder.name;
                // Its pages would be the image files of the album above.
                if (usesImageSubfolder(settings) &&
                    upperAscii(albumName) == upperAscii(settings.imageSubfolder)) {
                    // The reason's middle part is marked as a path so front ends can show it their
                    // own way.
                    tree.leftOut.push_back(
                        {folderSettings.sourceFolder,
                         {{"would put its pages into the image subfolder "},
                          {joinPath(above.plan.settings.albumFolder, albumName), true},
                          {"; rename the folder, or give the image subfolder another name"}}});
                    continue;
                }
            } else {
                // The working name when copying, then made safe, then numbered until free.
                const std::string wanted = albumFolderNameOf(settings, folder.name);
                const std::string safe = safeFolderName(wanted);
                albumName = safe;
                // Tries "name~2", "name~3" and so on; e.g. with siblings "Trip" and "Trip~2"
                // already planned, a third folder "trip" becomes "trip~3".
                for (int n = 2; taken(above, albumName); ++n)
                    albumName = safe + "~" + std::to_string(n);
                // Any change, from safe naming or numbering, is reported with both platform paths.
                if (albumName != wanted)
                    tree.renamed.push_back({folderSettings.sourceFolder,
                                            joinPath(above.plan.settings.albumFolder, albumName)});
            }
            folderSettings.albumFolder = joinPath(above.plan.settings.albumFolder, albumName);
            // A base URL passes down only when the top has one: the parent's, plus the album name
            // as urlPath gives it, plus a slash.
            if (!settings.baseUrl.empty())
                folderSettings.baseUrl = above.plan.settings.baseUrl + urlPath(albumName) + "/";
            // Uses the final album name, so references match the folder actually written.
            folder.relativePath = joinReference(above.relativePath, albumName);
            folder.parent = parent;
            // The description is cleared so the parent's does not carry down into the sub-album.
            folderSettings.albumTitle = withReadableCharacters(folder.name, false);
            folderSettings.description.clear();
        }
        folder.pictureCount = counts[i];
        // Planned with this folder's own images only; pictureCount above covers the whole subtree.
        folder.plan = planRun(folderSettings, folders[i].images);
        // Set before the push, so it equals the new folder's index, the same one the parent's
        // children list receives.
        planned[i] = tree.folders.size();
        if (folder.parent)
            tree.folders[*folder.parent].children.push_back(tree.folders.size());
        tree.folders.push_back(std::move(folder));
    }

    // Covers, bottom up: the folder's own first picture, else its first sub-album's cover.
    for (std::size_t f = tree.folders.size(); f-- > 0;) {
        AlbumTreePlan::Folder& folder = tree.folders[f];
        // A folder with pictures of its own uses the first; row references are collected in the
        // order Row, Row2x, RowAvif, Row2xAvif, skipping any the picture lacks.
        if (!folder.plan.pictures.empty()) {
            const PlannedPicture& cover = folder.plan.pictures.front();
            folder.coverReference = cover.names.thumbnailReference;
            for (const OutputKind kind :
                 {OutputKind::Row, OutputKind::Row2x, OutputKind::RowAvif, OutputKind::Row2xAvif})
                if (const PlannedOutput* row = cover.output(kind))
                    folder.coverRowReferences.push_back(row->reference);
            folder.coverFolder = f;
            continue;
        }
        // Otherwise the first child with a cover lends it, prefixed with that child's folder name
        // so the references resolve from this folder's page; coverFolder still names the folder
        // holding the picture.
        for (const std::size_t child : folder.children) {
            const AlbumTreePlan::Folder& sub = tree.folders[child];
            if (!sub.coverReference.empty()) {
                const std::string albumName = lastComponentOf(sub.relativePath);
                folder.coverReference = joinReference(albumName, sub.coverReference);
                for (const std::string& row : sub.coverRowReferences)
                    folder.coverRowReferences.push_back(joinReference(albumName, row));
                folder.coverFolder = sub.coverFolder;
                break;
            }
        }
    }

    for (std::size_t f = 0; f < tree.folders.size(); ++f) {
        AlbumTreePlan::Folder& folder = tree.folders[f];
        int number = 0;
        for (const std::size_t child : folder.children) {
            const AlbumTreePlan::Folder& sub = tree.folders[child];
            const std::string albumName = lastComponentOf(sub.relativePath);
            SubAlbumEntry entry;
            entry.name = sub.plan.settings.albumTitle;
            entry.indexReference = joinReference(albumName, "index.html");
            if (!sub.coverReference.empty())
                entry.coverReference = joinReference(albumName, sub.coverReference);
            entry.pictureCount = sub.pictureCount;
            entry.number = ++number;
            // Relies on the collection order above: two references fill Row and Row2x, and four
            // add the AVIF pair; fewer than two set none.
            if (sub.coverRowReferences.size() >= 2) {
                entry.coverRowReference = joinReference(albumName, sub.coverRowReferences[0]);
                entry.coverRow2xReference = joinReference(albumName, sub.coverRowReferences[1]);
            }
            if (sub.coverRowReferences.size() == 4) {
                entry.coverRowAvifReference = joinReference(albumName, sub.coverRowReferences[2]);
                entry.coverRow2xAvifReference = joinReference(albumName, sub.coverRowReferences[3]);
            }
            folder.plan.subAlbums.push_back(std::move(entry));
        }
        std::string up;
        // Each step up adds one "..\" and inserts that ancestor at the front, so a folder two
        // levels deep gets the top with "..\..\index.html" first and its parent with
        // "..\index.html" last.
        for (std::optional<std::size_t> above = folder.parent; above;
             above = tree.folders[*above].parent) {
            up += "..\\";
            folder.plan.above.insert(
                folder.plan.above.begin(),
                {tree.folders[*above].plan.settings.albumTitle, up + "index.html"});
        }
    }

    // Post-order from the top: every sub-album enters runOrder before its parent, and the top
    // comes last.
    const std::function<void(std::size_t)> visit = [&](std::size_t f) {
        for (const std::size_t child : tree.folders[f].children)
            visit(child);
        tree.runOrder.push_back(f);
    };
    // Depth is bounded by the walk, which stops at the longest path the host can open.
    visit(0);
    return tree;
}

AlbumTreePlan singleFolderTree(RunPlan plan) {
    AlbumTreePlan tree;
    AlbumTreePlan::Folder folder;
    // The plan's picture count is taken as the tree's; no name, parent, children or cover is set.
    folder.pictureCount = static_cast<int>(plan.pictures.size());
    folder.plan = std::move(plan);
    tree.folders.push_back(std::move(folder));
    tree.runOrder.push_back(0);
    return tree;
}

// The folder the tree is made from: the top's.
static std::string sourceOf(const AlbumTreePlan& tree) {
    // An empty tree gives an empty source path.
    return tree.folders.empty() ? std::string() : tree.folders.front().plan.settings.sourceFolder;
}

void readCaptions(AlbumTreePlan& tree, FileSystem& fileSystem) {
    // Every folder, the top included, is read with the top's source folder passed along.
    const std::string source = sourceOf(tree);
    for (AlbumTreePlan::Folder& folder : tree.folders)
        readCaptions(folder.plan, fileSystem, source);
}

void readFacts(AlbumTreePlan& tree, FileSystem& fileSystem) {
    const std::string source = sourceOf(tree);
    for (AlbumTreePlan::Folder& folder : tree.folders)
        readFacts(folder.plan, fileSystem, source);
}

std::string
LeftOutFolder::reasonText(const std::function<std::string(const std::string&)>& showPath) const {
    std::string line;
    for (const Part& part : reason)
        line += part.isPath && showPath ? showPath(part.text) : part.text;
    return line;
}

std::string describeTree(const AlbumTreePlan& tree) {
    std::string text;
    // Folders appear in run order, the top last, each named by its relative path, or "." for the
    // top, with its picture count.
    for (const std::size_t f : tree.runOrder) {
        const AlbumTreePlan::Folder& folder = tree.folders[f];
        text += "album " + (folder.relativePath.empty() ? std::string(".") : folder.relativePath) +
                " (" + std::to_string(folder.pictureCount) + ")\n" + describePlan(folder.plan);
    }
    for (const LeftOutFolder& folder : tree.leftOut)
        text += "left out " + folder.path + " " + folder.reasonText() + "\n";
    return text;
}

} // namespace ombrel
