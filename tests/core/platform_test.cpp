/*
 * Checks the platform layer: DriveMap translating drive-letter paths to host paths and back, the
 * full-stop rule for error boxes, folder scanning for pictures, FileSystem's copy, rename, read,
 * write and folder checks, and the allocator setting for large blocks. The tests build real files,
 * folders, FIFOs and links in a temporary directory mapped as drive C. Each FileSystem result is
 * then checked against what the host actually holds afterwards.
 */
#include "album/jpeg_encoder.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "selection/folder_scan.h"
#include "stand_in_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {
namespace {

TEST(DriveMap, PlatformAndHostPaths) {
    // Comment lines, blank lines and a line with no drive and root are skipped.
    DriveMap drives = DriveMap::parse("# drives\n\nD: /media/usb\nE: /media/usb/deep/\nbad line\n");
    // add takes a lower-case letter and stores it upper-cased, and letters come back sorted.
    drives.add('c', "/");
    EXPECT_EQ(drives.letters(), (std::vector<char>{'C', 'D', 'E'}));
    EXPECT_EQ(drives.toHost("C:\\"), "/");
    // A doubled backslash after the root, as a join at a drive root produces, becomes one host
    // separator.
    EXPECT_EQ(drives.toHost("C:\\\\Photos\\a.jpg"), "/Photos/a.jpg");
    EXPECT_EQ(drives.toHost("d:\\x"), "/media/usb/x");
    EXPECT_EQ(drives.toHost("Q:\\x"), std::nullopt);
    EXPECT_EQ(drives.toHost("relative"), std::nullopt);
    EXPECT_EQ(drives.toPlatform("/media/usb/deep/a"), "E:\\a") << "the longest root wins";
    EXPECT_EQ(drives.toPlatform("/media/usb"), "D:\\");
    // /media/usb2 shares characters with D's root but not a whole folder name, so it falls back to
    // C, whose root is /.
    EXPECT_EQ(drives.toPlatform("/media/usb2/x"), "C:\\media\\usb2\\x");
    // A host name containing ':' has no drive-path form, so there is no result.
    EXPECT_EQ(drives.toPlatform("/home/u/a:b"), std::nullopt);
    EXPECT_EQ(DriveMap::hostDefault().toPlatform("/"), "C:\\");
}

TEST(ErrorBox, FullStopRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"Cannot create file C:\\x.html", "Cannot create file C:\\x.html."},
        {"Stream write error", "Stream write error."},
        {"Ends with a stop.", "Ends with a stop."},
        {"Ends with a dash -", "Ends with a dash -"},
        {"Invalid data type for 'My Pictures'", "Invalid data type for 'My Pictures'"},
        {"JPEG error #53", "JPEG error #53."},
        {"List index out of bounds (-1)", "List index out of bounds (-1)"},
        {"", ""},
    };
    // In these cases a stop is added after a letter or digit, but not after '.', '-', a quote or
    // ')', and empty text stays empty.
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(errorBoxText(message), shown);
}

TEST(FolderScan, PictureNamesAndDefaultTitle) {
    // The name must end in .jpg in any letter case; a bare .jpg and names with inner dots count.
    for (const char* name : {"IMG_0001.JPG", "b.jpg", "e.JpG", ".jpg", "x.y.jpg"})
        EXPECT_TRUE(isPictureName(name)) << name;
    // Rejected: other extensions, .jpg not at the end, no dot, a space inside the extension, and
    // non-ASCII bytes in it.
    for (const char* name : {"c.jpeg", "d.jpg.bak", "jpg", "f.jp g", "g.J\xC3\x8FG"})
        EXPECT_FALSE(isPictureName(name)) << name;

    const std::pair<const char*, const char*> titles[] = {
        {"C:\\Photos\\Summer 2003", "Summer 2003"},
        {"C:\\Photos", "Photos"},
        {"C:\\", "C:\\"},
    };
    // The title is the folder's last component, or the whole path at a drive root.
    for (const auto& [folder, title] : titles)
        EXPECT_EQ(defaultTitle(folder), title);
    EXPECT_EQ(pictureCountText(3), "Number of images found: \n3");
}

TEST(FolderScan, ListsPlainPictureFilesInVolumeOrder) {
    test::TempDir dir;
    for (const char* name : {"IMG_0001.JPG", "b.jpg", "c.jpeg", "d.jpg.bak", "e.JpG", "A.jpg",
                             ".h.jpg", "Zed.jpg", "\xC3\xA9t\xC3\xA9.jpg", "ab.jpg", "aB.jpg"})
        test::writeHostFile(dir / name, "x");
    test::writeHostFile(dir / "q?.jpg", "x");         // cannot be named by a drive path
    test::writeHostFile(dir / "bad\xFF.jpg", "x");    // not UTF-8
    std::filesystem::create_directory(dir / "f.jpg"); // a folder
    ::mkfifo((dir / "pipe.jpg").c_str(), 0644);       // system: must never be opened
    std::filesystem::create_symlink(dir / "b.jpg", dir / "link.jpg");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling.jpg");

    // Left out: c.jpeg, d.jpg.bak, the dot-prefixed .h.jpg, the folder f.jpg, the FIFO, the
    // dangling link and the two commented names. link.jpg, which points to b.jpg, is kept.
    FileSystem fileSystem(test::driveCOn(dir));
    // Names sort ignoring case, with ties such as aB and ab putting the upper-case letter first,
    // and the non-ASCII name last.
    EXPECT_EQ(
        listPictures(fileSystem, "C:\\"),
        (std::vector<std::string>{"A.jpg", "aB.jpg", "ab.jpg", "b.jpg", "e.JpG", "IMG_0001.JPG",
                                  "link.jpg", "Zed.jpg", "\xC3\xA9t\xC3\xA9.jpg"}));
    EXPECT_TRUE(listPictures(fileSystem, "C:\\nowhere").empty());
}

// A re-run without copies would otherwise list the thumbnails beside the pictures, and give them
// thumbnails of their own. Only this program's thumbnails are left out, whatever their letter case.
TEST(FolderScan, LeavesOutThumbnailsThisProgramWrote) {
    test::TempDir dir;
    // The bytes encodeThumbnail writes for a 120 × 100 image.
    const std::string thumbnail = encodeThumbnail(RgbImage(120, 100));
    test::writeHostFile(dir / "Beach.jpg", test::gradientJpeg(40, 30));
    test::writeHostFile(dir / "Beach-small.jpg", thumbnail);
    test::writeHostFile(dir / "DOG-SMALL.JPG", thumbnail);
    test::writeHostFile(dir / "Mine-small.jpg", test::gradientJpeg(120, 100));
    test::writeHostFile(dir / "Thumb.jpg", thumbnail); // not named as a thumbnail
    FileSystem fileSystem(test::driveCOn(dir));
    // Mine-small.jpg is named as a thumbnail but was not made by encodeThumbnail, so it is kept,
    // and Thumb.jpg has thumbnail bytes but no such name. A file is left out only when both the
    // -small name, in any case, and the content match.
    EXPECT_EQ(listPictures(fileSystem, "C:\\"),
              (std::vector<std::string>{"Beach.jpg", "Mine-small.jpg", "Thumb.jpg"}));
}

TEST(FileSystem, CopyRenameAndRead) {
    test::TempDir dir;
    FileSystem fs(test::driveCOn(dir));
    test::writeHostFile(dir / "a.jpg", "picture a");
    test::writeHostFile(dir / "b.jpg", "picture b");

    // The doubled backslash in the target resolves like a single one.
    EXPECT_TRUE(fs.copyFile("C:\\a.jpg", "C:\\\\copy.jpg"));
    EXPECT_EQ(test::readHostFile(dir / "copy.jpg"), "picture a");
    test::writeHostFile(dir / "long.jpg", std::string(1000, 'z'));
    EXPECT_TRUE(fs.copyFile("C:\\a.jpg", "C:\\long.jpg")) << "a copy replaces the target";
    // None of the thousand z bytes remain, so the target is replaced rather than overwritten in
    // place.
    EXPECT_EQ(test::readHostFile(dir / "long.jpg"), "picture a");

    EXPECT_TRUE(fs.copyFile("C:\\a.jpg", "C:\\a.jpg"));
    EXPECT_EQ(test::readHostFile(dir / "a.jpg"), "picture a") << "a self-copy must not truncate";
    std::filesystem::create_hard_link(dir / "a.jpg", dir / "hard.jpg");
    // hard.jpg and a.jpg are one file under two paths, and the copy must still leave it whole.
    EXPECT_TRUE(fs.copyFile("C:\\hard.jpg", "C:\\a.jpg"));
    EXPECT_EQ(test::readHostFile(dir / "a.jpg"), "picture a");

    EXPECT_FALSE(fs.renameNoReplace("C:\\a.jpg", "C:\\b.jpg")) << "a taken name is never replaced";
    EXPECT_EQ(test::readHostFile(dir / "b.jpg"), "picture b");
    EXPECT_EQ(test::readHostFile(dir / "a.jpg"), "picture a");
    EXPECT_TRUE(fs.renameNoReplace("C:\\a.jpg", "C:\\c.jpg"));
    EXPECT_EQ(test::readHostFile(dir / "c.jpg"), "picture a");

    EXPECT_EQ(fs.readFile("C:\\c.jpg"), "picture a");
    ::mkfifo((dir / "fifo.jpg").c_str(), 0644);
    EXPECT_FALSE(fs.isRegularFile("C:\\fifo.jpg"));
    EXPECT_THROW(fs.readFile("C:\\fifo.jpg"), EFOpenError) << "a fifo must not block the reader";
    EXPECT_FALSE(fs.copyFile("C:\\fifo.jpg", "C:\\f2.jpg"));
    try {
        fs.readFile("C:\\none.jpg");
        FAIL();
    } catch (const EFOpenError& error) {
        // The message names the platform path as it was given.
        EXPECT_STREQ(error.what(), "Cannot open file C:\\none.jpg");
    }
    EXPECT_TRUE(fs.createFolder("C:\\new"));
    EXPECT_FALSE(fs.createFolder("C:\\new")) << "it exists already";
    // A name with '?' fails and leaves nothing on the host.
    EXPECT_FALSE(fs.createFolder("C:\\x?y"));
    EXPECT_FALSE(test::hostExists(dir / "x?y"));
    std::filesystem::create_directory(dir / "folder.jpg");
    EXPECT_FALSE(fs.isRegularFile("C:\\folder.jpg"));
    // Writing over a folder throws EFCreateError, while reading a file that cannot be opened
    // throws EFOpenError.
    EXPECT_THROW(fs.writeFile("C:\\folder.jpg", "x"), EFCreateError);
}

// The drives file is read through host files, so a stand-in for the disk serves it.
TEST(DriveMap, ReadsTheDrivesFileThroughHostFiles) {
    test::StandInDisk disk;
    disk.files["/config/drives"] = "D: /media/usb\n";
    // The map comes from the drives file in the given folder, served here from the disk object's
    // files.
    const DriveMap drives = DriveMap::fromConfigFolder("/config", disk);
    EXPECT_EQ(drives.letters(), (std::vector<char>{'D'}));
    EXPECT_EQ(drives.toHost("D:\\x"), "/media/usb/x");
    EXPECT_EQ(DriveMap::fromConfigFolder("/elsewhere", disk).letters(), (std::vector<char>{'C'}))
        << "without the file, C: alone";
}

// Copies go through the same write path as every other output: a disk that fills up at any
// byte fails the copy, which leaves neither a short target nor its temporary file behind.
TEST(FileSystem, CopiesAndWritesFailOnAFullDiskAndLeaveNothingShort) {
    const std::string bytes(200000, 'p');
    struct Case {
        std::size_t limit;
        bool completes;
    };
    // Room for 0 bytes, 1 byte, half, one short of all, and all 200000 bytes; only the last
    // completes.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{bytes.size() / 2, false},
                         Case{bytes.size() - 1, false}, Case{bytes.size(), true}}) {
        for (const bool copy : {true, false}) {
            SCOPED_TRACE(std::string(copy ? "copy" : "write") + " with room for " +
                         std::to_string(c.limit) + " bytes");
            test::TempDir dir;
            test::writeHostFile(dir / "a.jpg", bytes);
            test::writeHostFile(dir / "b.jpg", "earlier");
            // Each pass gets a fresh folder holding the source and an existing target.
            test::FullDiskFileSystem full(test::driveCOn(dir), c.limit);
            bool completed = false;
            int error = 0;
            if (copy) {
                completed = full.copyFile("C:\\a.jpg", "C:\\b.jpg", &error);
            } else {
                try {
                    full.writeFile("C:\\b.jpg", bytes);
                    completed = true;
                } catch (const EWriteError& failure) {
                    // The write failure carries its text without a full stop.
                    EXPECT_STREQ(failure.what(), "Stream write error");
                }
            }
            EXPECT_EQ(completed, c.completes);
            if (copy) {
                EXPECT_EQ(error != 0, !c.completes) << "a copy that ran out of room says why";
            }
            // A failed copy or write leaves the earlier content of b.jpg whole.
            EXPECT_EQ(test::readHostFile(dir / "b.jpg"), c.completes ? bytes : "earlier");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                    std::filesystem::directory_iterator()),
                      2)
                << "no temporary file stays";
        }
    }
}

TEST(FileSystem, EnteringAFolderReportsThePlatformError) {
    test::TempDir dir;
    FileSystem fs(test::driveCOn(dir));
    test::writeHostFile(dir / "file", "x");
    // An unmapped drive reports a numbered I/O error, while a missing folder and a plain file each
    // get their own text.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\missing", "File not found"},
        {"C:\\file", "Invalid filename"},
        {"Q:\\", "I/O error 21"},
    };
    for (const auto& [path, message] : cases) {
        try {
            fs.checkFolderEnterable(path);
            FAIL() << path;
        } catch (const EInOutError& error) {
            EXPECT_STREQ(error.what(), message) << path;
        }
    }
    // The mapped root itself can be entered.
    EXPECT_NO_THROW(fs.checkFolderEnterable("C:\\"));
}

// Under a sanitizer the allocator is the sanitizer's own, which this setting does not reach.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBREL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature rather than the GCC macros above.
#define OMBREL_OWN_ALLOCATOR 1
#endif
#endif

// A picture's large blocks stay with the process for the next picture, rather than being mapped
// for each one and faulted in again (each test runs in a process of its own, with the library's
// default threshold until the program entry's call).
TEST(Memory, LargeBlocksStayWithTheProcess) {
#if defined(__GLIBC__) && !defined(OMBREL_OWN_ALLOCATOR)
    // Applied first, as the program entry does, so the large request below is served without a
    // mapping of its own.
    keepLargeBlocksForReuse();
    // hblks counts the blocks glibc holds as separate memory mappings.
    const std::size_t mappedBefore = mallinfo2().hblks;
    void* block = std::malloc(24 << 20);
    ASSERT_NE(block, nullptr);
    // An unchanged hblks means the 24 << 20 byte block came from the heap rather than a mapping of
    // its own.
    EXPECT_EQ(mallinfo2().hblks, mappedBefore) << "a 24 MB block was mapped on its own";
    std::free(block);
#else
    GTEST_SKIP() << "not glibc's allocator";
#endif
}

} // namespace
} // namespace ombrel
