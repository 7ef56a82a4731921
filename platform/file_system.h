#pragma once

#include "platform/paths.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

struct FolderEntry {
    std::string name; // as the host holds it (UTF-8)
    bool isFolder = false;
    bool hidden = false; // the name starts with a dot
    bool system = false; // neither a regular file nor a folder: device, socket, fifo
};

// The file operations of the platform, on platform paths ("C:\a\b.jpg"). Every operation is safe
// to call from several threads at once. Tests derive from it to fail a write at a chosen byte.
class FileSystem {
public:
    explicit FileSystem(DriveMap drives);
    virtual ~FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    const DriveMap& drives() const { return drives_; }
    // The host path of a platform path; empty when no drive holds it.
    std::string hostPath(const std::string& platformPath) const;

    // One folder level; false when it cannot be made (it exists already, no parent, no right).
    bool createFolder(const std::string& path);
    // Copies, replacing the target. A copy onto the source file itself leaves it intact.
    bool copyFile(const std::string& source, const std::string& target);
    // Fails, leaving both names alone, when the new name is taken.
    bool renameNoReplace(const std::string& source, const std::string& target);
    // A regular file, after following links (a folder, fifo or device does not count).
    bool isRegularFile(const std::string& path);
    // Whether both paths name the same existing file.
    bool sameFile(const std::string& a, const std::string& b);

    // Creates or replaces the file, held exclusively while written. Throws EFCreateError
    // ("Cannot create file %s" with `pathForMessage`) or EWriteError ("Stream write error";
    // the file keeps what was written).
    void writeFile(const std::string& path, std::string_view bytes);
    // The whole file, read while others may read but not write it. Throws EFOpenError ("Cannot
    // open file %s") or EReadError ("Stream read error"). Only regular files are opened, so a
    // fifo can never block the caller.
    std::string readFile(const std::string& path);

    // The entries of a folder in the order an NTFS volume lists them (upper-cased names, ties by
    // bytes), without "." and ".." and without names that a platform path cannot hold. Empty when
    // the folder cannot be read.
    std::vector<FolderEntry> listFolder(const std::string& path);
    // Whether the folder can be entered; throws EInOutError with the platform's error otherwise.
    void checkFolderEnterable(const std::string& path);
    bool isFolder(const std::string& path);

protected:
    // The write seam: writes at most `size` bytes, returns how many were written or -1.
    virtual long writeSome(int fd, const char* data, std::size_t size);

private:
    DriveMap drives_;
};

} // namespace ombrel
