#include "album/album_zip.h"

#include "platform/errors.h"
#include "platform/file_system.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

constexpr std::size_t kPieceSize = 1 << 20;

// One member, read a megabyte at a time (libzip asks for small pieces), and opened only while
// libzip copies it, so that any number of members takes one descriptor at a time.
struct MemberSource {
    std::string hostPath;
    std::uint64_t size = 0;
    time_t modified = 0;
    int fd = -1;
    std::unique_ptr<char[]> buffer = {}; // not zeroed: it is read into first
    std::size_t filled = 0;
    std::size_t at = 0;
    zip_error_t error{};

    zip_int64_t fail(int zipError) {
        zip_error_set(&error, zipError, errno);
        return -1;
    }

    zip_int64_t command(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
            if (!stat)
                return -1;
            zip_stat_init(stat);
            stat->size = size;
            stat->mtime = modified;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_OPEN:
            fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (!buffer)
                buffer.reset(new char[kPieceSize]);
            filled = at = 0;
            return fd < 0 ? fail(ZIP_ER_OPEN) : 0;
        case ZIP_SOURCE_READ: {
            if (at == filled) {
                ssize_t n;
                do
                    n = ::read(fd, buffer.get(), kPieceSize);
                while (n < 0 && errno == EINTR);
                if (n < 0)
                    return fail(ZIP_ER_READ);
                filled = static_cast<std::size_t>(n);
                at = 0;
            }
            const std::size_t n = std::min<std::size_t>(length, filled - at);
            std::memcpy(data, buffer.get() + at, n);
            at += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            buffer.reset();
            return 0;
        case ZIP_SOURCE_FREE:
            if (fd >= 0)
                ::close(fd);
            zip_error_fini(&error);
            delete this;
            return 0;
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        return static_cast<MemberSource*>(self)->command(data, length, cmd);
    }
};

// A libzip archive source that writes to the hidden file the file system renames into place,
// so the archive goes to disk as every other output does. It starts empty and is never read.
struct DescriptorTarget {
    FileSystem& fileSystem;
    int fd;
    zip_error_t error;
    int systemError = 0; // the first errno a write met
    // libzip writes in small pieces: they go to the file a megabyte at a time.
    std::string pending = {};

    bool flush() {
        const bool written = fileSystem.writeAll(fd, pending);
        pending.clear();
        return written;
    }

    zip_int64_t fail(int zipError, int errnoValue) {
        if (systemError == 0)
            systemError = errnoValue;
        zip_error_set(&error, zipError, errnoValue);
        return -1;
    }

    zip_int64_t command(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_STAT:
            // Nothing to read: a new archive.
            zip_error_set(&error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_COMMIT_WRITE:
            return flush() ? 0 : fail(ZIP_ER_WRITE, errno);
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_WRITE: {
            pending.append(static_cast<const char*>(data), length);
            if (pending.size() >= kPieceSize && !flush())
                return fail(ZIP_ER_WRITE, errno);
            return static_cast<zip_int64_t>(length);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
            if (!seek)
                return -1;
            if (!flush())
                return fail(ZIP_ER_WRITE, errno);
            if (::lseek(fd, static_cast<off_t>(seek->offset), seek->whence) < 0)
                return fail(ZIP_ER_SEEK, errno);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            if (!flush())
                return fail(ZIP_ER_WRITE, errno);
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at < 0)
                return fail(ZIP_ER_TELL, errno);
            return at;
        }
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        return static_cast<DescriptorTarget*>(self)->command(data, length, cmd);
    }
};

bool fillZip(FileSystem& fileSystem, int fd, const std::vector<ZipMember>& members,
             int& systemError) {
    DescriptorTarget target{fileSystem, fd, {}, 0};
    target.pending.reserve(kPieceSize + (64 << 10));
    zip_error_init(&target.error);
    zip_error_t error;
    zip_error_init(&error);
    const auto failed = [&](int fallback) {
        systemError = target.systemError ? target.systemError : fallback;
        zip_error_fini(&error);
        zip_error_fini(&target.error);
        return false;
    };
    zip_source_t* source = zip_source_function_create(&DescriptorTarget::callback, &target, &error);
    if (!source)
        return failed(ENOMEM);
    zip_t* archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(source);
        return failed(EIO);
    }
    for (const ZipMember& member : members) {
        struct stat st {};
        const std::string host = fileSystem.hostPath(member.path);
        if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            const int error = host.empty() ? ENOENT : errno;
            zip_discard(archive);
            return failed(error ? error : EINVAL);
        }
        auto* reader =
            new MemberSource{host, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec};
        zip_error_init(&reader->error);
        zip_source_t* file = zip_source_function_create(&MemberSource::callback, reader, &error);
        if (!file) {
            zip_error_fini(&reader->error);
            delete reader;
            zip_discard(archive);
            return failed(ENOMEM);
        }
        const zip_int64_t index =
            zip_file_add(archive, member.name.c_str(), file, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                                  ZIP_CM_STORE, 0) < 0) {
            if (index < 0)
                zip_source_free(file);
            zip_discard(archive);
            return failed(EIO);
        }
    }
    if (zip_close(archive) < 0) {
        const int code = zip_error_code_system(zip_get_error(archive));
        zip_discard(archive);
        return failed(code ? code : EIO);
    }
    zip_error_fini(&error);
    zip_error_fini(&target.error);
    return true;
}

} // namespace

void writeAlbumZip(FileSystem& fileSystem, const std::string& path,
                   const std::vector<ZipMember>& members) {
    fileSystem.writeFileFrom(
        path, [&](int fd, int& error) { return fillZip(fileSystem, fd, members, error); });
}

std::string downloadSizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1000;
    constexpr std::uint64_t kMega = 1000 * 1000;
    if (bytes < kMega) {
        const std::uint64_t kilobytes = std::max<std::uint64_t>(1, (bytes + kKilo / 2) / kKilo);
        return std::to_string(std::min<std::uint64_t>(kilobytes, 999)) + " KB";
    }
    return std::to_string((bytes + kMega / 2) / kMega) + " MB";
}

std::string downloadLinkText(int pictures, std::uint64_t bytes) {
    const std::string what =
        pictures == 1 ? std::string("1 picture") : std::to_string(pictures) + " pictures";
    return "Download all " + what + " (" + downloadSizeText(bytes) + ")";
}

} // namespace ombrel
