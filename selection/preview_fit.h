#pragma once

#include "album/raster.h"

namespace ombrel {

struct LoadedPicture;

struct DrawnSize {
    int width = 0;
    int height = 0;
    bool operator==(const DrawnSize&) const = default;
};

inline constexpr int kPreviewWidth = 329;
inline constexpr int kPreviewHeight = 201;

// The size a w x h picture is drawn at in the preview area, aspect kept, enlarged or reduced,
// with the extended-precision rounding the thumbnail uses.
DrawnSize fitPreview(int width, int height, int areaWidth = kPreviewWidth,
                     int areaHeight = kPreviewHeight);

// The picture as the preview area shows it: decoded at its fitted size, to be drawn from the
// area's top-left corner. A picture of unknown size fills the area. Throws as drawPicture does,
// an empty file included.
RgbImage drawPreview(const LoadedPicture& picture, int areaWidth = kPreviewWidth,
                     int areaHeight = kPreviewHeight);

} // namespace ombrel
