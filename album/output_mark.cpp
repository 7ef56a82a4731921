/*
 * Adds and finds the COM segment that marks a JPEG as this program's output. withOutputMark walks
 * the segments to the first one that is not APPn and splices the mark in there; carriesOutputMark
 * walks the given head and compares each comment's payload with the same text.
 */
#include "album/output_mark.h"

#include "album/jpeg_segments.h"

#include <cstddef>
#include <optional>

namespace ombrel {

namespace {

// Compared byte for byte by carriesOutputMark, so a file marked with other text is not recognized.
constexpr std::string_view kMark = "Written by Ombrel Photo Album";

} // namespace

std::string withOutputMark(std::string jpeg) {
    JpegSegmentWalker walker(jpeg);
    if (walker.ended() == JpegWalkEnd::NotJpeg)
        return jpeg;
    // After the leading APPn segments: JFIF and Exif stay first, where readers expect them.
    std::optional<std::size_t> at;
    // Stops at the first non-APPn segment's start or, when the walker runs out of segments, at its
    // end offset.
    while (!at) {
        const std::optional<JpegSegment> segment = walker.next();
        if (!segment)
            at = walker.endOffset();
        else if (!isApplicationSegment(segment->marker))
            at = segment->start;
    }
    std::string segment = "\xFF\xFE";
    // The length field counts its own two bytes plus the payload, big-endian: 29 mark bytes give
    // 31, written as 0x00 0x1F.
    const std::size_t length = kMark.size() + 2;
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += kMark;
    jpeg.insert(*at, segment);
    return jpeg;
}

bool carriesOutputMark(std::string_view head) {
    JpegSegmentWalker walker(head);
    while (const std::optional<JpegSegment> segment = walker.next())
        if (segment->marker == kJpegComment && segment->payload == kMark)
            return true;
    return false;
}

} // namespace ombrel
