#pragma once

#include "album/settings.h"

#include <string>
#include <vector>

namespace ombrel {

// Every name and path the run forms for one picture: a pure function of the settings and the
// listed name.
struct PictureNames {
    std::string listedName;
    std::string workingName;   // spaces before the last character turned into "_"
    std::string workingStem;   // working name less its last four characters
    std::string sourcePath;    // S\L
    std::string convertedPath; // S\W
    std::string copyTarget;    // A\F\(W or L); only when copying
    std::string thumbnailPath;
    std::string thumbnailReference;
    std::string picturePagePath; // A\stem.html
    std::string pageLink;        // stem.html
    std::string imageReference;  // prefix + W
    // Where the run reads the picture from to make its thumbnail.
    std::string thumbnailInput;
};

std::string workingNameOf(const std::string& listedName);
std::string workingStemOf(const std::string& listedName);
// Copying into a named subfolder; an empty name means the album folder itself.
bool usesImageSubfolder(const AlbumSettings& settings);
std::string referencePrefix(const AlbumSettings& settings);
std::string imageSubfolderPath(const AlbumSettings& settings);

// How a picture's name gives the stem of its page and thumbnail names: the last `drop`
// characters off, then `append`. A .jpg picture drops its four.
struct StemRule {
    std::size_t drop = 4;
    std::string append;
    bool operator==(const StemRule&) const = default;
};

// The rule of each listed picture, in list order. A .jpg keeps its four; any other kind drops
// its extension ("IMG_1.heic": "IMG_1"), or, where another listed picture has that stem already
// (letter case aside), keeps it after an underscore ("IMG_1_heic", then "IMG_1_heic_2", ...):
// no two pictures share a page, thumbnail or rendition.
std::vector<StemRule> stemRulesOf(const ImageList& images);

PictureNames formPictureNames(const AlbumSettings& settings, const std::string& listedName,
                              const StemRule& stem = {});

// An output that lies in a folder of its own beside the thumbnails (display copies, row
// thumbnails), under the name of the picture's copy: the folder, its path, and how pages name it.
struct PlaceBesideThumbnails {
    std::string folder;
    std::string path;
    std::string reference;
};
PlaceBesideThumbnails placeBesideThumbnails(const PictureNames& names,
                                            const std::string& folderName);

// Whether the run renames the picture to its working name in the source folder: copying off,
// spaces converted, and a name with a space.
bool renamesInPlace(const AlbumSettings& settings, const PictureNames& names);

} // namespace ombrel
