#pragma once

#include "album/settings.h"
#include "selection/picture_order.h"

#include <optional>
#include <string>
#include <vector>

namespace ombrel::cli {

struct Options {
    std::string source;               // host folder
    std::string album;                // host folder; empty: the source folder
    std::optional<std::string> title; // none: the default title of the source folder
    // Starts from the settings' own defaults; the folders and the title are left to the caller.
    AlbumSettings settings;
    std::vector<std::string> excluded;
    PictureOrder order = PictureOrder::Name;
    int jobs = 0; // 0: every core
    bool quiet = false;
    bool full = false;      // make every file anew, whatever the last run left
    bool openAlbum = false; // open index.html once the album is written
    bool check = false;     // report what the run would meet, write nothing
    bool recursive = false; // every subfolder with pictures becomes an album of its own
    bool help = false;
    bool version = false;
};

struct UsageError {
    std::string reason;
};

// Throws UsageError with a one-line reason.
Options parseOptions(const std::vector<std::string>& arguments);

std::string helpText();

// Every option of the table ("--album", ...), in the order --help lists them.
std::vector<std::string> optionNames();

} // namespace ombrel::cli
