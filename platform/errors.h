#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace ombrel {

// One exception type per kind of error a run or a handler can meet. Each carries the message
// that the error box shows; they are caught only by the wizard's handler guard and by
// the CLI's main.
class EPlatformError : public std::runtime_error {
public:
    explicit EPlatformError(const std::string& message) : std::runtime_error(message) {}
    // A message that ends in the platform path `path`, so that a front end can show the path
    // its own way: "Cannot create file " and "C:\Album\a-small.jpg". `systemError`: the host's
    // errno behind the failure, which the CLI adds as the reason.
    EPlatformError(const std::string& messageBeforePath, std::string path, int systemError = 0)
        : EPlatformError(messageBeforePath, std::move(path), std::string(), systemError) {}
    // The same, with text after the path too: "C:\Album" and " is being written by ...".
    EPlatformError(const std::string& messageBeforePath, std::string path,
                   const std::string& messageAfterPath, int systemError)
        : std::runtime_error(messageBeforePath + path + messageAfterPath),
          before_(messageBeforePath), path_(std::move(path)), after_(messageAfterPath),
          systemError_(systemError) {}
    // A message that names no file, with the file concerned beside it ("Stream write error").
    struct FileBeside {
        std::string path;
    };
    EPlatformError(const std::string& message, FileBeside file, int systemError = 0)
        : std::runtime_error(message), path_(std::move(file.path)), systemError_(systemError),
          pathInMessage_(false) {}
    const std::string& path() const { return path_; }
    bool pathInMessage() const { return pathInMessage_; }
    int systemError() const { return systemError_; }
    // The message with its path shown as `shownPath`; the message as it is without a path.
    std::string messageWith(const std::string& shownPath) const {
        return path_.empty() || !pathInMessage_ ? std::string(what())
                                                : before_ + shownPath + after_;
    }

private:
    std::string before_;
    std::string path_;
    std::string after_;
    int systemError_ = 0;
    bool pathInMessage_ = true;
};

#define OMBREL_ERROR_KIND(Name)                                                                    \
    class Name : public EPlatformError {                                                           \
    public:                                                                                        \
        using EPlatformError::EPlatformError;                                                      \
    }

OMBREL_ERROR_KIND(EFCreateError);   // a file cannot be created for writing
OMBREL_ERROR_KIND(EFOpenError);     // a file cannot be opened for reading
OMBREL_ERROR_KIND(EReadError);      // fewer bytes arrived than the file holds
OMBREL_ERROR_KIND(EWriteError);     // fewer bytes could be written than asked
OMBREL_ERROR_KIND(EJPEG);           // a fatal error of the JPEG library
OMBREL_ERROR_KIND(EInvalidGraphic); // a picture kind that no decoder handles
OMBREL_ERROR_KIND(EOutOfResources); // memory for a picture could not be had
OMBREL_ERROR_KIND(EListError);      // a list index out of range
OMBREL_ERROR_KIND(ERegistryException);
OMBREL_ERROR_KIND(EConvertError);
OMBREL_ERROR_KIND(EFolderInUse); // another process writes into the folder

#undef OMBREL_ERROR_KIND

// Input/output errors of the platform carry its error number too.
class EInOutError : public EPlatformError {
public:
    EInOutError(int errorCode, const std::string& message)
        : EPlatformError(message), errorCode_(errorCode) {}
    int errorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// The platform error numbers of a failed change of folder.
enum PlatformErrorCode {
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorNotReady = 21,
};

// Maps a host errno to the platform's error number (2 file not found, 5 access denied, ...).
int platformErrorFromErrno(int hostErrno);

// "File not found", "Invalid filename", "Too many open files", "File access denied" or
// "I/O error %d", as the platform words a failed change of folder.
std::string inOutErrorMessage(int platformErrorCode);
[[noreturn]] void throwInOutError(int platformErrorCode);

// The host's words for an errno, from a lower-case letter as they end a message: "no space left
// on device".
std::string systemReason(int systemError);

// The text the error box shows: the message, with a full stop added when the message is not
// empty and its last character sorts above the full stop.
std::string errorBoxText(const std::string& message);

inline constexpr const char* kApplicationTitle = "Ombrel Photo Album";

} // namespace ombrel
