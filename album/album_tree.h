#pragma once

#include "album/run_plan.h"
#include "album/settings.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// One folder of a source tree as the walk found it: its pictures and its sub-albums.
struct TreeFolderSource {
    // The listed folder names from the source folder down to it, backslash-joined; empty for
    // the source folder itself.
    std::string relativePath;
    ImageList images;
    // Its sub-albums (indices into the same list, each after it), in the order the album shows.
    std::vector<std::size_t> children;
};

// A folder the album leaves out, and why: one line after the folder's path, no full stop.
struct LeftOutFolder {
    // A piece of the reason: text, or a platform path that each front end shows its own way.
    struct Part {
        std::string text;
        bool isPath = false;
    };
    std::string path; // platform path
    std::vector<Part> reason;
    // The host path, where the platform path cannot tell it ("a\b" is a folder's own name).
    std::string hostPath = {};

    // The reason with each path as `showPath` shows it; without, as the platform path.
    std::string
    reasonText(const std::function<std::string(const std::string&)>& showPath = {}) const;
};

// Albums of albums: one plan per folder, each written by the same engine with the same settings
// into the same place under the album folder, and run as one run (one lock, one record, one
// pool of thumbnail workers, one count of pictures).
struct AlbumTreePlan {
    struct Folder {
        std::string relativePath; // below the album folder, backslash-joined; empty for the top
        std::string name;         // the folder's listed name; empty for the top
        std::optional<std::size_t> parent;
        std::vector<std::size_t> children;
        int pictureCount = 0; // included pictures here and below
        // The first included picture's thumbnail, depth-first, from this folder's index page;
        // its row thumbnails too (none in the classic style), and the folder it lies in.
        std::string coverReference;
        std::vector<std::string> coverRowReferences;
        std::optional<std::size_t> coverFolder;
        RunPlan plan;
    };
    std::vector<Folder> folders; // the top first, every folder after its parent
    // The order the run writes them: every folder after its sub-albums, the top last.
    std::vector<std::size_t> runOrder;
    std::vector<LeftOutFolder> leftOut;
    // A folder whose album folder takes another name than its own: one the album cannot hold,
    // or one another folder already takes. Platform paths.
    struct Renamed {
        std::string sourceFolder;
        std::string albumFolder;
    };
    std::vector<Renamed> renamed;

    int pictureCount() const { return folders.empty() ? 0 : folders.front().pictureCount; }
};

// The name of a sub-album's folder in the album: the working name, as for pictures, when the
// pictures are copied; without copying the pages lie beside the pictures, so the folder keeps
// its own name.
std::string albumFolderNameOf(const AlbumSettings& settings, const std::string& listedName);

// A folder name every file system and every address can hold: each character a Windows-style
// path cannot hold, and each byte that is not part of UTF-8, becomes "_".
std::string safeFolderName(const std::string& name);

// The plans of a tree. When the album folder is the source folder, each sub-album is written
// into its own folder, beside its pictures; elsewhere each gets a folder of a safe name, with
// "~2", "~3"... after it where a sibling or the album's own outputs take that name. `folders`
// starts with the source folder; each folder's children come after it. A folder whose album folder
// another one already takes is left out, with a reason.
AlbumTreePlan planTree(const AlbumSettings& settings, const std::vector<TreeFolderSource>& folders);

// A lone album as a tree of one folder.
AlbumTreePlan singleFolderTree(RunPlan plan);

// readCaptions for every folder: each folder's description comes from its own album.txt, the
// top's as the settings say.
void readCaptions(AlbumTreePlan& tree, FileSystem& fileSystem);

// readFacts for every folder, the captions as readCaptions reads them.
void readFacts(AlbumTreePlan& tree, FileSystem& fileSystem);

// Every folder's plan, with the folder it describes; the top first.
std::string describeTree(const AlbumTreePlan& tree);

} // namespace ombrel
