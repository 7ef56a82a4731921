#include "platform/errors.h"

#include <cerrno>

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
    default:
        return "I/O error " + std::to_string(platformErrorCode);
    }
}

void throwInOutError(int platformErrorCode) {
    throw EInOutError(platformErrorCode, inOutErrorMessage(platformErrorCode));
}

std::string errorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace ombrel
