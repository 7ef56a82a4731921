/*
 * Shrinks a picture to fit the thumbnail and centres it, never enlarging it. Each side is scaled
 * by a quotient, and the products are truncated.
 */
#include "album/thumbnail_fit.h"

#include "album/raster.h"
#include "platform/extended_precision.h"

namespace ombrel {

namespace {

struct Size {
    std::uint64_t width;
    std::uint64_t height;
};

Size scaleBy(Size size, extended::Binary factor) {
    return {extended::truncatedProduct(size.width, factor),
            extended::truncatedProduct(size.height, factor)};
}

} // namespace

FittedRect fitThumbnail(std::uint32_t width, std::uint32_t height) {
    Size size{width, height};
    // The width is scaled first. The height step runs only if the result is still too tall.
    if (size.width > kThumbnailWidth)
        size = scaleBy(size, extended::storedQuotient(kThumbnailWidth, size.width));
    if (size.height > kThumbnailHeight)
        size = scaleBy(size, extended::storedQuotient(kThumbnailHeight, size.height));
    FittedRect rect;
    rect.width = static_cast<int>(size.width);
    rect.height = static_cast<int>(size.height);
    // Integer halving: an odd spare pixel falls on the right or at the bottom.
    rect.left = (kThumbnailWidth - rect.width) / 2;
    rect.top = (kThumbnailHeight - rect.height) / 2;
    return rect;
}

} // namespace ombrel
