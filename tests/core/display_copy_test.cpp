/*
 * Checks how the display-copy and reduced-copy code sizes, averages, encodes and labels its
 * output, using small synthetic pictures whose expected pixels or sizes are worked out by hand or
 * by a double-precision reference. Size rules come first: display copy size, DCT scale, row
 * thumbnail size and which reduced kinds a picture gets. Then AreaAverager is compared with exact
 * area means and its weight tables are checked. Then makeDisplayCopy and makeReducedCopies are run
 * on real JPEGs from the fixtures, which are decoded again to check the colours, components,
 * metadata segments and error behaviour. The last group checks that one shared decode, including
 * the thumbnail's, gives byte-identical copies.
 */
#include "album/area_average.h"
#include "album/display_copy.h"
#include "jpeg_fixtures.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ombrel {
namespace {

// Every eighths value in the table is 1, 2, 4 or 8: the smallest of these whose scaled long side
// still reaches the limit, e.g. 3000 x 3000 to 1024 gets 4 because 2/8 gives 750 and 4/8 gives
// 1500.
TEST(DisplayCopySize, LongSideBecomesTheLimitAndTheDctScaleStaysAtOrAboveIt) {
    struct Case {
        PixelSize picture;
        int longSide;
        PixelSize copy;
        // Expected DCT decode scale, in eighths of the full size.
        int eighths;
    };
    const Case cases[] = {
        {{4000, 3000}, 2048, {2048, 1536}, 8}, // 4/8 gives 2000, short of 2048
        {{3000, 4000}, 2048, {1536, 2048}, 8},
        {{4000, 3000}, 3200, {3200, 2400}, 8}, // 7/8 would cover it, but costs more than 8/8
        {{4096, 3072}, 2048, {2048, 1536}, 4}, // exactly half
        {{4000, 3000}, 1000, {1000, 750}, 2},
        {{4000, 3000}, 400, {400, 300}, 1},
        {{2049, 1000}, 2048, {2048, 1000}, 8}, // only a full-size decode is big enough
        {{6001, 4001}, 2048, {2048, 1365}, 4}, // 1365.5 would be 1366 from rounded halves
        {{5000, 2}, 2048, {2048, 1}, 4},       // never below one pixel
        {{3000, 3000}, 1024, {1024, 1024}, 4}, // 2/8 gives 750
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height) +
                     " to " + std::to_string(c.longSide));
        EXPECT_EQ(displayCopySize(c.picture, c.longSide), c.copy);
        EXPECT_EQ(dctScaleEighths(c.picture, c.longSide), c.eighths);
    }
    EXPECT_FALSE(needsDisplayCopy({2048, 1536}, 2048)) << "a picture of the size is shown as it is";
    // The long side here is the height, 2049, one pixel over the limit.
    EXPECT_TRUE(needsDisplayCopy({1536, 2049}, 2048));
    EXPECT_FALSE(needsDisplayCopy({9000, 9000}, 0)) << "0 turns display copies off";
}

// Feeds every source row to the averager, top to bottom, and then reads the result; all the
// averaging tests reduce through this one path.
RgbImage reduced(const RgbImage& source, PixelSize target) {
    AreaAverager averager({source.width, source.height}, target);
    for (int y = 0; y < source.height; ++y)
        averager.addRow(source.row(y));
    return averager.result();
}

TEST(AreaAverager, EachPixelIsTheMeanOfTheAreaItCovers) {
    // Halving: plain means of 2 x 2 blocks.
    RgbImage source(4, 2);
    // Channel c of each pixel gets the value plus c, so channel 1 averages one higher than channel
    // 0.
    const std::uint8_t values[2][4] = {{0, 100, 200, 40}, {50, 10, 60, 100}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                source.row(y)[3 * x + c] = static_cast<std::uint8_t>(values[y][x] + c);
    const RgbImage half = reduced(source, {2, 1});
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    EXPECT_EQ(half.row(0)[0], 40); // (0 + 100 + 50 + 10) / 4
    // Channel 1 of the first pixel: 40 plus the 1 added to every channel 1 value.
    EXPECT_EQ(half.row(0)[1], 41);
    EXPECT_EQ(half.row(0)[3], 100); // (200 + 40 + 60 + 100) / 4

    // 3 to 2 across: the middle pixel gives half of itself to each side.
    RgbImage row(3, 1);
    // Three pixels to two means each target pixel covers 1.5 source pixels, so the middle one is
    // split evenly.
    const std::uint8_t line[3] = {0, 90, 180};
    for (int x = 0; x < 3; ++x)
        row.row(0)[3 * x] = row.row(0)[3 * x + 1] = row.row(0)[3 * x + 2] = line[x];
    const RgbImage two = reduced(row, {2, 1});
    EXPECT_EQ(two.row(0)[0], 30);  // (0 + 0.5 * 90) / 1.5
    EXPECT_EQ(two.row(0)[3], 150); // (0.5 * 90 + 180) / 1.5

    // 5 rows to 3: every row is used, none twice over.
    RgbImage column(1, 5);
    for (int y = 0; y < 5; ++y)
        column.row(y)[0] = column.row(y)[1] = column.row(y)[2] = static_cast<std::uint8_t>(y * 60);
    const RgbImage three = reduced(column, {1, 3});
    EXPECT_EQ(three.row(0)[0], 24);  // (0 + 2/3 * 60) / (5/3)
    EXPECT_EQ(three.row(1)[0], 120); // (1/3 * 60 + 120 + 1/3 * 180) / (5/3)
    EXPECT_EQ(three.row(2)[0], 216); // (2/3 * 180 + 240) / (5/3)
}

// Area averaging worked out in double precision, straight from its definition.
RgbImage referenceAverage(const RgbImage& source, PixelSize target) {
    // Length of the overlap between source pixel [s, s + 1) and target pixel t's span [t * scale,
    // (t + 1) * scale), in source pixels, or 0 when they do not meet; for 3 to 2 (scale 1.5), s =
    // 1 and t = 0 give min(2, 1.5) - max(1, 0) = 0.5.
    const auto cover = [](int s, int t, int sourceCount, int targetCount) {
        const double scale = static_cast<double>(sourceCount) / targetCount;
        return std::max(0.0, std::min(s + 1.0, (t + 1) * scale) - std::max<double>(s, t * scale));
    };
    RgbImage out(target.width, target.height);
    for (int ty = 0; ty < target.height; ++ty)
        for (int tx = 0; tx < target.width; ++tx)
            for (int c = 0; c < 3; ++c) {
                double sum = 0, area = 0;
                for (int y = 0; y < source.height; ++y) {
                    const double h = cover(y, ty, source.height, target.height);
                    // Rows the target pixel does not reach have h = 0 and skip the inner loop.
                    for (int x = 0; h > 0 && x < source.width; ++x) {
                        const double a = h * cover(x, tx, source.width, target.width);
                        sum += a * source.row(y)[3 * x + c];
                        area += a;
                    }
                }
                // Rounds the weighted mean to the nearest value, unlike a truncating cast.
                out.row(ty)[3 * tx + c] = static_cast<std::uint8_t>(std::lround(sum / area));
            }
    return out;
}

// Noise, so that every weight shows in the result.
RgbImage noiseImage(int width, int height) {
    RgbImage image(width, height);
    // A fixed seed makes the noise, and so each expected result, the same on every run.
    std::uint32_t state = 12345;
    for (std::uint8_t& v : image.pixels) {
        // Linear congruential step in 32-bit arithmetic, wrapping on overflow.
        state = state * 1103515245u + 12345u;
        // The shift keeps the nine top bits and the cast keeps the low eight of them.
        v = static_cast<std::uint8_t>(state >> 23);
    }
    return image;
}

TEST(AreaAverager, MatchesAreaAveragingInRealNumbersWithinRounding) {
    struct Case {
        PixelSize source, target;
    };
    const Case cases[] = {
        {{8, 6}, {4, 3}},       // exact halves
        {{9, 9}, {3, 3}},       // exact thirds
        {{7, 5}, {3, 2}},       // odd sizes
        {{35, 33}, {32, 29}},   // a little smaller: most pixels split between two
        {{200, 150}, {67, 50}}, // as a row thumbnail from a display copy
        {{9, 7}, {1, 1}},       // one pixel
        {{5, 9}, {1, 4}},       // one column
        {{13, 1}, {6, 1}},      // one row
        {{6, 4}, {6, 4}},       // the same size
        {{1000, 3}, {7, 2}},    // many pixels to each
        {{4, 4}, {9, 9}},       // never enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width) + "x" + std::to_string(c.source.height) +
                     " to " + std::to_string(c.target.width) + "x" +
                     std::to_string(c.target.height));
        const RgbImage source = noiseImage(c.source.width, c.source.height);
        const RgbImage got = reduced(source, c.target);
        // The averager never enlarges, so each axis is capped at the source size; 4 x 4 to 9 x 9
        // must come out 4 x 4.
        const PixelSize size{std::min(c.target.width, c.source.width),
                             std::min(c.target.height, c.source.height)};
        ASSERT_EQ((PixelSize{got.width, got.height}), size);
        // The reference is built at the capped size, so for an equal size it copies the source
        // through unchanged.
        const RgbImage expected = referenceAverage(source, size);
        int worst = 0;
        double total = 0;
        for (std::size_t i = 0; i < got.pixels.size(); ++i) {
            const int difference = std::abs(got.pixels[i] - expected.pixels[i]);
            worst = std::max(worst, difference);
            total += difference;
        }
        // At most one step off in any channel, and on average no more than 0.1.
        EXPECT_LE(worst, 1);
        EXPECT_LE(total / static_cast<double>(got.pixels.size()), 0.1);
    }
}

// For each target pixel the axis table holds a first source index and taps weights stored at t *
// taps + k. This checks that those weights add up to exactly kOne and that the window first to
// first + taps stays inside the source, down to 1 to 1 and up to the largest sizes in the list.
TEST(AreaAverager, EveryTargetPixelsWeightsSumToOne) {
    for (const auto& [source, target] : {std::pair{3500, 3200},
                                         {4000, 3200},
                                         {1600, 533},
                                         {7, 3},
                                         {65535, 1},
                                         {65535, 65534},
                                         {1, 1}}) {
        const AreaAverager::Axis axis = AreaAverager::axisFor(source, target);
        for (int t = 0; t < target; ++t) {
            std::uint32_t sum = 0;
            for (int k = 0; k < axis.taps; ++k)
                sum += axis.weights[static_cast<std::size_t>(t * axis.taps + k)];
            ASSERT_EQ(sum, AreaAverager::kOne) << source << " to " << target << " at " << t;
            ASSERT_GE(axis.first[static_cast<std::size_t>(t)], 0);
            ASSERT_LE(axis.first[static_cast<std::size_t>(t)] + axis.taps, source);
        }
    }
}

// Four solid quadrants, red, green, blue and yellow.
RgbImage quadrants(int width, int height) {
    RgbImage image(width, height);
    const std::uint8_t colours[4][3] = {
        {220, 30, 30}, {30, 200, 40}, {30, 40, 210}, {230, 220, 40}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The bottom half adds 2 and the right half adds 1, so red is top left, green top
            // right, blue bottom left and yellow bottom right.
            const auto& colour = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            std::copy(colour, colour + 3, image.row(y) + 3 * x);
        }
    return image;
}

// Allows up to 6 per channel, for the loss from JPEG encoding and decoding.
void expectNear(const std::uint8_t* pixel, const std::uint8_t* expected, const std::string& where) {
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(pixel[c] - expected[c]), 6) << where << " channel " << c;
}

// 1600 x 1200 at 500 gives 500 x 375, and each quadrant is sampled near its centre, about a
// quarter of the way in from its edges. Both 4:4:4 and 4:2:0 are tried, so subsampled chroma goes
// through the same path.
TEST(DisplayCopy, KeepsTheColoursOfEachAreaAtTheNewSize) {
    const RgbImage original = quadrants(1600, 1200);
    for (const auto subsampling : {fixtures::Subsampling::s444, fixtures::Subsampling::s420}) {
        const std::string jpeg = fixtures::encodeRgb(original, {subsampling, 95});
        const RgbImage copy = fixtures::decodeRgb(makeDisplayCopy(jpeg, 500));
        ASSERT_EQ(copy.width, 500);
        ASSERT_EQ(copy.height, 375);
        const std::pair<int, int> centres[] = {{125, 94}, {375, 94}, {125, 281}, {375, 281}};
        for (const auto& [x, y] : centres) {
            // Maps the copy pixel back to the original: 125 * 1600 / 500 = 400 and 94 * 1200 / 375
            // = 300 with integer division.
            const int sx = x * 1600 / 500;
            const int sy = y * 1200 / 375;
            expectNear(copy.row(y) + 3 * x, original.row(sy) + 3 * sx,
                       "at " + std::to_string(x) + "," + std::to_string(y));
        }
    }
}

// The number of components the frame header of a JPEG declares.
int componentsOf(const std::string& jpeg) {
    // In a baseline, extended or progressive frame header (SOF0 to SOF2), the payload holds
    // precision (1 byte), height (2) and width (2), so byte 5 is the component count; returns 0
    // when there is no such header.
    for (const fixtures::Segment& s : fixtures::parseLayout(jpeg).segments)
        if (s.marker >= 0xC0 && s.marker <= 0xC2 && s.data.size() > 5)
            return s.data[5];
    return 0;
}

TEST(DisplayCopy, GreyPicturesStayGreyAndCmykOnesComeOutAsRgb) {
    const std::vector<std::uint8_t> grey(640 * 480, 150);
    // A flat grey 640 x 480 picture at level 150, copied to 320 on the long side.
    const std::string greyCopy = makeDisplayCopy(fixtures::encodeGrey(640, 480, grey), 320);
    EXPECT_EQ(componentsOf(greyCopy), 1) << "one grey component, no colour planes";
    const RgbImage fromGrey = fixtures::decodeRgb(greyCopy);
    EXPECT_EQ(fromGrey.width, 320);
    expectNear(fromGrey.row(100) + 300, std::array<std::uint8_t, 3>{150, 150, 150}.data(), "grey");
    // A colour source keeps its three components in the copy.
    EXPECT_EQ(
        componentsOf(makeDisplayCopy(fixtures::encodeRgb(fixtures::patternImage(640, 480)), 320)),
        3);

    const RgbImage solid = fixtures::solidImage(640, 480, 200, 100, 50);
    // A flat (200, 100, 50) picture stored as inverted CMYK; the copy must decode back to about
    // the same RGB.
    const std::string cmyk = fixtures::encodeCmyk(640, 480, fixtures::invertedCmykOf(solid), false,
                                                  {fixtures::Subsampling::s444, 95});
    const RgbImage fromCmyk = fixtures::decodeRgb(makeDisplayCopy(cmyk, 320));
    expectNear(fromCmyk.row(100) + 300, solid.row(0), "cmyk");
}

// Builds a marker segment whose two-byte big-endian length counts the length bytes themselves plus
// the payload.
std::string segment(std::uint8_t marker, const std::string& payload) {
    const std::size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

TEST(DisplayCopy, CarriesTheExifAndColourProfileSegments) {
    // Big-endian Exif with one IFD entry: orientation 6 (turned a quarter clockwise).
    const std::string exif = std::string(
        "Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    // A 14-byte profile header followed by 100 filler bytes.
    const std::string icc = std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(100, 'p');
    // An XMP packet, told apart by the namespace text at the start of its APP1 payload.
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33);
    std::string jpeg = fixtures::encodeRgb(fixtures::patternImage(800, 600));
    // After SOI: an XMP APP1 (not copied), the Exif APP1 and the ICC APP2.
    jpeg.insert(2, segment(0xE1, xmp) + segment(0xE1, exif) + segment(0xE2, icc));

    // Segment 0 is SOI, so the kept metadata must follow at indexes 1 and 2 with payloads
    // unchanged.
    const fixtures::Layout layout = fixtures::parseLayout(makeDisplayCopy(jpeg, 400));
    ASSERT_GE(layout.segments.size(), 3u);
    EXPECT_EQ(layout.segments[0].marker, 0xD8);
    EXPECT_EQ(layout.segments[1].marker, 0xE1) << "Exif straight after the start of the file";
    EXPECT_EQ(std::string(layout.segments[1].data.begin(), layout.segments[1].data.end()), exif);
    EXPECT_EQ(layout.segments[2].marker, 0xE2);
    EXPECT_EQ(std::string(layout.segments[2].data.begin(), layout.segments[2].data.end()), icc);
    // Neither a JFIF APP0 nor the XMP payload may appear anywhere in the copy.
    for (const fixtures::Segment& s : layout.segments) {
        EXPECT_NE(s.marker, 0xE0) << "no JFIF segment beside Exif";
        EXPECT_NE(std::string(s.data.begin(), s.data.end()), xmp);
    }

    // Without Exif the copy is plain JFIF.
    const fixtures::Layout plain = fixtures::parseLayout(
        makeDisplayCopy(fixtures::encodeRgb(fixtures::patternImage(800, 600)), 400));
    EXPECT_EQ(plain.segments[1].marker, 0xE0);
}

TEST(DisplayCopy, BrokenPicturesFailAsJpegErrors) {
    // Bytes that are not a JPEG at all, and a JPEG with two components, both make makeDisplayCopy
    // throw EJPEG.
    EXPECT_THROW(makeDisplayCopy("not a picture", 400), EJPEG);
    const std::string whole = fixtures::encodeRgb(fixtures::patternImage(800, 600));
    EXPECT_THROW(makeDisplayCopy(fixtures::encodeTwoComponents(800, 600), 400), EJPEG);
    // jpegPictureSize reports failure with an empty result instead of throwing.
    EXPECT_FALSE(jpegPictureSize("not a picture"));
    EXPECT_EQ(jpegPictureSize(whole), (PixelSize{800, 600}));
}

// Width is shown.width * row / shown.height rounded to the nearest pixel, never below 1, and a
// picture already no taller than the row keeps its size; 10 x 5000 at 200 gives 0.4, raised to 1.
TEST(RowThumbnailSize, KeepsTheProportionAtTheRowHeightAndNeverEnlarges) {
    struct Case {
        PixelSize shown;
        int row;
        PixelSize expected;
    };
    const Case cases[] = {
        {{3000, 2000}, 200, {300, 200}},  // landscape
        {{2000, 3000}, 200, {133, 200}},  // upright, 133.3 rounds down
        {{1000, 1500}, 400, {267, 400}},  // 266.7 rounds up
        {{640, 200}, 200, {640, 200}},    // already the row height
        {{300, 120}, 200, {300, 120}},    // shorter than the row: as it is
        {{10, 5000}, 200, {1, 200}},      // a sliver keeps at least one pixel
        {{20000, 400}, 200, {10000, 200}} // a panorama
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowThumbnailSize(c.shown, c.row), c.expected)
            << c.shown.width << "x" << c.shown.height << " at " << c.row;
}

// Three sizes from one decode, each checked for size and for a pixel a quarter of the way across
// and three quarters down, in the blue quadrant, against the matching original pixel.
TEST(ReducedCopies, OneDecodeGivesEverySizeAsASingleCopyWould) {
    const RgbImage original = quadrants(1600, 1200);
    const std::string jpeg = fixtures::encodeRgb(original, {fixtures::Subsampling::s444, 95});
    const std::vector<PixelSize> targets = {{1000, 750}, {267, 200}, {533, 400}};
    const std::vector<std::string> copies = makeReducedCopies(jpeg, targets);
    ASSERT_EQ(copies.size(), targets.size());
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const RgbImage copy = fixtures::decodeRgb(copies[k]);
        EXPECT_EQ((PixelSize{copy.width, copy.height}), targets[k]);
        const int x = copy.width / 4, y = copy.height * 3 / 4;
        expectNear(copy.row(y) + 3 * x,
                   original.row(y * 1200 / copy.height) + 3 * (x * 1600 / copy.width),
                   "copy " + std::to_string(k));
    }
    // The display copy is the same bytes whether made alone or beside smaller ones.
    EXPECT_EQ(copies[0], makeDisplayCopy(jpeg, 1000));
    EXPECT_THROW(makeReducedCopies("not a picture", targets), EJPEG);
}

// The wanted mask picks which sizes to encode. Unwanted entries come back empty, and the one
// wanted copy must match the copy from a run that makes them all, so no size's bytes depend on
// which others are encoded.
TEST(ReducedCopies, NoCopysBytesDependOnWhichOfThemAreMade) {
    const std::string jpeg =
        fixtures::encodeRgb(fixtures::patternImage(1600, 1200), {fixtures::Subsampling::s420, 90});
    // As a picture's display copy, its 2x and its row thumbnails: the smaller ones are averaged
    // from the larger ones.
    const std::vector<PixelSize> sizes = {{500, 375}, {1000, 750}, {267, 200}, {533, 400}};
    const std::vector<std::string> all = makeReducedCopies(jpeg, sizes);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        std::vector<bool> wanted(sizes.size(), false);
        wanted[k] = true;
        const std::vector<std::string> one = makeReducedCopies(jpeg, sizes, wanted);
        for (std::size_t j = 0; j < sizes.size(); ++j)
            EXPECT_EQ(one[j].empty(), j != k) << "only the wanted one is encoded";
        EXPECT_EQ(one[k], all[k]) << "size " << k;
        EXPECT_EQ(fixtures::decodeRgb(one[k]).width, sizes[k].width);
    }
}

// A thumbnail is drawn first on its own and then again with a ReducedCopies riding on its decode.
// Where fullSizeRows says the thumbnail's decode can serve, drawPicture feeds the copies and
// returns true, the copies become complete and encode must equal the copies made alone. Grey
// pictures do not share, so there both stay false.
TEST(ReducedCopies, FromTheThumbnailsDecodeTheyAreTheBytesOfTheirOwnAndTheThumbnailIsUnchanged) {
    struct Case {
        const char* name;
        std::string jpeg;
        int orientation;
        bool shared; // whether the thumbnail's decode serves
    };
    const RgbImage pattern = fixtures::patternImage(640, 480);
    const Case cases[] = {
        {"4:2:0", fixtures::encodeRgb(pattern), 1, true},
        {"4:4:4", fixtures::encodeRgb(pattern, {fixtures::Subsampling::s444, 90}), 1, true},
        {"progressive", fixtures::encodeRgb(pattern, {fixtures::Subsampling::s422, 90, true}), 1,
         true},
        {"turned", fixtures::withExif(fixtures::encodeRgb(pattern), fixtures::exifTiff(6)), 6,
         true},
        {"cmyk", fixtures::encodeCmyk(640, 480, fixtures::invertedCmykOf(pattern), false), 1, true},
        {"ycck", fixtures::encodeCmyk(640, 480, fixtures::invertedCmykOf(pattern), true), 1, true},
        {"grey", fixtures::encodeGrey(640, 480, std::vector<std::uint8_t>(640 * 480, 90)), 1,
         false},
    };
    // A display copy larger than half the picture, so it needs the full-size decode.
    const std::vector<PixelSize> sizes = {{400, 300}, {133, 100}, {500, 375}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> alone = makeReducedCopies(c.jpeg, sizes);
        LoadedPicture picture;
        picture.bytes = c.jpeg;
        picture.width = 640;
        picture.height = 480;
        picture.orientation = c.orientation;
        // Draws into the 120 x 90 area at (0, 5) of the thumbnail frame.
        RgbImage thumbnail(kThumbnailWidth, kThumbnailHeight);
        drawPicture(picture, thumbnail, 0, 5, 120, 90);

        // The 500 x 375 size is more than half of 640 x 480, so the DCT rule needs the full-size
        // decode.
        ReducedCopies copies(c.jpeg, sizes);
        EXPECT_EQ(copies.fullSizeRows(), c.shared);
        RgbImage together(kThumbnailWidth, kThumbnailHeight);
        EXPECT_EQ(drawPicture(picture, together, 0, 5, 120, 90, &copies), c.shared);
        // The thumbnail's pixels must be identical whether or not copies were made alongside it.
        EXPECT_EQ(together, thumbnail) << "the thumbnail does not change";
        EXPECT_EQ(copies.complete(), c.shared);
        if (c.shared) {
            EXPECT_EQ(copies.encode(), alone);
        }
    }
}

// Kinds are, in order, display copy, its 2x, row thumbnail and its 2x. For 4000 x 3000 at 1600 the
// 2x is 3200 x 2400, which fits inside 4000 x 3000; the rows are 4000 * 200 / 3000 = 266.7, giving
// 267, and 533.3, giving 533. With displaySize 0, the 300 x 150 picture gets no display copy, and
// both rows keep its size because it is shorter than 200.
TEST(ReducedSizes, DisplayCopiesWhereThePictureIsLargerAndRowsOfEveryPicture) {
    // Display copy, its 2x, row thumbnail, its 2x; 0 x 0: the picture gets none.
    struct Case {
        PixelSize stored;
        bool turned;
        int displaySize;
        bool rows;
        std::array<PixelSize, kReducedKinds> expected;
    };
    const Case cases[] = {
        {{4000, 3000}, false, 1600, true, {{{1600, 1200}, {3200, 2400}, {267, 200}, {533, 400}}}},
        // Larger than the display size but not twice it: no 2x copy.
        {{2400, 1800}, false, 1600, true, {{{1600, 1200}, {}, {267, 200}, {533, 400}}}},
        {{1600, 1200}, false, 1600, false, {}},
        // Turned: the rows take the shown proportion, stored the other way round.
        {{4000, 3000}, true, 1600, true, {{{1600, 1200}, {3200, 2400}, {200, 150}, {400, 300}}}},
        {{300, 150}, false, 0, true, {{{}, {}, {300, 150}, {300, 150}}}},
    };
    for (const Case& c : cases) {
        const ReducedSizes sizes = reducedSizesOf(c.stored, c.turned, c.displaySize, c.rows);
        // An absent size becomes 0 x 0 to match the empty entries in the table.
        for (std::size_t k = 0; k < kReducedKinds; ++k)
            EXPECT_EQ(sizes[k].value_or(PixelSize{}), c.expected[k])
                << c.stored.width << "x" << c.stored.height << " kind " << k;
    }
}

TEST(ShownPictureSize, TurnsTheFrameAsTheExifOrientationDoes) {
    const std::string plain = fixtures::encodeRgb(fixtures::patternImage(320, 240));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const auto shown =
            shownPictureSize(fixtures::withExif(plain, fixtures::exifTiff(orientation)));
        ASSERT_TRUE(shown);
        // Exif orientations 5 to 8 include a quarter turn, so the shown frame swaps width and
        // height.
        EXPECT_EQ(*shown, orientation >= 5 ? (PixelSize{240, 320}) : (PixelSize{320, 240}))
            << "orientation " << orientation;
    }
    EXPECT_FALSE(shownPictureSize("not a picture"));
}

} // namespace
} // namespace ombrel
