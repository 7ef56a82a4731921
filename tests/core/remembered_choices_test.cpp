/*
 * Tests the remembered-choices text format and the file that holds it. serialiseChoices writes one
 * key=value line per kept choice. parseChoices reads such text back into RememberedChoices and
 * sets someUnreadable when any line cannot be used, leaving that choice at its default.
 * saveChoices, loadChoices and forgetChoices store, read and remove the file at choicesFilePath
 * through the host files they are given, so the tests run them both on the real disk and on a
 * StandInDisk. expectSame compares whole sets of choices throughout.
 */
#include "selection/remembered_choices.h"

#include "stand_in_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel {
namespace {

// Every kept choice away from its default.
RememberedChoices someChoices() {
    // Setting every field away from its default lets a round trip catch any field that is not
    // written or not read.
    RememberedChoices c;
    c.settings.sourceFolder = "D:\\Photos\\Beach 2024";
    c.order = PictureOrder::Taken;
    c.settings.copyPictures = false;
    c.settings.imageSubfolder = "bilder";
    c.settings.redirectPage = false;
    c.settings.picturesPerRow = 7;
    c.settings.backgroundColor = "";
    c.settings.fontFace = kFontFaces[2];
    c.settings.fontSize = "-3";
    c.settings.textColor = "rgb(1, 2, 3) =x";
    c.settings.convertSpaces = false;
    c.settings.autoOrient = true;
    c.settings.showCaptions = true;
    c.settings.stripLocation = true;
    c.settings.style = PageStyle::Modern;
    c.settings.displaySize = 1600;
    c.settings.zip = true;
    c.settings.showDetails = true;
    c.settings.avif = true;
    c.settings.allMedia = true;
    return c;
}

// The exact expected output: a comment header, then the keys in a fixed order. Values are written
// raw, so text-color keeps its spaces and a second '='; only the first '=' separates key from
// value. An empty background colour still gets its own line.
const char* const kSomeChoicesText = "# Ombrel Photo Album: the choices of the last run, kept on "
                                     "request\n"
                                     "source-folder=D:\\Photos\\Beach 2024\n"
                                     "picture-order=taken\n"
                                     "copy-pictures=false\n"
                                     "image-subfolder=bilder\n"
                                     "redirect-page=false\n"
                                     "pictures-per-row=7\n"
                                     "background-color=\n"
                                     "font-face=Courier New, Courier, mono\n"
                                     "font-size=-3\n"
                                     "text-color=rgb(1, 2, 3) =x\n"
                                     "convert-spaces=false\n"
                                     "auto-orient=true\n"
                                     "show-captions=true\n"
                                     "strip-location=true\n"
                                     "page-style=modern\n"
                                     "display-size=1600\n"
                                     "album-zip=true\n"
                                     "show-details=true\n"
                                     "avif=true\n"
                                     "all-media=true\n";

// Compares each kept field separately, so a failure names the field that differs.
void expectSame(const RememberedChoices& a, const RememberedChoices& b) {
    EXPECT_EQ(a.settings.sourceFolder, b.settings.sourceFolder);
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.settings.copyPictures, b.settings.copyPictures);
    EXPECT_EQ(a.settings.imageSubfolder, b.settings.imageSubfolder);
    EXPECT_EQ(a.settings.redirectPage, b.settings.redirectPage);
    EXPECT_EQ(a.settings.picturesPerRow, b.settings.picturesPerRow);
    EXPECT_EQ(a.settings.backgroundColor, b.settings.backgroundColor);
    EXPECT_EQ(a.settings.fontFace, b.settings.fontFace);
    EXPECT_EQ(a.settings.fontSize, b.settings.fontSize);
    EXPECT_EQ(a.settings.textColor, b.settings.textColor);
    EXPECT_EQ(a.settings.convertSpaces, b.settings.convertSpaces);
    EXPECT_EQ(a.settings.autoOrient, b.settings.autoOrient);
    EXPECT_EQ(a.settings.showCaptions, b.settings.showCaptions);
    EXPECT_EQ(a.settings.stripLocation, b.settings.stripLocation);
    EXPECT_EQ(a.settings.style, b.settings.style);
    EXPECT_EQ(a.settings.displaySize, b.settings.displaySize);
    EXPECT_EQ(a.settings.zip, b.settings.zip);
    EXPECT_EQ(a.settings.showDetails, b.settings.showDetails);
    EXPECT_EQ(a.settings.avif, b.settings.avif);
    EXPECT_EQ(a.settings.allMedia, b.settings.allMedia);
}

TEST(RememberedChoices, WrittenOneKeyALine) {
    EXPECT_EQ(serialiseChoices(someChoices()), kSomeChoicesText);
}

TEST(RememberedChoices, ReadBackAsWritten) {
    // Both a fully changed set and the defaults must survive serialise-then-parse with no line
    // flagged.
    for (const RememberedChoices& choices : {someChoices(), RememberedChoices{}}) {
        const ChoicesRead read = parseChoices(serialiseChoices(choices));
        EXPECT_FALSE(read.someUnreadable);
        expectSame(read.choices, choices);
    }
    // Written by hand: CR LF, blank lines, comments, spaces around a key.
    const ChoicesRead read =
        parseChoices("; kept by hand\r\n\r\n  pictures-per-row =9\r\n# the rest: defaults\r\n");
    EXPECT_FALSE(read.someUnreadable);
    EXPECT_EQ(read.choices.settings.picturesPerRow, 9);
}

TEST(RememberedChoices, NothingToKeepIsLeftOut) {
    RememberedChoices choices = someChoices();
    choices.settings.sourceFolder.clear();
    // An empty source folder and a subfolder holding a line break are not written at all. On
    // reading, the subfolder falls back to its default, images.
    choices.settings.imageSubfolder = "two\nlines";
    const std::string text = serialiseChoices(choices);
    EXPECT_EQ(text.find("source-folder"), std::string::npos);
    EXPECT_EQ(text.find("image-subfolder"), std::string::npos);
    const ChoicesRead read = parseChoices(text);
    EXPECT_FALSE(read.someUnreadable);
    EXPECT_EQ(read.choices.settings.imageSubfolder, "images");
}

// A damaged or foreign file: each line that cannot be read is flagged and its choice keeps its
// default, while the good lines around it still count.
struct DamagedCase {
    const char* name;
    std::string line;
};

// Prints only the case name, so test output does not dump the raw bytes of a damaged line.
void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedChoices : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedChoices, BadValueFallsBackAndIsFlagged) {
    // Good lines sit on each side of the damaged one, so the result shows they still count around
    // it.
    const std::string text = "picture-order=natural\n" + GetParam().line + "\nauto-orient=true\n";
    const ChoicesRead read = parseChoices(text);
    EXPECT_TRUE(read.someUnreadable);
    RememberedChoices expected;
    expected.order = PictureOrder::Natural;
    expected.settings.autoOrient = true;
    // Only the two good lines change the defaults, and the damaged line leaves its choice at the
    // default.
    expectSame(read.choices, expected);
}

// Values are checked strictly. Rejected lines include trailing text, fonts and sizes not in the
// lists, yes as a boolean, sizes under the least, host-form or empty source folders, control
// characters, invalid UTF-8 and NUL bytes. Unknown keys, section headers and lines without '=' are
// rejected too. The NUL case passes length 23 so the string keeps its embedded NUL. A repeated key
// is flagged and its first value, natural, is kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedChoices,
    ::testing::Values(DamagedCase{"RowsAboveTheList", "pictures-per-row=11"},
                      DamagedCase{"RowsNotANumber", "pictures-per-row=four"},
                      DamagedCase{"RowsTrailingText", "pictures-per-row=4 "},
                      DamagedCase{"FaceNotInTheList", "font-face=Comic Sans MS"},
                      DamagedCase{"SizeNotInTheList", "font-size=12"},
                      DamagedCase{"UnknownStyle", "page-style=fancy"},
                      DamagedCase{"YesIsNoBoolean", "copy-pictures=yes"},
                      DamagedCase{"DisplaySizeBelowTheLeast", "display-size=100"},
                      DamagedCase{"DisplaySizeNegative", "display-size=-1"},
                      DamagedCase{"UnknownOrder", "picture-order=random"},
                      DamagedCase{"HostPathForFolder", "source-folder=/home/me/Photos"},
                      DamagedCase{"EmptyFolder", "source-folder="},
                      DamagedCase{"ControlCharacter", "text-color=#00\x01"
                                                      "000"},
                      DamagedCase{"NotUtf8", "background-color=\xff\xfe"},
                      DamagedCase{"NulByte", std::string("image-subfolder=im\0ages", 23)},
                      DamagedCase{"UnknownKey", "window-size=800x600"},
                      DamagedCase{"ForeignSection", "[General]"},
                      DamagedCase{"NoEquals", "copy-pictures"},
                      DamagedCase{"SecondValueOfAKey", "picture-order=modified"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

TEST(RememberedChoices, EmptyTextIsAllDefaults) {
    // Empty text sets nothing and flags nothing.
    const ChoicesRead read = parseChoices("");
    EXPECT_FALSE(read.someUnreadable);
    expectSame(read.choices, RememberedChoices{});
}

TEST(RememberedChoicesFile, SavedLoadedAndForgotten) {
    test::TempDir dir;
    // The config folder itself may not exist yet.
    const std::string path = choicesFilePath(dir / "config/ombrel-photo-album");
    EXPECT_EQ(path, dir / "config/ombrel-photo-album/choices.ini");
    EXPECT_FALSE(loadChoices(realHostFiles(), path).has_value());

    // saveChoices creates the missing folder and writes exactly the serialised text.
    ASSERT_TRUE(saveChoices(realHostFiles(), path, someChoices()));
    EXPECT_EQ(test::readHostFile(path), kSomeChoicesText);
    auto loaded = loadChoices(realHostFiles(), path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->someUnreadable);
    expectSame(loaded->choices, someChoices());

    // Saved again: the file is replaced whole, and nothing else is left in the folder.
    ASSERT_TRUE(saveChoices(realHostFiles(), path, RememberedChoices{}));
    EXPECT_EQ(test::readHostFile(path), serialiseChoices(RememberedChoices{}));
    // A folder would count 100, so the total is 1 only when the folder holds choices.ini and
    // nothing else, such as a leftover temporary file.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "config/ombrel-photo-album"))
        entries += entry.is_regular_file() ? 1 : 100;
    EXPECT_EQ(entries, 1);

    EXPECT_TRUE(forgetChoices(realHostFiles(), path));
    EXPECT_FALSE(test::hostExists(path));
    EXPECT_FALSE(loadChoices(realHostFiles(), path).has_value());
    // Removing a file that is already gone still reports success.
    EXPECT_TRUE(forgetChoices(realHostFiles(), path)); // nothing left to remove
}

TEST(RememberedChoicesFile, SaveThatCannotWriteKeepsTheOldFile) {
    test::TempDir dir;
    // A file where the folder should be.
    test::writeHostFile(dir / "config", "not a folder");
    EXPECT_FALSE(saveChoices(realHostFiles(), choicesFilePath(dir / "config/ombrel-photo-album"),
                             someChoices()));

    // A folder in the way of the new file: the rename fails and the folder stays as it was.
    const std::string path = choicesFilePath(dir.path());
    std::filesystem::create_directories(path + "/inside");
    // With a folder at the file's path, save fails and leaves the folder and its contents in
    // place.
    EXPECT_FALSE(saveChoices(realHostFiles(), path, someChoices()));
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
    // Only config and the choices.ini folder remain, so the failed save did not leave a temporary
    // file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2); // config and choices.ini: no temporary file left
}

TEST(RememberedChoicesFile, UnreadableFileIsFlaggedNotFatal) {
    test::TempDir dir;
    const std::string path = dir / "choices.ini";
    // A folder, and a file far too big to be ours.
    std::filesystem::create_directory(path);
    auto loaded = loadChoices(realHostFiles(), path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->someUnreadable);
    expectSame(loaded->choices, RememberedChoices{});
    std::filesystem::remove(path);

    // Valid lines followed by 100 KiB of comment text: the size alone rejects the whole file, so
    // even the good lines at its start are not applied.
    test::writeHostFile(path, std::string(kSomeChoicesText) + std::string(100 * 1024, '#'));
    loaded = loadChoices(realHostFiles(), path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->someUnreadable);
    expectSame(loaded->choices, RememberedChoices{});
}

// The file is looked at, read, written and removed through the host files it is given: with a
// stand-in for the disk, the real folder never sees it.
TEST(RememberedChoicesFile, GoesThroughTheHostFilesItIsGiven) {
    test::TempDir dir;
    const std::string folder = dir / "config/ombrel-photo-album";
    const std::string path = choicesFilePath(folder);
    test::StandInDisk disk;
    // saveChoices records the folder and the text in the StandInDisk's own maps.
    ASSERT_TRUE(saveChoices(disk, path, someChoices()));
    EXPECT_TRUE(disk.folders.count(folder));
    EXPECT_EQ(disk.files[path], kSomeChoicesText);
    const std::optional<ChoicesRead> loaded = loadChoices(disk, path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->someUnreadable);
    expectSame(loaded->choices, someChoices());
    // Nothing was created on the real disk under the temporary folder.
    EXPECT_FALSE(test::hostExists(dir / "config")) << "nothing on the real disk";

    // What the disk says of the file decides whether it is read: one far too big is not.
    FileStatus huge;
    huge.kind = FileStatus::Kind::File;
    // 1 << 20 is 1,048,576 bytes. The status the disk reports, not the stored text, makes
    // loadChoices flag the file.
    huge.identity.size = 1 << 20;
    disk.statuses[path] = huge;
    EXPECT_TRUE(loadChoices(disk, path)->someUnreadable);
    disk.statuses.erase(path);

    // forgetChoices removes the entry from the StandInDisk's files, after which loading finds
    // nothing.
    EXPECT_TRUE(forgetChoices(disk, path));
    EXPECT_FALSE(disk.files.count(path));
    EXPECT_FALSE(loadChoices(disk, path).has_value());
}

} // namespace
} // namespace ombrel
