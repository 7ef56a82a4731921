#pragma once

#include "album/area_average.h"
#include "album/jpeg_decoder.h"
#include "album/raster.h"

#include <array>
#include <cstdint>
#include <memory>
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
inline constexpr const char* kDisplay2xFolderName = "display2x";

// Quality 85 with optimised Huffman tables: at screen size no difference from the original shows,
// and a 2048 px copy of a 12 MP photo comes to about a tenth of the original's bytes.
inline constexpr int kDisplayCopyQuality = 85;

// The modern index's thumbnails: the picture's own proportion at the row height, and at twice it
// for screens of two or more device pixels a CSS pixel, in folders of their own beside the
// display copies (so one picture's name never meets another's).
inline constexpr int kRowHeight = 200;
inline constexpr const char* kRowThumbnailFolderName = "rows";
inline constexpr const char* kRowThumbnail2xFolderName = "rows2x";

// The same four as AVIF, on request: folders of their own, so that each name is the picture's.
inline constexpr const char* kDisplayAvifFolderName = "display-avif";
inline constexpr const char* kDisplay2xAvifFolderName = "display2x-avif";
inline constexpr const char* kRowAvifFolderName = "rows-avif";
inline constexpr const char* kRow2xAvifFolderName = "rows2x-avif";

// Whether a picture of this size gets a display copy: only when its long side exceeds the limit.
bool needsDisplayCopy(PixelSize picture, int longSide);

// The copy's size: the long side becomes `longSide`, the short side keeps the proportion
// (rounded to nearest, at least 1).
PixelSize displayCopySize(PixelSize picture, int longSide);

// The smallest DCT scale M/8 (M = 1, 2, 4 or 8) at which the decoded picture still has at least
// `longSide` pixels on its long side; decoding at that scale is far cheaper than at full size
// and leaves the last step a reduction of less than one half. The scales in between are left
// out: the library has no vector code for them, and makes up for the subsampled colour planes
// with larger inverse DCTs instead, so that 7/8 or 5/8 takes longer than a full-size decode.
int dctScaleEighths(PixelSize picture, int longSide);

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

// The reduced copies a picture may have in the modern style, in the order of their sizes.
enum ReducedKind : int {
    kDisplayCopy,
    kDisplayCopy2x,
    kRowThumbnail,
    kRowThumbnail2x,
    // The AVIF ones, each of the size of the JPEG one kAvifOffset before it.
    kDisplayAvif,
    kDisplay2xAvif,
    kRowAvif,
    kRow2xAvif,
    kReducedKinds
};
inline constexpr int kAvifOffset = kDisplayAvif - kDisplayCopy;
using ReducedSizes = std::array<std::optional<PixelSize>, kReducedKinds>;

// The stored sizes of a picture's reduced copies, from its stored size and whether its EXIF
// orientation turns it: a display copy and its 2x where the picture is larger than each
// (`displaySize` 0: none), and the row thumbnails at the row height and twice it (when
// `rowThumbnails`, of any picture), and, with `avif`, each of them again as AVIF. A kind the
// picture does not get is empty.
ReducedSizes reducedSizesOf(PixelSize stored, bool turned, int displaySize, bool rowThumbnails,
                            bool avif = false);

// A picture's reduced copies in the making, from one decode of it. The rows may come from the
// decode that draws its thumbnail (`fullSizeRows`), or the copies decode the picture themselves.
class ReducedCopies final : public DecodedRowSink {
public:
    // Reads the headers and sets up the averaging for `sizes` (stored sizes, each at most the
    // picture's). The sizes with `avif[k]` are encoded as AVIF, from the very pixels of a JPEG
    // copy of the same size where there is one. Throws EJPEG or EOutOfResources.
    ReducedCopies(const std::string& jpeg, const std::vector<PixelSize>& sizes,
                  const std::vector<bool>& avif = {});
    ~ReducedCopies();
    ReducedCopies(const ReducedCopies&) = delete;
    ReducedCopies& operator=(const ReducedCopies&) = delete;

    // Whether the copies take the picture's rows at full size, exactly as drawPicture decodes
    // them: then they may come from its decode through addRow.
    bool fullSizeRows() const;
    void addRow(const std::uint8_t* rgb) override;
    // Whether every row of the decode is in.
    bool complete() const { return rowsIn_ == decoded_.height; }
    // Decodes the picture and adds its rows. Throws EJPEG or EOutOfResources.
    void decode();
    // The copies, once every row is in: those with `wanted[k]` (all when empty) encoded, the
    // others empty. Throws EJPEG or EOutOfResources.
    std::vector<std::string> encode(const std::vector<bool>& wanted = {});
    // The pixels size `k` is encoded from, once every row is in.
    const RgbImage& pixels(std::size_t k) const { return averagers_[sameAs_[k]]->result(); }

private:
    const std::string& jpeg_;
    JpegHeader header_;
    int scaleEighths_ = 8;
    PixelSize decoded_;
    int rowsIn_ = 0;
    std::vector<std::unique_ptr<AreaAverager>> averagers_; // one for each size, or none where
    std::vector<std::size_t> sameAs_; // the size shares the averager of this one (else itself)
    std::vector<bool> avif_;
    std::vector<AreaAverager*> fromDecode_;
};

// Copies of one picture at each of `sizes` (stored sizes, each at most the picture's), all from
// one decode at the DCT scale of the largest, area-averaged and encoded as makeDisplayCopy
// encodes. Only the sizes with `wanted[k]` are encoded (all when `wanted` is empty; the others
// come back empty), and no copy's bytes depend on which are wanted. A grey picture gives grey
// copies. Throws EJPEG or EOutOfResources.
std::vector<std::string> makeReducedCopies(const std::string& jpeg,
                                           const std::vector<PixelSize>& sizes,
                                           const std::vector<bool>& wanted = {},
                                           const std::vector<bool>& avif = {});

} // namespace ombrel
