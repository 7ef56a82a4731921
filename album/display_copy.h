#pragma once

#include "album/raster.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

// Display copies: what a modern picture page shows in place of a big original, so that a phone
// does not load a whole camera file. Each is written into the folder "display" beside the
// thumbnails, under the name of the picture's copy ("images\display\Beach_day.jpg"). The scan
// lists files only, never what a folder holds, so a later run never takes a display copy for a
// picture, and no user's picture or thumbnail can have that path.
inline constexpr const char* kDisplayFolderName = "display";

// Quality 85 with optimised Huffman tables: at screen size no difference from the original shows,
// and a 2048 px copy of a 12 MP photo comes to about a tenth of the original's bytes.
inline constexpr int kDisplayCopyQuality = 85;

// The modern index's thumbnails: the picture's own proportion at the row height, and at twice it
// for screens of two or more device pixels a CSS pixel, in folders of their own beside the
// display copies (so one picture's name never meets another's).
inline constexpr int kRowHeight = 200;
inline constexpr const char* kRowThumbnailFolderName = "rows";
inline constexpr const char* kRowThumbnail2xFolderName = "rows2x";

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The frame header's size, or nothing when the bytes are not a JPEG the library can read.
std::optional<PixelSize> jpegPictureSize(const std::string& jpeg);

// Whether a picture of this size gets a display copy: only when its long side exceeds the limit.
bool needsDisplayCopy(PixelSize picture, int longSide);

// The copy's size: the long side becomes `longSide`, the short side keeps the proportion
// (rounded to nearest, at least 1).
PixelSize displayCopySize(PixelSize picture, int longSide);

// The smallest DCT scale M/8 (M = 1 to 8) at which the decoded picture still has at least
// `longSide` pixels on its long side; decoding at that scale is far cheaper than at full size
// and leaves the last step a reduction of less than one half.
int dctScaleEighths(PixelSize picture, int longSide);

// Reduces a raster by area averaging: every target pixel is the mean of the source area it
// covers, partial pixels weighted by how much of them it covers. Takes the source row by row, so
// the decoded picture is never held whole. Only reduces: the target is at most the source.
class AreaAverager {
public:
    AreaAverager(PixelSize source, PixelSize target);
    // The next source row, RGB.
    void addRow(const std::uint8_t* rgb);
    // The target, complete once every source row has been added.
    RgbImage& result() { return target_; }

private:
    struct Taps {
        std::vector<int> first;     // first source pixel of each target pixel
        std::vector<int> count;     // how many source pixels it takes
        std::vector<int> offset;    // where its weights start in `weights`
        std::vector<float> weights; // each target pixel's weights sum to 1
    };
    static Taps tapsFor(int source, int target);
    void emitRow();

    PixelSize source_;
    Taps columns_;
    Taps rows_;
    int sourceRow_ = 0;
    int nextTargetRow_ = 0;
    std::vector<float> line_;            // the current source row, reduced across
    std::vector<float> accumulators_[2]; // target rows nextTargetRow_ and the one after
    RgbImage target_;
};

// Decodes `jpeg` at the DCT scale for `longSide`, area-averages it to displayCopySize and encodes
// a baseline JPEG at kDisplayCopyQuality. The Exif (APP1) and ICC profile (APP2) segments are
// copied, so browsers turn the copy as they turn the original and show its colours alike.
// Throws EJPEG or EOutOfResources.
std::string makeDisplayCopy(const std::string& jpeg, int longSide);

// The picture's size as a browser shows it: its frame turned as its EXIF orientation says.
std::optional<PixelSize> shownPictureSize(const std::string& jpeg);

// The size a picture shown at `shown` takes in a row `rowHeight` high: its own proportion
// (width rounded to nearest, at least 1), never enlarged.
PixelSize rowThumbnailSize(PixelSize shown, int rowHeight);

// Copies of one picture at each of `targets` (stored sizes, each at most the picture's), all
// from one decode, area-averaged and encoded as makeDisplayCopy encodes. The decode is at the
// DCT scale of the largest target, or of `decodeLongSide` when that is larger: a copy's bytes
// then depend on the decode the picture's other copies need, not on which of them are made.
// Throws EJPEG or EOutOfResources.
std::vector<std::string> makeReducedCopies(const std::string& jpeg,
                                           const std::vector<PixelSize>& targets,
                                           int decodeLongSide = 0);

} // namespace ombrel
