#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

// How the stored pixels are turned for display, as the EXIF Orientation tag says: 1 as stored,
// 2 mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored about the
// main diagonal, 6 turned a quarter clockwise, 7 mirrored about the other diagonal, 8 turned a
// quarter anticlockwise.
inline constexpr int kOrientationAsStored = 1;

// The moment a picture was taken, as its camera's clock showed it (no time zone).
struct TakenTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    auto operator<=>(const TakenTime&) const = default;
};

struct ExifFacts {
    int orientation = kOrientationAsStored; // always 1..8
    std::optional<TakenTime> taken;         // DateTimeOriginal, when present and well formed
};

// The EXIF block sits in an APP1 segment near the start of the file; the segment is at most
// 64 KiB and may follow SOI and a JFIF segment.
inline constexpr std::size_t kExifHeaderBytes = 64 * 1024 + 1024;

// What the APP1 Exif segment of a JPEG file's leading bytes says. Missing, malformed or hostile
// data (wrong offsets, loops, wrong types, values out of range) read as no facts.
ExifFacts readExifFacts(std::string_view jpegBytes);

// The first kExifHeaderBytes of a host file; empty when it cannot be read.
std::string readExifHeader(const std::string& hostPath);

// The Orientation tag of a host file, 1..8; 1 when it is missing, malformed or unreadable.
int exifOrientation(const std::string& hostPath);

} // namespace ombrel
