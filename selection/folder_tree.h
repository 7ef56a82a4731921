#pragma once

#include "album/album_tree.h"
#include "selection/picture_list.h"
#include "selection/picture_order.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// What the walk of a source tree never enters.
struct FolderTreeOptions {
    // Folder names, compared without regard to letter case: the album's own image subfolder, or
    // without one its display and row folders, where the album is written beside its pictures;
    // they hold what a run made.
    std::vector<std::string> reservedNames;
    // A platform path never entered: the album folder, when it lies inside the source.
    std::string albumFolder;
    // Every folder lists all media (AlbumSettings::allMedia).
    bool allMedia = false;
};

// The names the walk never enters for these settings.
FolderTreeOptions folderTreeOptionsFor(const AlbumSettings& settings);

// The folders below a source folder, each with its pictures: what albums of albums are made of.
// Reserved names are never entered; a folder reached twice (a symbolic-link loop, or two links
// to one folder) is entered once; a hidden folder, one that cannot be read and one whose name
// holds a backslash are skipped, the reason said where they hold pictures or could. A name a
// platform path cannot otherwise hold ("Party 10:30") is entered like any other. The walk keeps
// its own stack, so no depth overflows it.
class PictureTree {
public:
    struct Folder {
        std::string relativePath; // listed names, backslash-joined; empty for the top
        std::string name;         // listed name; empty for the top
        std::optional<std::size_t> parent;
        std::vector<std::size_t> children; // in listing order; each after its parent
        PictureList pictures;
    };

    static PictureTree scan(FileSystem& fileSystem, const std::string& sourceFolder,
                            PictureOrder order, const FolderTreeOptions& options = {});

    const std::string& sourceFolder() const { return source_; }
    std::vector<Folder>& folders() { return folders_; }
    const std::vector<Folder>& folders() const { return folders_; }
    // Folders not entered, and why.
    const std::vector<LeftOutFolder>& skipped() const { return skipped_; }

    // The folder at a path relative to the source ("Trip\Day 1", "Trip/Day 1", "" the top).
    std::optional<std::size_t> findFolder(const std::string& relativePath) const;
    // Leaves the folder, and everything below it, out of the album.
    void leaveOut(std::size_t folder) { leftOut_.at(folder) = true; }
    bool isLeftOut(std::size_t folder) const;
    // Puts every folder's pictures in `order`, each keeping its include flag.
    void reorder(PictureOrder order);

    // The folders that hold included pictures here or below (the top always), sub-albums in the
    // pictures' order: by name, naturally, or by their first included picture's date taken or
    // modified.
    std::vector<TreeFolderSource> albumFolders() const;
    // Included pictures in the whole tree.
    std::size_t includedCount() const;

private:
    FileSystem* fileSystem_ = nullptr;
    std::string source_;
    PictureOrder order_ = PictureOrder::Name;
    std::vector<Folder> folders_;
    std::vector<bool> leftOut_;
    std::vector<LeftOutFolder> skipped_;
};

// Splits a path relative to the source at "/" and "\" into its folder and its last name.
std::pair<std::string, std::string> splitRelativePath(const std::string& relativePath);

} // namespace ombrel
