/*
 * Builds the one-line texts the command line prints: platform paths shown as host paths where the
 * file system can map them, run errors with their path, system reason and refusal advice, progress
 * lines cut to the terminal width, and the closing summary.
 */
#include "cli/messages.h"

#include "platform/errors.h"
#include "platform/file_system.h"

#include <cstdio>

namespace ombrel::cli {

// Falls back to the platform path when the host path comes back empty, so the message still names
// the file.
std::string hostPathOr(const std::string& platformPath, const FileSystem& fileSystem) {
    const std::string host = fileSystem.hostPath(platformPath);
    return host.empty() ? platformPath : host;
}

namespace {

// Why the run stopped rather than write there, and what the user can do.
std::string refusalReason(const OutputRefused& refused, const FileSystem& fileSystem) {
    // A refusal that names the picture whose copy takes that spot wins over the reason about a
    // file from no earlier run.
    if (!refused.takenByCopyOf.empty())
        return "the copy of " + hostPathOr(refused.takenByCopyOf, fileSystem) +
               " goes there, and the run stopped rather than put a thumbnail in its place; "
               "rename one of the two pictures";
    return std::string("that file is not a ") + traitsOf(refused.kind).noun +
           " of an earlier run, and the run stopped rather than replace it; move it away or "
           "rename it";
}

} // namespace

std::string runErrorText(const std::exception& error, const std::string& picturePath,
                         const FileSystem& fileSystem) {
    std::string message = error.what();
    // A platform error's message is rebuilt around the host path; the file and the system's reason
    // are then appended when the message lacks them.
    if (const auto* platformError = dynamic_cast<const EPlatformError*>(&error)) {
        const std::string shownPath = hostPathOr(platformError->path(), fileSystem);
        message = platformError->messageWith(shownPath);
        // The file concerned, when the wizard's words leave it out ("Stream write error").
        if (!platformError->path().empty() && !platformError->pathInMessage())
            message += " on " + shownPath;
        if (platformError->systemError() != 0)
            message += ": " + systemReason(platformError->systemError());
    }
    if (const auto* refused = dynamic_cast<const OutputRefused*>(&error))
        message += ": " + refusalReason(*refused, fileSystem);
    std::string text = errorBoxText(message);
    if (!picturePath.empty())
        text = hostPathOr(picturePath, fileSystem) + ": " + text;
    return text;
}

// Counts columns by UTF-8 lead byte, two for a possibly wide character and one otherwise, and cuts
// at the start of the first character that would pass `columns`. For example, "ab" followed by a
// three-byte character led by E6, with columns 3, counts 1, 2, then 4 and returns "ab".
std::string fittedToColumns(const std::string& text, int columns) {
    int used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // Three-byte sequences from E1 84 80 (U+1100) on, and all four-byte ones, may be wide.
        const bool wide =
            length == 4 ||
            (length == 3 && (lead > 0xE1 || (lead == 0xE1 && at + 1 < text.size() &&
                                             static_cast<unsigned char>(text[at + 1]) >= 0x84)));
        used += wide ? 2 : 1;
        if (used > columns)
            return text.substr(0, at);
        at += length;
    }
    return text;
}

std::string summaryText(const RunStatistics& statistics, double seconds) {
    const auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    char figures[64];
    // Megabytes are decimal: 3,500,000 bytes copied show as 3.5 MB.
    std::snprintf(figures, sizeof figures, "%.1f MB copied, %.1f s",
                  static_cast<double>(statistics.bytesCopied) / 1e6, seconds);
    // A count of one takes the singular, and the removed-files part appears only when files were
    // removed, as in "1 picture, 2 thumbnails, 3.5 MB copied, 1.2 s, 3 of 4 outputs reused".
    return count(statistics.pictures, "picture", "pictures") + ", " +
           count(statistics.thumbnails, "thumbnail", "thumbnails") + ", " + figures + ", " +
           std::to_string(statistics.reused) + " of " +
           count(statistics.outputs, "output", "outputs") + " reused" +
           (statistics.removed > 0 ? ", " + count(statistics.removed, "file", "files") +
                                         " no longer in the album removed"
                                   : std::string());
}

} // namespace ombrel::cli
