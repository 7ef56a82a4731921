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

// How the pages look. Classic is the album's original page format, byte for byte; modern is
// HTML5 in UTF-8 with a viewport, a reflowing grid and pictures that fit the screen.
enum class PageStyle { Classic, Modern };

// The values a generation run reads. Folders are platform paths ("D:\Photos"); text is
// UTF-8, held as typed.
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
    PageStyle style = PageStyle::Classic;
    // Modern style only: picture pages show a copy of at most this many pixels on the long side,
    // linking the original. 0: they show the original. Classic pages ignore it.
    int displaySize = 0;
    // Thumbnails show pictures as their EXIF Orientation tag displays them (phone photos upright).
    bool autoOrient = false;
    // Each picture's caption under it, and the album's description under the title.
    bool showCaptions = false;
    // The album's description; empty: the first paragraph of the source folder's album.txt.
    std::string description;
    // Copies and display copies leave out where the picture was taken and whose camera took it.
    bool stripLocation = false;
    // Each album also offered as one ZIP of its pictures (the copies when copying), linked from
    // its index.
    bool zip = false;
    // With zip: the download holds the display copies where pictures have them.
    bool zipDisplayCopies = false;
    // The address the album is published at ("https://example.org/trip/"): every page then
    // names its own address and its picture for link previews. Empty: none.
    std::string baseUrl;
    // Modern style only: the camera, lens and exposure under each picture on its page.
    bool showDetails = false;
    // Besides .jpg pictures, .jpeg, HEIC/HEIF, AVIF, PNG and WebP stills and MP4, MOV, M4V and
    // WebM videos are listed; every page still shows a JPEG.
    bool allMedia = false;
    // Modern style only: the display copies and row thumbnails also as AVIF, which browsers that
    // read it take in place of the JPEG.
    bool avif = false;
};

inline constexpr int kMinDisplaySize = 240;
inline constexpr int kMaxDisplaySize = 16384;

struct ImageEntry {
    std::string listedName;
    bool included = true;
    bool operator==(const ImageEntry&) const = default;
};

// Entries 1..N of the picture list, in listing order; entry k is element k - 1.
using ImageList = std::vector<ImageEntry>;

} // namespace ombrel
