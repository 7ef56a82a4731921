#include "album/output_mark.h"

#include <cstddef>

namespace ombrel {

namespace {

constexpr std::string_view kMark = "Written by Ombrel Photo Album";

unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Walks the header segments after SOI: calls `visit(marker, start, length)` for each, start at
// its 0xFF and length counting the marker; stops at the scan, at a fault, or when visit says so.
// Returns where the walk stopped.
template <typename Visit> std::size_t walkSegments(std::string_view jpeg, Visit visit) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && byteAt(jpeg, at) == 0xFF) {
        const unsigned char marker = byteAt(jpeg, at + 1);
        if (marker == 0xDA || marker == 0xD9)
            return at;
        const std::size_t length = (std::size_t{byteAt(jpeg, at + 2)} << 8) | byteAt(jpeg, at + 3);
        if (length < 2 || at + 2 + length > jpeg.size())
            return at;
        if (!visit(marker, at, length + 2))
            return at;
        at += 2 + length;
    }
    return at;
}

bool isJpeg(std::string_view bytes) {
    return bytes.size() >= 4 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8;
}

} // namespace

std::string withOutputMark(std::string jpeg) {
    if (!isJpeg(jpeg))
        return jpeg;
    const std::size_t at = walkSegments(jpeg, [](unsigned char marker, std::size_t, std::size_t) {
        return marker >= 0xE0 && marker <= 0xEF;
    });
    std::string segment = "\xFF\xFE";
    const std::size_t length = kMark.size() + 2;
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += kMark;
    jpeg.insert(at, segment);
    return jpeg;
}

bool carriesOutputMark(std::string_view head) {
    if (!isJpeg(head))
        return false;
    bool found = false;
    walkSegments(head, [&](unsigned char marker, std::size_t start, std::size_t length) {
        found = marker == 0xFE && head.substr(start + 4, length - 4) == kMark;
        return !found;
    });
    return found;
}

} // namespace ombrel
