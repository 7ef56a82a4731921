/*
 * Writes an uncompressed ZIP of album files through FileSystem::writeFileFrom. For each member,
 * ZipWriter writes a local header with a zero checksum and streams the bytes in 2 MiB pieces while
 * computing libdeflate's CRC-32. It then seeks back and rewrites the header with the checksum. at_
 * tracks the next write offset, and the member records let finish build the central directory,
 * with ZIP64 records wherever sizes, offsets or counts pass the ZipLimits. The order is add for
 * each member, then finish once; a false return carries errno, which writeAlbumZip passes back as
 * the write's error.
 */
#include "album/album_zip.h"

#include "platform/errors.h"
#include "platform/file_system.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

// One huge page: the pieces are copied in and out of it, and on a virtual machine a buffer of
// small pages costs the copies more than half again.
constexpr std::size_t kPieceSize = 2 << 20;

// Pairs aligned_alloc with free, which unique_ptr's default delete would not do.
struct FreeDeleter {
    void operator()(char* memory) const { std::free(memory); }
};

// Aligned to its own size so one huge page can back it; madvise is only a hint and its result is
// ignored.
std::unique_ptr<char, FreeDeleter> pieceBuffer() {
    auto* memory = static_cast<char*>(std::aligned_alloc(kPieceSize, kPieceSize));
    if (!memory)
        throw std::bad_alloc();
    ::madvise(memory, kPieceSize, MADV_HUGEPAGE);
    return std::unique_ptr<char, FreeDeleter>(memory);
}

// Record signatures of the ZIP format as named; kLong and kShort are the all-ones values that send
// a reader to the ZIP64 records.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
constexpr std::uint32_t kZip64EndOfCentral = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kPlainVersion = 20;
constexpr std::uint16_t kZip64Version = 45;
// The high byte of the version-made-by field names the host; with it, the central header's
// external attributes carry Unix mode bits.
constexpr std::uint16_t kMadeOnUnix = 3 << 8;
constexpr std::uint32_t kLong = 0xFFFFFFFF;
constexpr std::uint16_t kShort = 0xFFFF;

// Little-endian fields, as every ZIP record holds them.
struct Record {
    std::string bytes;

    // Low byte first, and u32 and u64 build on this; u32(0x12345678) appends 78 56 34 12.
    Record& u16(std::uint16_t value) {
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
        return *this;
    }
    Record& u32(std::uint32_t value) {
        return u16(static_cast<std::uint16_t>(value & 0xFFFF))
            .u16(static_cast<std::uint16_t>(value >> 16));
    }
    Record& u64(std::uint64_t value) {
        return u32(static_cast<std::uint32_t>(value & kLong))
            .u32(static_cast<std::uint32_t>(value >> 32));
    }
    Record& text(const std::string& value) {
        bytes += value;
        return *this;
    }
};

// With zip64 the field holds the 0xFFFFFFFF marker and the real value goes into the ZIP64 extra;
// callers pass zip64 false only when the value is at most largestPlain.
std::uint32_t clamp32(std::uint64_t value, bool zip64) {
    return zip64 ? kLong : static_cast<std::uint32_t>(value);
}

// Any byte of 0x80 or above makes the name non-ASCII, which sets the UTF-8 flag.
bool isAscii(const std::string& name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The member's time of last change in the local time MS-DOS fields: time, then date. Times
// before 1980 take its first day.
std::pair<std::uint16_t, std::uint16_t> dosTime(time_t modified) {
    struct tm local {};
    // A failed conversion or a year before 1980 gives time 0 and date 1 January 1980 (year field
    // 0, month 1, day 1).
    if (!::localtime_r(&modified, &local) || local.tm_year < 80)
        return {0, (1 << 5) | 1};
    // Seconds are halved because the field counts two-second steps; 14:30:07 packs as (14 << 11) |
    // (30 << 5) | 3.
    const auto time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                 (local.tm_sec / 2));
    const auto date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) |
                                                 ((local.tm_mon + 1) << 5) | local.tm_mday);
    return {time, date};
}

// Closes the descriptor on every return path of add; a failed open's negative value is not closed.
struct OpenFile {
    int fd;
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

// What the central directory says of a member once its bytes are written.
struct Written {
    const ZipMember* member;
    std::uint64_t size;
    // Zero until the member's bytes are read, so the first local header is written with a zero
    // checksum.
    std::uint32_t crc;
    std::uint64_t offset; // of its local header
    std::uint16_t time;
    std::uint16_t date;
};

class ZipWriter {
public:
    // One piece buffer for the writer's life, reused by every member.
    ZipWriter(FileSystem& fileSystem, int fd, const ZipLimits& limits)
        : fileSystem_(fileSystem), fd_(fd), limits_(limits), piece_(pieceBuffer()) {}

    // The member's header, its bytes and their checksum, then the header again with the
    // checksum in it; false with errno set.
    bool add(const ZipMember& member) {
        // An empty host path counts as a missing file.
        const std::string host = fileSystem_.hostPath(member.path);
        if (host.empty()) {
            errno = ENOENT;
            return false;
        }
        // Never blocks on a fifo put in a member's place; a regular file reads the same.
        const OpenFile file{::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
        const int in = file.fd;
        if (in < 0)
            return false;
        struct stat st {};
        if (::fstat(in, &st) != 0)
            return false;
        // Only regular files are taken; a directory or a fifo fails with EINVAL.
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return false;
        }
        const auto [time, date] = dosTime(st.st_mtim.tv_sec);
        // The size comes from fstat before reading, and the offset is where the local header
        // starts.
        Written written{&member, static_cast<std::uint64_t>(st.st_size), 0, at_, time, date};
        if (!write(localHeader(written)))
            return false;
        std::uint64_t left = written.size;
        std::uint32_t crc = 0;
        // Reads at most a piece or what is left, and retries on EINTR; reading stops at the fstat
        // size even if the file has grown.
        while (left > 0) {
            const ssize_t n = ::read(in, piece_.get(), std::min<std::uint64_t>(left, kPieceSize));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Shorter than when it was looked at: changed under the run.
                if (n == 0)
                    errno = EIO;
                return false;
            }
            // The checksum starts at 0 and carries across pieces.
            crc = static_cast<std::uint32_t>(
                libdeflate_crc32(crc, piece_.get(), static_cast<std::size_t>(n)));
            if (!write({piece_.get(), static_cast<std::size_t>(n)}))
                return false;
            left -= static_cast<std::uint64_t>(n);
        }
        written.crc = crc;
        // The checksum goes back into the header, which is of the same length.
        if (::lseek(fd_, static_cast<off_t>(written.offset), SEEK_SET) < 0 ||
            !fileSystem_.writeAll(fd_, localHeader(written)) ||
            ::lseek(fd_, static_cast<off_t>(at_), SEEK_SET) < 0)
            return false;
        // The member is recorded only after its header holds the checksum.
        members_.push_back(written);
        return true;
    }

    bool finish() {
        // The central directory starts right after the last member's bytes.
        const std::uint64_t directoryStart = at_;
        Record directory;
        for (const Written& written : members_)
            directory.text(centralHeader(written));
        const std::uint64_t directorySize = directory.bytes.size();
        const std::uint64_t entries = members_.size();
        // The ZIP64 end record and locator are written when the entry count, the directory's start
        // or its size passes the limits; the record follows the directory directly.
        const bool zip64 = entries > limits_.mostEntries || directoryStart > limits_.largestPlain ||
                           directorySize > limits_.largestPlain;
        if (zip64) {
            const std::uint64_t recordStart = directoryStart + directorySize;
            // 44 is the record's length after its signature and size field: 2 + 2 + 4 + 4 + 8 + 8
            // + 8 + 8.
            directory.u32(kZip64EndOfCentral)
                .u64(44)
                .u16(kMadeOnUnix | kZip64Version)
                .u16(kZip64Version)
                .u32(0)
                .u32(0)
                .u64(entries)
                .u64(entries)
                .u64(directorySize)
                .u64(directoryStart);
            // Locator: disk 0, the ZIP64 record's offset, and one disk in all.
            directory.u32(kZip64Locator).u32(0).u64(recordStart).u32(1);
        }
        // Each field too small for its value says so and leaves it to the ZIP64 record.
        const bool manyEntries = entries > limits_.mostEntries;
        // With the default mostEntries of 0xFFFE, 70000 members write 0xFFFF here and 70000 in the
        // ZIP64 record.
        const auto shortEntries = manyEntries ? kShort : static_cast<std::uint16_t>(entries);
        directory.u32(kEndOfCentral)
            .u16(0)
            .u16(0)
            .u16(shortEntries)
            .u16(shortEntries)
            .u32(clamp32(directorySize, directorySize > limits_.largestPlain))
            .u32(clamp32(directoryStart, directoryStart > limits_.largestPlain))
            .u16(0);
        return write(directory.bytes);
    }

private:
    // Only this advances at_; the header rewrite in add does not, so at_ stays the offset of the
    // next appended byte.
    bool write(std::string_view bytes) {
        if (!fileSystem_.writeAll(fd_, bytes))
            return false;
        at_ += bytes.size();
        return true;
    }

    // Strictly greater than largestPlain, so a value equal to it still goes into the plain field.
    bool largeSize(const Written& written) const { return written.size > limits_.largestPlain; }
    bool largeOffset(const Written& written) const { return written.offset > limits_.largestPlain; }
    std::uint16_t flags(const Written& written) const {
        return isAscii(written.member->name) ? 0 : kUtf8Names;
    }

    // The 20-byte ZIP64 extra (tag, length and two 8-byte sizes) appears only for a large size;
    // the length depends on name and size alone, which lets add rewrite the header in place.
    std::string localHeader(const Written& written) const {
        const bool zip64 = largeSize(written);
        Record record;
        record.u32(kLocalHeader)
            .u16(zip64 ? kZip64Version : kPlainVersion)
            .u16(flags(written))
            .u16(0) // stored
            .u16(written.time)
            .u16(written.date)
            .u32(written.crc)
            .u32(clamp32(written.size, zip64))
            .u32(clamp32(written.size, zip64))
            .u16(static_cast<std::uint16_t>(written.member->name.size()))
            .u16(zip64 ? 20 : 0)
            .text(written.member->name);
        if (zip64)
            record.u16(kZip64Extra).u16(16).u64(written.size).u64(written.size);
        return record.bytes;
    }

    // The extra holds the sizes, then the offset, each only when needed; its declared length adds
    // 4 bytes for tag and length.
    std::string centralHeader(const Written& written) const {
        const bool size64 = largeSize(written);
        const bool offset64 = largeOffset(written);
        Record extra;
        if (size64)
            extra.u64(written.size).u64(written.size);
        if (offset64)
            extra.u64(written.offset);
        const bool zip64 = size64 || offset64;
        Record record;
        record.u32(kCentralHeader)
            .u16(kMadeOnUnix | (zip64 ? kZip64Version : kPlainVersion))
            .u16(zip64 ? kZip64Version : kPlainVersion)
            .u16(flags(written))
            .u16(0)
            .u16(written.time)
            .u16(written.date)
            .u32(written.crc)
            .u32(clamp32(written.size, size64))
            .u32(clamp32(written.size, size64))
            .u16(static_cast<std::uint16_t>(written.member->name.size()))
            .u16(static_cast<std::uint16_t>(zip64 ? 4 + extra.bytes.size() : 0))
            .u16(0)                        // no comment
            .u16(0)                        // on the first disk
            .u16(0)                        // binary
            .u32((S_IFREG | 0644u) << 16u) // a plain file anyone may read
            .u32(clamp32(written.offset, offset64))
            .text(written.member->name);
        if (zip64)
            record.u16(kZip64Extra)
                .u16(static_cast<std::uint16_t>(extra.bytes.size()))
                .text(extra.bytes);
        return record.bytes;
    }

    FileSystem& fileSystem_;
    int fd_;
    ZipLimits limits_;
    std::unique_ptr<char, FreeDeleter> piece_;
    std::uint64_t at_ = 0;
    std::vector<Written> members_;
};

} // namespace

// The first failing member stops the run; its errno, or EIO when errno is 0, becomes the write's
// error, and likewise for finish.
void writeAlbumZip(FileSystem& fileSystem, const std::string& path,
                   const std::vector<ZipMember>& members, const ZipLimits& limits) {
    fileSystem.writeFileFrom(path, [&](int fd, int& error) {
        ZipWriter writer(fileSystem, fd, limits);
        for (const ZipMember& member : members)
            if (!writer.add(member)) {
                error = errno ? errno : EIO;
                return false;
            }
        if (!writer.finish()) {
            error = errno ? errno : EIO;
            return false;
        }
        return true;
    });
}

// Decimal, rounded to nearest: 0 and 1499 bytes give "1 KB", 999600 gives "999 KB" (1000 is held
// to 999), and 1500000 gives "2 MB".
std::string downloadSizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1000;
    constexpr std::uint64_t kMega = 1000 * 1000;
    if (bytes < kMega) {
        const std::uint64_t kilobytes = std::max<std::uint64_t>(1, (bytes + kKilo / 2) / kKilo);
        return std::to_string(std::min<std::uint64_t>(kilobytes, 999)) + " KB";
    }
    return std::to_string((bytes + kMega / 2) / kMega) + " MB";
}

// Only exactly one picture takes the singular, so 0 gives "0 pictures".
std::string downloadLinkText(int pictures, std::uint64_t bytes) {
    const std::string what =
        pictures == 1 ? std::string("1 picture") : std::to_string(pictures) + " pictures";
    return "Download all " + what + " (" + downloadSizeText(bytes) + ")";
}

} // namespace ombrel
