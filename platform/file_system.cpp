/*
 * Maps platform paths to host paths through the drive map, then does the album's file work on the
 * host: status, hashing, copying, renaming, listing, reading and whole-file replacement. Each
 * write goes through replaceWhole. It first takes an OFD write lock on any existing file, fills a
 * hidden temporary beside it, then renames that temporary over the target. readFile takes an OFD
 * read lock, so it conflicts with a held writer. lockFolder uses flock instead and names a rival
 * holder from the kernel's lock table. Failures return as errno values or empty results, or are
 * thrown as the platform's exception kinds, which carry the platform path.
 */
#include "platform/file_system.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <xxhash.h>

namespace ombrel {

namespace {

// Owns one descriptor and closes it on destruction. A move leaves the source at -1, so only one
// owner ever closes it, and copying is deleted.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// O_NONBLOCK so that opening a fifo never waits for a peer; regular files ignore it.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A descriptor of the regular file at `host`, or an invalid one for anything else.
FileDescriptor openRegularFile(const std::string& host) {
    // The type is checked with fstat on the opened descriptor, so the check applies to the very
    // file that was opened and not to whatever the name points to later. A failed open comes back
    // invalid as it is.
    FileDescriptor fd(::open(host.c_str(), O_RDONLY | kOpenFlags));
    struct stat st {};
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)))
        return FileDescriptor(-1);
    return fd;
}

// The value-initialised l_start and l_len of zero cover the whole file, including any later
// growth. F_OFD_SETLK belongs to this open file description and does not wait: a conflicting lock
// makes it return false at once.
bool lockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The trailing slash is kept, so "/a/b.jpg" gives "/a/", and a bare name gives "", ready for
// concatenation.
std::string folderOf(const std::string& host) {
    const auto slash = host.rfind('/');
    return slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
}

std::string nameOf(const std::string& host) {
    const auto slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// A hidden name beside `host`, so no scan lists it; the name is cut short enough for any file
// system, at a character boundary.
std::string temporaryPathBeside(const std::string& host) {
    // keep steps back while the byte at the cut is a UTF-8 continuation byte. A cut landing inside
    // "é" (0xC3 0xA9) therefore drops the whole character rather than leaving 0xC3 alone.
    std::string name = nameOf(host);
    std::size_t keep = std::min<std::size_t>(name.size(), kTemporaryNameKept);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    name.resize(keep);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    // When the kernel gives no random bytes, a counter mixed with the pid fills the first
    // sizeof(unsigned) bytes. The rest stay zero and map to 'a'.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<unsigned> counter{0};
        const unsigned value = counter++ ^ static_cast<unsigned>(::getpid());
        std::memcpy(random, &value, sizeof value);
    }
    std::string suffix;
    // Six characters from a-z0-9 are produced, which is the suffix that isTemporaryName accepts.
    for (const unsigned char byte : random)
        suffix += kLetters[byte % 36];
    return folderOf(host) + "." + name + kTemporaryMark + suffix;
}

// The existing file at `host`, opened for writing and held, or -1 with errno ENOENT when there
// is none. An existing file we may not write, or that another program holds, is not replaced,
// just as if it were written in place.
int holdExisting(const std::string& host) {
    // A missing file fails here with ENOENT, which replaceWhole treats as "nothing to hold". Any
    // other errno goes back to its caller.
    const int fd = ::open(host.c_str(), O_WRONLY | kOpenFlags);
    if (fd < 0)
        return -1;
    struct stat st {};
    // A non-regular file, or one whose write lock another holder has, is reported as EACCES, so
    // the caller refuses it like an unwritable file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lockWhole(fd, F_WRLCK)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Reads until `size` bytes are in or the file ends; -1 on a read error.
long readUpTo(int fd, char* data, std::size_t size) {
    // Short reads are looped over, so fewer than size bytes come back only when the file ends. For
    // example, 10 bytes asked of a 4-byte file give 4.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// The process that holds a whole-file lock taken with flock on the file, from the kernel's table
// of locks; 0 when none is listed.
long flockHolder(const struct stat& st) {
    char key[64];
    // /proc/locks names the file as hex major:minor followed by the decimal inode, as in
    // "fe:00:5678". This key is built in the same form.
    std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; waiters carry "->" and are skipped.
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        // The fields are read in the order of the sample line. On a waiter line, "->" lands in
        // kind, so the FLOCK test skips it.
        if (fields >> number >> kind >> mode >> access >> pid >> device && kind == "FLOCK" &&
            device == key)
            return pid;
    }
    return 0;
}

FileStatus statusAt(const std::string& host, bool followLinks) {
    FileStatus status;
    struct stat st {};
    // When stat fails, status keeps its default kind and carries only the errno.
    if ((followLinks ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st)) != 0) {
        status.error = errno;
        return status;
    }
    status.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::File
                  : S_ISDIR(st.st_mode) ? FileStatus::Kind::Folder
                                        : FileStatus::Kind::Other;
    status.identity.device = st.st_dev;
    status.identity.inode = st.st_ino;
    status.identity.size = st.st_size;
    // Times become single nanosecond counts: 3 s and 250 ns give 3000000250.
    status.identity.modifiedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.identity.changedNs =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return status;
}

// Only regular files have an identity; folders, other kinds and missing paths give nullopt.
std::optional<FileIdentity> identityIn(const FileStatus& status) {
    if (!status.isFile())
        return std::nullopt;
    return status.identity;
}

std::optional<std::uint64_t> hashAt(const std::string& host) {
    const FileDescriptor fd = openRegularFile(host);
    if (!fd.valid())
        return std::nullopt;
    XXH3_state_t* state = XXH3_createState();
    if (!state || XXH3_64bits_reset(state) != XXH_OK) {
        XXH3_freeState(state);
        return std::nullopt;
    }
    std::optional<std::uint64_t> hash;
    std::string buffer(1 << 20, '\0');
    // A chunk shorter than the 1 MiB buffer means the end of the file, so the digest is taken
    // there. A file of exactly 2 MiB ends on a third, empty read. A read error leaves hash empty,
    // so the result is nullopt.
    for (;;) {
        const long n = readUpTo(fd.get(), buffer.data(), buffer.size());
        if (n < 0)
            break;
        XXH3_64bits_update(state, buffer.data(), static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < buffer.size()) {
            hash = XXH3_64bits_digest(state);
            break;
        }
    }
    XXH3_freeState(state);
    return hash;
}

} // namespace

// The lock held so far is closed before the other's descriptor is taken over. The self-check keeps
// a self-move from closing the descriptor it keeps.
FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileSystem::FileSystem(DriveMap drives) : drives_(std::move(drives)) {}

std::string FileSystem::hostPath(const std::string& platformPath) const {
    // An empty string means no drive maps the path, and every caller treats it as failure.
    return drives_.toHost(platformPath).value_or(std::string());
}

bool FileSystem::createFolder(const std::string& path) {
    // A folder that no drive path could name would be made but never listed.
    const auto slash = path.find_last_of('\\');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string host = hostPath(path);
    return !host.empty() && isRepresentableName(name) && ::mkdir(host.c_str(), 0777) == 0;
}

FileSystem::Replacement FileSystem::replaceWhole(const std::string& host,
                                                 const std::function<bool(int, int&)>& fill) {
    // The existing file is held first, so a locked or unwritable target fails before any temporary
    // exists. The hold and its lock last until the rename is done and this function returns.
    FileDescriptor existing(holdExisting(host));
    if (!existing.valid() && errno != ENOENT)
        return {Replacement::NotHeld, errno};
    const std::string temporary = temporaryPathBeside(host);
    // O_EXCL refuses to reuse a name that is already present, so two runs never fill the same
    // temporary.
    FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666));
    if (!out.valid())
        return {Replacement::NotMade, errno};
    // Every stage after the temporary exists removes it on failure. The stage and its errno tell
    // the caller whether the file could not be held, made, filled or renamed.
    int error = 0;
    if (!fill(out.get(), error)) {
        ::unlink(temporary.c_str());
        return {Replacement::NotFilled, error};
    }
    // rename swaps the finished file in under the target's name in one step, so readers see the
    // old content or the new, never a part.
    if (::rename(temporary.c_str(), host.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        return {Replacement::NotRenamed, error};
    }
    return {Replacement::Done, 0};
}

bool FileSystem::copyContents(int from, int to, std::size_t size) {
    // The kernel copy runs first. A result of 0 or an error stops it, and the buffered copy takes
    // over from the byte offset reached.
    std::size_t copied = 0;
    while (copied < size) {
        const long n = copySome(from, to, size - copied);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        copied += static_cast<std::size_t>(n);
    }
    if (copied == size)
        return true;
    // A file system that cannot copy in the kernel: the rest goes through a buffer.
    if (::lseek(from, static_cast<off_t>(copied), SEEK_SET) < 0 ||
        ::lseek(to, static_cast<off_t>(copied), SEEK_SET) < 0)
        return false;
    char buffer[1 << 16];
    // From here the source is read until its end rather than up to size.
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t done = 0; done < n;) {
            const long w = writeSome(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

long FileSystem::copySome(int from, int to, std::size_t size) {
    // A whole file from its start is cloned where the file system shares blocks.
    struct stat st {};
    if (::lseek(from, 0, SEEK_CUR) == 0 && ::fstat(from, &st) == 0 &&
        static_cast<std::size_t>(st.st_size) == size && ::ioctl(to, FICLONE, from) == 0)
        return static_cast<long>(size);
    return ::copy_file_range(from, nullptr, to, nullptr, size, 0);
}

// Returns true on success. targetError is set only for failures on the target's side, such as
// running out of space or failing to write. A missing drive, an unreadable source or a non-file
// source returns false with targetError 0.
bool FileSystem::copyFile(const std::string& source, const std::string& target, int* targetError) {
    if (targetError)
        *targetError = 0;
    const auto failed = [&](int error) {
        if (targetError)
            *targetError = error;
        return false;
    };
    const std::string from = hostPath(source);
    const std::string to = hostPath(target);
    if (from.empty() || to.empty())
        return false;
    FileDescriptor in(::open(from.c_str(), O_RDONLY | kOpenFlags));
    struct stat inStat {};
    if (!in.valid() || ::fstat(in.get(), &inStat) != 0 || !S_ISREG(inStat.st_mode))
        return false;
    struct stat outStat {};
    // When the target is the source under another name, replacing it would empty the source, so
    // the copy counts as done.
    if (::stat(to.c_str(), &outStat) == 0 && sameInode(inStat, outStat))
        return true; // a copy onto the source itself
    const Replacement replaced = replaceWhole(to, [&](int fd, int& error) {
        // errno is cleared first, so a copy that fails without setting errno is reported as EIO.
        errno = 0;
        if (copyContents(in.get(), fd, static_cast<std::size_t>(inStat.st_size)))
            return true;
        error = errno != 0 ? errno : EIO;
        return false;
    });
    switch (replaced.stage) {
    case Replacement::Done:
        return true;
    case Replacement::NotHeld:
        // A target that cannot be made at all (a folder in the way, no right) stays a failed
        // copy like a missing source; running out of room for it, or failing to write it, does
        // not.
        return false;
    case Replacement::NotMade:
        // Only ENOSPC, EDQUOT and EIO reach targetError. Any other reason the temporary could not
        // be made returns false with targetError left at 0.
        return replaced.error == ENOSPC || replaced.error == EDQUOT || replaced.error == EIO
                   ? failed(replaced.error)
                   : false;
    case Replacement::NotFilled:
    case Replacement::NotRenamed:
        break;
    }
    return failed(replaced.error != 0 ? replaced.error : EIO);
}

// Links are followed. A missing path or a non-file gives 0, the same as an empty file.
std::uint64_t FileSystem::fileSize(const std::string& path) {
    const FileStatus found = status(path, true);
    return found.isFile() ? static_cast<std::uint64_t>(found.identity.size) : 0;
}

bool FileSystem::renameNoReplace(const std::string& source, const std::string& target) {
    const std::string from = hostPath(source);
    const std::string to = hostPath(target);
    if (from.empty() || to.empty())
        return false;
    // RENAME_NOREPLACE fails with EEXIST when the target name is taken. EINVAL or ENOSYS mean the
    // file system lacks the flag.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails just as well when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

bool FileSystem::isRegularFile(const std::string& path) {
    return status(path, true).isFile();
}

bool FileSystem::isFolder(const std::string& path) {
    return status(path, true).isFolder();
}

// A path that no drive maps reads as missing (ENOENT).
FileStatus FileSystem::status(const std::string& path, bool followLinks) {
    const std::string host = hostPath(path);
    if (host.empty()) {
        FileStatus none;
        none.error = ENOENT;
        return none;
    }
    return hostStatus(host, followLinks);
}

int FileSystem::folderWriteError(const std::string& path) {
    std::string host = hostPath(path);
    if (host.empty())
        return ENOENT;
    struct stat st {};
    // Missing components are climbed past, so a folder not yet made reports on its nearest
    // existing ancestor. For "/a/b/c" with only "/a" present, "/a" is tested for W_OK|X_OK. The
    // climb stops at a path directly under "/", which returns ENOENT.
    while (::stat(host.c_str(), &st) != 0) {
        const auto slash = host.rfind('/');
        if (errno != ENOENT || slash == std::string::npos || slash == 0)
            return errno;
        host.resize(slash);
    }
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    return hostAccessError(host, W_OK | X_OK);
}

int FileSystem::folderReadError(const std::string& path) {
    const std::string host = hostPath(path);
    return host.empty() ? ENOENT : hostAccessError(host, R_OK | X_OK);
}

// Both paths must exist. Links are followed, so a link and its target count as the same file.
bool FileSystem::sameFile(const std::string& a, const std::string& b) {
    const FileStatus statusA = status(a, true);
    const FileStatus statusB = status(b, true);
    return statusA.kind != FileStatus::Kind::None && statusB.kind != FileStatus::Kind::None &&
           statusA.identity.device == statusB.identity.device &&
           statusA.identity.inode == statusB.identity.inode;
}

// Retries only on EINTR and may return fewer bytes than asked. Callers loop over the rest.
long FileSystem::writeSome(int fd, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// Three failures are distinguished. An unmapped path or a target that cannot be held, made or
// renamed throws EFCreateError with the path in the message. A failed write throws EWriteError
// with the path beside it. A write of 0 bytes counts as ENOSPC.
void FileSystem::writeFile(const std::string& path, std::string_view bytes) {
    const std::string host = hostPath(path);
    const auto cannotCreate = [&](int error) {
        return EFCreateError("Cannot create file ", path, error);
    };
    if (host.empty())
        throw cannotCreate(ENOENT);
    const Replacement replaced = replaceWhole(host, [&](int fd, int& error) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const long n = writeSome(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0) {
                error = n < 0 ? errno : ENOSPC;
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        return true;
    });
    if (replaced.stage == Replacement::NotFilled)
        throw EWriteError("Stream write error", EPlatformError::FileBeside{path}, replaced.error);
    if (replaced.stage != Replacement::Done)
        throw cannotCreate(replaced.error);
}

void FileSystem::writeFileFrom(const std::string& path,
                               const std::function<bool(int, int&)>& fill) {
    const std::string host = hostPath(path);
    if (host.empty())
        throw EFCreateError("Cannot create file ", path, ENOENT);
    const Replacement replaced = replaceWhole(host, fill);
    if (replaced.stage == Replacement::NotFilled)
        throw EWriteError("Stream write error", EPlatformError::FileBeside{path}, replaced.error);
    if (replaced.stage != Replacement::Done)
        throw EFCreateError("Cannot create file ", path, replaced.error);
}

// Returns false with errno set. A write that makes no progress is reported as ENOSPC.
bool FileSystem::writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const long n = writeSome(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns false, and writes nothing, when the file already holds exactly these bytes. Otherwise it
// writes through writeFile, which may throw, and returns true.
bool FileSystem::writeFileUnlessSame(const std::string& path, std::string_view bytes) {
    const std::string host = hostPath(path);
    if (!host.empty()) {
        // Held as writeFile would hold it, so a file another program holds, or one we may not
        // write, fails the same way. A link or a second name would be replaced by a plain file.
        FileDescriptor fd(::open(host.c_str(), O_RDWR | O_NOFOLLOW | kOpenFlags));
        struct stat st {};
        if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
            static_cast<std::size_t>(st.st_size) == bytes.size() && lockWhole(fd.get(), F_WRLCK)) {
            // The read fills content only when the file still holds its full size. Any shortfall
            // falls through to a full write. The lock ends when fd closes with this block, before
            // writeFile takes its own.
            std::string content(bytes.size(), '\0');
            if (readUpTo(fd.get(), content.data(), content.size()) ==
                    static_cast<long>(content.size()) &&
                content == bytes)
                return false;
        }
    }
    writeFile(path, bytes);
    return true;
}

std::optional<FileIdentity> FileSystem::identityOf(const std::string& path, bool followLinks) {
    return identityIn(status(path, followLinks));
}

std::optional<FileIdentity> FileSystem::hostIdentityOf(const std::string& host) {
    return identityIn(hostStatus(host, false));
}

std::optional<std::uint64_t> FileSystem::hostFileHash(const std::string& host) {
    return hashAt(host);
}

std::vector<std::string> FileSystem::temporaryFilesIn(const std::string& hostFolder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(hostFolder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        // lstat keeps links named like temporaries out. Sorting gives a stable order across runs.
        if (isTemporaryName(name) && ::lstat((hostFolder + "/" + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Returns at most size bytes, fewer when the file is shorter. An unmapped path, a non-file or a
// read error gives nullopt.
std::optional<std::string> FileSystem::readHead(const std::string& path, std::size_t size) {
    const std::string host = hostPath(path);
    if (host.empty())
        return std::nullopt;
    return readHostHead(host, size);
}

std::optional<std::string> FileSystem::readHostHead(const std::string& host, std::size_t size) {
    const FileDescriptor fd = openRegularFile(host);
    if (!fd.valid())
        return std::nullopt;
    std::string head(size, '\0');
    const long got = readUpTo(fd.get(), head.data(), size);
    if (got < 0)
        return std::nullopt;
    head.resize(static_cast<std::size_t>(got));
    return head;
}

std::optional<std::uint64_t> FileSystem::fileHash(const std::string& path) {
    const std::string host = hostPath(path);
    if (host.empty())
        return std::nullopt;
    return hashAt(host);
}

std::string FileSystem::resolvedHostPath(const std::string& path) {
    const std::string host = hostPath(path);
    if (host.empty())
        return {};
    // realpath resolves every link and needs the path to exist, so a missing file yields an empty
    // string.
    char* resolved = ::realpath(host.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

std::optional<DiskSpace> FileSystem::hostDiskSpace(const std::string& hostPath) {
    std::string path = hostPath;
    struct statvfs fs {};
    // Missing components are climbed past, so "/mnt/x/y" with only "/mnt" present reports the
    // space of "/mnt". A missing "/x" falls back to "/".
    while (::statvfs(path.c_str(), &fs) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/")
            return std::nullopt;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    DiskSpace space;
    // The device number: f_fsid is 0 on some file systems, tmpfs among them.
    struct stat st {};
    // Two paths on the same file system therefore compare equal even where f_fsid is 0.
    space.fileSystem = ::stat(path.c_str(), &st) == 0 ? st.st_dev : fs.f_fsid;
    space.blockSize = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // f_bavail counts only blocks available to unprivileged users. For example, 1000 of them at
    // 4096 bytes give 4096000.
    space.available = static_cast<std::uint64_t>(fs.f_bavail) * space.blockSize;
    space.nameMax = fs.f_namemax;
    return space;
}

std::optional<DiskSpace> FileSystem::diskSpace(const std::string& path) {
    const std::string host = hostPath(path);
    if (host.empty())
        return std::nullopt;
    return hostDiskSpace(host);
}

bool FileSystem::exists(const std::string& path) {
    // lstat is used, so a dangling link still exists.
    return status(path, false).kind != FileStatus::Kind::None;
}

std::string FileSystem::readFile(const std::string& path) {
    const std::string host = hostPath(path);
    const auto cannotOpen = [&](int error) {
        return EFOpenError("Cannot open file ", path, error);
    };
    if (host.empty())
        throw cannotOpen(ENOENT);
    FileDescriptor fd(::open(host.c_str(), O_RDONLY | kOpenFlags));
    if (!fd.valid())
        throw cannotOpen(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw cannotOpen(errno);
    if (!S_ISREG(st.st_mode))
        throw cannotOpen(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // The read lock conflicts with the write lock that replaceWhole and writeFileUnlessSame hold.
    // A file being written therefore fails to open, instead of being read half-done.
    if (!lockWhole(fd.get(), F_RDLCK))
        throw cannotOpen(errno);
    std::string content;
    // The size comes from fstat. A file that shrinks after it gives a short read and an
    // EReadError, with EIO when no errno explains it.
    content.resize(static_cast<std::size_t>(st.st_size));
    const long got = readUpTo(fd.get(), content.data(), content.size());
    if (got != static_cast<long>(content.size()))
        throw EReadError("Stream read error", EPlatformError::FileBeside{path},
                         got < 0 ? errno : EIO);
    return content;
}

std::vector<FolderEntry> FileSystem::listFolder(const std::string& path) {
    std::vector<FolderEntry> entries;
    const std::string host = hostPath(path);
    if (host.empty())
        return entries;
    DIR* dir = ::opendir(host.c_str());
    if (!dir)
        return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Names outside the platform's representable set are skipped here; unrepresentableNames
        // reports them instead.
        if (name == "." || name == ".." || !isRepresentableName(name))
            continue;
        FolderEntry item;
        item.name = name;
        item.hidden = name[0] == '.';
        struct stat st {};
        // Links are followed; a dangling one is neither file nor folder.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, 0) == 0) {
            item.isFolder = S_ISDIR(st.st_mode);
            // Anything neither folder nor regular file, including a dangling link, is marked
            // system.
            item.system = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
        } else {
            item.system = true;
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    // Keys are computed once per entry, and indices are sorted instead of entries. Equal keys are
    // ordered by their raw names, so the order is total and does not depend on readdir.
    std::vector<std::pair<std::u32string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(upperCaseKey(entries[i].name), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return entries[a.second].name < entries[b.second].name;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(entries[key.second]));
    return sorted;
}

// Returns exactly the names that listFolder leaves out, apart from "." and "..".
std::vector<std::string> FileSystem::unrepresentableNames(const std::string& path) {
    std::vector<std::string> names;
    const std::string host = hostPath(path);
    DIR* dir = host.empty() ? nullptr : ::opendir(host.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && !isRepresentableName(name))
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// nullopt tells an unreadable folder apart from an empty one.
std::optional<std::vector<std::string>> FileSystem::hostFolderNames(const std::string& hostFolder) {
    DIR* dir = ::opendir(hostFolder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Returns 0 on success. rmdir fails, for example with ENOTEMPTY, on a folder that still holds
// names.
int FileSystem::removeEmptyHostFolder(const std::string& hostFolder) {
    return ::rmdir(hostFolder.c_str()) == 0 ? 0 : errno;
}

void FileSystem::checkFolderEnterable(const std::string& path) {
    const std::string host = hostPath(path);
    // An unmapped drive reads as "not ready" (21).
    if (host.empty())
        throwInOutError(kErrorNotReady);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0)
        throwInOutError(platformErrorFromErrno(errno));
    if (!S_ISDIR(st.st_mode))
        throwInOutError(kErrorPathNotFound);
    // EACCES from access maps to 5, which inOutErrorMessage words as "File access denied".
    if (const int error = hostAccessError(host, R_OK | X_OK))
        throwInOutError(platformErrorFromErrno(error));
}

// Returns an empty lock when the path is unmapped, the folder cannot be opened, or flock fails for
// any reason but contention. It throws EFolderInUse when another run holds the folder. The lock
// lasts until the FolderLock closes its descriptor.
FolderLock FileSystem::lockFolder(const std::string& path) {
    const std::string host = hostPath(path);
    if (host.empty())
        return {};
    const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    FolderLock lock(fd);
    // flock, not fcntl: a folder cannot be opened for writing, and the kernel's table names the
    // holder of an flock.
    for (int attempt = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        // Each pass, EINTR included, raises attempt. An unnamed holder is retried on attempts 0 to
        // 2 and reported as "unknown" on attempt 3.
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return {};
        struct stat st {};
        const long holder = ::fstat(fd, &st) == 0 ? flockHolder(st) : 0;
        // The holder may have let go between the two looks.
        if (holder == 0 && attempt < 3)
            continue;
        // An empty text before the path and the rest after it let messageWith show the path in a
        // front end's own form: "C:\Album is being written by another run (pid 1234)."
        throw EFolderInUse("", path,
                           " is being written by another run (pid " +
                               (holder ? std::to_string(holder) : std::string("unknown")) + ").",
                           0);
    }
    return lock;
}

bool isTemporaryName(std::string_view name) {
    const std::string_view mark = kTemporaryMark;
    constexpr std::size_t kSuffix = 6;
    // The shortest accepted name is a dot, one name character, the mark and six suffix characters,
    // the shape that temporaryPathBeside builds. Longer names must still end in the mark followed
    // by six characters from a-z0-9.
    if (name.size() < 1 + 1 + mark.size() + kSuffix || name[0] != '.' ||
        name.substr(name.size() - kSuffix - mark.size(), mark.size()) != mark)
        return false;
    for (const char c : name.substr(name.size() - kSuffix))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::uint64_t contentHash(std::string_view bytes) {
    // This is the same XXH3 64-bit hash that hashAt streams, so bytes in memory compare directly
    // with a file's hash.
    return XXH3_64bits(bytes.data(), bytes.size());
}

FileStatus HostFiles::hostStatus(const std::string& hostPath, bool followLinks) {
    return statusAt(hostPath, followLinks);
}

int HostFiles::removeHostFile(const std::string& hostPath) {
    return ::unlink(hostPath.c_str()) == 0 ? 0 : errno;
}

int HostFiles::hostAccessError(const std::string& hostPath, int modes) {
    // Returns 0 when every bit in modes is granted, else the errno from access.
    return ::access(hostPath.c_str(), modes) == 0 ? 0 : errno;
}

// Made once, on the first call, and shared by every caller.
HostFiles& realHostFiles() {
    static HostFiles files;
    return files;
}

// Unlike replaceWhole, this holds no lock on the existing file and creates the temporary readable
// by its owner only (0600). Any shortfall or failed rename removes the temporary and returns
// false.
bool HostFiles::replaceHostFile(const std::string& hostPath, std::string_view bytes) {
    const std::string temporary = temporaryPathBeside(hostPath);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0600));
    if (!fd.valid())
        return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    if (written != bytes.size() || ::rename(temporary.c_str(), hostPath.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Reads to the end in 64 KiB chunks rather than trusting st_size, so a file that grows while it is
// read comes back whole.
std::optional<std::string> HostFiles::readHostFile(const std::string& hostPath) {
    FileDescriptor fd(::open(hostPath.c_str(), O_RDONLY | kOpenFlags));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

bool HostFiles::createHostFolders(const std::string& hostPath, bool privateToUser) {
    // Each prefix is made in turn: "/a/b/c" gives "/a", "/a/b", then "/a/b/c". Existing components
    // are left with their own modes.
    for (std::size_t slash = hostPath.find('/', 1);; slash = hostPath.find('/', slash + 1)) {
        const std::string prefix = hostPath.substr(0, slash);
        if (::mkdir(prefix.c_str(), privateToUser ? 0700 : 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat st {};
    // EEXIST can also come from a file in the way, so the full path is checked to be a folder at
    // the end.
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace ombrel
