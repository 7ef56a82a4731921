/*
 * Fits a picture into the preview area with its aspect kept, and decodes it at that size. The
 * width-to-height ratio is used through the extended-precision quotient and product helpers, and
 * each result is truncated.
 */
#include "selection/preview_fit.h"

#include "album/thumbnail.h"
#include "platform/extended_precision.h"

#include <cstdint>

namespace ombrel {

DrawnSize fitPreview(int width, int height, int areaWidth, int areaHeight) {
    // A picture of unknown or zero size fills the whole area.
    if (width <= 0 || height <= 0)
        return {areaWidth, areaHeight};
    // The ratio is stored as a double; each use divides or multiplies in extended precision.
    const extended::Binary ratio = extended::storedQuotient(static_cast<std::uint64_t>(width),
                                                            static_cast<std::uint64_t>(height));
    const auto heightFor = [&](int w) {
        return static_cast<int>(extended::truncatedQuotient(static_cast<std::uint64_t>(w), ratio));
    };
    const auto widthFor = [&](int h) {
        return static_cast<int>(extended::truncatedProduct(static_cast<std::uint64_t>(h), ratio));
    };
    DrawnSize drawn;
    // A wider picture first takes the full area width and falls back to the full height if it
    // comes out too tall. A tall or square one starts from the full height. Example: 400x200 in
    // 329x201 has ratio 2, so its height is 329/2 truncated, 164, and it is drawn at 329x164.
    if (width > height) {
        drawn = {areaWidth, heightFor(areaWidth)};
        if (drawn.height > areaHeight)
            drawn = {widthFor(areaHeight), areaHeight};
    } else {
        drawn = {widthFor(areaHeight), areaHeight};
        if (drawn.width > areaWidth)
            drawn = {areaWidth, heightFor(areaWidth)};
    }
    return drawn;
}

RgbImage drawPreview(const LoadedPicture& picture, int areaWidth, int areaHeight) {
    const DrawnSize size =
        fitPreview(static_cast<int>(picture.displayedWidth()),
                   static_cast<int>(picture.displayedHeight()), areaWidth, areaHeight);
    RgbImage raster(size.width, size.height);
    // The decoder always starts, so an empty file fails here and only here.
    drawPicture(picture, raster, 0, 0, size.width, size.height);
    return raster;
}

} // namespace ombrel
