/*
 * Turns host errno values into the platform's error numbers, and turns those numbers into the
 * texts and EInOutError exceptions of a failed change of folder. Also shapes the host's wording of
 * an errno so it can end a message, and adds the full stop that the error box shows.
 */
#include "platform/errors.h"

#include <cerrno>
#include <cstring>

namespace ombrel {

int platformErrorFromErrno(int hostErrno) {
    switch (hostErrno) {
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrorAccessDenied;
    case ENOMEDIUM:
    case ENXIO:
        return kErrorNotReady;
    default:
        // EIO, for example, is 5, so it becomes 1005, and inOutErrorMessage words that as "I/O
        // error 1005".
        return 1000 + hostErrno; // outside the platform's numbers, so it reads as "I/O error"
    }
}

std::string inOutErrorMessage(int platformErrorCode) {
    switch (platformErrorCode) {
    case kErrorFileNotFound:
        return "File not found";
    case kErrorPathNotFound:
        return "Invalid filename";
    case kErrorTooManyOpenFiles:
        return "Too many open files";
    case kErrorAccessDenied:
        return "File access denied";
    // kErrorNotReady (21) has no text of its own, so it becomes "I/O error 21".
    default:
        return "I/O error " + std::to_string(platformErrorCode);
    }
}

void throwInOutError(int platformErrorCode) {
    throw EInOutError(platformErrorCode, inOutErrorMessage(platformErrorCode));
}

std::string systemReason(int systemError) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    std::string reason = ::strerror_r(systemError, buffer, sizeof buffer);
    // Only a capital followed by a non-capital is lowered, as in "Permission denied" to
    // "permission denied". A text that opens with two capitals keeps its case.
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
        (reason.size() < 2 || !(reason[1] >= 'A' && reason[1] <= 'Z')))
        reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

std::string errorBoxText(const std::string& message) {
    // "Done" gets a full stop. A text ending in '.', '!' or ')' is left as it is, because those
    // sort at or below '.'.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace ombrel
