#include "selection/folder_tree.h"

#include "platform/errors.h"
#include "stand_in_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ombrel {
namespace {

// Which folder is which, and which can be entered, is asked of the file system, so a stand-in
// for the disk decides what the walk takes for a folder it has entered already and which
// folders it may read, whatever the real disk and the user running the test say.
TEST(FolderTree, TellsFoldersApartAndAsksWhichCanBeReadThroughTheFileSystem) {
    test::TempDir dir;
    for (const char* picture : {"Photos/a.jpg", "Photos/Sub/b.jpg"}) {
        std::filesystem::create_directories(std::filesystem::path(dir / picture).parent_path());
        test::writeHostFile(dir / picture, test::gradientJpeg(24, 16));
    }
    struct Case {
        const char* name;
        std::function<void(test::StandInDisk&)> standIn;
        std::vector<std::string> folders; // relative paths, the top folder first
        std::vector<std::string> skipped; // path: reason
    };
    const Case cases[] = {
        {"Sub is a folder of its own", [](test::StandInDisk&) {}, {"", "Sub"}, {}},
        {"Sub is the top folder again",
         [&](test::StandInDisk& disk) {
             disk.statuses[dir / "Photos/Sub"] = disk.hostStatus(dir / "Photos", true);
         },
         {""},
         {"C:\\Photos\\Sub: is a folder the album already holds (a link back up, or a second "
          "link to one folder)"}},
        {"Sub may not be read",
         [&](test::StandInDisk& disk) { disk.refusals[dir / "Photos/Sub"] = EACCES; },
         {""},
         {"C:\\Photos\\Sub: cannot be read: " + systemReason(EACCES)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StandInDisk disk(test::driveCOn(dir), true);
        c.standIn(disk);
        const PictureTree tree = PictureTree::scan(disk, "C:\\Photos", PictureOrder::Name);
        std::vector<std::string> folders;
        for (const auto& folder : tree.folders())
            folders.push_back(folder.relativePath);
        EXPECT_EQ(folders, c.folders);
        std::vector<std::string> skipped;
        for (const auto& folder : tree.skipped())
            skipped.push_back(folder.path + ": " + folder.reasonText());
        EXPECT_EQ(skipped, c.skipped);
    }
}

} // namespace
} // namespace ombrel
