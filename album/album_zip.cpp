#include "album/album_zip.h"

#include "platform/errors.h"
#include "platform/file_system.h"

#include <zip.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace ombrel {

namespace {

// A libzip archive source that writes to the hidden file the file system renames into place,
// so the archive goes to disk as every other output does. It starts empty and is never read.
struct DescriptorTarget {
    FileSystem& fileSystem;
    int fd;
    zip_error_t error;
    int systemError = 0; // the first errno a write met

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
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_WRITE: {
            const std::string_view bytes(static_cast<const char*>(data), length);
            if (!fileSystem.writeAll(fd, bytes))
                return fail(ZIP_ER_WRITE, errno);
            return static_cast<zip_int64_t>(length);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
            if (!seek)
                return -1;
            if (::lseek(fd, static_cast<off_t>(seek->offset), seek->whence) < 0)
                return fail(ZIP_ER_SEEK, errno);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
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
        const std::string host = fileSystem.hostPath(member.path);
        zip_source_t* file = zip_source_file_create(host.c_str(), 0, -1, &error);
        if (!file) {
            zip_discard(archive);
            return failed(zip_error_code_system(&error) ? zip_error_code_system(&error) : EIO);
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
