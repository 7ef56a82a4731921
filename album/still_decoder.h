#pragma once

#include "album/media_kinds.h"
#include "album/raster.h"

#include <string>

namespace ombrel {

// What a still picture's header tells, by its bytes rather than its name: its format, its size
// as shown (upright), and its EXIF block (TIFF bytes from the byte-order mark; empty without).
struct StillInfo {
    StillFormat format = StillFormat::Unknown;
    PixelSize size;
    std::string exif;
};

// The same bounds as a JPEG decode: no side above 65500 pixels, and no raster that would take
// more than the decoder's memory bound.
inline constexpr int kMaxStillSide = 65500;
inline constexpr long long kMaxStillPixels = (1LL << 30) / 4;

// Throws EInvalidGraphic for bytes no decoder can read (damaged, cut short, empty, or no still
// at all), EOutOfResources for a picture past the bounds.
StillInfo readStillInfo(const std::string& bytes);

// The whole picture as it is shown: turned as its container says (HEIF) or as its EXIF
// orientation says (PNG, WebP, JPEG), transparency laid over white. Throws as readStillInfo.
RgbImage decodeStill(const std::string& bytes);

// The raster as orientation `orientation` (1..8, as the EXIF tag) shows it.
RgbImage turnedRaster(const RgbImage& stored, int orientation);

// The JPEG the album shows for a still: quality 90, no metadata, with the output mark.
std::string stillRendition(const std::string& bytes);

} // namespace ombrel
