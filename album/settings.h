#pragma once

#include <array>
#include <string>
#include <vector>

namespace ombrel {

inline constexpr std::array<const char*, 6> kFontFaces = {
    "Arial, Helvetica, sans-serif",
    "Times New Roman, Times, serif",
    "Courier New, Courier, mono",
    "Georgia, Times New Roman, Times, serif",
    "Verdana, Arial, Helvetica, sans-serif",
    "Geneva, Arial, Helvetica, sans-serif",
};
inline constexpr int kDefaultFontFaceIndex = 4;

inline constexpr std::array<const char*, 21> kFontSizes = {
    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "+1", "+2", "+3", "+4",
    "+5", "+6", "+7", "-1", "-2", "-3", "-4", "-5", "-6", "-7",
};
inline constexpr int kDefaultFontSizeIndex = 3;

inline constexpr int kMinPicturesPerRow = 2;
inline constexpr int kMaxPicturesPerRow = 10;

// The values a generation run reads. Folders are platform paths ("D:\Photos"); text is UTF-8,
// held as typed.
struct AlbumSettings {
    std::string sourceFolder;
    std::string albumFolder;
    std::string albumTitle;
    bool showTitle = true;
    bool copyPictures = true;
    std::string imageSubfolder = "images";
    bool redirectPage = true;
    bool convertSpaces = true;
    int picturesPerRow = 4;
    std::string fontFace = kFontFaces[kDefaultFontFaceIndex];
    std::string fontSize = kFontSizes[kDefaultFontSizeIndex];
    std::string textColor = "#000000";
    std::string backgroundColor = "#FFFFFF";
    // Thumbnails show pictures as their EXIF Orientation tag displays them (phone photos upright).
    bool autoOrient = false;
};

struct ImageEntry {
    std::string listedName;
    bool included = true;
};

// Entries 1..N of the picture list, in listing order; entry k is element k - 1.
using ImageList = std::vector<ImageEntry>;

} // namespace ombrel
