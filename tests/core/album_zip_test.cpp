#include "album/album_zip.h"
#include "album/generation_run.h"
#include "album/run_plan.h"
#include "platform/errors.h"
#include "selection/folder_scan.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// What a command prints and its exit status.
std::pair<int, std::string> command(const std::string& line) {
    std::string output;
    FILE* pipe = ::popen((line + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Python's own reader: every member's name, flag bits and compression, and its bytes checked
// against its CRC.
std::string pythonListing(const std::string& zip) {
    const auto [status, output] = command(
        "python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist(): print(i.filename, i.flag_bits & 0x800, i.compress_type)' '" +
        zip + "'");
    EXPECT_EQ(status, 0) << output;
    return output;
}

struct Stamp {
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

class AlbumZip : public ::testing::Test {
protected:
    AlbumZip() : fileSystem_(test::driveCOn(drive_)) {
        fs::create_directories(drive_ / "src");
        fs::create_directories(drive_ / "album");
        test::writeHostFile(drive_ / "src/A.jpg", test::gradientJpeg(64, 48));
        test::writeHostFile(drive_ / "src/B two.jpg", test::gradientJpeg(48, 64, 20, 90, 30));
        test::writeHostFile(drive_ / "src/Été.jpg", test::gradientJpeg(40, 40, 60, 60, 160));
        settings_.sourceFolder = "C:\\src";
        settings_.albumFolder = "C:\\album";
        settings_.albumTitle = "Zip";
        settings_.zip = true;
    }

    void run() {
        ImageList images;
        for (const std::string& name : listPictures(fileSystem_, settings_.sourceFolder))
            images.push_back({name, true});
        RunObserver quiet;
        RunOptions options(1);
        options.recordFolder = cache_.path();
        runGeneration(settings_, images, fileSystem_, quiet, options);
    }

    std::string zip() const { return drive_ / "album/album.zip"; }

    test::TempDir drive_;
    test::TempDir cache_;
    FileSystem fileSystem_;
    AlbumSettings settings_;
};

// Both readers take it cleanly, every member is stored and holds its picture's copy byte for
// byte, and a name past ASCII is flagged as UTF-8.
TEST_F(AlbumZip, HoldsTheCopiesByteForByteAsBothReadersTellThem) {
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "copies" : "the pictures themselves");
        settings_.copyPictures = copies;
        settings_.imageSubfolder = copies ? "images" : "";
        run();
        const auto [status, output] = command("unzip -t '" + zip() + "'");
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(pythonListing(zip()), "A.jpg 0 0\nB_two.jpg 0 0\nÉté.jpg 2048 0\n");
        const test::TempDir out;
        ASSERT_EQ(command("cd '" + out.path() + "' && unzip -q '" + zip() + "'").first, 0);
        const std::string folder = copies ? "album/images/" : "src/";
        for (const char* name : {"A.jpg", "B_two.jpg", "Été.jpg"})
            EXPECT_EQ(test::readHostFile(out / name), test::readHostFile(drive_ / (folder + name)))
                << name;
        fs::remove_all(drive_ / "album");
        fs::create_directories(drive_ / "album");
    }
}

// The index links it with the count of its pictures and its size, in either style.
TEST_F(AlbumZip, TheIndexLinksItWithItsSize) {
    for (const PageStyle style : {PageStyle::Classic, PageStyle::Modern}) {
        settings_.style = style;
        run();
        const std::string index = test::readHostFile(drive_ / "album/index.html");
        const std::string link = style == PageStyle::Classic ? "<a href=\"album.zip\">"
                                                             : "<a href=\"album.zip\" download>";
        const std::string text =
            downloadLinkText(3, static_cast<std::uint64_t>(fs::file_size(zip())));
        EXPECT_NE(index.find(link + text + "</a>"), std::string::npos) << index;
        EXPECT_NE(text.find(" KB)"), std::string::npos) << text;
    }
}

// With the display copies asked for, a picture that has one is there as its display copy, one
// too small for it as its copy; kept on a re-run, made anew once the display size changes.
TEST_F(AlbumZip, HoldsTheDisplayCopiesWhereThePicturesHaveThem) {
    test::writeHostFile(drive_ / "src/A.jpg", test::gradientJpeg(640, 480));
    settings_.style = PageStyle::Modern;
    settings_.displaySize = 240;
    settings_.zipDisplayCopies = true;
    const auto unzipped = [&](const test::TempDir& out) {
        EXPECT_EQ(command("cd '" + out.path() + "' && unzip -q '" + zip() + "'").first, 0);
        EXPECT_EQ(test::readHostFile(out / "A.jpg"),
                  test::readHostFile(drive_ / "album/images/display/A.jpg"));
        EXPECT_EQ(test::readHostFile(out / "Été.jpg"),
                  test::readHostFile(drive_ / "album/images/Été.jpg"));
    };
    run();
    unzipped(test::TempDir());
    const Stamp made = stampOf(zip());
    run();
    EXPECT_EQ(stampOf(zip()), made);
    settings_.displaySize = 300;
    run();
    EXPECT_NE(stampOf(zip()), made);
    unzipped(test::TempDir());
}

// An unchanged album keeps it as it is, times included; a picture changed, added or removed
// makes it anew with what the album holds now.
TEST_F(AlbumZip, KeptWhileTheAlbumIsUnchangedMadeAnewOnceItChanges) {
    run();
    const std::string first = test::readHostFile(zip());
    const Stamp made = stampOf(zip());
    run();
    EXPECT_EQ(stampOf(zip()), made);
    EXPECT_EQ(test::readHostFile(zip()), first);

    // A second name for it moves only its change time: it is still the run's own, and kept.
    fs::create_hard_link(zip(), drive_ / "kept.zip");
    run();
    EXPECT_EQ(stampOf(zip()), made);
    fs::remove(drive_ / "kept.zip");

    struct Change {
        const char* name;
        std::function<void()> apply;
        const char* listing;
    };
    const std::vector<Change> changes = {
        {"changed",
         [&] { test::writeHostFile(drive_ / "src/A.jpg", test::gradientJpeg(64, 48, 9, 9, 9)); },
         "A.jpg 0 0\nB_two.jpg 0 0\nÉté.jpg 2048 0\n"},
        {"added", [&] { test::writeHostFile(drive_ / "src/C.jpg", test::gradientJpeg(30, 30)); },
         "A.jpg 0 0\nB_two.jpg 0 0\nC.jpg 0 0\nÉté.jpg 2048 0\n"},
        {"removed", [&] { fs::remove(drive_ / "src/B two.jpg"); },
         "A.jpg 0 0\nC.jpg 0 0\nÉté.jpg 2048 0\n"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const Stamp before = stampOf(zip());
        change.apply();
        run();
        EXPECT_NE(stampOf(zip()), before);
        EXPECT_EQ(pythonListing(zip()), change.listing);
    }
    const test::TempDir out;
    ASSERT_EQ(command("cd '" + out.path() + "' && unzip -q '" + zip() + "'").first, 0);
    EXPECT_EQ(test::readHostFile(out / "A.jpg"), test::readHostFile(drive_ / "album/images/A.jpg"));

    // Without copies it holds the pictures themselves, and one changed in place is told by its
    // file alone.
    settings_.copyPictures = false;
    run();
    const Stamp withoutCopies = stampOf(zip());
    test::writeHostFile(drive_ / "src/A.jpg", test::gradientJpeg(64, 48, 99, 9, 9));
    run();
    EXPECT_NE(stampOf(zip()), withoutCopies);
    const test::TempDir again;
    ASSERT_EQ(command("cd '" + again.path() + "' && unzip -q '" + zip() + "'").first, 0);
    EXPECT_EQ(test::readHostFile(again / "A.jpg"), test::readHostFile(drive_ / "src/A.jpg"));

    // Turned off, the album's download leaves the album with its link.
    settings_.zip = false;
    run();
    EXPECT_FALSE(test::hostExists(zip()));
    EXPECT_EQ(test::readHostFile(drive_ / "album/index.html").find("album.zip"), std::string::npos);
}

// A disk that fills up while it is written leaves neither a short download nor a temporary
// file, and the run says so.
TEST_F(AlbumZip, AFullDiskLeavesNoShortDownload) {
    run();
    const std::string before = test::readHostFile(zip());
    test::FullDiskFileSystem full(test::driveCOn(drive_), 1000);
    EXPECT_THROW(writeAlbumZip(full, "C:\\album\\album.zip",
                               {{"A.jpg", "C:\\album\\images\\A.jpg"},
                                {"B_two.jpg", "C:\\album\\images\\B_two.jpg"}}),
                 EWriteError);
    EXPECT_EQ(test::readHostFile(zip()), before);
    for (const auto& entry : fs::directory_iterator(drive_ / "album"))
        EXPECT_EQ(entry.path().filename().string().find(".ombrel-tmp-"), std::string::npos)
            << entry.path();
}

// More members than the 16-bit count holds: the archive takes ZIP64 records, which both readers
// follow.
TEST_F(AlbumZip, MoreThan65535MembersTakeZip64) {
    test::writeHostFile(drive_ / "one.jpg", "a");
    test::writeHostFile(drive_ / "last.jpg", "z");
    std::vector<ZipMember> members;
    for (int i = 0; i < 65536 + 1; ++i)
        members.push_back({std::to_string(i) + ".jpg", "C:\\one.jpg"});
    members.push_back({"65537.jpg", "C:\\last.jpg"});
    writeAlbumZip(fileSystem_, "C:\\many.zip", members);
    const auto [status, output] = command("python3 -c 'import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "assert z.testzip() is None\n"
                                          "print(len(z.infolist()), z.read(\"65537.jpg\"))' '" +
                                          drive_ / "many.zip" + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "65538 b'z'\n");
    EXPECT_EQ(command("unzip -tq '" + drive_ / "many.zip" + "'").first, 0);
}

// Members past 4 GB, and past 4 GB into the archive, take ZIP64 sizes and offsets; with the
// limits lowered, small files show that both readers follow them.
TEST_F(AlbumZip, SizesAndOffsetsPastThePlainFieldsTakeZip64) {
    test::writeHostFile(drive_ / "big.jpg", std::string(3000, 'b'));
    test::writeHostFile(drive_ / "other.jpg", std::string(2600, 'o'));
    test::writeHostFile(drive_ / "small.jpg", "s");
    writeAlbumZip(fileSystem_, "C:\\large.zip",
                  {{"big.jpg", "C:\\big.jpg"},
                   {"other.jpg", "C:\\other.jpg"},
                   {"small.jpg", "C:\\small.jpg"}},
                  ZipLimits{2500, 0xFFFE});
    // Each member's name, whether its central record has a ZIP64 field, and its bytes' length.
    const auto [status, output] =
        command("python3 -c 'import sys, zipfile\n"
                "z = zipfile.ZipFile(sys.argv[1])\n"
                "assert z.testzip() is None\n"
                "for i in z.infolist(): print(i.filename, i.extra[:2] == b\"\\x01\\x00\", "
                "len(z.read(i)))' '" +
                drive_ / "large.zip" + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "big.jpg True 3000\nother.jpg True 2600\nsmall.jpg True 1\n");
    const auto [unzipStatus, unzipOutput] = command("unzip -t '" + drive_ / "large.zip" + "'");
    EXPECT_EQ(unzipStatus, 0) << unzipOutput;
}

TEST(DownloadText, SizesInDecimalUnitsAndOnePictureInTheSingular) {
    const std::vector<std::pair<std::uint64_t, std::string>> sizes = {
        {0, "1 KB"},
        {499, "1 KB"},
        {1500, "2 KB"},
        {999'400, "999 KB"},
        {999'999, "999 KB"},
        {1'000'000, "1 MB"},
        {1'499'999, "1 MB"},
        {312'400'000, "312 MB"},
        {312'600'000, "313 MB"},
        {5'000'000'000, "5000 MB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(downloadSizeText(bytes), text) << bytes;
    EXPECT_EQ(downloadLinkText(1, 2000), "Download all 1 picture (2 KB)");
    EXPECT_EQ(downloadLinkText(40, 312'000'000), "Download all 40 pictures (312 MB)");
}

} // namespace
} // namespace ombrel
