#include "album/thumbnail.h"
#include "jpeg_fixtures.h"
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
#include <filesystem>
#include <optional>
#include <set>
#include <typeindex>
#include <typeinfo>

namespace ombrel {
namespace {

using namespace fixtures;

std::string jpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

struct Rgb {
    int r;
    int g;
    int b;
};

Rgb pixelAt(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
           ")";
}

const RgbImage& whiteCanvas() {
    static const RgbImage white(kThumbnailWidth, kThumbnailHeight);
    return white;
}

// The 236 grey levels of the library's one-pass quantiser.
std::set<int> greyLevels() {
    std::set<int> levels;
    for (int i = 0; i < 236; ++i)
        levels.insert((i * 255 + 117) / 235);
    return levels;
}

// C: is a fresh temporary folder.
class ThumbnailTest : public ::testing::Test {
protected:
    static DriveMap drivesFor(const TempDir& folder) {
        DriveMap drives;
        drives.add('C', folder.path());
        return drives;
    }

    // Writes `bytes` at C:\<name> (backslashes in `name` are folders) and returns that path.
    std::string put(const std::string& name, const std::string& bytes) {
        const std::string host = hostOf(name);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        writeHostFile(host, bytes);
        return "C:\\" + name;
    }

    std::string hostOf(const std::string& name) const {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return folder_.file(relative);
    }

    TempDir folder_;
    FileSystem fileSystem_{drivesFor(folder_)};
};

// ---- Where the picture lands

struct PlacementCase {
    const char* name;
    int width;
    int height;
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
    const std::string path =
        put("picture.jpg", encodeRgb(solidImage(c.width, c.height, 20, 100, 200),
                                     {.subsampling = Subsampling::s444, .quality = 95}));
    RgbImage canvas;
    MakeThumbnail(fileSystem_, path, "C:\\picture-small.jpg", &canvas);

    ASSERT_EQ(canvas.width, kThumbnailWidth);
    ASSERT_EQ(canvas.height, kThumbnailHeight);
    int wrong = 0;
    for (int y = 0; y < kThumbnailHeight; ++y) {
        for (int x = 0; x < kThumbnailWidth; ++x) {
            const bool inside = x >= c.rect.left && x < c.rect.left + c.rect.width &&
                                y >= c.rect.top && y < c.rect.top + c.rect.height;
            const Rgb p = pixelAt(canvas, x, y);
            const bool right = inside ? near(p, colour, 4) : near(p, {255, 255, 255}, 0);
            if (!right && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << describe(p)
                              << (inside ? " inside" : " outside");
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(hostExists(hostOf("picture-small.jpg")));
}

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
    renderThumbnail(fileSystem_, put("small.jpg", jpeg), &canvas);
    for (int y = 0; y < kThumbnailHeight; ++y) {
        for (int x = 0; x < kThumbnailWidth; ++x) {
            const int px = x - c.left;
            const int py = y - c.top;
            Rgb expected{255, 255, 255};
            if (px >= 0 && px < c.width && py >= 0 && py < c.height) {
                const std::uint8_t* d = &decoded.samples[3 * (py * c.width + px)];
                expected = {d[0], d[1], d[2]};
            }
            const Rgb p = pixelAt(canvas, x, y);
            ASSERT_TRUE(near(p, expected, 0)) << "pixel " << x << "," << y << " is " << describe(p)
                                              << ", not " << describe(expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelForPixel,
                         ::testing::Values(CopyCase{100, 80, 10, 10}, CopyCase{120, 100, 0, 0},
                                           CopyCase{37, 23, 41, 38}));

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
    return {};
}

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
        RgbImage drawn(t.width, t.height, 7);
        RgbImage expected(t.width, t.height, 7);
        drawPicture(picture, drawn, t.rect.left, t.rect.top, t.rect.width, t.rect.height);
        drawSampled(decoded, expected, t.rect.left, t.rect.top, t.rect.width, t.rect.height);
        EXPECT_TRUE(drawn == expected);
    }
}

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
    const auto quadrantOf = [&](int x, int y) { return (y >= h / 2 ? 2 : 0) + (x >= w / 2); };
    std::string jpeg;
    if (c.cmyk) {
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* ink = inks[quadrantOf(x, y)];
                samples.insert(samples.end(), ink, ink + 4);
            }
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
    const RgbImage thumbnail = decodeRgb(readHostFile(hostOf("colours-small.jpg")));

    // 160 x 120 fits to 120 x 90 at (0, 5); look at the middle of each quadrant.
    const int centres[4][2]{{30, 27}, {90, 27}, {30, 72}, {90, 72}};
    for (std::size_t i = 0; i < 4; ++i) {
        const int x = centres[i][0];
        const int y = centres[i][1];
        EXPECT_TRUE(near(pixelAt(canvas, x, y), quadrants[i], 12))
            << "canvas quadrant " << i << " is " << describe(pixelAt(canvas, x, y));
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
            const Rgb p = pixelAt(canvas, 28 + x, 26 + y);
            ASSERT_TRUE(p.r == p.g && p.g == p.b)
                << "pixel " << x << "," << y << " " << describe(p);
            ASSERT_TRUE(levels.count(p.r)) << p.r << " is not a map level";
            if (x < w / 2 - 8)
                flatValues.insert(p.r);
        }
    }
    EXPECT_EQ(flatValues, (std::set<int>{5, 7}));

    // The thumbnail file is still a three-component colour JPEG.
    const Layout layout = parseLayout(readHostFile(hostOf("grey-small.jpg")));
    const auto sof = std::find_if(layout.segments.begin(), layout.segments.end(),
                                  [](const Segment& s) { return s.marker == 0xC0; });
    ASSERT_NE(sof, layout.segments.end());
    EXPECT_EQ(sof->data.at(5), 3);
}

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

TEST_P(Loads, AndMakesAThumbnail) {
    const LoadCase& c = GetParam();
    const std::string path = put(c.fileName, c.bytes);
    const LoadedPicture picture = loadPicture(fileSystem_, path);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.bytes, c.bytes);

    MakeThumbnail(fileSystem_, path, "C:\\thumb-small.jpg", nullptr);
    const RgbImage thumbnail = decodeRgb(readHostFile(hostOf("thumb-small.jpg")));
    EXPECT_EQ(thumbnail.width, kThumbnailWidth);
    EXPECT_EQ(thumbnail.height, kThumbnailHeight);
}

std::string truncatedPicture() {
    const std::string whole = encodeRgb(patternImage(640, 480));
    // Well inside the entropy-coded data: the library finishes the picture with warnings only.
    return whole.substr(0, whole.size() * 6 / 10);
}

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

TEST_F(ThumbnailTest, EmptyFileLoadsAsZeroByZero) {
    const LoadedPicture picture = loadPicture(fileSystem_, put("empty.jpg", ""));
    EXPECT_EQ(picture.width, 0u);
    EXPECT_EQ(picture.height, 0u);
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
    CanvasAfter canvas;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.testName;
}

class Fails : public ThumbnailTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Fails, WithItsMessageAndNoThumbnail) {
    const FailureCase& c = GetParam();
    const std::string path = c.bytes ? put(c.pictureName, *c.bytes) : "C:\\" + c.pictureName;
    const RgbImage before(1, 1, 42);
    RgbImage canvas = before;
    try {
        MakeThumbnail(fileSystem_, path, c.thumbnailPath, &canvas);
        FAIL() << "no error";
    } catch (const EPlatformError& error) {
        EXPECT_EQ(std::type_index(typeid(error)), c.kind) << typeid(error).name();
        EXPECT_EQ(std::string(error.what()), c.message);
    }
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
    std::string thumbnailHost = c.thumbnailPath.substr(3);
    EXPECT_FALSE(hostExists(hostOf(thumbnailHost)));
}

std::string headerOnlyPart() {
    // Cut inside the quantisation tables.
    return encodeRgb(patternImage(64, 48)).substr(0, 40);
}

// A whole picture, then a second scan header that a one-scan picture must not have. The library
// meets it only when it reads on after the last row, which skipping rows must not leave out.
std::string scanAfterTheData() {
    std::string jpeg = encodeRgb(patternImage(300, 200));
    jpeg.resize(jpeg.size() - 2); // EOI
    const unsigned char sos[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02,
                                 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0xFF, 0xD9};
    return jpeg + std::string(reinterpret_cast<const char*>(sos), sizeof sos);
}

const std::string kThumb = "C:\\thumb-small.jpg";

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
    put("picture-small.jpg", std::string(100000, 'x'));
    MakeThumbnail(fileSystem_, path, "C:\\picture-small.jpg", nullptr);
    EXPECT_EQ(readHostFile(hostOf("picture-small.jpg")),
              renderThumbnail(fileSystem_, path, nullptr));
}

// ---- Encoding

// ITU-T T.81 Annex K.1 and K.2, in natural order.
constexpr std::array<int, 64> kLuminance{
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance{
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in natural order of the k-th coefficient in zig-zag order.
constexpr std::array<int, 64> kNaturalOrder{
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

void expectQuantTable(const Segment& dqt, int id, const std::array<int, 64>& standard) {
    ASSERT_EQ(dqt.data.size(), 65u);
    EXPECT_EQ(dqt.data[0], id); // 8-bit entries, table id
    std::array<int, 64> natural{};
    for (int k = 0; k < 64; ++k)
        natural[static_cast<std::size_t>(kNaturalOrder[static_cast<std::size_t>(k)])] =
            dqt.data[static_cast<std::size_t>(1 + k)];
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(natural[i], std::max(1, (standard[i] * 20 + 50) / 100)) << "entry " << i;
}

TEST(EncodeThumbnail, WritesTheBaselineJfifLayout) {
    for (const RgbImage& canvas : {whiteCanvas(), patternImage(120, 100)}) {
        const std::string jpeg = encodeThumbnail(canvas);
        const Layout layout = parseLayout(jpeg);
        std::vector<int> markers;
        for (const Segment& s : layout.segments)
            markers.push_back(s.marker);
        ASSERT_EQ(markers,
                  (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
        const auto& s = layout.segments;
        EXPECT_EQ(s[1].data,
                  (std::vector<std::uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
        expectQuantTable(s[2], 0, kLuminance);
        expectQuantTable(s[3], 1, kChrominance);
        EXPECT_EQ(s[4].data, (std::vector<std::uint8_t>{8, 0, 100, 0, 120, 3, 1, 0x22, 0, 2, 0x11,
                                                        1, 3, 0x11, 1}));
        // DC 0, AC 0, DC 1, AC 1, each the standard table (12 or 162 symbols).
        const std::array<std::pair<int, std::size_t>, 4> tables{
            std::pair<int, std::size_t>{0x00, 12}, {0x10, 162}, {0x01, 12}, {0x11, 162}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(s[5 + i].data.at(0), tables[i].first);
            EXPECT_EQ(s[5 + i].data.size(), 1 + 16 + tables[i].second);
        }
        EXPECT_EQ(s[9].data, (std::vector<std::uint8_t>{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
        EXPECT_EQ(layout.entropyStart, 623u);
        EXPECT_EQ(layout.markersInData, (std::vector<std::uint8_t>{0xD9}));
        EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    }
}

TEST(EncodeThumbnail, DecodesCloseToTheCanvas) {
    const RgbImage canvas = patternImage(120, 100);
    const RgbImage decoded = decodeRgb(encodeThumbnail(canvas));
    ASSERT_EQ(decoded.width, 120);
    ASSERT_EQ(decoded.height, 100);
    int worst = 0;
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i)
        worst = std::max(worst, std::abs(canvas.pixels[i] - decoded.pixels[i]));
    // 4:2:0 at quality 90 on a 4-pixel checker: chroma edges cost some tens of levels.
    EXPECT_LE(worst, 64);
}

} // namespace
} // namespace ombrel
