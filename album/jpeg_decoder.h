#pragma once

#include "album/raster.h"

#include <cstdint>
#include <string>

namespace ombrel {

class FileSystem;

// The whole file in memory with the size its frame header declares. A zero-byte file loads as
// 0 x 0 and fails only when drawn.
struct LoadedPicture {
    std::string path; // platform path, for messages
    std::string bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Checks the extension (.jpg or .jpeg, in any case), reads the whole file and its JPEG headers.
// Throws EInvalidGraphic, EFOpenError,
// EReadError or EJPEG.
LoadedPicture loadPicture(FileSystem& fileSystem, const std::string& path);

// Decodes at full size with the float DCT, row by row, and samples nearest-neighbour into the
// rectangle (left, top, width, height) of `target`; pixels outside it are left alone. Greyscale
// goes through the 236-level quantiser, CMYK/YCCK is converted to RGB. Always starts the decoder,
// even for an empty rectangle, so a zero-byte file fails here. Throws EJPEG or EOutOfResources.
void drawPicture(const LoadedPicture& picture, RgbImage& target, int left, int top, int width,
                 int height);

} // namespace ombrel
