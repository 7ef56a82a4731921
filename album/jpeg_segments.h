#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ombrel {

// One marker segment of a JPEG header, as it lies in the bytes walked.
struct JpegSegment {
    unsigned char marker = 0; // the byte after 0xFF: 0xE1 for APP1, 0xFE for a comment
    std::size_t start = 0;    // its first byte: the first of any fill bytes (extra 0xFF) before it
    std::size_t offset = 0;   // its 0xFF, the one right before the marker byte
    std::size_t length = 0;   // from offset to the end: 2 + the length field, 2 when standalone
    std::string_view payload; // what follows the length field

    std::size_t end() const { return offset + length; }
    // A marker with no length field and nothing after it (TEM, RST0..RST7).
    bool standalone() const { return length == 2; }
};

constexpr bool isApplicationSegment(unsigned char marker) {
    return marker >= 0xE0 && marker <= 0xEF;
}

inline constexpr unsigned char kJpegComment = 0xFE;

// Why a walk ended.
enum class JpegWalkEnd {
    Walking,  // not yet
    Scan,     // at the start of scan: the picture data follow
    ImageEnd, // at an end of image before any scan
    CutShort, // the bytes end before the next marker, or inside a segment
    Broken,   // something that is no segment where one belongs
    NotJpeg,  // no start of image, or fewer than 4 bytes
};

// Walks the segments of a JPEG header, from the one after the start of image up to the start of
// scan, one at a time, never reading past the bytes it is given (which may be the first part of
// a file only). Fill bytes before a marker belong to its segment; standalone markers come as
// segments of their own.
//
//     JpegSegmentWalker walker(bytes);
//     while (const std::optional<JpegSegment> segment = walker.next())
//         ...
//     if (walker.ended() == JpegWalkEnd::Scan) ...
class JpegSegmentWalker {
public:
    explicit JpegSegmentWalker(std::string_view jpeg);

    // The next segment before the scan, or nothing once the walk has ended.
    std::optional<JpegSegment> next();
    // Walks on past the segments left; why the walk ended.
    JpegWalkEnd finish();

    JpegWalkEnd ended() const { return ended_; }
    // Where the walk ended: the first byte (fill bytes included) of the segment it stopped at,
    // the start of scan, an end of image, or one cut short or broken; the end of the bytes when
    // they end between segments; 0 for bytes that are no JPEG.
    std::size_t endOffset() const { return at_; }
    // The start of scan's own segment, once the walk has ended there and when it is whole.
    const std::optional<JpegSegment>& scanHeader() const { return scanHeader_; }

private:
    std::optional<JpegSegment> stop(JpegWalkEnd why);

    std::string_view bytes_;
    std::size_t at_ = 2;
    JpegWalkEnd ended_ = JpegWalkEnd::Walking;
    std::optional<JpegSegment> scanHeader_;
};

// Whether the bytes hold everything a decoder reads before the picture data: the whole scan
// header, or an end of image that stops it. When they do, more of the same file cannot make its
// header read differently.
bool holdsJpegHeader(std::string_view bytes);

} // namespace ombrel
