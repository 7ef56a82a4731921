#pragma once

#include "platform/host_files.h"
#include "platform/paths.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

// Part of the hidden temporary name under which a file is written before it is renamed into
// place: ".<name>.ombrel-tmp-XXXXXX" beside the file. A killed run may leave one behind; being
// hidden, it is never listed as a picture, and no run refers to it. A complete run removes those
// beside its outputs.
inline constexpr const char* kTemporaryMark = ".ombrel-tmp-";
// At most this many bytes of the name go into the temporary name, so it fits any file system.
inline constexpr std::size_t kTemporaryNameKept = 120;
// Whether a file name is exactly of that form: a dot, a name, the mark, six of [a-z0-9].
bool isTemporaryName(std::string_view name);

// Holds an exclusive lock on a folder while it lives. The kernel drops it with the process that
// held it, so a run that died never leaves a lock behind.
class FolderLock {
public:
    FolderLock() = default;
    explicit FolderLock(int fd) : fd_(fd) {}
    FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FolderLock& operator=(FolderLock&& other) noexcept;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// What the file system holding a path offers a run that is about to write there.
struct DiskSpace {
    std::uint64_t fileSystem = 0; // tells one file system from another
    std::uint64_t available = 0;  // bytes this user may still fill
    std::uint64_t blockSize = 0;  // every file takes whole blocks of this size
    std::uint64_t nameMax = 255;  // bytes in one name
};

// The file operations of the platform, on platform paths ("C:\a\b.jpg"). Every operation is safe
// to call from several threads at once. Tests derive from it to fail a write at a chosen byte, or
// to stand in for the disk where a file's head or identity is read, a path is looked at
// (hostStatus, hostAccessError), or a file of the program's own is read or written (HostFiles).
class FileSystem : public HostFiles {
public:
    explicit FileSystem(DriveMap drives);

    const DriveMap& drives() const { return drives_; }
    // The host path of a platform path; empty when no drive holds it.
    std::string hostPath(const std::string& platformPath) const;

    // One folder level; false when it cannot be made (it exists already, no parent, no right).
    bool createFolder(const std::string& path);
    // Copies, replacing the target whole or not at all. A copy onto the source file itself
    // leaves it intact. `targetError`, when given, receives the errno of a failure to write the
    // target (a full disk, an I/O error, a quota); it stays 0 when the source could not be
    // opened or the target could not be made at all.
    bool copyFile(const std::string& source, const std::string& target, int* targetError = nullptr);
    // Fails, leaving both names alone, when the new name is taken.
    bool renameNoReplace(const std::string& source, const std::string& target);
    // A regular file, after following links (a folder, fifo or device does not count).
    bool isRegularFile(const std::string& path);
    // The size of a regular file in bytes; 0 when there is none.
    std::uint64_t fileSize(const std::string& path);
    // Whether both paths name the same existing file.
    bool sameFile(const std::string& a, const std::string& b);
    // What is at the path (hostStatus of its host path); None with ENOENT when no drive holds it.
    FileStatus status(const std::string& path, bool followLinks);

    // Creates or replaces the file whole: the bytes go to a hidden file beside it, which is
    // renamed into place once complete, so a full disk or a killed process never leaves a short
    // file. An existing file is held exclusively meanwhile. Throws EFCreateError ("Cannot
    // create file %s"), or EWriteError ("Stream write error"; the earlier file stays as it was
    // and the temporary file is removed).
    void writeFile(const std::string& path, std::string_view bytes);
    // As writeFile, with the bytes written by `fill` into the hidden file's descriptor (through
    // writeAll, which goes through the same seam); `fill` returns false, setting the errno, when
    // it fails. For a file too large to be held in memory whole.
    void writeFileFrom(const std::string& path, const std::function<bool(int, int&)>& fill);
    // Writes the bytes at the descriptor's offset; false with errno set when it fails.
    bool writeAll(int fd, std::string_view bytes);
    // As writeFile, but a regular file that already holds exactly these bytes, under this name
    // only, is left untouched, its times included. Returns whether the file was written.
    bool writeFileUnlessSame(const std::string& path, std::string_view bytes);
    // The identity of the regular file at the path, a link followed only with `followLinks`;
    // nothing when there is no such file.
    virtual std::optional<FileIdentity> identityOf(const std::string& path, bool followLinks);
    // Host-path forms, for what the run record names (it keeps host paths): the identity of the
    // regular file at the path, links not followed; its contentHash; the names of the folder's
    // temporary files (isTemporaryName) that are regular files. Removing one is removeHostFile.
    std::optional<FileIdentity> hostIdentityOf(const std::string& hostPath);
    std::optional<std::uint64_t> hostFileHash(const std::string& hostPath);
    std::vector<std::string> temporaryFilesIn(const std::string& hostFolder);
    // Every name in the host folder, hidden ones too, in the host's order; nothing when it
    // cannot be listed.
    std::optional<std::vector<std::string>> hostFolderNames(const std::string& hostFolder);
    // Removes the host folder when it is empty: 0, or the errno of the failure (ENOTEMPTY).
    int removeEmptyHostFolder(const std::string& hostFolder);
    // Up to `size` bytes from the start of a regular file; nothing when it cannot be read.
    virtual std::optional<std::string> readHead(const std::string& path, std::size_t size);
    // The same by host path.
    virtual std::optional<std::string> readHostHead(const std::string& hostPath, std::size_t size);
    // The host path the platform path leads to once every link on the way is followed; empty
    // when no drive holds it or it cannot be followed (a dangling link, a loop, no right).
    std::string resolvedHostPath(const std::string& path);
    // The contentHash of the whole regular file, read in pieces; nothing when it cannot be read.
    std::optional<std::uint64_t> fileHash(const std::string& path);
    // The file system of the path, or of the nearest folder above it that exists; nothing when
    // it cannot be asked. Tests stand in a small or strict disk here.
    virtual std::optional<DiskSpace> hostDiskSpace(const std::string& hostPath);
    std::optional<DiskSpace> diskSpace(const std::string& path);
    // Whether anything at all is at the path, a dangling link included.
    bool exists(const std::string& path);
    // The whole file, read while others may read but not write it. Throws EFOpenError ("Cannot
    // open file %s") or EReadError ("Stream read error"). Only regular files are opened, so a
    // fifo can never block the caller.
    std::string readFile(const std::string& path);

    // The entries of a folder in the order an NTFS volume lists them (upper-cased names, ties by
    // bytes), without "." and ".." and without names that a platform path cannot hold. Empty when
    // the folder cannot be read.
    std::vector<FolderEntry> listFolder(const std::string& path);
    // The names, as the host holds them, of the folder's entries that listFolder leaves out
    // because a platform path cannot hold them; in the host's order.
    std::vector<std::string> unrepresentableNames(const std::string& path);
    // Whether the folder can be entered; throws EInOutError with the platform's error otherwise.
    void checkFolderEnterable(const std::string& path);
    bool isFolder(const std::string& path);
    // 0 when files can be made in the folder, or in the nearest folder above it that exists when
    // it does not; else the errno that says why not.
    int folderWriteError(const std::string& path);
    // 0 when the folder at the path can be listed and entered; else the errno that says why not.
    int folderReadError(const std::string& path);
    // Locks the folder against every other process that asks the same, for as long as the
    // result lives. Throws EFolderInUse, naming the holder's process, when another holds it. A
    // folder that cannot be opened or locked at all (gone, a file system without locks) is left
    // unlocked: the lock guards against a second run, never stops the first.
    FolderLock lockFolder(const std::string& path);

protected:
    // The write seam, under every page, thumbnail and copy the album gets: writeSome writes at
    // most `size` bytes from memory, copySome copies at most `size` bytes from the offset of
    // `from` to that of `to` in the kernel (a whole file from its start is cloned where the file
    // system shares blocks). Each returns how many bytes went, or -1 with errno.
    virtual long writeSome(int fd, const char* data, std::size_t size);
    virtual long copySome(int from, int to, std::size_t size);

private:
    // How replacing a file whole through a hidden temporary file beside it ended, and the errno
    // of a failure: the existing file could not be held, the temporary file not made, `fill`
    // failed (giving its own errno), or the rename failed. The temporary file never stays.
    struct Replacement {
        enum Stage { Done, NotHeld, NotMade, NotFilled, NotRenamed } stage;
        int error;
    };
    Replacement replaceWhole(const std::string& host, const std::function<bool(int, int&)>& fill);
    // The whole of `from` into `to`, through copySome, and writeSome for what it cannot copy.
    bool copyContents(int from, int to, std::size_t size);

    DriveMap drives_;
};

// A 64-bit hash of the bytes (XXH3): tells content that is still the same from content that
// changed, where the file's identity alone cannot.
std::uint64_t contentHash(std::string_view bytes);

} // namespace ombrel
