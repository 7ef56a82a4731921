/*
 * Tests RunRecord, which keeps entries keyed by output path for one album folder: serialize and
 * parse round-trip them in memory, while save and load go through the file system object handed to
 * the constructor.
 */
#include "album/run_record.h"
#include "platform/file_system.h"
#include "stand_in_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrel {
namespace {

TEST(IncrementalRunRecord, RoundTripsAndRefusesAnotherAlbum) {
    // An album folder with tabs, a newline and a percent sign, so the serialized form must keep
    // them; parse succeeds only for a record made for the same folder.
    RunRecord record(realHostFiles(), "/nowhere", "/home/u/Album\twith\ttabs\n%");
    record.put("/home/u/Album/images/a b%.jpg",
               {"copy", {1, 2, 3, 4, 5}, FileIdentity{6, 7, 8, 9, 10}});
    record.put("/home/u/Album/display/x.jpg", {"display 240", {1, 2, 3, 4, 5}, std::nullopt});
    const std::string bytes = record.serialize();

    RunRecord same(realHostFiles(), "/nowhere", "/home/u/Album\twith\ttabs\n%");
    ASSERT_TRUE(same.parse(bytes));
    ASSERT_NE(same.earlier("/home/u/Album/images/a b%.jpg"), nullptr);
    EXPECT_EQ(same.earlier("/home/u/Album/images/a b%.jpg")->output,
              (FileIdentity{6, 7, 8, 9, 10}));
    // An entry put with no output identity parses back with none.
    EXPECT_FALSE(same.earlier("/home/u/Album/display/x.jpg")->output);

    RunRecord other(realHostFiles(), "/nowhere", "/home/u/Other");
    EXPECT_FALSE(other.parse(bytes));
    EXPECT_EQ(other.earlier("/home/u/Album/images/a b%.jpg"), nullptr);
}

// The record is read and written through the host files it is given: with a stand-in for the
// disk, the real cache folder never sees it.
TEST(IncrementalRunRecord, GoesThroughTheHostFilesItIsGiven) {
    test::TempDir dir;
    const std::string cache = dir / "cache";
    test::StandInDisk disk;
    RunRecord record(disk, cache, "/home/u/Album");
    // The last value put comes back as outputHash after save and load.
    record.put("/home/u/Album/a.html", {"page", {}, FileIdentity{6, 7, 8, 9, 10}, 0, 42});
    ASSERT_EQ(record.save(), 0);
    EXPECT_TRUE(disk.folders.count(cache));
    ASSERT_TRUE(disk.files.count(record.path()));
    EXPECT_FALSE(test::hostExists(cache)) << "nothing on the real disk";

    RunRecord again(disk, cache, "/home/u/Album");
    again.load();
    ASSERT_NE(again.earlier("/home/u/Album/a.html"), nullptr);
    EXPECT_EQ(again.earlier("/home/u/Album/a.html")->outputHash, 42u);
}

} // namespace
} // namespace ombrel
