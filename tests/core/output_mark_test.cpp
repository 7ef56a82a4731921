/*
 * Tests where withOutputMark puts its comment segment and which heads of a file carriesOutputMark
 * accepts. One small tagged JPEG is built once, and the mark is taken from its marked form as the
 * segment with marker 0xFE. Each case then splices that segment somewhere else in the file, or
 * alters it, and the parameterized test checks the verdict against the case's expected flag.
 */
#include "album/jpeg_segments.h"
#include "album/output_mark.h"
#include "jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrel {
namespace {

using namespace std::string_literals;

// Built once and shared by every test; the EXIF tag gives it an APP1 segment (0xE1) ahead of the
// encoder's APP0.
const std::string& picture() {
    static const std::string jpeg = fixtures::withExif(
        fixtures::encodeRgb(fixtures::patternImage(24, 16)), fixtures::exifTiff(3));
    return jpeg;
}

// Segments come in file order, until next() returns nothing.
std::vector<JpegSegment> segmentsOf(const std::string& jpeg) {
    std::vector<JpegSegment> segments;
    JpegSegmentWalker walker(jpeg);
    while (const std::optional<JpegSegment> s = walker.next())
        segments.push_back(*s);
    return segments;
}

// The mark as the program writes it: its own comment segment.
const std::string& markSegment() {
    // Stays empty when the marked picture has no 0xFE segment, which the first test asserts
    // against.
    static const std::string segment = [] {
        const std::string marked = withOutputMark(picture());
        for (const JpegSegment& s : segmentsOf(marked))
            if (s.marker == 0xFE)
                return marked.substr(s.offset, s.length);
        return std::string();
    }();
    return segment;
}

TEST(OutputMark, GoesAfterTheApplicationSegmentsAndNothingElseMoves) {
    const std::string marked = withOutputMark(picture());
    ASSERT_FALSE(markSegment().empty());
    std::vector<unsigned char> markers;
    for (const JpegSegment& s : segmentsOf(marked))
        markers.push_back(s.marker);
    ASSERT_GE(markers.size(), 4u);
    // Application segments first, then the mark, then the first quantization table (0xDB).
    EXPECT_EQ(std::vector(markers.begin(), markers.begin() + 4),
              (std::vector<unsigned char>{0xE1, 0xE0, 0xFE, 0xDB}));
    const std::size_t at = marked.find(markSegment());
    // Cutting the mark back out gives the input byte for byte, so marking moves nothing else.
    EXPECT_EQ(marked.substr(0, at) + marked.substr(at + markSegment().size()), picture());
    // Bytes that are no picture come back unchanged.
    EXPECT_EQ(withOutputMark("not a picture"), "not a picture");
}

struct MarkCase {
    const char* name;
    std::string head;
    bool carries;
};

std::ostream& operator<<(std::ostream& out, const MarkCase& c) {
    return out << c.name;
}

std::vector<MarkCase> markCases() {
    const std::string& jpeg = picture();
    const std::string marked = withOutputMark(jpeg);
    const std::string mark = markSegment();
    // Drops the two marker bytes and the two length bytes, leaving only the mark's text.
    const std::string text = mark.substr(4);
    const std::size_t afterSoi = 2;
    const std::size_t markAt = marked.find(mark);
    std::string longer = mark;
    // With its length raised to match the extra "!", the segment stays well-formed, but its text
    // is no longer the mark's.
    longer[3] = static_cast<char>(longer[3] + 1);
    longer.insert(4 + text.size(), "!");
    std::string inApp = mark;
    // The same bytes under an application marker instead of a comment marker.
    inApp[1] = '\xEB';
    return {
        {"Marked", marked, true},
        {"TheHeadOfAMarkedFile", marked.substr(0, markAt + mark.size()), true},
        {"Unmarked", jpeg, false},
        {"HeadEndsInsideTheMark", marked.substr(0, markAt + mark.size() - 1), false},
        {"MarkAfterTheScanOnly", jpeg + mark, false},
        {"MarkBehindFillBytes",
         jpeg.substr(0, afterSoi) + "\xFF\xFF"s + mark + jpeg.substr(afterSoi), true},
        {"MarkBehindAStandaloneMarker",
         jpeg.substr(0, afterSoi) + "\xFF\xD0"s + mark + jpeg.substr(afterSoi), true},
        {"LongerComment", jpeg.substr(0, afterSoi) + longer + jpeg.substr(afterSoi), false},
        {"TextInAnApplicationSegment", jpeg.substr(0, afterSoi) + inApp + jpeg.substr(afterSoi),
         false},
        {"NoPicture", text, false},
    };
}

class CarriesOutputMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(CarriesOutputMark, OnlyInItsOwnCommentBeforeTheScan) {
    EXPECT_EQ(carriesOutputMark(GetParam().head), GetParam().carries);
}

INSTANTIATE_TEST_SUITE_P(Cases, CarriesOutputMark, ::testing::ValuesIn(markCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrel
