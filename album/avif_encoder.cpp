/*
 * Converts an 8-bit RGB raster into a libavif YUV image at the configured depth and chroma layout,
 * encodes it with aom at one fixed quantizer, and returns the file's bytes as a string. The image
 * and encoder live in unique_ptrs, so the exception thrown by fail releases them on every error
 * path. The output buffer is not owned that way and is freed by hand on both the failing and the
 * succeeding path. avifEncodingShape turns the same settings into a short label.
 */
#include "album/avif_encoder.h"

#include "platform/errors.h"

#include <avif/avif.h>

#include <memory>

namespace ombrel {

namespace {

struct ImageDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};

// A null from either create call is reported here as out of memory, so every failure reaches the
// caller as EOutOfResources carrying libavif's own text.
[[noreturn]] void fail(avifResult result) {
    throw EOutOfResources(std::string("Out of system resources (AVIF: ") +
                          avifResultToString(result) + ")");
}

} // namespace

// With the defaults this gives "q10 speed 9 10-bit enable-qm=1". An 8-bit 4:2:0 encoding with no
// aom options gives just "q10 speed 9".
std::string avifEncodingShape(const AvifEncoding& encoding) {
    std::string shape =
        "q" + std::to_string(encoding.quantizer) + " speed " + std::to_string(encoding.speed);
    if (encoding.fullChroma)
        shape += " 4:4:4";
    if (encoding.depth != 8)
        shape += " " + std::to_string(encoding.depth) + "-bit";
    for (const auto& [key, value] : encoding.aomOptions)
        shape += " " + key + "=" + value;
    return shape;
}

std::string encodeAvif(const RgbImage& image, const AvifEncoding& encoding) {
    const std::unique_ptr<avifImage, ImageDeleter> yuv(
        avifImageCreate(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                        static_cast<uint32_t>(encoding.depth),
                        encoding.grey         ? AVIF_PIXEL_FORMAT_YUV400
                        : encoding.fullChroma ? AVIF_PIXEL_FORMAT_YUV444
                                              : AVIF_PIXEL_FORMAT_YUV420));
    if (!yuv)
        fail(AVIF_RESULT_OUT_OF_MEMORY);
    // Full range with the BT.601 matrix is how JPEG stores YCbCr, and the tags tell decoders to
    // read the planes back the same way.
    yuv->yuvRange = AVIF_RANGE_FULL;
    yuv->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    yuv->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    yuv->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;

    avifRGBImage rgb;
    // The defaults take width and height from yuv. The lines after them describe the raster as
    // packed 8-bit RGB: 3 bytes a pixel, rows without padding.
    avifRGBImageSetDefaults(&rgb, yuv.get());
    rgb.format = AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    // The encoder only reads the pixels.
    rgb.pixels = const_cast<uint8_t*>(image.pixels.data());
    rgb.rowBytes = static_cast<uint32_t>(image.width) * 3;
    if (const avifResult result = avifImageRGBToYUV(yuv.get(), &rgb); result != AVIF_RESULT_OK)
        fail(result);

    const std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    if (!encoder)
        fail(AVIF_RESULT_OUT_OF_MEMORY);
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    // The run's workers already keep every core busy, one picture each.
    encoder->maxThreads = 1;
    encoder->speed = encoding.speed;
    // Equal minimum and maximum pin every frame to one quantizer, so quality is fixed and the size
    // follows from it.
    encoder->minQuantizer = encoding.quantizer;
    encoder->maxQuantizer = encoding.quantizer;
    for (const auto& [key, value] : encoding.aomOptions)
        avifEncoderSetCodecSpecificOption(encoder.get(), key.c_str(), value.c_str());
    avifRWData output = AVIF_DATA_EMPTY;
    const avifResult result = avifEncoderWrite(encoder.get(), yuv.get(), &output);
    if (result != AVIF_RESULT_OK) {
        // The output may already hold partly written data. It is freed here because fail never
        // returns.
        avifRWDataFree(&output);
        fail(result);
    }
    // The bytes are copied so the returned string owns them before libavif's buffer is freed.
    std::string bytes(reinterpret_cast<const char*>(output.data), output.size);
    avifRWDataFree(&output);
    return bytes;
}

} // namespace ombrel
