/*
 * Checks three folder helpers: normaliseFolderPath gives one spelling per folder, DriveFolders
 * recalls the last folder used on each drive, and folderListEntries lists the path from the drive
 * root down to a folder and then that folder's visible subfolders.
 */
#include "platform/file_system.h"
#include "selection/folder_list.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(NormaliseFolderPath, KeepsOneFormPerFolder) {
    // The drive letter is upper-cased and a bare "c:" gains its root backslash. Trailing and
    // doubled backslashes are dropped, but a root keeps exactly one. Non-ASCII names pass through
    // unchanged, and a relative path only loses its trailing backslash.
    const std::pair<const char*, const char*> cases[] = {
        {"c:\\", "C:\\"},
        {"c:", "C:\\"},
        {"D:\\Photos\\", "D:\\Photos"},
        {"d:\\\\Photos\\\\2024\\\\", "D:\\Photos\\2024"},
        {"C:\\\\", "C:\\"},
        {"C:\\Ünï\\Ça", "C:\\Ünï\\Ça"},
        {"relative\\", "relative"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(normaliseFolderPath(path), expected) << path;
}

TEST(DriveFolders, ReturnsToTheLastFolderOfEachDrive) {
    DriveFolders folders;
    // A drive that was never remembered answers with its root.
    EXPECT_EQ(folders.currentOf('D'), "D:\\");
    folders.remember("D:\\Photos");
    folders.remember("C:\\Users");
    folders.remember("D:\\Photos\\2024");
    // A path without a drive letter is ignored, and the later D: folder replaces the earlier one.
    folders.remember("not a drive path");
    EXPECT_EQ(folders.currentOf('D'), "D:\\Photos\\2024");
    EXPECT_EQ(folders.currentOf('C'), "C:\\Users");
    EXPECT_EQ(folders.currentOf('E'), "E:\\");
}

// The folder each entry enters, in the form the list keeps once it is entered.
std::vector<std::string> describe(const std::vector<FolderListEntry>& entries) {
    std::vector<std::string> lines;
    for (const FolderListEntry& e : entries)
        lines.push_back(std::to_string(e.depth) + (e.open ? " open " : " ") + e.name + " = " +
                        normaliseFolderPath(e.path));
    return lines;
}

TEST(FolderListEntries, PathDownThenVisibleSubfoldersByUpperCasedName) {
    test::TempDir dir;
    for (const char* folder : {"Photos/2024/b", "Photos/2024/A", "Photos/2024/.hidden",
                               "Photos/2024/c", "Photos/2024/ä"})
        fs::create_directories(dir / folder);
    test::writeHostFile(dir / "Photos/2024/file.jpg", "x");
    fs::create_directory_symlink(dir / "Photos/2024/A", dir / "Photos/2024/linked");
    fs::create_directory_symlink(dir / "gone", dir / "Photos/2024/dangling");
    FileSystem fileSystem(test::driveCOn(dir));

    // The three open entries at depths 0 to 2 are the path itself; the depth-3 entries are the
    // children. The hidden folder, the file and the dangling link are left out, while the link to
    // A is kept. The order follows the upper-cased names, so A, b and c come before linked, and ä
    // comes last.
    EXPECT_EQ(
        describe(folderListEntries(fileSystem, "C:\\Photos\\2024")),
        (std::vector<std::string>{
            "0 open C:\\ = C:\\", "1 open Photos = C:\\Photos", "2 open 2024 = C:\\Photos\\2024",
            "3 A = C:\\Photos\\2024\\A", "3 b = C:\\Photos\\2024\\b", "3 c = C:\\Photos\\2024\\c",
            "3 linked = C:\\Photos\\2024\\linked", "3 ä = C:\\Photos\\2024\\ä"}));
    // At a drive root only the root is open, and Photos is listed closed at depth 1.
    EXPECT_EQ(describe(folderListEntries(fileSystem, "C:\\")),
              (std::vector<std::string>{"0 open C:\\ = C:\\", "1 Photos = C:\\Photos"}));
    EXPECT_TRUE(folderListEntries(fileSystem, "").empty());
}

} // namespace
} // namespace ombrel
