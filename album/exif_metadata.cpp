/*
 * Reads a picture's EXIF orientation and original taken time with libexif from the first bytes of
 * a JPEG. readExifHeader reads at most kExifHeaderBytes of a regular file. readExifFacts accepts
 * only bytes that begin with the JPEG start marker and keeps each fact only when its entry has the
 * expected format and range. Otherwise it falls back to kOrientationAsStored or to no time.
 * exifOrientation chains the two.
 */
#include "album/exif_metadata.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

struct ExifDataRelease {
    // Lets unique_ptr drop the ExifData reference.
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataRelease>;

const ExifEntry* entryOf(const ExifData& data, ExifIfd ifd, ExifTag tag) {
    // An absent IFD gives no entry rather than a null dereference.
    return data.ifd[ifd] ? exif_content_get_entry(data.ifd[ifd], tag) : nullptr;
}

int orientationOf(const ExifData& data) {
    const ExifEntry* entry = entryOf(data, EXIF_IFD_0, EXIF_TAG_ORIENTATION);
    // Only a single SHORT of at least two bytes is read, in the data's own byte order. Values
    // outside 1 to 8 fall back.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components != 1 || !entry->data ||
        entry->size < 2)
        return kOrientationAsStored;
    const ExifShort value =
        exif_get_short(entry->data, exif_data_get_byte_order(const_cast<ExifData*>(&data)));
    return value >= 1 && value <= 8 ? value : kOrientationAsStored;
}

bool readNumber(std::string_view text, std::size_t at, std::size_t digits, int low, int high,
                int& value) {
    // All `digits` characters must be digits, and the value must lie in [low, high]. A blank or a
    // partial number fails.
    if (at + digits > text.size())
        return false;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + digits, value);
    return error == std::errc() && end == first + digits && value >= low && value <= high;
}

// "YYYY:MM:DD HH:MM:SS", as EXIF writes it; blanks for unknown fields count as absent.
std::optional<TakenTime> takenTimeOf(const ExifData& data) {
    const ExifEntry* entry = entryOf(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    // Only the first 19 characters are read, so a missing terminating NUL does no harm.
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data || entry->size < 19)
        return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(entry->data), 19);
    // The separators are checked before any number is read. Seconds go up to 60, which allows a
    // leap second.
    if (text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    TakenTime time;
    if (!readNumber(text, 0, 4, 1, 9999, time.year) || !readNumber(text, 5, 2, 1, 12, time.month) ||
        !readNumber(text, 8, 2, 1, 31, time.day) || !readNumber(text, 11, 2, 0, 23, time.hour) ||
        !readNumber(text, 14, 2, 0, 59, time.minute) ||
        !readNumber(text, 17, 2, 0, 60, time.second))
        return std::nullopt;
    return time;
}

} // namespace

ExifFacts readExifFacts(std::string_view jpegBytes) {
    ExifFacts facts;
    // Only a JPEG file's own APP1 segment: libexif would also take bare EXIF data.
    if (jpegBytes.size() < 4 || static_cast<unsigned char>(jpegBytes[0]) != 0xFF ||
        static_cast<unsigned char>(jpegBytes[1]) != 0xD8)
        return facts;
    // libexif is given at most the header bytes.
    const std::size_t size = std::min(jpegBytes.size(), kExifHeaderBytes);
    ExifDataPtr data(exif_data_new());
    if (!data)
        return facts;
    // Read what the file holds: no invented default entries, no rewritten maker notes.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(jpegBytes.data()),
                        static_cast<unsigned int>(size));
    facts.orientation = orientationOf(*data);
    facts.taken = takenTimeOf(*data);
    return facts;
}

std::string readExifHeader(const std::string& hostPath) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. fstat then turns away
    // anything that is not a regular file.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    std::string bytes(kExifHeaderBytes, '\0');
    std::size_t filled = 0;
    // Short reads continue and EINTR retries. An error or end of file stops the loop and keeps
    // what was read so far.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // A failed open or read gives an empty string, which readExifFacts treats as a file without
    // EXIF.
    bytes.resize(filled);
    return bytes;
}

int exifOrientation(const std::string& hostPath) {
    return readExifFacts(readExifHeader(hostPath)).orientation;
}

} // namespace ombrel
