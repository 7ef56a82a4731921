/*
 * Checks fitThumbnail, which fits a picture into a 120 x 100 cell and centres it, and fitPreview,
 * which fits it into a preview area keeping its aspect, against tables of worked sizes. On x86-64
 * both are also compared, over sweeps of sizes, with reference versions that compute in long
 * double as the x87 extended type does. Their results must match exactly, down to each truncated
 * pixel.
 */
#include "album/thumbnail.h"
#include "selection/preview_fit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace ombrel {
namespace {

struct ThumbnailFitCase {
    std::uint32_t width;
    std::uint32_t height;
    FittedRect expected; // left, top, width, height
};

// Prints the size so a failing parameterised case names the picture it came from.
std::ostream& operator<<(std::ostream& out, const ThumbnailFitCase& c) {
    return out << c.width << " x " << c.height;
}

class ThumbnailFit : public ::testing::TestWithParam<ThumbnailFitCase> {};

TEST_P(ThumbnailFit, GivesTheExtendedPrecisionSizeAndPlace) {
    const ThumbnailFitCase& c = GetParam();
    const FittedRect fitted = fitThumbnail(c.width, c.height);
    EXPECT_EQ(fitted.width, c.expected.width);
    EXPECT_EQ(fitted.height, c.expected.height);
    EXPECT_EQ(fitted.left, c.expected.left);
    EXPECT_EQ(fitted.top, c.expected.top);
}

// Plain double arithmetic gets 800 x 600, 1600 x 1200, 2272 x 1704, 2592 x 1944, 800 x 533,
// 2000 x 3000, 130 x 200 and 100 x 300 wrong.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ThumbnailFit,
    ::testing::Values(
        ThumbnailFitCase{640, 480, {0, 5, 120, 90}}, ThumbnailFitCase{800, 600, {0, 5, 119, 89}},
        ThumbnailFitCase{1024, 768, {0, 5, 120, 90}}, ThumbnailFitCase{1280, 960, {0, 5, 120, 90}},
        ThumbnailFitCase{1600, 1200, {0, 5, 119, 89}},
        ThumbnailFitCase{2048, 1536, {0, 5, 120, 90}},
        ThumbnailFitCase{2272, 1704, {0, 5, 119, 89}},
        ThumbnailFitCase{2592, 1944, {0, 5, 119, 89}}, ThumbnailFitCase{800, 533, {0, 10, 119, 79}},
        ThumbnailFitCase{1280, 1024, {0, 2, 120, 96}},
        ThumbnailFitCase{3000, 2000, {0, 10, 120, 80}},
        ThumbnailFitCase{480, 640, {22, 0, 75, 100}},
        ThumbnailFitCase{1200, 1600, {22, 0, 75, 100}},
        ThumbnailFitCase{2000, 3000, {27, 0, 66, 99}},
        ThumbnailFitCase{1000, 1000, {10, 0, 100, 100}},
        ThumbnailFitCase{150, 150, {10, 0, 100, 100}}, ThumbnailFitCase{130, 200, {27, 0, 65, 99}},
        ThumbnailFitCase{100, 300, {43, 0, 33, 99}}, ThumbnailFitCase{121, 10, {0, 45, 120, 9}},
        ThumbnailFitCase{121, 101, {0, 0, 120, 100}}, ThumbnailFitCase{120, 100, {0, 0, 120, 100}},
        ThumbnailFitCase{100, 80, {10, 10, 100, 80}},
        ThumbnailFitCase{10000, 10, {0, 50, 120, 0}}));

// Sizes where each half of the rule shows on its own: truncating the exact product without the
// 64-bit rounding gives 119 for 9363 and 9377 and 79 for the height; rounding 120 / 10487
// straight to a double gives 119. An empty file loads as 0 x 0 and stays so.
INSTANTIATE_TEST_SUITE_P(FinePoints, ThumbnailFit,
                         ::testing::Values(ThumbnailFitCase{9363, 6242, {0, 10, 119, 80}},
                                           ThumbnailFitCase{9377, 99, {0, 49, 120, 1}},
                                           ThumbnailFitCase{10487, 100, {0, 49, 120, 1}},
                                           ThumbnailFitCase{0, 0, {60, 50, 0, 0}}));

struct PreviewFitCase {
    int width;
    int height;
    DrawnSize expected;
};

// Prints the size so a failing parameterised case names the picture it came from.
std::ostream& operator<<(std::ostream& out, const PreviewFitCase& c) {
    return out << c.width << " x " << c.height;
}

class PreviewFit : public ::testing::TestWithParam<PreviewFitCase> {};

TEST_P(PreviewFit, KeepsTheAspectInTheArea) {
    const PreviewFitCase& c = GetParam();
    EXPECT_EQ(fitPreview(c.width, c.height), c.expected);
}

// 1 x 3 is 67 x 201 in plain double arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PreviewFit,
    ::testing::Values(PreviewFitCase{1000, 500, {329, 164}}, PreviewFitCase{800, 500, {321, 201}},
                      PreviewFitCase{600, 800, {150, 201}}, PreviewFitCase{500, 500, {201, 201}},
                      PreviewFitCase{2000, 500, {329, 82}}, PreviewFitCase{100, 50, {329, 164}},
                      PreviewFitCase{1, 3, {66, 201}}, PreviewFitCase{1, 1, {201, 201}},
                      PreviewFitCase{1, 2000, {0, 201}}, PreviewFitCase{0, 0, {329, 201}},
                      PreviewFitCase{0, 480, {329, 201}}, PreviewFitCase{640, 0, {329, 201}}));

TEST(PreviewFit, TakesOtherAreas) {
    // A 100 x 100 area: landscape fills the width, 100 / (4/3) gives 75, and portrait fills the
    // height.
    EXPECT_EQ(fitPreview(400, 300, 100, 100), (DrawnSize{100, 75}));
    EXPECT_EQ(fitPreview(300, 400, 100, 100), (DrawnSize{75, 100}));
}

#if defined(__x86_64__)
// On x86-64 long double is the x87 extended type, so it is the reference the integer version
// must match.
namespace x87 {

// Scales into 120 wide, then into 100 high. Each factor is divided in long double and then rounded
// to double, and the products are truncated. For 800 x 600, 0.15 as a double lies just below 0.15,
// so 800 * f is 119.99... and becomes 119, and 600 * f becomes 89, giving {0, 5, 119, 89}.
FittedRect fitThumbnail(std::uint32_t width, std::uint32_t height) {
    std::uint64_t w = width;
    std::uint64_t h = height;
    if (w > 120) {
        const double f = static_cast<double>(120.0L / static_cast<long double>(w));
        const long double scaledW = static_cast<long double>(w) * f;
        const long double scaledH = static_cast<long double>(h) * f;
        w = static_cast<std::uint64_t>(scaledW);
        h = static_cast<std::uint64_t>(scaledH);
    }
    if (h > 100) {
        const double g = static_cast<double>(100.0L / static_cast<long double>(h));
        const long double scaledW = static_cast<long double>(w) * g;
        const long double scaledH = static_cast<long double>(h) * g;
        w = static_cast<std::uint64_t>(scaledW);
        h = static_cast<std::uint64_t>(scaledH);
    }
    // Left and top centre the fitted size in the 120 x 100 cell; 0 x 0 gives (60, 50).
    const int fw = static_cast<int>(w);
    const int fh = static_cast<int>(h);
    return {(120 - fw) / 2, (100 - fh) / 2, fw, fh};
}

// Non-positive sizes take the whole area. Otherwise the ratio is rounded to a double, landscape
// fills the width and falls back to the height if too tall, and portrait or square does the
// reverse. For 1 x 3 in 329 x 201, r lies just below 1/3, so 201 * r in long double is 66.99...
// and truncates to 66.
DrawnSize fitPreview(int width, int height, int cw, int ch) {
    if (width <= 0 || height <= 0)
        return {cw, ch};
    const double r = static_cast<double>(static_cast<long double>(width) / height);
    const auto heightFor = [&](int w) { return static_cast<int>(static_cast<long double>(w) / r); };
    const auto widthFor = [&](int h) { return static_cast<int>(static_cast<long double>(h) * r); };
    DrawnSize drawn;
    if (width > height) {
        drawn = {cw, heightFor(cw)};
        if (drawn.height > ch)
            drawn = {widthFor(ch), ch};
    } else {
        drawn = {widthFor(ch), ch};
        if (drawn.width > cw)
            drawn = {cw, heightFor(cw)};
    }
    return drawn;
}

} // namespace x87

// Counts every mismatch but reports only the first ten, and the final check fails on any.
TEST(ExtendedPrecision, ThumbnailFitMatchesX87OverASweepOfSizes) {
    int mismatches = 0;
    for (std::uint32_t w = 1; w <= 20000; ++w) {
        for (std::uint32_t h : {1u, 3u, 99u, 100u, 101u, w / 2 + 1, w * 2 / 3, w * 3 / 4, w,
                                w * 4 / 3, w * 2, 65535u}) {
            if (fitThumbnail(w, h) != x87::fitThumbnail(w, h) && ++mismatches <= 10)
                ADD_FAILURE() << w << " x " << h;
        }
    }
    // Pictures no wider than 120 reach only the second step, with every height.
    for (std::uint32_t h = 1; h <= 20000; ++h) {
        for (std::uint32_t w : {1u, 77u, 119u, 120u}) {
            if (fitThumbnail(w, h) != x87::fitThumbnail(w, h) && ++mismatches <= 10)
                ADD_FAILURE() << w << " x " << h;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// First every size up to 700 x 700, then wider pictures paired with heights around and far from
// their width.
TEST(ExtendedPrecision, PreviewFitMatchesX87OverASweepOfSizes) {
    int mismatches = 0;
    for (int w = 1; w <= 700; ++w) {
        for (int h = 1; h <= 700; ++h) {
            if (fitPreview(w, h) != x87::fitPreview(w, h, kPreviewWidth, kPreviewHeight) &&
                ++mismatches <= 10)
                ADD_FAILURE() << w << " x " << h;
        }
    }
    for (int w = 1000; w <= 20000; w += 7) {
        for (int h : {1, 3, w / 3, w / 2, w - 1, w, w + 1, w * 3 / 2, w * 5}) {
            if (fitPreview(w, h) != x87::fitPreview(w, h, kPreviewWidth, kPreviewHeight) &&
                ++mismatches <= 10)
                ADD_FAILURE() << w << " x " << h;
        }
    }
    EXPECT_EQ(mismatches, 0);
}
#endif

} // namespace
} // namespace ombrel
