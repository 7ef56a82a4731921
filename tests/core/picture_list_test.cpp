/*
 * Checks that PictureList scans a folder through FileSystem in the order asked for, keeping only
 * pictures, and that reorder sorts the same entries again later. Each test writes JPEGs into a
 * temporary folder mapped as drive C and sets their modified times, so the time-based orders are
 * fixed by the test. Touches made after the scan show which times the list kept from its first
 * read.
 */
#include "jpeg_fixtures.h"
#include "platform/file_system.h"
#include "selection/picture_list.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace fixtures;

class PictureListTest : public ::testing::Test {
protected:
    PictureListTest() : fileSystem(test::driveCOn(folder)) {}
    void write(const std::string& name, const std::string& bytes, std::time_t mtime) {
        writeHostFile(folder.file(name), bytes);
        touch(name, mtime);
    }
    void touch(const std::string& name, std::time_t mtime) {
        test::setModifiedTime(folder.file(name), mtime);
    }
    static std::vector<std::string> namesOf(const PictureList& list) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < list.size(); ++i)
            names.push_back(list.name(i));
        return names;
    }
    // Declared before fileSystem, so the folder exists when the constructor's initializer maps
    // drive C onto it.
    TempDir folder;
    FileSystem fileSystem;
};

const std::string& smallPicture() {
    static const std::string jpeg = encodeRgb(patternImage(16, 16));
    return jpeg;
}

// The scan takes the order asked for and includes every picture; the run's list follows it.
TEST_F(PictureListTest, ScansInOrder) {
    const std::time_t base = 1600000000;
    write("c.jpg", smallPicture(), base);
    write("B.jpg", smallPicture(), base + 20);
    write("a.jpg", smallPicture(), base + 10);
    write("notes.txt", "", base);

    const PictureList byName = PictureList::scan(fileSystem, "C:\\", PictureOrder::Name);
    EXPECT_EQ(namesOf(byName), (std::vector<std::string>{"a.jpg", "B.jpg", "c.jpg"}));
    const PictureList byTime = PictureList::scan(fileSystem, "C:\\", PictureOrder::Modified);
    // The times base, base+10 and base+20 give c, a, B, and notes.txt is left out of both orders.
    EXPECT_EQ(namesOf(byTime), (std::vector<std::string>{"c.jpg", "a.jpg", "B.jpg"}));
    EXPECT_EQ(byTime.images(), (ImageList{{"c.jpg", true}, {"a.jpg", true}, {"B.jpg", true}}));
    EXPECT_EQ(byTime.find("a.jpg"), 1u);
    // find matches the name exactly, so a different letter case finds nothing.
    EXPECT_FALSE(byTime.find("A.jpg"));

    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(PictureList::scan(fileSystem, "C:\\nowhere", PictureOrder::Taken).empty());
}

// A re-sort keeps every flag with its picture, and decides by the times it read first: files
// that changed since are not read again.
TEST_F(PictureListTest, ReorderKeepsFlagsAndReadsNoFileAgain) {
    const std::time_t base = 1600000000;
    write("a.jpg", smallPicture(), base + 30);
    write("b.jpg", withExif(smallPicture(), exifTiff(1, "2019:12:31 12:00:00")), base + 20);
    write("c.jpg", smallPicture(), base + 10);

    PictureList list = PictureList::scan(fileSystem, "C:\\", PictureOrder::Modified);
    ASSERT_EQ(namesOf(list), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
    list.setIncluded(0, false); // c.jpg

    // The scan read c at base+10 and a at base+30; these new times would swap the two if the files
    // were read again.
    touch("a.jpg", base);
    touch("c.jpg", base + 40);
    list.reorder(PictureOrder::Name);
    EXPECT_EQ(list.images(), (ImageList{{"a.jpg", true}, {"b.jpg", true}, {"c.jpg", false}}));
    list.reorder(PictureOrder::Modified);
    // Still c, b, a as first scanned, and c keeps its false flag through both sorts.
    EXPECT_EQ(list.images(), (ImageList{{"c.jpg", false}, {"b.jpg", true}, {"a.jpg", true}}));

    // The date taken is read when an order first needs it, then kept.
    list.reorder(PictureOrder::Taken);
    // Only b has a date, and it is earlier than base. a and c have none and fall back to file
    // times read now, after the touches, so a (at base) comes before c (at base+40).
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"b.jpg", "a.jpg", "c.jpg"}));
    writeHostFile(folder.file("b.jpg"), smallPicture());
    touch("b.jpg", base + 50);
    list.reorder(PictureOrder::Natural);
    list.reorder(PictureOrder::Taken);
    // b's file now has no date and a later time, yet b stays first: the date read for Taken is
    // kept across the Natural sort.
    EXPECT_EQ(list.images(), (ImageList{{"b.jpg", true}, {"a.jpg", true}, {"c.jpg", false}}));
    EXPECT_EQ(list.order(), PictureOrder::Taken);
}

} // namespace
} // namespace ombrel
