#pragma once

// The glue to each still picture library, one file each; still_decoder.cpp chooses among them.

#include "album/raster.h"
#include "album/still_decoder.h"

#include <string>

namespace ombrel::still {

StillInfo heifInfo(const std::string& bytes);
RgbImage decodeHeif(const std::string& bytes);

StillInfo pngInfo(const std::string& bytes);
RgbImage decodePng(const std::string& bytes);

StillInfo webpInfo(const std::string& bytes);
RgbImage decodeWebp(const std::string& bytes);

// Refuses a size past the bounds, before any pixel is decoded.
void checkStillSize(const char* format, long long width, long long height);
[[noreturn]] void failStill(const char* format, const std::string& why);

// An EXIF block without the "Exif\0\0" some containers put before it.
std::string tiffOf(std::string block);

// A pixel of `alpha` over white, as a JPEG has no transparency.
inline std::uint8_t overWhite(unsigned value, unsigned alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace ombrel::still
