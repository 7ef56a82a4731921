#pragma once

#include "album/generation_run.h"

#include <exception>
#include <string>
#include <vector>

namespace ombrel {
class FileSystem;
}

namespace ombrel::cli {

// Every line the command writes on stderr begins with this.
inline constexpr const char* kMessagePrefix = "ombrel-album: ";

// The host path of a platform path; the platform path itself when it lies on no drive.
std::string hostPathOr(const std::string& platformPath, const FileSystem& fileSystem);

// The error box text of a stopped run with host paths and the system's reason, after the
// picture's host path when the run stopped on a picture: "/home/u/Trip/img042.jpg: JPEG error
// #53.", "Cannot create file /home/u/Trip/index.html: permission denied.".
std::string runErrorText(const std::exception& error, const std::string& picturePath,
                         const FileSystem& fileSystem);

// `text` cut to at most `columns` terminal columns, at a character boundary; characters from
// U+1100 on count as two columns, as the wide ones among them take two.
std::string fittedToColumns(const std::string& text, int columns);

// "12 pictures, 12 thumbnails, 34.5 MB copied, 2.1 s".
std::string summaryText(const RunStatistics& statistics, double seconds);

} // namespace ombrel::cli
