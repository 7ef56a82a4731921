/*
 * Checks the bytes encodeThumbnail writes, for both a plain white canvas and a patterned one. The
 * checks cover the order of marker segments, the JFIF header, both quantisation tables scaled from
 * the standard ones, the frame and scan headers, the four Huffman tables and the final end marker.
 * A second test decodes the result and bounds how far any channel value strays from the canvas.
 */
#include "album/jpeg_encoder.h"
#include "jpeg_fixtures.h"
#include "picture_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {
namespace {

using namespace fixtures;
using test::whiteCanvas;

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

// The table is stored in zig-zag order after its id byte, so it is put back into natural order
// before the comparison. Each entry must be the standard value scaled by 20 percent, rounded, with
// a floor of 1: 16 gives (320 + 50) / 100 = 3, and 99 gives 20.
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
    // The layout, down to the entropy start, is expected to be the same whatever the canvas holds.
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
        // The frame header holds 100 rows, then 120 columns, then three components, the first
        // sampled twice as densely in each direction as the other two.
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
        // Each segment takes its payload plus four bytes. The start marker's 2, JFIF's 18, 2 times
        // 69 for the quantisation tables, 19 for the frame, 2 times 33 plus 2 times 183 for
        // Huffman and 14 for the scan header sum to 623.
        EXPECT_EQ(layout.entropyStart, 623u);
        // No marker but the end of image may appear in the entropy-coded data, so no restart
        // markers are written.
        EXPECT_EQ(layout.markersInData, (std::vector<std::uint8_t>{0xD9}));
        EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    }
}

TEST(EncodeThumbnail, DecodesCloseToTheCanvas) {
    const RgbImage canvas = patternImage(120, 100);
    const RgbImage decoded = decodeRgb(encodeThumbnail(canvas));
    ASSERT_EQ(decoded.width, 120);
    ASSERT_EQ(decoded.height, 100);
    // Largest absolute difference over every channel of every pixel.
    int worst = 0;
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i)
        worst = std::max(worst, std::abs(canvas.pixels[i] - decoded.pixels[i]));
    // 4:2:0 at quality 90 on a 4-pixel checker: chroma edges cost some tens of levels.
    EXPECT_LE(worst, 64);
}

} // namespace
} // namespace ombrel
