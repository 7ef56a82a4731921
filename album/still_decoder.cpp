/*
 * Sniffs a still picture's format from its bytes and sends header reads and full decodes to the
 * JPEG reader or to the HEIF, PNG and WebP glue. readStillInfo reports the size as shown, with the
 * sides swapped for EXIF orientations 5 to 8. decodeStill returns the upright RGB raster: JPEG,
 * PNG and WebP rasters are turned here by their EXIF orientation, while HEIF comes back already
 * turned. stillRendition encodes that raster again as a JPEG. The size bounds and error helpers
 * that every codec calls are defined here too.
 */
#include "album/still_decoder.h"

#include "album/jpeg_decoder.h"
#include "album/jpeg_encoder.h"
#include "album/output_mark.h"
#include "album/picture_metadata.h"
#include "album/still_codecs.h"
#include "platform/errors.h"

#include <cstring>
#include <utility>

namespace ombrel {

namespace still {

// A side of zero or less counts as an unreadable picture. Sides or an area past the bounds are
// treated as a resource failure. Example: 20000 x 20000 has both sides under 65500, but
// 400,000,000 pixels is more than 268,435,456, so it is refused.
void checkStillSize(const char* format, long long width, long long height) {
    if (width <= 0 || height <= 0)
        failStill(format, "has no picture");
    if (width > kMaxStillSide || height > kMaxStillSide || width * height > kMaxStillPixels)
        throw EOutOfResources("Out of system resources");
}

void failStill(const char* format, const std::string& why) {
    throw EInvalidGraphic(std::string(format) + " picture cannot be read: " + why);
}

// A block shorter than six bytes, or one without the prefix, is returned as given.
std::string tiffOf(std::string block) {
    if (block.compare(0, 6, std::string("Exif\0\0", 6)) == 0)
        block.erase(0, 6);
    return block;
}

} // namespace still

namespace {

StillInfo jpegInfo(const std::string& bytes) {
    const std::optional<PixelSize> stored = jpegPictureSize(bytes);
    if (!stored)
        still::failStill("JPEG", "its header cannot be read");
    still::checkStillSize("JPEG", stored->width, stored->height);
    StillInfo info;
    info.format = StillFormat::Jpeg;
    // Orientations 5 to 8 lie on their side, so the sides are swapped. Example: a stored 4000 x
    // 3000 picture with orientation 6 is reported as 3000 x 4000.
    info.size = readPictureMetadata(bytes).orientation >= 5
                    ? PixelSize{stored->height, stored->width}
                    : *stored;
    return info;
}

RgbImage decodeJpeg(const std::string& bytes) {
    // Called only for its checks: an unreadable header or an oversized picture throws before any
    // raster is allocated.
    jpegInfo(bytes);
    ScaledJpegReader reader(bytes, 8, false);
    const PixelSize size = reader.size();
    RgbImage out(size.width, size.height);
    for (int y = 0; y < size.height; ++y)
        std::memcpy(out.row(y), reader.readRow(), static_cast<std::size_t>(size.width) * 3);
    return out;
}

// The stored pixel (x, y) of a raster that orientation `o` shows as `shown`.
std::pair<int, int> storedPixel(int x, int y, int o, PixelSize shown) {
    const int right = shown.width - 1 - x;
    const int bottom = shown.height - 1 - y;
    // Each case maps a shown pixel back to its stored pixel. Example for orientation 6 with a
    // stored 4 x 2 raster, shown as 2 x 4: at shown (0, 0), right is 2 - 1 - 0 = 1, so the pixel
    // comes from stored (0, 1), the stored bottom-left. Cases 5 to 8 swap the axes. Case 1 and any
    // other value keep the pixel where it is.
    switch (o) {
    case 2:
        return {right, y};
    case 3:
        return {right, bottom};
    case 4:
        return {x, bottom};
    case 5:
        return {y, x};
    case 6:
        return {y, right};
    case 7:
        return {bottom, right};
    case 8:
        return {bottom, x};
    default:
        return {x, y};
    }
}

} // namespace

RgbImage turnedRaster(const RgbImage& stored, int orientation) {
    // Values outside 2..8 give an unchanged copy.
    if (orientation <= 1 || orientation > 8)
        return stored;
    const PixelSize shown = orientation >= 5 ? PixelSize{stored.height, stored.width}
                                             : PixelSize{stored.width, stored.height};
    RgbImage out(shown.width, shown.height);
    for (int y = 0; y < shown.height; ++y) {
        std::uint8_t* row = out.row(y);
        for (int x = 0; x < shown.width; ++x, row += 3) {
            const auto [sx, sy] = storedPixel(x, y, orientation, shown);
            // Pixels are read one at a time from the stored raster at three bytes each; the output
            // is filled row by row.
            std::memcpy(row, stored.row(sy) + 3 * static_cast<std::size_t>(sx), 3);
        }
    }
    return out;
}

namespace {

int exifOrientation(const std::string& tiff) {
    // An empty block means the picture has no EXIF, so it is shown as stored.
    return tiff.empty() ? kOrientationAsStored : readExifMetadata(tiff).orientation;
}

} // namespace

StillInfo readStillInfo(const std::string& bytes) {
    StillInfo info;
    switch (sniffStillFormat(bytes)) {
    // JPEG and HEIF return their size as it is shown. PNG and WebP sizes are stored sizes, so they
    // are turned below.
    case StillFormat::Jpeg:
        return jpegInfo(bytes);
    case StillFormat::Heif:
        return still::heifInfo(bytes);
    case StillFormat::Png:
        info = still::pngInfo(bytes);
        break;
    case StillFormat::Webp:
        info = still::webpInfo(bytes);
        break;
    case StillFormat::Unknown:
        throw EInvalidGraphic(bytes.empty() ? "The picture file is empty"
                                            : "The file is no picture the album can read");
    }
    if (exifOrientation(info.exif) >= 5)
        std::swap(info.size.width, info.size.height);
    return info;
}

RgbImage decodeStill(const std::string& bytes) {
    switch (sniffStillFormat(bytes)) {
    case StillFormat::Jpeg:
        // HEIF is not turned again here. PNG and WebP read their info a second time only to get
        // the EXIF block.
        return turnedRaster(decodeJpeg(bytes), readPictureMetadata(bytes).orientation);
    case StillFormat::Heif:
        // libheif turns it as the container says; the EXIF orientation only repeats that.
        return still::decodeHeif(bytes);
    case StillFormat::Png:
        return turnedRaster(still::decodePng(bytes), exifOrientation(still::pngInfo(bytes).exif));
    case StillFormat::Webp:
        return turnedRaster(still::decodeWebp(bytes), exifOrientation(still::webpInfo(bytes).exif));
    case StillFormat::Unknown:
        break;
    }
    // For bytes that were not recognised, readStillInfo throws, with the empty-file message when
    // there are no bytes.
    readStillInfo(bytes);
    throw EInvalidGraphic("The file is no picture the album can read");
}

std::string stillRendition(const std::string& bytes) {
    JpegEncoding encoding;
    encoding.quality = 90;
    return withOutputMark(encodeJpeg(decodeStill(bytes), encoding));
}

} // namespace ombrel
