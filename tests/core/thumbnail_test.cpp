/*
 * Checks the thumbnail maker against JPEGs that are encoded on the fly into a test picture folder.
 * The tests cover where a picture lands on the canvas, whether small pictures are copied without
 * scaling, whether colours and grey levels survive, and which error each bad input raises. Each
 * test stores its picture with put, calls MakeThumbnail or renderThumbnail through the fixture's
 * file system, then reads the canvas pixels. Where a file is written, it also reads the host copy,
 * decoded again. The failure suite also records how far the canvas got before the error, which
 * pins down the order of steps inside the maker.
 */
#include "album/thumbnail.h"
#include "jpeg_fixtures.h"
#include "picture_folder.h"
#include "platform/errors.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <typeindex>
#include <typeinfo>

namespace ombrel {
namespace {

using namespace fixtures;
using test::whiteCanvas;
using ThumbnailTest = test::PictureFolderTest;

// Builds the exact message text that the failure cases expect for a library error code.
std::string jpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

struct Rgb {
    int r;
    int g;
    int b;
};

// Rows hold three bytes per pixel in R, G, B order, so pixel x starts at byte 3 * x of its row.
Rgb pixelAt(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Each channel is compared on its own, so a pixel passes only if all three differences are within
// the tolerance; a tolerance of 0 demands an exact match.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
           ")";
}

// The 236 grey levels of the library's one-pass quantiser.
std::set<int> greyLevels() {
    std::set<int> levels;
    // The step (i * 255 + 117) / 235 is always more than one, so the 236 values are distinct and
    // run from 0 (i = 0) to 255 (i = 235); i = 5 gives 1392 / 235 = 5 and i = 6 gives 1647 / 235 =
    // 7, so no level is 6.
    for (int i = 0; i < 236; ++i)
        levels.insert((i * 255 + 117) / 235);
    return levels;
}

// ---- Where the picture lands

struct PlacementCase {
    const char* name;
    int width;
    int height;
    // The rectangle is in canvas pixels; a height or width of 0 means nothing of the picture is
    // drawn.
    FittedRect rect; // left, top, width, height
};

std::ostream& operator<<(std::ostream& out, const PlacementCase& c) {
    return out << c.name;
}

class Placement : public ThumbnailTest, public ::testing::WithParamInterface<PlacementCase> {};

// A solid picture shows exactly which canvas pixels it covers: 800 x 600 leaves one white column
// at the right, 5 white rows above and 6 below; 10000 x 10 leaves the canvas white.
TEST_P(Placement, PictureCoversExactlyItsRectangle) {
    const PlacementCase& c = GetParam();
    const Rgb colour{20, 100, 200};
    // Quality 95 with no chroma subsampling keeps the decoded solid colour close to the one
    // encoded, so the inside check can use a small tolerance.
    const std::string path =
        put("picture.jpg", encodeRgb(solidImage(c.width, c.height, 20, 100, 200),
                                     {.subsampling = Subsampling::s444, .quality = 95}));
    RgbImage canvas;
    MakeThumbnail(fileSystem_, path, "C:\\picture-small.jpg", &canvas);

    ASSERT_EQ(canvas.width, kThumbnailWidth);
    ASSERT_EQ(canvas.height, kThumbnailHeight);
    // Counts every wrong pixel but reports only the first five, so that one misplaced edge does
    // not flood the output.
    int wrong = 0;
    for (int y = 0; y < kThumbnailHeight; ++y) {
        for (int x = 0; x < kThumbnailWidth; ++x) {
            const bool inside = x >= c.rect.left && x < c.rect.left + c.rect.width &&
                                y >= c.rect.top && y < c.rect.top + c.rect.height;
            const Rgb p = pixelAt(canvas, x, y);
            // Inside pixels may drift by 4 through JPEG loss, but the white margin must be exactly
            // white: any tint there means the picture spilled over its rectangle.
            const bool right = inside ? near(p, colour, 4) : near(p, {255, 255, 255}, 0);
            if (!right && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << describe(p)
                              << (inside ? " inside" : " outside");
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(hostExists(hostOf("picture-small.jpg")));
}

// Each rectangle follows from the fit into the canvas. For example, 1024 x 768 scales to 120 x 90
// and is centred with (100 - 90) / 2 = 5 rows above, and 480 x 640 scales to 75 x 100 with (120 -
// 75) / 2 = 22 columns to the left. Pictures no bigger than the canvas, such as 100 x 80, are only
// centred.
INSTANTIATE_TEST_SUITE_P(Sizes, Placement,
                         ::testing::Values(PlacementCase{"w800h600", 800, 600, {0, 5, 119, 89}},
                                           PlacementCase{"w1024h768", 1024, 768, {0, 5, 120, 90}},
                                           PlacementCase{"w480h640", 480, 640, {22, 0, 75, 100}},
                                           PlacementCase{
                                               "w1000h1000", 1000, 1000, {10, 0, 100, 100}},
                                           PlacementCase{"w121h101", 121, 101, {0, 0, 120, 100}},
                                           PlacementCase{"w120h100", 120, 100, {0, 0, 120, 100}},
                                           PlacementCase{"w100h80", 100, 80, {10, 10, 100, 80}},
                                           PlacementCase{"w10000h10", 10000, 10, {0, 50, 120, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CopyCase {
    int width;
    int height;
    int left;
    int top;
};

std::ostream& operator<<(std::ostream& out, const CopyCase& c) {
    return out << c.width << " x " << c.height;
}

class PixelForPixel : public ThumbnailTest, public ::testing::WithParamInterface<CopyCase> {};

// A picture that needs no scaling is copied unchanged: each canvas pixel is the decoded pixel.
TEST_P(PixelForPixel, SmallPictureIsCopiedUnchanged) {
    const CopyCase& c = GetParam();
    const std::string jpeg = encodeRgb(patternImage(c.width, c.height));
    const FullDecode decoded = decodeFull(jpeg);
    RgbImage canvas;
    // renderThumbnail draws to the canvas without a thumbnail path, so this test checks only the
    // pixels.
    renderThumbnail(fileSystem_, put("small.jpg", jpeg), &canvas);
    for (int y = 0; y < kThumbnailHeight; ++y) {
        for (int x = 0; x < kThumbnailWidth; ++x) {
            const int px = x - c.left;
            const int py = y - c.top;
            Rgb expected{255, 255, 255};
            // The offsets centre the picture; for 37 x 23, (120 - 37) / 2 = 41 and (100 - 23) / 2
            // = 38. Pixels outside it must stay pure white.
            if (px >= 0 && px < c.width && py >= 0 && py < c.height) {
                const std::uint8_t* d = &decoded.samples[3 * (py * c.width + px)];
                expected = {d[0], d[1], d[2]};
            }
            const Rgb p = pixelAt(canvas, x, y);
            // The expected pixel comes from decoding the same JPEG bytes, so an exact match shows
            // that no scaling or filtering touched it.
            ASSERT_TRUE(near(p, expected, 0)) << "pixel " << x << "," << y << " is " << describe(p)
                                              << ", not " << describe(expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelForPixel,
                         ::testing::Values(CopyCase{100, 80, 10, 10}, CopyCase{120, 100, 0, 0},
                                           CopyCase{37, 23, 41, 38}));

// ---- Colours

struct ColourCase {
    const char* name;
    bool cmyk;
    bool ycck;
    Subsampling subsampling;
};

std::ostream& operator<<(std::ostream& out, const ColourCase& c) {
    return out << c.name;
}

class Colours : public ThumbnailTest, public ::testing::WithParamInterface<ColourCase> {};

// Quadrants of red, green, blue and a grey; in the CMYK pictures the grey is made by black ink
// alone, so the K channel counts.
TEST_P(Colours, KeepTheirMeaningFromPictureToThumbnail) {
    const ColourCase& c = GetParam();
    const int w = 160;
    const int h = 120;
    const std::array<Rgb, 4> quadrants{Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255},
                                       Rgb{100, 100, 100}};
    const std::uint8_t inks[4][4]{
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 100}};
    // Index 0 is the top left, 1 the top right, 2 the bottom left and 3 the bottom right, matching
    // the order of quadrants and inks.
    const auto quadrantOf = [&](int x, int y) { return (y >= h / 2 ? 2 : 0) + (x >= w / 2); };
    std::string jpeg;
    if (c.cmyk) {
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* ink = inks[quadrantOf(x, y)];
                samples.insert(samples.end(), ink, ink + 4);
            }
        // The ycck flag chooses which four-channel colour space the CMYK samples are encoded in,
        // so both conversions in the decoder are exercised.
        jpeg = encodeCmyk(w, h, samples, c.ycck);
    } else {
        RgbImage image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb q = quadrants[static_cast<std::size_t>(quadrantOf(x, y))];
                std::uint8_t* p = image.row(y) + 3 * x;
                p[0] = static_cast<std::uint8_t>(q.r);
                p[1] = static_cast<std::uint8_t>(q.g);
                p[2] = static_cast<std::uint8_t>(q.b);
            }
        jpeg = encodeRgb(image, {.subsampling = c.subsampling});
    }
    RgbImage canvas;
    MakeThumbnail(fileSystem_, put("colours.jpg", jpeg), "C:\\colours-small.jpg", &canvas);
    // The written file is decoded again so that the saved thumbnail is checked as well as the
    // canvas.
    const RgbImage thumbnail = decodeRgb(readHostFile(hostOf("colours-small.jpg")));

    // 160 x 120 fits to 120 x 90 at (0, 5); look at the middle of each quadrant.
    const int centres[4][2]{{30, 27}, {90, 27}, {30, 72}, {90, 72}};
    // The centres lie 22 or 23 pixels from each quadrant border, so blurring at the colour edges
    // does not reach them.
    for (std::size_t i = 0; i < 4; ++i) {
        const int x = centres[i][0];
        const int y = centres[i][1];
        EXPECT_TRUE(near(pixelAt(canvas, x, y), quadrants[i], 12))
            << "canvas quadrant " << i << " is " << describe(pixelAt(canvas, x, y));
        // The saved file has passed through a second lossy encoding, so it is allowed twice the
        // canvas tolerance.
        EXPECT_TRUE(near(pixelAt(thumbnail, x, y), quadrants[i], 24))
            << "thumbnail quadrant " << i << " is " << describe(pixelAt(thumbnail, x, y));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Colours,
                         ::testing::Values(ColourCase{"Rgb420", false, false, Subsampling::s420},
                                           ColourCase{"Rgb444", false, false, Subsampling::s444},
                                           ColourCase{"Cmyk", true, false, Subsampling::s444},
                                           ColourCase{"Ycck", true, true, Subsampling::s444}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every pixel of a grey picture is one of the quantiser's 236 levels, dithered: a flat grey 6,
// which is not a level, comes out as a mix of the levels 5 and 7 around it.
TEST_F(ThumbnailTest, GreyPictureTakesOnlyTheQuantiserLevels) {
    const int w = 64;
    const int h = 48;
    // Left half: a flat 6, which falls between two levels. Right half: a ramp of other values. The
    // values are cast to a byte.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            samples[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint8_t>(x < w / 2 ? 6 : 100 + 4 * (x - w / 2) + y);
    RgbImage canvas;
    MakeThumbnail(fileSystem_, put("grey.jpg", encodeGrey(w, h, samples)), "C:\\grey-small.jpg",
                  &canvas);

    const std::set<int> levels = greyLevels();
    ASSERT_EQ(levels.size(), 236u);
    std::set<int> flatValues;
    // 64 x 48 is not scaled: it sits at (28, 26).
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A 64 x 48 picture fits without scaling, so it is centred at ((120 - 64) / 2, (100 -
            // 48) / 2) = (28, 26).
            const Rgb p = pixelAt(canvas, 28 + x, 26 + y);
            ASSERT_TRUE(p.r == p.g && p.g == p.b)
                << "pixel " << x << "," << y << " " << describe(p);
            ASSERT_TRUE(levels.count(p.r)) << p.r << " is not a map level";
            // Only columns below 24 are collected, keeping 8 columns clear of where the flat half
            // meets the ramp, so that error carried across from the ramp cannot add other levels.
            if (x < w / 2 - 8)
                flatValues.insert(p.r);
        }
    }
    EXPECT_EQ(flatValues, (std::set<int>{5, 7}));

    // The thumbnail file is still a three-component colour JPEG.
    const Layout layout = parseLayout(readHostFile(hostOf("grey-small.jpg")));
    // Looks for a baseline frame header and checks its component count, showing that a grey input
    // is still written out as colour.
    const auto sof = std::find_if(layout.segments.begin(), layout.segments.end(),
                                  [](const Segment& s) { return s.marker == 0xC0; });
    ASSERT_NE(sof, layout.segments.end());
    EXPECT_EQ(sof->data.at(5), 3);
}

// ---- Failures

enum class CanvasAfter { Untouched, White, Drawn };

struct FailureCase {
    const char* testName;
    std::string pictureName;
    std::optional<std::string> bytes; // nullopt: no file at all
    std::string thumbnailPath;
    std::type_index kind;
    std::string message;
    // Records how far the maker got before it failed, which these cases pin down as a fixed order
    // of steps.
    CanvasAfter canvas;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.testName;
}

class Fails : public ThumbnailTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Fails, WithItsMessageAndNoThumbnail) {
    const FailureCase& c = GetParam();
    // With no bytes, the picture is never stored, so the drive path names a file that does not
    // exist.
    const std::string path = c.bytes ? put(c.pictureName, *c.bytes) : "C:\\" + c.pictureName;
    // A 1 x 1 canvas cannot be mistaken for a thumbnail-sized one, so equality with it proves the
    // call never replaced the canvas.
    const RgbImage before(1, 1, 42);
    RgbImage canvas = before;
    try {
        MakeThumbnail(fileSystem_, path, c.thumbnailPath, &canvas);
        FAIL() << "no error";
    } catch (const EPlatformError& error) {
        EXPECT_EQ(std::type_index(typeid(error)), c.kind) << typeid(error).name();
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    // Untouched means the error came before the canvas was set up. White means the canvas had been
    // cleared but not drawn. Drawn means drawing finished and only writing the file failed.
    switch (c.canvas) {
    case CanvasAfter::Untouched:
        EXPECT_TRUE(canvas == before);
        break;
    case CanvasAfter::White:
        EXPECT_TRUE(canvas == whiteCanvas());
        break;
    case CanvasAfter::Drawn:
        EXPECT_EQ(canvas.width, kThumbnailWidth);
        EXPECT_FALSE(canvas == whiteCanvas());
        break;
    }
    // Drops the three characters of the drive prefix, so "C:\thumb-small.jpg" becomes
    // "thumb-small.jpg" on the host; no failure may leave a thumbnail file behind.
    std::string thumbnailHost = c.thumbnailPath.substr(3);
    EXPECT_FALSE(hostExists(hostOf(thumbnailHost)));
}

// Keeps only the first 40 bytes, so the library gets a start marker but runs out of data before
// any image.
std::string headerOnlyPart() {
    // Cut inside the quantisation tables.
    return encodeRgb(patternImage(64, 48)).substr(0, 40);
}

// A whole picture, then a second scan header that a one-scan picture must not have. The library
// meets it only when it reads on after the last row, which skipping rows must not leave out.
std::string scanAfterTheData() {
    std::string jpeg = encodeRgb(patternImage(300, 200));
    // Removing the end marker places the appended header right after the picture's coded data.
    jpeg.resize(jpeg.size() - 2); // EOI
    const unsigned char sos[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02,
                                 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0xFF, 0xD9};
    return jpeg + std::string(reinterpret_cast<const char*>(sos), sizeof sos);
}

// The thumbnail path that every case shares except the one whose folder is missing.
const std::string kThumb = "C:\\thumb-small.jpg";

// Bad extensions and a missing file fail with the canvas untouched, as do bytes with no start
// marker and headers cut short. An empty file, a two-component picture and a second scan fail with
// the canvas cleared to white. An unwritable thumbnail folder fails with the picture already
// drawn. Extensions are reported in their own case, and a dot in a folder name does not count as
// an extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fails,
    ::testing::Values(
        FailureCase{"NotAJpeg", "text.jpg", "This is not a picture.\r\n", kThumb, typeid(EJPEG),
                    jpegError(JERR_NO_SOI), CanvasAfter::Untouched},
        FailureCase{"CutInTheHeaders", "cut.jpg", headerOnlyPart(), kThumb, typeid(EJPEG),
                    jpegError(JERR_NO_IMAGE), CanvasAfter::Untouched},
        FailureCase{"ZeroBytes", "empty.jpg", "", kThumb, typeid(EJPEG),
                    jpegError(JERR_INPUT_EMPTY), CanvasAfter::White},
        FailureCase{"TwoComponents", "two.jpg", encodeTwoComponents(40, 30), kThumb, typeid(EJPEG),
                    jpegError(JERR_CONVERSION_NOTIMPL), CanvasAfter::White},
        FailureCase{"ScanAfterTheData", "scans.jpg", scanAfterTheData(), kThumb, typeid(EJPEG),
                    jpegError(JERR_EOI_EXPECTED), CanvasAfter::White},
        FailureCase{"UnknownExtension", "picture.png", encodeRgb(patternImage(8, 8)), kThumb,
                    typeid(EInvalidGraphic), "Unknown picture file extension (.png)",
                    CanvasAfter::Untouched},
        FailureCase{"ExtensionKeepsItsCase", "Picture.PnG", encodeRgb(patternImage(8, 8)), kThumb,
                    typeid(EInvalidGraphic), "Unknown picture file extension (.PnG)",
                    CanvasAfter::Untouched},
        FailureCase{"NoExtensionBehindADottedFolder", "album.jpg\\picture",
                    encodeRgb(patternImage(8, 8)), kThumb, typeid(EInvalidGraphic),
                    "Unknown picture file extension (.)", CanvasAfter::Untouched},
        FailureCase{"BitmapHasNoDecoder", "picture.bmp", "BM", kThumb, typeid(EInvalidGraphic),
                    "Unknown picture file extension (.bmp)", CanvasAfter::Untouched},
        FailureCase{"MissingFile", "missing.jpg", std::nullopt, kThumb, typeid(EFOpenError),
                    "Cannot open file C:\\missing.jpg", CanvasAfter::Untouched},
        FailureCase{"ThumbnailFolderMissing", "picture.jpg", encodeRgb(patternImage(80, 60)),
                    "C:\\no folder\\picture-small.jpg", typeid(EFCreateError),
                    "Cannot create file C:\\no folder\\picture-small.jpg", CanvasAfter::Drawn}),
    [](const auto& info) { return std::string(info.param.testName); });

TEST_F(ThumbnailTest, ReplacesAnExistingThumbnail) {
    const std::string path = put("picture.jpg", encodeRgb(patternImage(300, 200)));
    // A 100000-byte placeholder is far larger than the real thumbnail. If it were written over in
    // place, its tail would remain and the comparison below would fail.
    put("picture-small.jpg", std::string(100000, 'x'));
    MakeThumbnail(fileSystem_, path, "C:\\picture-small.jpg", nullptr);
    // The file must equal what renderThumbnail produces for the same picture, byte for byte.
    EXPECT_EQ(readHostFile(hostOf("picture-small.jpg")),
              renderThumbnail(fileSystem_, path, nullptr));
}

} // namespace
} // namespace ombrel
