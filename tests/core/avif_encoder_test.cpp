/*
 * Checks the AVIF encoder by decoding its output with libavif and comparing the result against
 * generated gradients. The tests check that size, chroma format, bit depth and pixels survive and
 * that no metadata appears. They also check that each setting changes both the file bytes and the
 * shape string, and that AVIF copies made beside reduced JPEGs show the same pixels. Each test
 * calls encodeAvif or makeReducedCopies, then decodeAvif, then meanDifference to score the round
 * trip.
 */
#include "album/avif_encoder.h"
#include "album/display_copy.h"
#include "jpeg_fixtures.h"
#include "platform/errors.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace ombrel {
namespace {

// What a decoded AVIF reports. When a decode fails the defaults stay: format NONE, depth 0 and an
// empty image.
struct Decoded {
    avifPixelFormat format = AVIF_PIXEL_FORMAT_NONE;
    uint32_t depth = 0;
    RgbImage image;
    bool hasMetadata = false;
};

// Reads the whole file into a YUV image, records its format and depth, and converts it to packed
// 8-bit RGB written straight into the RgbImage's buffer. A failed read is reported through
// EXPECT_EQ rather than thrown, so the caller gets the default Decoded and its size assertions
// fail.
Decoded decodeAvif(const std::string& bytes) {
    // The unique_ptr deleters free the decoder and the image on the early return as well as the
    // normal one.
    std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> decoder(avifDecoderCreate(),
                                                                 avifDecoderDestroy);
    std::unique_ptr<avifImage, void (*)(avifImage*)> yuv(avifImageCreateEmpty(), avifImageDestroy);
    Decoded decoded;
    const avifResult result = avifDecoderReadMemory(
        decoder.get(), yuv.get(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(result, AVIF_RESULT_OK) << avifResultToString(result);
    if (result != AVIF_RESULT_OK)
        return decoded;
    decoded.format = yuv->yuvFormat;
    decoded.depth = yuv->depth;
    // Metadata counts as present when either the Exif or the XMP payload is non-empty.
    decoded.hasMetadata = yuv->exif.size > 0 || yuv->xmp.size > 0;
    // Sized before the conversion, because rgb.pixels points into this buffer.
    decoded.image = RgbImage(static_cast<int>(yuv->width), static_cast<int>(yuv->height));
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, yuv.get());
    // Asks for 8-bit RGB whatever the encoded depth, so 10-bit files compare byte for byte with
    // the 8-bit source.
    rgb.format = AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    rgb.pixels = decoded.image.pixels.data();
    // Three bytes per pixel with no row padding, matching the layout gradient fills through row(y)
    // + 3 * x. For example, width 33 gives 99 bytes per row.
    rgb.rowBytes = yuv->width * 3;
    EXPECT_EQ(avifImageYUVToRGB(yuv.get(), &rgb), AVIF_RESULT_OK);
    return decoded;
}

// Smooth, so the encoder keeps it close at the quality the copies use.
RgbImage gradient(int width, int height, bool grey) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + 3 * x;
            // Integer arithmetic keeps red in 40..199. For example, width 96 and x 48 give 40 +
            // 7680 / 96 = 120.
            p[0] = static_cast<std::uint8_t>(40 + 160 * x / width);
            // Green falls from 200 at the top toward 50. Grey pictures copy red into both other
            // channels, so every pixel is neutral.
            p[1] = grey ? p[0] : static_cast<std::uint8_t>(200 - 150 * y / height);
            p[2] = grey ? p[0] : static_cast<std::uint8_t>(90 + 60 * (x + y) / (width + height));
        }
    return image;
}

// Mean absolute difference per byte over a's pixels. Callers assert equal sizes first so both
// buffers have the same length.
double meanDifference(const RgbImage& a, const RgbImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
}

// The copy shows the picture's pixels, at their size, in colour or grey, and carries nothing else.
TEST(AvifEncoder, KeepsThePixelsAndNothingElse) {
    struct Case {
        int width, height;
        bool grey;
        avifPixelFormat format;
        int depth;
    };
    // The first three cases follow whatever depth the default encoding uses, so they keep passing
    // if that default changes.
    const int albums = AvifEncoding{}.depth;
    const Case cases[] = {
        {96, 64, false, AVIF_PIXEL_FORMAT_YUV420, albums},
        {33, 71, false, AVIF_PIXEL_FORMAT_YUV420, albums}, // odd sizes: the colour planes round up
        {64, 48, true, AVIF_PIXEL_FORMAT_YUV400, albums},
        {96, 64, false, AVIF_PIXEL_FORMAT_YUV420, 8},
        {96, 64, false, AVIF_PIXEL_FORMAT_YUV420, 10},
    };
    for (const Case& c : cases) {
        const RgbImage image = gradient(c.width, c.height, c.grey);
        AvifEncoding encoding;
        encoding.grey = c.grey;
        encoding.depth = c.depth;
        const Decoded decoded = decodeAvif(encodeAvif(image, encoding));
        // ASSERT rather than EXPECT stops the case before meanDifference walks buffers of
        // different lengths.
        ASSERT_EQ(decoded.image.width, c.width);
        ASSERT_EQ(decoded.image.height, c.height);
        // A grey encoding must come back as YUV400 with no colour planes, and a colour one as
        // YUV420.
        EXPECT_EQ(decoded.format, c.format);
        EXPECT_EQ(decoded.depth, static_cast<uint32_t>(c.depth));
        EXPECT_FALSE(decoded.hasMetadata);
        // A mean error under 3 per channel byte is allowed, since the encoding is lossy.
        EXPECT_LT(meanDifference(decoded.image, image), 3.0) << c.width << "x" << c.height;
    }
}

// Each setting changes the file, and the shape names each, so a file made with other settings is
// made anew rather than reused. An option the encoder does not know fails rather than being
// dropped.
TEST(AvifEncoder, EverySettingReachesTheFileAndItsShape) {
    RgbImage image = gradient(64, 64, false);
    unsigned noise = 1;
    // Adds pseudo-random detail so each setting has something to act on. value / 2 is at most 127
    // and the noise term at most 127, so the sum fits a byte.
    for (std::uint8_t& value : image.pixels) {
        noise = noise * 1103515245u + 12345u;
        value = static_cast<std::uint8_t>(value / 2 + (noise >> 16) % 128);
    }
    // Index 0 keeps every default, and each other entry changes exactly one setting from it.
    std::vector<AvifEncoding> encodings(7);
    encodings[1].quantizer += 4;
    encodings[6].speed -= 2;
    encodings[2].fullChroma = true;
    // Flips between 8 and 10 whichever the default is, so the depth always differs.
    encodings[3].depth = encodings[0].depth == 8 ? 10 : 8;
    encodings[4].aomOptions.clear();
    encodings[5].aomOptions.emplace_back("qm-min", "0");
    std::vector<std::string> files, shapes;
    for (const AvifEncoding& encoding : encodings) {
        files.push_back(encodeAvif(image, encoding));
        shapes.push_back(avifEncodingShape(encoding));
    }
    // Every pair is compared: 21 pairs for seven encodings.
    for (std::size_t i = 0; i < encodings.size(); ++i)
        for (std::size_t j = i + 1; j < encodings.size(); ++j) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files.
            EXPECT_TRUE(files[i] != files[j]) << i << " " << j;
            EXPECT_NE(shapes[i], shapes[j]) << i << " " << j;
        }

    AvifEncoding unknown;
    unknown.aomOptions.emplace_back("no-such-option", "1");
    // An aom option name the encoder does not know must throw EOutOfResources rather than be
    // ignored.
    EXPECT_THROW(encodeAvif(image, unknown), EOutOfResources);
}

// A picture's AVIF copies come from the same decode and the same averaged pixels as its JPEG
// ones, and making them changes no JPEG byte. An AVIF with no JPEG of its size is averaged itself.
TEST(ReducedCopies, AvifCopiesShowTheirJpegSiblingsPixels) {
    const std::string jpeg =
        fixtures::encodeRgb(gradient(1600, 1200, false), {fixtures::Subsampling::s420, 90});
    // The first two sizes are JPEG copies. The next two are AVIF copies at the same sizes, and
    // 320x240 is an AVIF with no JPEG of its size. The avif flags run parallel to sizes.
    const std::vector<PixelSize> sizes = {
        {500, 375}, {267, 200}, {500, 375}, {267, 200}, {320, 240}};
    const std::vector<bool> avif = {false, false, true, true, true};
    const std::vector<std::string> copies = makeReducedCopies(jpeg, sizes, {}, avif);
    const std::vector<std::string> jpegOnly = makeReducedCopies(jpeg, {{500, 375}, {267, 200}});
    // The JPEG copies must equal those made when no AVIF is requested at all.
    EXPECT_EQ(copies[0], jpegOnly[0]);
    EXPECT_EQ(copies[1], jpegOnly[1]);
    for (std::size_t k = 2; k < sizes.size(); ++k) {
        const Decoded decoded = decodeAvif(copies[k]);
        ASSERT_EQ((PixelSize{decoded.image.width, decoded.image.height}), sizes[k]) << k;
        EXPECT_EQ(decoded.format, AVIF_PIXEL_FORMAT_YUV420);
        // Copies 2 and 3 are compared with their JPEG siblings two entries back. Copy 4 has no
        // sibling, so only its size and format are checked.
        if (k < 4) {
            const RgbImage sibling = fixtures::decodeRgb(copies[k - 2]);
            EXPECT_LT(meanDifference(decoded.image, sibling), 3.0) << k;
        }
    }
}

} // namespace
} // namespace ombrel
