#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrel {

// Display copies and row thumbnails carry a comment (COM) segment that says this program wrote
// them, so that a later run, and the check before it, know its own file from a user's picture at
// the same path even without the record. The classic album's files carry no mark: their bytes
// stay as they are.

// The JPEG with the mark added after its leading APPn segments; bytes that are no JPEG come back
// as they are.
std::string withOutputMark(std::string jpeg);

// Whether the JPEG's header segments, up to the scan, hold the mark. `head` may be the first
// bytes of a file only.
bool carriesOutputMark(std::string_view head);

// How many bytes from a file's start carriesOutputMark needs to see the mark where
// withOutputMark puts it, after the Exif and ICC segments a display copy keeps.
inline constexpr std::size_t kOutputMarkHead = 1 << 18;

} // namespace ombrel
