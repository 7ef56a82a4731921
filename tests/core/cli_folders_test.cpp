#include "cli/folders.h"

#include "stand_in_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel {
namespace {

// The source is looked at, and the album folder made, through the file system: a stand-in for
// the disk decides what the source is and receives the folder, whatever the real disk holds.
TEST(CliFolders, LooksAtTheSourceAndMakesTheAlbumThroughTheFileSystem) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "Photos");
    struct Case {
        const char* name;
        bool sourceIsAFile; // to the stand-in; on the real disk it is a folder
        bool check;
        std::string error; // "" when the settings are made
        bool albumMade;
    };
    const Case cases[] = {
        {"a source the disk says is a file", true, false,
         "SOURCE '" + dir / "Photos" + "' is not a folder", false},
        {"the album folder made", false, false, "", true},
        {"only checking: nothing made", false, true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StandInDisk disk(test::driveCOn(dir), true);
        if (c.sourceIsAFile) {
            FileStatus file;
            file.kind = FileStatus::Kind::File;
            disk.statuses[dir / "Photos"] = file;
        }
        cli::Options options;
        options.source = dir / "Photos";
        options.album = dir / "Album/Trip";
        options.check = c.check;
        std::string error;
        try {
            const AlbumSettings settings = cli::albumSettings(options, disk);
            EXPECT_EQ(settings.sourceFolder, "C:\\Photos");
            EXPECT_EQ(settings.albumFolder, "C:\\Album\\Trip");
        } catch (const cli::UsageError& usage) {
            error = usage.reason;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(disk.folders.count(dir / "Album/Trip"), c.albumMade ? 1u : 0u);
        EXPECT_FALSE(test::hostExists(dir / "Album")) << "nothing made on the real disk";
    }
}

} // namespace
} // namespace ombrel
