/*
 * Checks the JPEG loading and drawing path against the fixtures' own encoders and decoder. One
 * parameterised suite encodes twelve kinds of picture and decodes each whole with decodeFull. For
 * each of five target rectangles, drawPicture, working from the raw bytes in a LoadedPicture, must
 * give exactly the pixels that drawSampled takes from the whole raster. A second suite writes
 * pictures under various names into the test picture folder, loads each with loadPicture and makes
 * a thumbnail from it, checking the size and the bytes. A last test covers an empty file.
 */
#include "album/jpeg_decoder.h"
#include "album/thumbnail.h"
#include "jpeg_fixtures.h"
#include "picture_folder.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using namespace fixtures;
using ThumbnailTest = test::PictureFolderTest;

// ---- Streaming decode against a whole-raster decode

enum class Kind {
    Rgb420,
    Rgb422,
    Rgb444,
    Rgb440,
    Rgb410,
    OddSize,
    Restarts,
    Progressive,
    Grey,
    GreyProgressive,
    Cmyk,
    Ycck
};

struct StreamCase {
    const char* name;
    Kind kind;
};

// Every kind but OddSize shares one 301 by 203 pattern, and the grey kinds share one 257 by 199
// ramp, so the cases differ only in how they are encoded. The ramp value wraps in uint8_t: at i =
// 256, the last column of row 0, it is 256 + 0, stored as 0.
std::string pictureOf(Kind kind) {
    const RgbImage pattern = patternImage(301, 203);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(257) * 199);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>((i % 257) + (i / 257) / 3);
    switch (kind) {
    case Kind::Rgb420:
        return encodeRgb(pattern);
    case Kind::Rgb422:
        return encodeRgb(pattern, {.subsampling = Subsampling::s422});
    case Kind::Rgb444:
        return encodeRgb(pattern, {.subsampling = Subsampling::s444});
    case Kind::Rgb440:
        return encodeRgb(pattern, {.subsampling = Subsampling::s440});
    case Kind::Rgb410:
        return encodeRgb(pattern, {.subsampling = Subsampling::s410});
    case Kind::OddSize:
        return encodeRgb(patternImage(37, 23));
    case Kind::Restarts:
        return encodeRgb(pattern, {.restartRows = 1});
    case Kind::Progressive:
        return encodeRgb(pattern, {.progressive = true});
    case Kind::Grey:
        return encodeGrey(257, 199, grey);
    case Kind::GreyProgressive:
        return encodeGrey(257, 199, grey, {.progressive = true});
    case Kind::Cmyk:
        return encodeCmyk(301, 203, invertedCmykOf(pattern), false);
    case Kind::Ycck:
        return encodeCmyk(301, 203, invertedCmykOf(pattern), true);
    }
    // Reached only for a value outside the enumerators, and then no bytes are returned.
    return {};
}

// Lets gtest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& out, const StreamCase& c) {
    return out << c.name;
}

// Also proves that the rows skipped instead of decoded change no pixel that is drawn.
class StreamedDrawing : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedDrawing, EqualsSamplingTheWholeDecodedRaster) {
    const std::string jpeg = pictureOf(GetParam().kind);
    const FullDecode decoded = decodeFull(jpeg);
    LoadedPicture picture;
    picture.bytes = jpeg;
    // loadPicture is not called here; the size is taken from the reference decode and only the
    // bytes and dimensions are filled in.
    picture.width = static_cast<std::uint32_t>(decoded.width);
    picture.height = static_cast<std::uint32_t>(decoded.height);

    struct Target {
        int width;
        int height;
        FittedRect rect;
    };
    // Reduced into a thumbnail, enlarged into the preview area, hanging over every edge, and
    // bands of a few rows far apart, so that the rows between them are skipped whole.
    const std::array targets{Target{120, 100, {3, 5, 101, 67}}, Target{329, 201, {0, 0, 329, 201}},
                             Target{120, 100, {-7, -4, 140, 109}},
                             Target{120, 100, {0, 45, 120, 9}}, Target{120, 100, {59, 50, 2, 1}}};
    for (const Target& t : targets) {
        SCOPED_TRACE(::testing::Message() << t.width << " x " << t.height << " target, rect at "
                                          << t.rect.left << "," << t.rect.top);
        // Both canvases are built alike, so pixels outside the rectangle must stay equal too, and
        // a rectangle reaching past the canvas must be handled the same way by both paths.
        RgbImage drawn(t.width, t.height, 7);
        RgbImage expected(t.width, t.height, 7);
        drawPicture(picture, drawn, t.rect.left, t.rect.top, t.rect.width, t.rect.height);
        drawSampled(decoded, expected, t.rect.left, t.rect.top, t.rect.width, t.rect.height);
        // Exact equality: the streaming path may not differ by even one level from sampling the
        // whole raster.
        EXPECT_TRUE(drawn == expected);
    }
}

// The name generator gives each instance its readable name instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamedDrawing,
    ::testing::Values(StreamCase{"Rgb420", Kind::Rgb420}, StreamCase{"Rgb422", Kind::Rgb422},
                      StreamCase{"Rgb444", Kind::Rgb444}, StreamCase{"Rgb440", Kind::Rgb440},
                      StreamCase{"Rgb410", Kind::Rgb410}, StreamCase{"OddSize", Kind::OddSize},
                      StreamCase{"Restarts", Kind::Restarts},
                      StreamCase{"Progressive", Kind::Progressive}, StreamCase{"Grey", Kind::Grey},
                      StreamCase{"GreyProgressive", Kind::GreyProgressive},
                      StreamCase{"Cmyk", Kind::Cmyk}, StreamCase{"Ycck", Kind::Ycck}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Loading

struct LoadCase {
    const char* testName;
    const char* fileName;
    std::string bytes;
    std::uint32_t width;
    std::uint32_t height;
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) {
    return out << c.testName;
}

class Loads : public ThumbnailTest, public ::testing::WithParamInterface<LoadCase> {};

// The bytes must come back unaltered, and whatever the source size, the thumbnail must decode at
// kThumbnailWidth by kThumbnailHeight.
TEST_P(Loads, AndMakesAThumbnail) {
    const LoadCase& c = GetParam();
    const std::string path = put(c.fileName, c.bytes);
    const LoadedPicture picture = loadPicture(fileSystem_, path);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.bytes, c.bytes);

    // The last argument is passed as null, and the result is read back from the host side through
    // hostOf.
    MakeThumbnail(fileSystem_, path, "C:\\thumb-small.jpg", nullptr);
    const RgbImage thumbnail = decodeRgb(readHostFile(hostOf("thumb-small.jpg")));
    EXPECT_EQ(thumbnail.width, kThumbnailWidth);
    EXPECT_EQ(thumbnail.height, kThumbnailHeight);
}

// At 60 percent of its bytes the picture still has whole headers, so the case expects loadPicture
// to report 640 by 480.
std::string truncatedPicture() {
    const std::string whole = encodeRgb(patternImage(640, 480));
    // Well inside the entropy-coded data: the library finishes the picture with warnings only.
    return whole.substr(0, whole.size() * 6 / 10);
}

// Every spelling of the extension, a dot in a folder name, a progressive file and a truncated one
// must all load and make a thumbnail.
INSTANTIATE_TEST_SUITE_P(
    Pictures, Loads,
    ::testing::Values(
        LoadCase{"LowerCase", "lower.jpg", encodeRgb(patternImage(200, 150)), 200, 150},
        LoadCase{"MixedCase", "mixed.JpG", encodeRgb(patternImage(200, 150)), 200, 150},
        LoadCase{"UpperCase", "UPPER.JPG", encodeRgb(patternImage(200, 150)), 200, 150},
        LoadCase{"JpegExtension", "long.Jpeg", encodeRgb(patternImage(200, 150)), 200, 150},
        LoadCase{"DotInFolderName", "holiday.2024\\beach.jpg", encodeRgb(patternImage(31, 17)), 31,
                 17},
        LoadCase{"Progressive", "progressive.jpg",
                 encodeRgb(patternImage(301, 203), {.progressive = true}), 301, 203},
        LoadCase{"Truncated", "truncated.jpg", truncatedPicture(), 640, 480}),
    [](const auto& info) { return std::string(info.param.testName); });

// An empty file is expected to give a picture of zero width and height.
TEST_F(ThumbnailTest, EmptyFileLoadsAsZeroByZero) {
    const LoadedPicture picture = loadPicture(fileSystem_, put("empty.jpg", ""));
    EXPECT_EQ(picture.width, 0u);
    EXPECT_EQ(picture.height, 0u);
}

} // namespace
} // namespace ombrel
