/*
 * Checks metadata reading and picture ordering. readPictureMetadata takes the EXIF orientation and
 * date taken from JPEG bytes, and pictureMetadataOf and readMetadataHeader read the same from a
 * file's header through FileSystem. PictureList then sorts by name, natural name, date taken or
 * file time. The helpers build TIFF blocks and JPEG marker segments byte by byte, so malformed
 * EXIF can be fed to the reader, which must fall back to orientation 1 and no date instead of
 * failing. A FileSystem subclass with no drives mapped serves dates and times from memory.
 */
#include "album/picture_metadata.h"
#include "jpeg_fixtures.h"
#include "platform/file_system.h"
#include "selection/picture_list.h"
#include "selection/picture_order.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

namespace ombrel {
namespace {

using namespace fixtures;

const std::string& smallPicture() {
    static const std::string jpeg = encodeRgb(patternImage(16, 16));
    return jpeg;
}

// Low byte first. The casts drop bits above 16, so le32 splits its value into halves first.
std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// A little-endian TIFF block whose IFD0 (at `ifdOffset`) holds `entries`, each given as
// (tag, type, count, value).
std::string tiffWith(std::uint32_t ifdOffset,
                     const std::vector<std::array<std::uint32_t, 4>>& entries,
                     std::uint32_t nextIfd = 0, std::uint16_t declaredCount = 0) {
    // The II byte-order mark and the number 42 open a little-endian TIFF, followed by the offset
    // of IFD0.
    std::string tiff = std::string("II*\0", 4) + le32(ifdOffset);
    // Pads with zeros up to ifdOffset so the IFD starts where the header says; an offset of 8
    // needs no padding.
    tiff.resize(std::max<std::size_t>(tiff.size(), ifdOffset), '\0');
    // A nonzero declaredCount overrides the real entry count, so a test can claim more entries
    // than follow.
    tiff += le16(declaredCount ? declaredCount : static_cast<std::uint16_t>(entries.size()));
    // Each entry takes 12 bytes. A SHORT (type 3) value fills the first two bytes of the 4-byte
    // value field, followed by two zero bytes.
    for (const auto& [tag, type, count, value] : entries)
        tiff += le16(tag) + le16(type) + le32(count) +
                (type == 3 ? le16(value) + le16(0) : le32(value));
    // The offset of the next IFD closes the block, and 0 ends the chain.
    return tiff + le32(nextIfd);
}

struct ExifCase {
    const char* name;
    std::string jpeg;
    int orientation;
};

// Prints the case's name so gtest can show which parameter failed.
std::ostream& operator<<(std::ostream& out, const ExifCase& c) {
    return out << c.name;
}

class ReadsExif : public ::testing::TestWithParam<ExifCase> {};

TEST_P(ReadsExif, OrientationOrOne) {
    EXPECT_EQ(readPictureMetadata(GetParam().jpeg).orientation, GetParam().orientation);
}

std::vector<ExifCase> exifCases() {
    const std::string& p = smallPicture();
    // Orientation comes only from a single SHORT value from 1 to 8 in a readable IFD. Every other
    // type, count, value, loop or truncation below must still end in 1.
    std::vector<ExifCase> cases = {
        {"NoExif", p, 1},
        {"NoOrientationTag", withExif(p, exifTiff(0, "2020:01:02 03:04:05")), 1},
        {"BigEndianSix", withExif(p, exifTiff(6, "", true)), 6},
        {"ValueZero", withExif(p, tiffWith(8, {{0x0112, 3, 1, 0}})), 1},
        {"ValueNine", withExif(p, exifTiff(9)), 1},
        {"ValueHuge", withExif(p, exifTiff(0xFFFF)), 1},
        {"LongInsteadOfShort", withExif(p, tiffWith(8, {{0x0112, 4, 1, 6}})), 1},
        {"AsciiInsteadOfShort", withExif(p, tiffWith(8, {{0x0112, 2, 2, '6'}})), 1},
        {"TwoValues", withExif(p, tiffWith(8, {{0x0112, 3, 2, 6}})), 1},
        {"IfdBeyondTheEnd",
         withExif(p, tiffWith(8, {{0x0112, 3, 1, 6}}).replace(4, 4, le32(0x7FFFFFF0))), 1},
        {"IfdCountBeyondTheEnd", withExif(p, tiffWith(8, {}, 0, 0xFFFF)), 1},
        {"ExifIfdPointsAtItsParent", withExif(p, tiffWith(8, {{0x8769, 4, 1, 8}}, 8)), 1},
        {"NextIfdLoops", withExif(p, tiffWith(8, {{0x0100, 3, 1, 1}}, 8)), 1},
        {"BadByteOrderMark", withExif(p, "XX" + exifTiff(6).substr(2)), 1},
        {"SegmentCutShort", withExif(p, exifTiff(6)).substr(0, 20), 1},
        {"NotAJpeg", exifTiff(6), 1},
        {"Empty", "", 1},
    };
    // Each valid value from 1 to 8 must come back unchanged. These cases have no name and are
    // named after their value.
    for (int o = 1; o <= 8; ++o)
        cases.push_back({nullptr, withExif(p, exifTiff(o)), o});
    return cases;
}

// gtest needs a unique identifier for each case, so unnamed cases become Orientation followed by
// their value.
INSTANTIATE_TEST_SUITE_P(Cases, ReadsExif, ::testing::ValuesIn(exifCases()), [](const auto& info) {
    return info.param.name ? std::string(info.param.name)
                           : "Orientation" + std::to_string(info.param.orientation);
});

TEST(ExifTaken, ReadsAWellFormedDateOnly) {
    const std::string& p = smallPicture();
    const auto taken = [&](const std::string& text) {
        return readPictureMetadata(withExif(p, exifTiff(1, text))).taken;
    };
    // A well-formed text gives its six fields as numbers, in order.
    EXPECT_EQ(taken("2021:07:04 13:05:59"), (TakenTime{2021, 7, 4, 13, 5, 59}));
    // A month or hour out of range, blank fields, other separators, and a text without its time
    // all give no date.
    for (const char* bad : {"2021:13:04 13:05:59", "    :  :     :  :  ", "2021-07-04 13:05:59",
                            "2021:07:04", "2021:07:04 25:00:00"})
        EXPECT_FALSE(taken(bad)) << bad;
}

// A segment of `marker` holding `payload`.
std::string segment(unsigned char marker, const std::string& payload) {
    // The length is big-endian and counts its own two bytes plus the payload, but not the marker.
    // A 65533-byte payload gives 65535, the most the field holds.
    const std::size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

// The picture with `segments` right after SOI.
std::string withSegments(const std::string& jpeg, const std::string& segments) {
    // Inserts after the first two bytes, the SOI marker, so the new segments come before all the
    // others.
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

std::string exifSegment(const std::string& tiff) {
    return segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

TEST(ExifAfterOtherSegments, IsFoundBehindCommentsAndJfif) {
    const std::string& p = smallPicture();
    const std::string exif = exifSegment(exifTiff(6, "2022:05:06 07:08:09"));
    const std::string jfif = segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    // Two of these take 2 × (4 + 65533) = 131074 bytes, which puts the Exif segment past 128 KiB.
    const std::string fullComment = segment(0xFE, std::string(65533, 'c'));
    const struct {
        const char* name;
        std::string segments;
    } cases[] = {
        {"comment first", segment(0xFE, "Edited with some phone app") + exif},
        {"JFIF, comment", jfif + segment(0xFE, "x") + exif},
        {"two full comments", fullComment + fullComment + exif},
        {"fill bytes", std::string("\xFF\xFF", 2) + segment(0xFE, "x") + exif},
    };
    // Each arrangement is read both from memory and from a file at C:\a.jpg, so the header read
    // from disk must also walk past every earlier segment.
    for (const auto& c : cases) {
        const std::string jpeg = withSegments(p, c.segments);
        const PictureMetadata inMemory = readPictureMetadata(jpeg);
        EXPECT_EQ(inMemory.orientation, 6) << c.name;
        EXPECT_EQ(inMemory.taken, (TakenTime{2022, 5, 6, 7, 8, 9})) << c.name;
        TempDir folder;
        writeHostFile(folder.file("a.jpg"), jpeg);
        FileSystem files(test::driveCOn(folder));
        EXPECT_EQ(pictureMetadataOf(files, "C:\\a.jpg").orientation, 6)
            << c.name << ", from the file";
    }
}

TEST(ExifOrientationOfAFile, ReadsTheHeaderOnly) {
    TempDir folder;
    // Far past the header: the file's remaining megabytes are never read.
    std::string big = withExif(smallPicture(), exifTiff(8)) + std::string(4 << 20, '\0');
    writeHostFile(folder.file("a.jpg"), big);
    FileSystem files(test::driveCOn(folder));
    EXPECT_EQ(pictureMetadataOf(files, "C:\\a.jpg").orientation, 8);
    // The Exif segment sits at the start, so the header read stops long before the appended 4 MiB.
    EXPECT_LT(readMetadataHeader(files, "C:\\a.jpg").size(), std::size_t{128 * 1024});
    // Nor does a file that is all comments, however long, take more than the limit.
    std::string comments = smallPicture().substr(0, 2);
    // Comments are added until the file holds three times kMaxMetadataHeaderBytes, so only the cap
    // can stop the read.
    while (comments.size() < 3 * kMaxMetadataHeaderBytes)
        comments += segment(0xFE, std::string(65533, 'c'));
    writeHostFile(folder.file("b.jpg"), comments);
    // With no Exif segment to stop at, the read returns exactly kMaxMetadataHeaderBytes.
    EXPECT_EQ(readMetadataHeader(files, "C:\\b.jpg").size(), kMaxMetadataHeaderBytes);
    // A missing file and a folder both give the default orientation 1 rather than an error.
    EXPECT_EQ(pictureMetadataOf(files, "C:\\missing.jpg").orientation, 1);
    std::filesystem::create_directory(folder.file("sub"));
    EXPECT_EQ(pictureMetadataOf(files, "C:\\sub").orientation, 1) << "a folder";
}

TEST(NaturalOrder, ComparesDigitRunsAsNumbers) {
    // Letters compare upper-cased, as the listing compares them ("A" before "_").
    const std::vector<std::string> sorted = {"IMGA.jpg",    "img_1.jpg",  "IMG_2.jpg",
                                             "img_02b.jpg", "IMG_10.jpg", "IMG_10a.jpg",
                                             "img_100.jpg", "x9.jpg",     "X10.jpg"};
    // Checks every ordered pair, so naturalLess must be true exactly when i < j, which also makes
    // it false for a name against itself.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        for (std::size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(naturalLess(sorted[i], sorted[j]), i < j) << sorted[i] << " " << sorted[j];
    }
    // Leading zeros do not count: 01 and 1 compare equal in both directions.
    EXPECT_FALSE(naturalLess("a01.jpg", "a1.jpg"));
    EXPECT_FALSE(naturalLess("a1.jpg", "a01.jpg")) << "equal numbers: the listing decides";
    // Digit runs too long for a 64-bit integer still compare by value, and the shorter run is the
    // smaller number.
    EXPECT_TRUE(naturalLess("a99999999999999999999999.jpg", "a100000000000000000000000.jpg"));
}

class OrdersPictures : public ::testing::Test {
protected:
    OrdersPictures() : fileSystem(test::driveCOn(folder)) {}
    void write(const std::string& name, const std::string& bytes, std::time_t mtime) {
        writeHostFile(folder.file(name), bytes);
        test::setModifiedTime(folder.file(name), mtime);
    }
    std::vector<std::string> ordered(PictureOrder order) {
        const PictureList list = PictureList::scan(fileSystem, "C:\\", order);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < list.size(); ++i)
            names.push_back(list.name(i));
        return names;
    }
    TempDir folder;
    FileSystem fileSystem;
};

TEST_F(OrdersPictures, ByEachOrder) {
    const std::string& p = smallPicture();
    const std::time_t day = 86400;
    const std::time_t base = 1600000000;
    // Taken 2020-01-01 noon by its clock; written much later.
    write("IMG_10.jpg", withExif(p, exifTiff(1, "2020:01:01 12:00:00")), base + 9 * day);
    // No date: its file time (2020-09-13) stands in.
    write("img_2.jpg", p, base);
    // Taken a day earlier than IMG_10, copied first.
    write("b.jpg", withExif(p, exifTiff(6, "2019:12:31 12:00:00")), base - 5 * day);
    // Same file time as img_2: the name decides.
    write("a.jpg", p, base);

    // Name compares case-insensitively character by character, so IMG_10 precedes img_2 because
    // '1' comes before '2'. Natural reads 2 and 10 as numbers and swaps them.
    EXPECT_EQ(ordered(PictureOrder::Name),
              (std::vector<std::string>{"a.jpg", "b.jpg", "IMG_10.jpg", "img_2.jpg"}));
    EXPECT_EQ(ordered(PictureOrder::Natural),
              (std::vector<std::string>{"a.jpg", "b.jpg", "img_2.jpg", "IMG_10.jpg"}));
    // Taken puts b's date first, then IMG_10's a day later, then a and img_2 in name order, since
    // their shared file time is later than both dates. Modified uses file times alone: b, then a
    // and img_2 tied at base, then IMG_10 nine days later.
    EXPECT_EQ(ordered(PictureOrder::Taken),
              (std::vector<std::string>{"b.jpg", "IMG_10.jpg", "a.jpg", "img_2.jpg"}));
    EXPECT_EQ(ordered(PictureOrder::Modified),
              (std::vector<std::string>{"b.jpg", "a.jpg", "img_2.jpg", "IMG_10.jpg"}));
}

// An undated picture's file time is read on the local clock, as a camera's clock is: in a zone
// far from UTC it falls between the two dated pictures taken an hour either side of it.
TEST_F(OrdersPictures, TakenPutsAFileTimeBetweenCameraDatesOnTheLocalClock) {
    // TZ is process-wide, so its old value is saved to be put back.
    const char* const previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "IST-5:30", 1); // UTC+05:30, with no zone files needed
    ::tzset();
    const std::string& p = smallPicture();
    write("a.jpg", withExif(p, exifTiff(1, "2021:06:01 12:00:00")), 0);
    write("b.jpg", withExif(p, exifTiff(1, "2021:06:01 10:00:00")), 0);
    // 2021-06-01 05:30 UTC, 11:00 on the local clock.
    write("c.jpg", p, 1622525400);
    // 1622525400 is 05:30 UTC. Read as UTC it would come before b's 10:00, but on the UTC+05:30
    // clock it is 11:00, between b and a.
    const std::vector<std::string> taken = ordered(PictureOrder::Taken);
    // Restored before the check, which leaves later tests on the original zone.
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(taken, (std::vector<std::string>{"b.jpg", "c.jpg", "a.jpg"}));
}

// Pictures that are nowhere on the host: EXIF dates and file times are read through the file
// system, so a stand-in for the disk serves them.
class PicturesInMemory : public FileSystem {
public:
    // No drives are mapped, so no platform path reaches a host file, and everything read comes
    // from files.
    PicturesInMemory() : FileSystem(DriveMap{}) {}
    // Returns at most size bytes from the start; substr stops at the end of a shorter file.
    std::optional<std::string> readHead(const std::string& path, std::size_t size) override {
        const auto file = files.find(path);
        if (file == files.end())
            return std::nullopt;
        return file->second.bytes.substr(0, size);
    }
    // Fills only size and modifiedNs, and ignores the bool argument.
    std::optional<FileIdentity> identityOf(const std::string& path, bool) override {
        const auto file = files.find(path);
        if (file == files.end())
            return std::nullopt;
        FileIdentity identity;
        identity.size = static_cast<std::int64_t>(file->second.bytes.size());
        identity.modifiedNs = file->second.modifiedNs;
        return identity;
    }
    struct File {
        std::string bytes;
        std::int64_t modifiedNs;
    };
    // Keyed by the exact platform path string.
    std::map<std::string, File> files;
};

TEST(OrdersPicturesThroughTheFileSystem, AStandInDiskServesDatesAndTimes) {
    const std::string& p = smallPicture();
    constexpr std::int64_t kSecond = 1000000000;
    PicturesInMemory disk;
    // Taken in the order b, a; written in the order a, b.
    disk.files["C:\\Photos\\a.jpg"] = {withExif(p, exifTiff(1, "2021:06:02 12:00:00")),
                                       2 * kSecond};
    disk.files["C:\\Photos\\b.jpg"] = {withExif(p, exifTiff(1, "2021:06:01 12:00:00")),
                                       3 * kSecond};
    disk.files["C:\\Photos\\c.jpg"] = {p,
                                       1 * kSecond}; // undated: its file time, in 1970, comes first
    const auto taken = [&](const char* name) {
        return takenTimeOf(disk, "C:\\Photos\\" + std::string(name));
    };
    const auto modified = [&](const char* name) {
        return modifiedTimeOf(disk, "C:\\Photos\\" + std::string(name));
    };
    // The undated c, 1 s after the epoch, takes its file time and comes before both camera dates.
    // Taken follows the dates (b, a), while modified follows the writes (a, b).
    EXPECT_LT(taken("c.jpg"), taken("b.jpg"));
    EXPECT_LT(taken("b.jpg"), taken("a.jpg"));
    EXPECT_LT(modified("c.jpg"), modified("a.jpg"));
    EXPECT_LT(modified("a.jpg"), modified("b.jpg"));
    EXPECT_EQ(pictureMetadataOf(disk, "C:\\Photos\\b.jpg").taken.value_or(TakenTime{}).day, 1);
    // A path not in files gives an empty header rather than an error.
    EXPECT_EQ(readMetadataHeader(disk, "C:\\Photos\\nowhere.jpg"), "");
}

TEST(PictureOrderNames, RoundTrip) {
    // Every listed name must parse and print back unchanged; "Name" and "date" are not accepted
    // spellings.
    for (std::string_view name : kPictureOrderNames)
        EXPECT_EQ(pictureOrderName(*pictureOrderNamed(name)), name);
    EXPECT_FALSE(pictureOrderNamed("Name"));
    EXPECT_FALSE(pictureOrderNamed("date"));
}

} // namespace
} // namespace ombrel
