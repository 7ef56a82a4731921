// Pictures shown as their EXIF orientation says: thumbnails and preview drawings of a turned
// picture, against the whole decoded picture turned first and against the upright original.
#include "album/picture_metadata.h"
#include "album/thumbnail.h"
#include "jpeg_fixtures.h"
#include "platform/file_system.h"
#include "selection/preview_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ombrel {
namespace {

using namespace fixtures;

// What jpegtran does to an upright picture to make the one a camera stores with each tag.
struct Turn {
    int orientation;
    const char* jpegtranArguments;
};
constexpr Turn kTurns[] = {
    {1, ""},           {2, "-flip horizontal"}, {3, "-rotate 180"}, {4, "-flip vertical"},
    {5, "-transpose"}, {6, "-rotate 270"},      {7, "-transverse"}, {8, "-rotate 90"}};

enum class Kind { Rgb420, Rgb444, Grey };

struct OrientCase {
    const char* name;
    Kind kind;
};

std::ostream& operator<<(std::ostream& out, const OrientCase& c) {
    return out << c.name;
}

// Sides that are multiples of 16, so that jpegtran turns every block exactly.
constexpr int kUprightWidth = 320;
constexpr int kUprightHeight = 176;

std::string uprightPicture(Kind kind) {
    const RgbImage pattern = patternImage(kUprightWidth, kUprightHeight);
    switch (kind) {
    case Kind::Rgb420:
        return encodeRgb(pattern);
    case Kind::Rgb444:
        return encodeRgb(pattern, {.subsampling = Subsampling::s444});
    case Kind::Grey: {
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(kUprightWidth) * kUprightHeight);
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<std::uint8_t>((i % kUprightWidth) + (i / kUprightWidth) / 3);
        return encodeGrey(kUprightWidth, kUprightHeight, grey);
    }
    }
    return {};
}

class Oriented : public ::testing::TestWithParam<OrientCase> {
protected:
    void SetUp() override {
        if (std::system("command -v jpegtran >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs jpegtran (libjpeg-turbo-progs)";
    }
    // The stored picture for `turn`, with its Orientation tag.
    static std::string storedPicture(const std::string& upright, const Turn& turn) {
        const std::string turned = turnedByJpegtran(upright, turn.jpegtranArguments);
        return turned.empty() ? turned : withExif(turned, exifTiff(turn.orientation));
    }
};

// Drawn straight from the stored rows of `stored`, tagged `orientation`, the picture is what
// sampling the whole decoded picture, turned first, gives: reduced, enlarged and hanging over the
// edges.
void expectDrawingEqualsTurningFirst(const std::string& stored, int orientation) {
    const FullDecode shown = displayedAs(decodeFull(stored), orientation);

    LoadedPicture picture;
    picture.bytes = stored;
    picture.width = static_cast<std::uint32_t>(orientation >= 5 ? shown.height : shown.width);
    picture.height = static_cast<std::uint32_t>(orientation >= 5 ? shown.width : shown.height);
    picture.orientation = orientation;
    ASSERT_EQ(picture.displayedWidth(), static_cast<std::uint32_t>(shown.width));

    const FittedRect thumb = fitThumbnail(picture.displayedWidth(), picture.displayedHeight());
    const DrawnSize preview = fitPreview(shown.width, shown.height);
    struct Target {
        int width, height, left, top, rectWidth, rectHeight;
    };
    const Target targets[] = {
        {kThumbnailWidth, kThumbnailHeight, thumb.left, thumb.top, thumb.width, thumb.height},
        {kPreviewWidth, kPreviewHeight, 0, 0, preview.width, preview.height},
        {120, 100, -7, -4, 140, 109},
        {400, 500, 3, 2, shown.width, shown.height}, // pixel for pixel
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(::testing::Message()
                     << t.rectWidth << " x " << t.rectHeight << " at " << t.left << "," << t.top);
        RgbImage drawn(t.width, t.height, 7);
        RgbImage expected(t.width, t.height, 7);
        drawPicture(picture, drawn, t.left, t.top, t.rectWidth, t.rectHeight);
        drawSampled(shown, expected, t.left, t.top, t.rectWidth, t.rectHeight);
        EXPECT_TRUE(drawn == expected);
    }
}

TEST_P(Oriented, DrawingEqualsTurningTheDecodedPictureFirst) {
    const std::string upright = uprightPicture(GetParam().kind);
    for (const Turn& turn : kTurns) {
        SCOPED_TRACE(::testing::Message() << "orientation " << turn.orientation);
        const std::string stored = storedPicture(upright, turn);
        ASSERT_FALSE(stored.empty()) << "jpegtran " << turn.jpegtranArguments;
        expectDrawingEqualsTurningFirst(stored, turn.orientation);
    }
}

// Sides that are no multiple of the block size leave part-filled blocks at the right and bottom
// edges of the stored picture, which turn to the left or top: those are turned the same way.
TEST(OrientedOddSides, DrawingEqualsTurningTheDecodedPictureFirst) {
    const std::string pictures[] = {
        encodeRgb(patternImage(317, 173)),
        encodeRgb(patternImage(203, 141), {.subsampling = Subsampling::s444}),
    };
    for (const std::string& picture : pictures) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(::testing::Message() << "orientation " << orientation);
            expectDrawingEqualsTurningFirst(withExif(picture, exifTiff(orientation)), orientation);
        }
    }
}

// The tag means what cameras mean by it: the thumbnail of the turned file with its tag shows the
// upright original. Upsampling and dithering a turned file round a little differently (by up to
// 2 levels on some pixels; 4:4:4 comes out exact), hence the tolerance.
TEST_P(Oriented, ThumbnailShowsTheUprightPicture) {
    TempDir folder;
    DriveMap drives;
    drives.add('C', folder.path());
    FileSystem fileSystem(std::move(drives));
    const std::string upright = uprightPicture(GetParam().kind);
    writeHostFile(folder.file("upright.jpg"), upright);
    RgbImage expected;
    const std::string uprightThumbnail =
        renderThumbnail(fileSystem, "C:\\upright.jpg", &expected, true);

    for (const Turn& turn : kTurns) {
        SCOPED_TRACE(::testing::Message() << "orientation " << turn.orientation);
        const std::string stored = storedPicture(upright, turn);
        ASSERT_FALSE(stored.empty());
        writeHostFile(folder.file("stored.jpg"), stored);
        RgbImage canvas;
        renderThumbnail(fileSystem, "C:\\stored.jpg", &canvas, true);
        ASSERT_EQ(canvas.pixels.size(), expected.pixels.size());
        int worst = 0;
        long total = 0;
        for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
            const int difference = std::abs(canvas.pixels[i] - expected.pixels[i]);
            worst = std::max(worst, difference);
            total += difference;
        }
        EXPECT_LE(worst, GetParam().kind == Kind::Rgb444 ? 0 : 2);
        EXPECT_LE(static_cast<double>(total) / static_cast<double>(canvas.pixels.size()), 0.25);

        // Without the option the tag changes nothing: the thumbnail is that of the stored pixels.
        writeHostFile(folder.file("untagged.jpg"),
                      turnedByJpegtran(upright, turn.jpegtranArguments));
        EXPECT_EQ(renderThumbnail(fileSystem, "C:\\stored.jpg", nullptr),
                  renderThumbnail(fileSystem, "C:\\untagged.jpg", nullptr));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Oriented,
                         ::testing::Values(OrientCase{"Rgb420", Kind::Rgb420},
                                           OrientCase{"Rgb444", Kind::Rgb444},
                                           OrientCase{"Grey", Kind::Grey}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrel
