#pragma once

#include "album/raster.h"

#include <cstdint>
#include <string>

namespace ombrel {

class FileSystem;

// Where the picture sits in the 120 x 100 thumbnail.
struct FittedRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FittedRect&) const = default;
};

// Reduce to fit, never enlarge, with the extended-precision rounding of the original platform
// (computed exactly in integers, so it holds on every processor).
FittedRect fitThumbnail(std::uint32_t width, std::uint32_t height);

// The whole file in memory with the size its frame header declares. A zero-byte file loads as
// 0 x 0 and fails only when drawn.
struct LoadedPicture {
    std::string path; // platform path, for messages
    std::string bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Extension table, open, read whole, JPEG headers. Throws EInvalidGraphic, EFOpenError,
// EReadError or EJPEG.
LoadedPicture loadPicture(FileSystem& fileSystem, const std::string& path);

// Decodes at full size with the float DCT, row by row, and samples nearest-neighbour into the
// rectangle (left, top, width, height) of `target`; pixels outside it are left alone. Greyscale
// goes through the 236-level quantiser, CMYK/YCCK is converted to RGB. Always starts the decoder,
// even for an empty rectangle, so a zero-byte file fails here. Throws EJPEG or EOutOfResources.
void drawPicture(const LoadedPicture& picture, RgbImage& target, int left, int top, int width,
                 int height);

// Baseline JFIF at quality 90, float DCT, all defaults otherwise.
std::string encodeThumbnail(const RgbImage& canvas);

// Load, fit, draw and encode, all in memory. `canvasOut` receives the canvas as it stands when
// the call ends or fails after loading: white after a drawing failure, drawn otherwise.
std::string renderThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                            RgbImage* canvasOut);

// Renders the thumbnail and writes it, replacing a file of that name. Throws as loading and
// drawing do, EFCreateError ("Cannot create file %s") or EWriteError.
void MakeThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                   const std::string& thumbnailPath, RgbImage* canvasOut);

} // namespace ombrel
