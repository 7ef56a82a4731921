/*
 * Walks the marker segments of a JPEG header held in a byte view. The walk starts at offset 2,
 * just after the start of image; each next() skips fill 0xFF bytes, reads the marker and its
 * big-endian length, and either returns the segment and moves at_ past it or records in ended_ why
 * it stopped. Once ended_ leaves Walking, every call returns nothing. holdsJpegHeader runs a whole
 * walk and judges how it ended.
 */
#include "album/jpeg_segments.h"

namespace ombrel {

namespace {

constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;

unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// TEM and the restart markers stand alone: no length, nothing after them.
bool isStandalone(unsigned char marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace

JpegSegmentWalker::JpegSegmentWalker(std::string_view jpeg) : bytes_(jpeg) {
    // Fewer than 4 bytes or no 0xFF 0xD8 at the start ends the walk before it begins, with at_ at
    // 0.
    if (jpeg.size() < 4 || byteAt(jpeg, 0) != 0xFF || byteAt(jpeg, 1) != kStartOfImage) {
        at_ = 0;
        ended_ = JpegWalkEnd::NotJpeg;
    }
}

std::optional<JpegSegment> JpegSegmentWalker::stop(JpegWalkEnd why) {
    ended_ = why;
    return std::nullopt;
}

std::optional<JpegSegment> JpegSegmentWalker::next() {
    if (ended_ != JpegWalkEnd::Walking)
        return std::nullopt;
    const std::size_t size = bytes_.size();
    if (at_ >= size)
        return stop(JpegWalkEnd::CutShort);
    if (byteAt(bytes_, at_) != 0xFF)
        return stop(JpegWalkEnd::Broken);
    // Fill bytes are skipped: with at_ 10 and bytes FF FF FF E1, the marker sits at 13, offset is
    // 12 and start stays 10.
    std::size_t markerAt = at_;
    while (markerAt < size && byteAt(bytes_, markerAt) == 0xFF)
        ++markerAt;
    if (markerAt >= size)
        return stop(JpegWalkEnd::CutShort);

    JpegSegment segment;
    segment.marker = byteAt(bytes_, markerAt);
    segment.start = at_;
    segment.offset = markerAt - 1;
    if (segment.marker == kEndOfImage)
        return stop(JpegWalkEnd::ImageEnd);
    // A 0x00 marker byte or a second start of image is not a segment that may appear here.
    if (segment.marker == 0x00 || segment.marker == kStartOfImage)
        return stop(JpegWalkEnd::Broken);
    if (isStandalone(segment.marker)) {
        segment.length = 2;
        at_ = segment.end();
        return segment;
    }

    // The length field counts itself and the payload, not the marker.
    const bool lengthWhole = markerAt + 3 <= size;
    // Bytes FF E1 00 10 give a field of 16, a segment length of 18 from the 0xFF, and a 14-byte
    // payload after the field.
    const std::size_t field =
        lengthWhole ? std::size_t{byteAt(bytes_, markerAt + 1)} << 8 | byteAt(bytes_, markerAt + 2)
                    : 0;
    const bool fits = lengthWhole && field >= 2 && markerAt + 1 + field <= size;
    if (fits) {
        segment.length = 2 + field;
        segment.payload = bytes_.substr(markerAt + 3, field - 2);
    }
    // The scan is reached with its marker, whether its own segment is whole or not.
    if (segment.marker == kStartOfScan) {
        // at_ stays at the scan's own start, so endOffset points at the start of scan.
        if (fits)
            scanHeader_ = segment;
        return stop(JpegWalkEnd::Scan);
    }
    // A missing or partial length field reads as cut short before any check of its value.
    if (!lengthWhole)
        return stop(JpegWalkEnd::CutShort);
    if (field < 2)
        return stop(JpegWalkEnd::Broken);
    if (!fits)
        return stop(JpegWalkEnd::CutShort);
    at_ = segment.end();
    return segment;
}

JpegWalkEnd JpegSegmentWalker::finish() {
    // The segments themselves are discarded; only why the walk ended counts.
    while (next()) {
    }
    return ended_;
}

bool holdsJpegHeader(std::string_view bytes) {
    JpegSegmentWalker walker(bytes);
    const JpegWalkEnd ended = walker.finish();
    // A scan counts only when its own segment lies whole in the bytes.
    return ended == JpegWalkEnd::ImageEnd || (ended == JpegWalkEnd::Scan && walker.scanHeader());
}

} // namespace ombrel
