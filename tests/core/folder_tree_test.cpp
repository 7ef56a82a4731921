#include "selection/folder_tree.h"

#include "stand_in_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ombrel {
namespace {

// Which folder is which is asked of the file system, so a stand-in for the disk decides what
// the walk takes for a folder it has entered already.
TEST(FolderTree, TellsFoldersApartThroughTheFileSystem) {
    test::TempDir dir;
    for (const char* picture : {"Photos/a.jpg", "Photos/Sub/b.jpg"}) {
        std::filesystem::create_directories(std::filesystem::path(dir / picture).parent_path());
        test::writeHostFile(dir / picture, test::gradientJpeg(24, 16));
    }
    for (const bool linkedBack : {false, true}) {
        SCOPED_TRACE(linkedBack ? "Sub is the top folder again" : "Sub is a folder of its own");
        test::StandInDisk disk(test::driveCOn(dir), true);
        if (linkedBack)
            disk.statuses[dir / "Photos/Sub"] = disk.hostStatus(dir / "Photos", true);
        const PictureTree tree = PictureTree::scan(disk, "C:\\Photos", PictureOrder::Name);
        EXPECT_EQ(tree.folders().size(), linkedBack ? 1u : 2u);
        ASSERT_EQ(tree.skipped().size(), linkedBack ? 1u : 0u);
        if (linkedBack) {
            EXPECT_EQ(tree.skipped().front().path, "C:\\Photos\\Sub");
        }
    }
}

} // namespace
} // namespace ombrel
