/*
 * Checks that drawPreview decodes a loaded picture into an RGB raster sized to fit a preview area,
 * using an in-memory solid-colour image built by the fixtures helpers. A parameterised suite
 * compares the drawn size with expected sizes for several picture and area sizes, and every raster
 * is sampled to show the picture covers it. Two more tests cover a picture whose stored size is
 * zero, which is drawn at the full default area, and a picture with no bytes, which must throw
 * EPlatformError.
 */
#include "album/thumbnail.h"
#include "platform/errors.h"
#include "selection/preview_fit.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ombrel {
namespace {

// Builds a picture whose stored width and height match the encoded image, so drawPreview can fit
// it from the recorded size.
LoadedPicture solidPicture(int width, int height) {
    LoadedPicture picture;
    picture.path = "C:\\solid.jpg";
    picture.bytes = fixtures::encodeRgb(fixtures::solidImage(width, height, 30, 200, 60));
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    return picture;
}

void expectSolidGreen(const RgbImage& raster) {
    ASSERT_GT(raster.width, 0);
    ASSERT_GT(raster.height, 0);
    // Corners and centre: the picture covers the whole raster, no background shows.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{raster.width - 1, raster.height - 1},
                               std::pair{raster.width / 2, raster.height / 2}}) {
        // Rows hold three bytes per pixel, so column x starts at byte 3 * x. Each channel may
        // differ by up to 8 from the encoded colour.
        const std::uint8_t* pixel = raster.row(y) + 3 * x;
        EXPECT_LE(std::abs(pixel[0] - 30), 8) << x << "," << y;
        EXPECT_LE(std::abs(pixel[1] - 200), 8) << x << "," << y;
        EXPECT_LE(std::abs(pixel[2] - 60), 8) << x << "," << y;
    }
}

// One fit case: the picture size, the preview area size, and the raster size drawPreview must
// produce for them.
struct PreviewCase {
    int width;
    int height;
    int areaWidth;
    int areaHeight;
    int drawnWidth;
    int drawnHeight;
};

class DrawPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(DrawPreview, DecodesAtTheFittedSize) {
    const PreviewCase& c = GetParam();
    const RgbImage raster = drawPreview(solidPicture(c.width, c.height), c.areaWidth, c.areaHeight);
    EXPECT_EQ(raster.width, c.drawnWidth);
    EXPECT_EQ(raster.height, c.drawnHeight);
    expectSolidGreen(raster);
}

// In the last case the width is the limit: 100 / 400 = 0.25, so the height becomes 300 * 0.25 =
// 75.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DrawPreview,
    ::testing::Values(PreviewCase{400, 300, kPreviewWidth, kPreviewHeight, 267, 201},
                      PreviewCase{60, 120, kPreviewWidth, kPreviewHeight, 100, 201},
                      PreviewCase{400, 300, 100, 100, 100, 75}));

TEST(DrawPreviewUnknownSize, FillsTheArea) {
    LoadedPicture picture = solidPicture(40, 30);
    // A zero stored size gives drawPreview nothing to fit by, so it draws at the full default
    // area.
    picture.width = picture.height = 0;
    const RgbImage raster = drawPreview(picture);
    EXPECT_EQ(raster.width, kPreviewWidth);
    EXPECT_EQ(raster.height, kPreviewHeight);
    expectSolidGreen(raster);
}

TEST(DrawPreviewEmptyFile, FailsAtTheDecoder) {
    LoadedPicture empty;
    empty.path = "C:\\empty.jpg";
    // With no bytes to decode, the failure must surface as EPlatformError.
    EXPECT_THROW(drawPreview(empty), EPlatformError);
}

} // namespace
} // namespace ombrel
