/*
 * Tests JpegSegmentWalker, which steps through a JPEG's marker segments up to the scan, and
 * holdsJpegHeader. Hand-built byte strings cover well-formed files, fill bytes, standalone
 * markers, cuts at each point of a segment, broken layouts and non-JPEG input. Each one is walked
 * from an exact-size heap copy, and the reported segments, the way the walk ended, its end offset
 * and its scan header are compared with the case. A last test cuts an encoded picture after every
 * byte of its header and checks the walker against the fixtures' parser.
 */
#include "album/jpeg_segments.h"
#include "jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using namespace std::string_literals;

const std::string kSoi = "\xFF\xD8"s;

// FF, the marker, the length field, the payload.
std::string segment(unsigned char marker, const std::string& payload) {
    // The length field counts itself but not the marker: for "JFIF" it is 6, and the whole segment
    // is 8 bytes.
    const std::size_t length = payload.size() + 2;
    return "\xFF"s + static_cast<char>(marker) + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + payload;
}

// Only FF and the marker, with no length field.
std::string standalone(unsigned char marker) {
    return "\xFF"s + static_cast<char>(marker);
}

// What a segment is, where it lies and what it holds.
struct Seen {
    unsigned char marker;
    // start is where the segment begins, fill bytes included, and offset is where its own FF and
    // marker stand; after two fill bytes, as in the FillBytes case, they are 2 and 4.
    std::size_t start;
    std::size_t offset;
    // Counted from offset, taking in the FF, the marker and any length field, so a standalone
    // marker has length 2.
    std::size_t length;
    std::string payload;
    // The defaulted comparison lets whole vectors of segments be compared in one expectation.
    bool operator==(const Seen&) const = default;
};

// Prints the marker in hex after FF, so a mismatch reads like the bytes themselves.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << std::hex << "FF" << int{s.marker} << std::dec << " start " << s.start
               << " offset " << s.offset << " length " << s.length << " payload \"" << s.payload
               << '"';
}

// The payload is copied into a string so the record does not depend on the buffer that walk()
// frees on return.
Seen seen(const JpegSegment& s) {
    return {s.marker, s.start, s.offset, s.length, std::string(s.payload)};
}

struct Walked {
    std::vector<Seen> segments;
    // Walking is only the starting value before a walk is recorded.
    JpegWalkEnd ended = JpegWalkEnd::Walking;
    std::size_t endOffset = 0;
    std::optional<Seen> scanHeader;
};

// Walked from a copy of exactly the bytes' size on the heap, so that a read past them is a
// fault a sanitizer sees, not the next byte of a longer buffer.
Walked walk(const std::string& bytes) {
    const std::unique_ptr<char[]> exact(new char[bytes.size()]);
    bytes.copy(exact.get(), bytes.size());
    JpegSegmentWalker walker(std::string_view(exact.get(), bytes.size()));
    Walked walked;
    // next() yields segments until it returns empty, which is where the walk has ended.
    while (const std::optional<JpegSegment> s = walker.next())
        walked.segments.push_back(seen(*s));
    EXPECT_FALSE(walker.next()) << "an ended walk stays ended";
    walked.ended = walker.ended();
    walked.endOffset = walker.endOffset();
    // The scan header is read only after the loop, once the walk has ended.
    if (walker.scanHeader())
        walked.scanHeader = seen(*walker.scanHeader());
    return walked;
}

// Endings are compared by name so that a failure prints a readable value; "?" is returned only for
// a value outside the enumerators.
const char* nameOf(JpegWalkEnd end) {
    switch (end) {
    case JpegWalkEnd::Walking:
        return "Walking";
    case JpegWalkEnd::Scan:
        return "Scan";
    case JpegWalkEnd::ImageEnd:
        return "ImageEnd";
    case JpegWalkEnd::CutShort:
        return "CutShort";
    case JpegWalkEnd::Broken:
        return "Broken";
    case JpegWalkEnd::NotJpeg:
        return "NotJpeg";
    }
    return "?";
}

struct WalkCase {
    const char* name;
    std::string bytes;
    std::vector<Seen> segments;
    JpegWalkEnd ended;
    std::size_t endOffset;
    std::optional<Seen> scanHeader;
};

std::ostream& operator<<(std::ostream& out, const WalkCase& c) {
    return out << c.name;
}

// Offsets in the cases are traced through the pieces: the start marker takes bytes 0 and 1, app0
// the next 8, and each segment with a one-byte payload takes 5.
std::vector<WalkCase> walkCases() {
    const std::string app0 = segment(0xE0, "JFIF");         // 2..10
    const std::string sos = segment(0xDA, "\x01\x01\x00"s); // 7 bytes
    // Entropy data with a stuffed FF 00 and a closing FF D9, lying past the point where the walk
    // must stop.
    const std::string data = "\x12\x34\xFF\x00\x56\xFF\xD9"s;
    std::vector<WalkCase> cases;

    // The walk stops at the scan marker, and endOffset 28 is where it begins, after 2 + 8 + 5 + 9
    // + 4 bytes.
    cases.push_back(
        {"WellFormed",
         kSoi + app0 + segment(0xDB, "q") + segment(0xC0, "frame") + segment(0xC4, "") + sos + data,
         {{0xE0, 2, 2, 8, "JFIF"},
          {0xDB, 10, 10, 5, "q"},
          {0xC0, 15, 15, 9, "frame"},
          {0xC4, 24, 24, 4, ""}},
         JpegWalkEnd::Scan,
         28,
         Seen{0xDA, 28, 28, 7, "\x01\x01\x00"s}});
    // DHT, JPG and DAC sit among the frame headers; all of them have a length.
    cases.push_back({"FrameRangeMarkersAllHaveALength",
                     kSoi + segment(0xC2, "p") + segment(0xC4, "h") + segment(0xC8, "j") +
                         segment(0xCC, "a") + segment(0xCF, "l") + sos,
                     {{0xC2, 2, 2, 5, "p"},
                      {0xC4, 7, 7, 5, "h"},
                      {0xC8, 12, 12, 5, "j"},
                      {0xCC, 17, 17, 5, "a"},
                      {0xCF, 22, 22, 5, "l"}},
                     JpegWalkEnd::Scan,
                     27,
                     Seen{0xDA, 27, 27, 7, "\x01\x01\x00"s}});
    // Two fill bytes before APP1 give start 2 and offset 4; the single FF before the scan gives
    // start 9 and offset 10, and endOffset takes the start.
    cases.push_back({"FillBytesBelongToTheSegmentAfterThem",
                     kSoi + "\xFF\xFF"s + segment(0xE1, "x") + "\xFF"s + sos,
                     {{0xE1, 2, 4, 5, "x"}},
                     JpegWalkEnd::Scan,
                     9,
                     Seen{0xDA, 9, 10, 7, "\x01\x01\x00"s}});
    // 0x01 is treated like the restart markers: FF and the marker, length 2, no payload.
    cases.push_back(
        {"StandaloneMarkersHaveNoLength",
         kSoi + standalone(0xD0) + standalone(0x01) + standalone(0xD7) + segment(0xFE, "c") + sos,
         {{0xD0, 2, 2, 2, ""}, {0x01, 4, 4, 2, ""}, {0xD7, 6, 6, 2, ""}, {0xFE, 8, 8, 5, "c"}},
         JpegWalkEnd::Scan,
         13,
         Seen{0xDA, 13, 13, 7, "\x01\x01\x00"s}});
    // The walk ends at 10, the fill byte before the end marker; neither the end marker nor the
    // scan after it is reported.
    cases.push_back({"EndOfImageBeforeAnyScan",
                     kSoi + app0 + "\xFF\xFF\xD9"s + sos,
                     {{0xE0, 2, 2, 8, "JFIF"}},
                     JpegWalkEnd::ImageEnd,
                     10,
                     std::nullopt});

    // Cut short: the bytes may be the first part of a file.
    cases.push_back({"EndsBetweenSegments",
                     kSoi + app0,
                     {{0xE0, 2, 2, 8, "JFIF"}},
                     JpegWalkEnd::CutShort,
                     10,
                     std::nullopt});
    // In each cut the end offset is the start of the unfinished piece, fill bytes included, which
    // is just past the last whole segment.
    cases.push_back({"EndsInFillBytes",
                     kSoi + app0 + "\xFF\xFF"s,
                     {{0xE0, 2, 2, 8, "JFIF"}},
                     JpegWalkEnd::CutShort,
                     10,
                     std::nullopt});
    cases.push_back(
        {"EndsAfterAMarkerByte", kSoi + "\xFF\xE1"s, {}, JpegWalkEnd::CutShort, 2, std::nullopt});
    cases.push_back({"EndsInsideTheLengthField",
                     kSoi + app0 + "\xFF\xE1\x00"s,
                     {{0xE0, 2, 2, 8, "JFIF"}},
                     JpegWalkEnd::CutShort,
                     10,
                     std::nullopt});
    // Six of the eight bytes of the APP1 segment: the marker and the length are present, but only
    // two payload bytes.
    cases.push_back({"EndsInsideThePayload",
                     kSoi + segment(0xE1, "Exif").substr(0, 6),
                     {},
                     JpegWalkEnd::CutShort,
                     2,
                     std::nullopt});
    // A length of 65535 with only a few bytes left is cut short, not broken, and the scan that
    // follows is never looked at.
    cases.push_back({"LengthRunsFarPastTheEnd",
                     kSoi + "\xFF\xE2\xFF\xFF"s + "ICC" + sos,
                     {},
                     JpegWalkEnd::CutShort,
                     2,
                     std::nullopt});

    // Broken: what stands where a marker belongs is none.
    cases.push_back({"LengthBelowTwo",
                     kSoi + "\xFF\xE1\x00\x01"s + sos,
                     {},
                     JpegWalkEnd::Broken,
                     2,
                     std::nullopt});
    // A byte other than FF after a segment ends the walk as broken at that byte's position.
    cases.push_back({"BytesBetweenSegments",
                     kSoi + app0 + "x" + sos,
                     {{0xE0, 2, 2, 8, "JFIF"}},
                     JpegWalkEnd::Broken,
                     10,
                     std::nullopt});
    // FF 00 is a stuffed byte of entropy data, never a marker.
    cases.push_back({"StuffedZeroWhereAMarkerBelongs",
                     kSoi + "\xFF\x00"s + sos,
                     {},
                     JpegWalkEnd::Broken,
                     2,
                     std::nullopt});
    // A second start marker right after the first is broken at 2, even though the rest is well
    // formed.
    cases.push_back(
        {"SecondStartOfImage", kSoi + kSoi + app0 + sos, {}, JpegWalkEnd::Broken, 2, std::nullopt});

    // The scan is reached with its marker; its own segment comes only when whole.
    cases.push_back(
        {"ScanHeaderCutShort", kSoi + sos.substr(0, 5), {}, JpegWalkEnd::Scan, 2, std::nullopt});
    // Once the scan marker is seen, the ending is Scan even when its header is cut or its length
    // is below two; only the header itself is then withheld.
    cases.push_back({"ScanHeaderLengthBelowTwo",
                     kSoi + "\xFF\xDA\x00\x00"s + data,
                     {},
                     JpegWalkEnd::Scan,
                     2,
                     std::nullopt});

    // Input that does not begin with FF D8 is not JPEG and ends at offset 0 with no segment.
    cases.push_back({"NoStartOfImage", "GIF89a" + app0, {}, JpegWalkEnd::NotJpeg, 0, std::nullopt});
    // Three bytes are too few, even though they begin with the start marker.
    cases.push_back(
        {"FewerThanFourBytes", kSoi + "\xFF"s, {}, JpegWalkEnd::NotJpeg, 0, std::nullopt});
    cases.push_back({"Empty", "", {}, JpegWalkEnd::NotJpeg, 0, std::nullopt});
    return cases;
}

class WalksSegments : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalksSegments, AsTheyLie) {
    const WalkCase& c = GetParam();
    const Walked walked = walk(c.bytes);
    EXPECT_EQ(walked.segments, c.segments);
    EXPECT_STREQ(nameOf(walked.ended), nameOf(c.ended));
    EXPECT_EQ(walked.endOffset, c.endOffset);
    EXPECT_EQ(walked.scanHeader, c.scanHeader);
    // holdsJpegHeader must be true exactly when the walk reached the end marker or a whole scan
    // header.
    const bool whole = c.ended == JpegWalkEnd::ImageEnd || c.scanHeader.has_value();
    EXPECT_EQ(holdsJpegHeader(c.bytes), whole);
}

// The name generator gives each instance its case name instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, WalksSegments, ::testing::ValuesIn(walkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A real picture with Exif and restart markers, walked whole and cut after every byte of its
// header: the segments agree with the fixtures' own reading of it, and a cut one never shows.
TEST(JpegSegmentWalker, FindsTheEncodersSegmentsInEveryPrefix) {
    fixtures::JpegOptions options;
    options.restartRows = 1;
    const std::string jpeg = fixtures::withExif(
        fixtures::encodeRgb(fixtures::patternImage(40, 24), options), fixtures::exifTiff(6));
    const fixtures::Layout layout = fixtures::parseLayout(jpeg);
    const fixtures::Segment& sos = layout.segments.back();
    ASSERT_EQ(sos.marker, 0xDA);

    std::vector<Seen> expected;
    // The first parsed segment, the start marker, and the last, the scan, are left out. start is
    // set equal to offset, so the encoder's output must hold no fill bytes, and length is the
    // payload plus FF, marker and two length bytes.
    for (std::size_t i = 1; i + 1 < layout.segments.size(); ++i) {
        const fixtures::Segment& s = layout.segments[i];
        expected.push_back({s.marker, s.offset, s.offset, s.data.size() + 4,
                            std::string(s.data.begin(), s.data.end())});
    }
    const Seen scanHeader{sos.marker, sos.offset, sos.offset, sos.data.size() + 4,
                          std::string(sos.data.begin(), sos.data.end())};

    // Sizes run from empty to two bytes into the entropy data, covering every cut of the header.
    for (std::size_t size = 0; size <= layout.entropyStart + 2; ++size) {
        SCOPED_TRACE("first " + std::to_string(size) + " bytes");
        const Walked walked = walk(jpeg.substr(0, size));
        std::vector<Seen> whole;
        for (const Seen& s : expected)
            if (s.offset + s.length <= size)
                whole.push_back(s);
        EXPECT_EQ(walked.segments, whole);
        // The scan counts as reached once its two marker bytes are present, before its length
        // field.
        const bool scanReached = size >= sos.offset + 2;
        const JpegWalkEnd ended = size < 4      ? JpegWalkEnd::NotJpeg
                                  : scanReached ? JpegWalkEnd::Scan
                                                : JpegWalkEnd::CutShort;
        ASSERT_STREQ(nameOf(walked.ended), nameOf(ended));
        // The scan header is whole, and holdsJpegHeader is true, exactly from the prefix that ends
        // at entropyStart.
        const bool headerWhole = size >= layout.entropyStart;
        EXPECT_EQ(walked.scanHeader, headerWhole ? std::optional(scanHeader) : std::nullopt);
        EXPECT_EQ(holdsJpegHeader(jpeg.substr(0, size)), headerWhole);
    }
}

} // namespace
} // namespace ombrel
