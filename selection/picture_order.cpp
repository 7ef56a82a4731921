/*
 * Gives pictures keys that the list orders can compare. An EXIF date taken and a file's
 * modification time both become a PictureTime, counted on the local calendar from 0000-03-01.
 * Names compare in natural order. Order names map to and from the enum by their index in
 * kPictureOrderNames.
 */
#include "selection/picture_order.h"

#include "album/media_kinds.h"
#include "album/picture_facts.h"
#include "album/picture_metadata.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <cstdint>
#include <ctime>

namespace ombrel {

namespace {

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Counts days from 0000-03-01. January and February count as the last months of the year before,
// so a leap day falls at the end of the counted year. An era is 400 years, or 146097 days, and
// negative years floor-divide. Example: 2000-03-01 gives era 5, yearOfEra 0 and dayOfYear 0, so
// the result is 730485.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra);
}

PictureTime momentOf(const TakenTime& time) {
    const std::int64_t days = daysFromCivil(time.year, static_cast<unsigned>(time.month),
                                            static_cast<unsigned>(time.day));
    // No time zone is applied, so an EXIF clock reading and a local file time fall on one scale.
    // Nanoseconds start at zero.
    return {days * 86400 + time.hour * 3600 + time.minute * 60 + time.second, 0};
}

} // namespace

PictureTime modifiedTimeOf(FileSystem& fileSystem, const std::string& path) {
    const std::optional<FileIdentity> identity = fileSystem.identityOf(path, true);
    // An unreadable file gets seconds 0 and nanoseconds 0, which is midnight at the start of the
    // count.
    if (!identity)
        return {};
    constexpr std::int64_t kSecond = 1000000000;
    std::int64_t seconds = identity->modifiedNs / kSecond;
    std::int64_t nanoseconds = identity->modifiedNs % kSecond;
    // Example: -1500000000 ns divides to -1 s with a remainder of -500000000 ns, which becomes -2
    // s and 500000000 ns.
    if (nanoseconds < 0) { // before 1970: whole seconds round down
        seconds -= 1;
        nanoseconds += kSecond;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The file time is broken into the local calendar. A failure gives the same zero moment as an
    // unreadable file.
    if (!::localtime_r(&time, &local))
        return {};
    // tm_year counts from 1900 and tm_mon from 0.
    const TakenTime taken{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour,        local.tm_min,     local.tm_sec};
    PictureTime moment = momentOf(taken);
    moment.nanoseconds = static_cast<long>(nanoseconds);
    return moment;
}

PictureTime takenTimeOf(FileSystem& fileSystem, const std::string& path) {
    // A still other than JPEG keeps its EXIF in a container of its own.
    const std::optional<TakenTime> taken = mediaKindOfName(path) == MediaKind::Still
                                               ? readPictureFacts(fileSystem, path).metadata.taken
                                               : pictureMetadataOf(fileSystem, path).taken;
    // With no date taken, the file's modification time stands in for it.
    if (taken)
        return momentOf(*taken);
    return modifiedTimeOf(fileSystem, path);
}

std::string_view pictureOrderName(PictureOrder order) {
    return kPictureOrderNames[static_cast<std::size_t>(order)];
}

std::optional<PictureOrder> pictureOrderNamed(std::string_view name) {
    for (std::size_t i = 0; i < kPictureOrderNames.size(); ++i)
        if (kPictureOrderNames[i] == name)
            return static_cast<PictureOrder>(i);
    return std::nullopt;
}

// Both names are upper-cased first, so the comparison is case-blind. Example: in "IMG_02" against
// "IMG_10", the zero is skipped, so the run "2" of one digit comes before "10" of two. "007" and
// "7" compare equal, so neither is less and a stable sort keeps their name order.
bool naturalLess(std::string_view a, std::string_view b) {
    const std::u32string x = upperCaseKey(a);
    const std::u32string y = upperCaseKey(b);
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (isDigit(x[i]) && isDigit(y[j])) {
            while (i < x.size() && x[i] == U'0')
                ++i;
            while (j < y.size() && y[j] == U'0')
                ++j;
            std::size_t endX = i, endY = j;
            while (endX < x.size() && isDigit(x[endX]))
                ++endX;
            while (endY < y.size() && isDigit(y[endY]))
                ++endY;
            // More significant digits is a bigger number; as many, the digits decide.
            if (endX - i != endY - j)
                return endX - i < endY - j;
            const int digits = x.compare(i, endX - i, y, j, endY - j);
            if (digits != 0)
                return digits < 0;
            i = endX;
            j = endY;
            continue;
        }
        if (x[i] != y[j])
            return x[i] < y[j];
        ++i;
        ++j;
    }
    // When one name runs out first, the one with fewer characters left comes first, so "A" comes
    // before "A1".
    return x.size() - i < y.size() - j;
}

} // namespace ombrel
