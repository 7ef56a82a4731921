#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

class FileSystem;

// The order of the image list, and so of the album.
enum class PictureOrder {
    Name,     // as the folder lists them: case-blind by name
    Natural,  // case-blind, runs of digits compared as numbers: IMG_2 before IMG_10
    Taken,    // EXIF DateTimeOriginal, else the file's modification time; ties by name
    Modified, // the file's modification time; ties by name
};

inline constexpr std::array<std::string_view, 4> kPictureOrderNames = {"name", "natural", "taken",
                                                                       "modified"};

std::string_view pictureOrderName(PictureOrder order);
std::optional<PictureOrder> pictureOrderNamed(std::string_view name);

// Whether `a` comes before `b` in natural order (case-blind; digit runs as numbers; leading
// zeros do not count).
bool naturalLess(std::string_view a, std::string_view b);

// A moment comparable across EXIF clock readings and file times: the local calendar time in
// seconds since 0000-03-01, then nanoseconds.
struct PictureTime {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    auto operator<=>(const PictureTime&) const = default;
};

// The file's modification time on the local clock, as a camera's clock reads; the earliest
// moment when the file cannot be read.
PictureTime modifiedTimeOf(FileSystem& fileSystem, const std::string& path);
// The EXIF date taken, from the first 64 KiB of the picture; else its modification time.
PictureTime takenTimeOf(FileSystem& fileSystem, const std::string& path);

} // namespace ombrel
