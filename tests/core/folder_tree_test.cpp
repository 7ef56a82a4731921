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
          "link to one folder); its pictures are in the album once, where it is first reached"}},
        {"Sub may not be read",
         [&](test::StandInDisk& disk) { disk.refusals[dir / "Photos/Sub"] = EACCES; },
         {""},
         {"C:\\Photos\\Sub: cannot be read: " + systemReason(EACCES) +
          "; give yourself the right to read it to take its pictures in"}},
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

// Every folder of pictures is walked or named: a name a platform path cannot hold is walked like
// any other, in listing order; a hidden folder is named only where it holds pictures, and a
// name with a backslash, which no path can hold, is named.
TEST(FolderTree, WalksOddNamesAndNamesWhatItLeavesOut) {
    test::TempDir dir;
    for (const char* picture :
         {"Photos/a.jpg", "Photos/Party 10:30/b.jpg", "Photos/Best?/c.jpg", "Photos/.secret/d.jpg",
          "Photos/back\\slash/e.jpg", "Photos/Bad\xFF/f.jpg"}) {
        std::filesystem::create_directories(std::filesystem::path(dir / picture).parent_path());
        test::writeHostFile(dir / picture, test::gradientJpeg(24, 16));
    }
    std::filesystem::create_directories(dir / "Photos/.git/objects");
    FileSystem fileSystem(test::driveCOn(dir));
    const PictureTree tree = PictureTree::scan(fileSystem, "C:\\Photos", PictureOrder::Name);
    std::vector<std::string> folders;
    for (const auto& folder : tree.folders())
        folders.push_back(folder.relativePath + " (" + std::to_string(folder.pictures.size()) +
                          ")");
    EXPECT_EQ(folders,
              (std::vector<std::string>{" (1)", "Bad\xFF (1)", "Best? (1)", "Party 10:30 (1)"}));
    std::vector<std::string> skipped;
    for (const auto& folder : tree.skipped())
        skipped.push_back(folder.path + ": " + folder.reasonText());
    EXPECT_EQ(skipped,
              (std::vector<std::string>{
                  "C:\\Photos\\.secret: is hidden (its name starts with a dot); rename it "
                  "without the dot to take its pictures in",
                  "C:\\Photos\\back\\slash: has a backslash in its name, which no path of the "
                  "album can hold; rename the folder to take its pictures in"}));
}

} // namespace
} // namespace ombrel
