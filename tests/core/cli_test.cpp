/*
 * Drives the built ombrel-album command end to end and checks its exit status, its messages and
 * the pages and files it leaves in a temporary folder. Each test starts from the Cli fixture,
 * which maps drive D: onto a photos folder holding two generated JPEGs, and then runs the program
 * through runAlbum, runOnTerminal or popen. The tests compare exact message text, page fragments
 * and host files, so a change to a message or a page template shows up here first. Several tests
 * run the program more than once on the same folder, so each later run meets the files the earlier
 * one wrote.
 */
#include "cli_runner.h"
#include "test_support.h"

#include "selection/remembered_choices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tuple>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <jerror.h>
#include <pty.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrel {
namespace {

using test::Result;
using test::runAlbum;
using test::runOnTerminal;
using test::TerminalResult;

// Fixture for every test here: `config` stands for the configuration home and `photos` is the
// source folder the drives file names as D:.
class Cli : public ::testing::Test {
protected:
    Cli() {
        std::filesystem::create_directories(config / "ombrel-photo-album");
        test::writeHostFile(config / "ombrel-photo-album/drives", "D: " + photos.path() + "\n");
        // One landscape picture (200 by 150) and one portrait (150 by 200), the second with a
        // space in its name so renaming and underscores can be checked.
        test::writeHostFile(photos / "Beach.jpg", test::gradientJpeg(200, 150));
        test::writeHostFile(photos / "Sun set.jpg", test::gradientJpeg(150, 200));
    }
    test::TempDir config;
    test::TempDir photos;
};

TEST_F(Cli, WritesTheAlbumWithTheScansDefaults) {
    // runAlbum takes a shell-style argument string, so host paths are wrapped in single quotes to
    // survive the space-free split.
    const Result result = runAlbum(config, "'" + photos.path() + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    // test::timeless is applied before the comparison, so the expected summary carries T where the
    // elapsed seconds would be; 4 outputs for 2 pictures means two outputs per picture here.
    EXPECT_EQ(test::timeless(result.output),
              "ombrel-album: 2 pictures, 2 thumbnails, 0.0 MB copied, T s, 0 of 4 outputs "
              "reused\n" +
                  photos.path() + "/index.html\n")
        << "the summary for a log, and no progress off a terminal";
    const std::string index = test::readHostFile(photos / "index.html");
    EXPECT_NE(index.find("<html><head><title>\r\nD:\\\r\n"), std::string::npos)
        << "a drive root is its own title";
    // By default spaces become underscores in copies and thumbnails, and page links use
    // backslashes.
    EXPECT_NE(index.find("images\\Sun_set-small.jpg"), std::string::npos);
    EXPECT_TRUE(test::hostExists(photos / "images/Sun_set-small.jpg"));
    EXPECT_TRUE(test::hostExists(photos / "images/index.html"));
}

TEST_F(Cli, OptionsReachThePages) {
    // Putting the album in a subfolder of the source makes its location distinguishable from the
    // default.
    const std::string album = photos / "album";
    const Result result = runAlbum(
        config, "--album '" + album +
                    "' --title 'Our trip' --no-copy --keep-spaces "
                    "--per-row 2 --font-size '' --font-face 'Arial, Helvetica, sans-serif' "
                    "--text-color red --background=#000000 --exclude Beach.jpg --jobs 1 "
                    "--quiet '" +
                    photos.path() + "'");
    // ASSERT stops the test here, since reading the index page makes no sense after a failed run.
    ASSERT_EQ(result.status, 0) << result.output;
    // --quiet removes even the summary and the index path that a plain run prints.
    EXPECT_EQ(result.output, "");
    const std::string index = test::readHostFile(album + "/index.html");
    // The --background value given in the "=" form reaches the body tag unchanged.
    EXPECT_NE(index.find("<body bgcolor=\"#000000\">"), std::string::npos);
    // An empty --font-size is accepted and written as an empty size attribute beside the chosen
    // face and colour.
    EXPECT_NE(index.find("<tr><td colspan=\"3\" align=\"center\">\r\n<font face=\"Arial, "
                         "Helvetica, sans-serif\" size=\"\" color=\"red\">Our trip</font>"),
              std::string::npos);
    // An excluded picture leaves no trace in the index, not even in a link.
    EXPECT_EQ(index.find("Beach"), std::string::npos);
    // With --keep-spaces nothing is renamed; with --no-copy the thumbnail sits beside the
    // original, so no images folder is made in the album.
    EXPECT_TRUE(test::hostExists(photos / "Sun set.jpg")) << "spaces kept: nothing renamed";
    EXPECT_TRUE(test::hostExists(photos / "Sun_set-small.jpg"));
    EXPECT_FALSE(test::hostExists(album + "/images"));
}

// The choices the wizard keeps are the wizard's own: the CLI takes every choice from its options.
TEST_F(Cli, TakesNothingFromTheWizardsRememberedChoices) {
    // Each saved setting differs from the CLI's defaults, so any setting the CLI picked up from
    // the file would change the pages.
    RememberedChoices kept;
    kept.settings.picturesPerRow = 2;
    kept.settings.backgroundColor = "#000000";
    kept.settings.copyPictures = false;
    kept.settings.style = PageStyle::Modern;
    // The file is written through the real host file system into the same configuration folder the
    // CLI reads.
    ASSERT_TRUE(saveChoices(realHostFiles(), choicesFilePath(config / "ombrel-photo-album"), kept));
    // Two runs into different album folders, first with the choices file present and then after it
    // is removed, so their pages can be compared byte for byte.
    const Result withFile =
        runAlbum(config, "--quiet --album '" + (photos / "a") + "' '" + photos.path() + "'");
    ASSERT_EQ(withFile.status, 0) << withFile.output;
    ASSERT_TRUE(forgetChoices(realHostFiles(), choicesFilePath(config / "ombrel-photo-album")));
    const Result without =
        runAlbum(config, "--quiet --album '" + (photos / "b") + "' '" + photos.path() + "'");
    ASSERT_EQ(without.status, 0) << without.output;
    for (const char* page : {"index.html", "Beach.html"})
        EXPECT_EQ(test::readHostFile(photos / ("a/" + std::string(page))),
                  test::readHostFile(photos / ("b/" + std::string(page))))
            << page;
    // The copy exists although the saved choices turned copying off, which shows the default from
    // the options won.
    EXPECT_TRUE(test::hostExists(photos / "a/images/Beach.jpg"));
}

// Every bad usage must exit with status 2, start with the program name and end with the pointer to
// --help.
TEST_F(Cli, BadUsageExitsWithTwoAndOneReason) {
    const std::string source = "'" + photos.path() + "'";
    // Each pair is the argument string and a fragment its message must contain; the empty string
    // checks a missing SOURCE.
    const std::pair<std::string, std::string> cases[] = {
        {"--frobnicate " + source, "unknown option '--frobnicate'"},
        {"--per-row 1 " + source, "--per-row takes a whole number from 2 to 10"},
        {"--per-row 11 " + source, "--per-row takes a whole number from 2 to 10"},
        {"--font-face Comic " + source, "--font-face must be one of the listed entries"},
        {"--font-size 8 " + source, "--font-size must be one of the listed entries"},
        {"", "missing SOURCE"},
        {"'" + photos.path() + "/none'", "is not a folder"},
        {"--exclude Dog.jpg " + source, "--exclude 'Dog.jpg' is not a listed picture"},
        {"--title", "needs a value"},
        // A value that looks like an option is far likelier a forgotten value.
        {"--title --check " + source,
         "--title needs a value before '--check'; write --title=--check for a value that starts "
         "with --"},
        {"--exclude --quiet " + source, "--exclude needs a value before '--quiet'"},
        {"--description 'A week by the sea' " + source, "--description needs --captions"},
        {"--description '' " + source, "--description needs --captions"},
        {"--subfolder a/b " + source, "--subfolder takes the name of one folder, not 'a/b'"},
        {"--subfolder 'a\\b' " + source, "--subfolder takes the name of one folder, not 'a\\b'"},
        {"--subfolder . " + source, "--subfolder takes the name of one folder, not '.'"},
        {"--subfolder=.. " + source, "--subfolder takes the name of one folder, not '..'"},
        {"--subfolder '' " + source, "--subfolder takes the name of one folder, not ''"},
        {"--sort date " + source, "--sort takes name, natural, taken or modified, not 'date'"},
        {"--strip-location --no-copy " + source,
         "Leaving out the places pictures were taken needs copies of the pictures"},
        // An empty subfolder is refused before it could put copies onto the originals.
        {"--strip-location --subfolder '' " + source,
         "--subfolder takes the name of one folder, not ''"},
        {"--details " + source, "--details needs --style modern"},
        {"--zip-display " + source, "--zip-display needs --zip"},
        {"--base-url ftp://example.org/ " + source,
         "--base-url takes an http or https address, not 'ftp://example.org/'"},
        {"--base-url example.org " + source,
         "--base-url takes an http or https address, not 'example.org'"},
    };
    for (const auto& [arguments, reason] : cases) {
        const Result result = runAlbum(config, arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_NE(result.output.find(reason), std::string::npos) << arguments << result.output;
        // rfind with position 0 only matches at the start, so this checks that the output begins
        // with the program name.
        EXPECT_EQ(result.output.rfind("ombrel-album: ", 0), 0u) << result.output;
        EXPECT_NE(result.output.find("\nombrel-album: try 'ombrel-album --help' for more "
                                     "information\n"),
                  std::string::npos);
    }
    // None of the refused invocations got as far as writing an index page.
    EXPECT_FALSE(test::hostExists(photos / "index.html"));
}

// Every line names the program, host paths stand for drive paths, and a picture's error names
// the picture. Warnings of the check come before the run.
TEST_F(Cli, MessagesNameTheProgramAndHostPaths) {
    // JERR_NO_SOI is the libjpeg code for data that does not begin with a JPEG start marker, which
    // is what "not a picture" produces.
    const std::string jpegError = "JPEG error #" + std::to_string(static_cast<int>(JERR_NO_SOI));
    const std::string p = photos.path();
    // One scenario: a name for the trace, a step that changes the photos folder, extra options,
    // and the exact status and output expected.
    struct MessageCase {
        const char* name;
        std::function<void()> prepare;
        std::string options;
        int status;
        std::string output;
    };
    // In each case with warnings the check's warnings appear before the error of the run itself.
    const MessageCase cases[] = {
        {"a broken picture", [&] { test::writeHostFile(photos / "Broken.jpg", "not a picture"); },
         "", 1,
         "ombrel-album: warning: " + p +
             "/Broken.jpg is not a JPEG picture: the run will stop "
             "there; --exclude 'Broken.jpg' leaves it out\nombrel-album: " +
             p + "/Broken.jpg: " + jpegError + ".\n"},
        {"a broken picture renamed in place",
         [&] { test::writeHostFile(photos / "Bro ken.jpg", "not a picture"); }, "--no-copy ", 1,
         "ombrel-album: warning: " + p +
             "/Bro ken.jpg will be renamed Bro_ken.jpg\n"
             "ombrel-album: warning: " +
             p +
             "/Sun set.jpg will be renamed Sun_set.jpg\n"
             "ombrel-album: warning: " +
             p +
             "/Bro ken.jpg is not a JPEG picture: the run will stop "
             "there; --exclude 'Bro ken.jpg' leaves it out\nombrel-album: " +
             p + "/Bro_ken.jpg: " + jpegError + ".\n"},
        {"a photo where a thumbnail goes",
         [&] {
             // A file that is not a generated thumbnail sits where Beach's thumbnail would go, so
             // the run must stop rather than replace it.
             std::filesystem::create_directory(photos / "images");
             test::writeHostFile(photos / "images/Beach-small.jpg", "mine");
         },
         "", 1,
         "ombrel-album: warning: " + p +
             "/images/Beach-small.jpg is not a thumbnail of an "
             "earlier run: the run will stop rather than replace it\nombrel-album: " +
             p + "/Beach.jpg: Cannot create file " + p +
             "/images/Beach-small.jpg: that file is not a thumbnail of an earlier run, and the "
             "run stopped rather than replace it; move it away or rename it.\n"},
        {"a picture whose copy goes where a thumbnail goes",
         [&] { test::writeHostFile(photos / "Beach-small.jpg", test::gradientJpeg(20, 20)); }, "",
         1,
         "ombrel-album: warning: " + p + "/images/Beach-small.jpg will be the copy of " + p +
             "/Beach-small.jpg: the run will stop rather than put a thumbnail there\n"
             "ombrel-album: " +
             p + "/Beach.jpg: Cannot create file " + p + "/images/Beach-small.jpg: the copy of " +
             p +
             "/Beach-small.jpg goes there, and the run stopped rather than put a thumbnail in its "
             "place; rename one of the two pictures.\n"},
        {"an error between pictures", [&] { test::writeHostFile(photos / "images", "in the way"); },
         "", 1, "ombrel-album: Cannot create file " + p + "/images/index.html: not a directory.\n"},
        {"a page name too long for the file system",
         [&] {
             // 251 characters plus ".jpg" make a 255-byte name, which the disk takes, while the
             // page name with ".html" reaches 256 and the thumbnail name with "-small.jpg" 261,
             // both too long on a file system whose names end at 255 bytes.
             test::writeHostFile(photos / (std::string(251, 'x') + ".jpg"),
                                 test::gradientJpeg(20, 20));
         },
         "--exclude Beach.jpg --exclude 'Sun set.jpg' ", 1,
         "ombrel-album: warning: " + p + "/" + std::string(251, 'x') +
             ".html has a name or path longer than its disk allows: the run will stop there; "
             "give " +
             p + "/" + std::string(251, 'x') + ".jpg a shorter name; --exclude '" +
             std::string(251, 'x') + ".jpg' leaves it out\n" + "ombrel-album: warning: " + p +
             "/images/" + std::string(251, 'x') +
             "-small.jpg has a name or path longer than its disk allows: the run will stop there; "
             "give " +
             p + "/" + std::string(251, 'x') + ".jpg a shorter name; --exclude '" +
             std::string(251, 'x') + ".jpg' leaves it out\n" + "ombrel-album: " + p + "/" +
             std::string(251, 'x') + ".jpg: Cannot create file " + p + "/" + std::string(251, 'x') +
             ".html: file name too long.\n"},
        {"caption files left out or cut",
         [&] {
             // The caption file is a symbolic link leading outside the source folder; the check
             // below makes sure its text never reaches a page.
             test::writeHostFile(config / "secret", "BEGIN PRIVATE KEY");
             std::filesystem::create_symlink(config / "secret", photos / "Beach.txt");
             // 70,000 characters against the 2,000-character limit on the album description, so it
             // must be cut with a warning.
             test::writeHostFile(photos / "album.txt", std::string(70000, 'a'));
         },
         "--captions --exclude 'Sun set.jpg' ", 0,
         "ombrel-album: warning: " + p +
             "/album.txt holds a description longer than 2,000 characters: it is cut\n"
             "ombrel-album: warning: " +
             p + "/Beach.txt -> " + config.path() +
             "/secret leads outside the folder: its caption is left out\n"
             "ombrel-album: 1 picture, 1 thumbnail, 0.0 MB copied, T s, 0 of 2 outputs reused\n" +
             p + "/index.html\n"},
        {"nothing included", [] {}, "--exclude Beach.jpg --exclude 'Sun set.jpg' ", 0,
         "ombrel-album: warning: no picture is included\n"
         "ombrel-album: 0 pictures, 0 thumbnails, 0.0 MB copied, T s, 0 of 0 outputs reused\n" +
             p + "/index.html\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied and the two pictures written again before each case, since earlier
        // cases leave their files and pages behind.
        for (const auto& entry : std::filesystem::directory_iterator(p))
            std::filesystem::remove_all(entry.path());
        test::writeHostFile(photos / "Beach.jpg", test::gradientJpeg(200, 150));
        test::writeHostFile(photos / "Sun set.jpg", test::gradientJpeg(150, 200));
        c.prepare();
        const Result result = runAlbum(config, c.options + "'" + p + "'");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(test::timeless(result.output), c.output);
        // For every case, no page written in the photos folder may contain any text of the linked
        // file outside the folder.
        for (const auto& entry : std::filesystem::directory_iterator(p)) {
            if (entry.path().extension() == ".html") {
                EXPECT_EQ(test::readHostFile(entry.path()).find("PRIVATE"), std::string::npos);
            }
        }
    }
}

// A classic re-run writes page after page; where it stops, the pages it rewrote that lead to one
// it did not get to write are named.
TEST_F(Cli, AStoppedClassicReRunNamesThePagesThatLeadAhead) {
    // A complete first run leaves pages that a second run rewrites; the broken C1.jpg then stops
    // that second run partway.
    ASSERT_EQ(runAlbum(config, "'" + photos.path() + "'").status, 0);
    test::writeHostFile(photos / "C1.jpg", "not a picture");
    test::writeHostFile(photos / "C2.jpg", test::gradientJpeg(120, 90));
    const Result result = runAlbum(config, "'" + photos.path() + "'");
    EXPECT_EQ(result.status, 1);
    const std::string named = "ombrel-album: warning: these pages now lead to pages or files the "
                              "stopped run did not write, until a run of the same folder "
                              "completes the album: " +
                              photos.path() + "/C1.html\n";
    // An ends-with check: the size test comes first so compare never gets an offset before the
    // start of the output.
    EXPECT_TRUE(result.output.size() >= named.size() &&
                result.output.compare(result.output.size() - named.size(), named.size(), named) ==
                    0)
        << result.output;
}

TEST_F(Cli, AStoppedRunKeepsWhatItWrote) {
    // The broken picture stops the run; the index is absent while Beach's thumbnail, made earlier,
    // stays.
    test::writeHostFile(photos / "Broken.jpg", "not a picture");
    const Result result = runAlbum(config, "'" + photos.path() + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::hostExists(photos / "index.html"));
    EXPECT_TRUE(test::hostExists(photos / "images/Beach-small.jpg"));
}

// --check writes nothing, not even the album folder, and says by its status whether it found
// anything.
TEST_F(Cli, CheckWritesNothing) {
    const std::string album = photos / "album";
    // A clean check reports the picture count and exits 0.
    const Result clean =
        runAlbum(config, "--check --album '" + album + "' '" + photos.path() + "'");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.output, "ombrel-album: 2 pictures, nothing to report\n");
    const Result found =
        runAlbum(config, "--check --no-copy --album '" + album + "' '" + photos.path() + "'");
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(found.output, "ombrel-album: warning: " + photos.path() +
                                "/Sun set.jpg will be renamed Sun_set.jpg\n");
    // Neither run made the album folder, and the photos folder still holds exactly its two
    // pictures.
    EXPECT_FALSE(test::hostExists(album));
    EXPECT_TRUE(test::hostExists(photos / "Sun set.jpg"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(photos.path()), {}), 2);

    // A turned picture is a finding only while thumbnails keep the stored orientation.
    test::writeHostFile(photos / "Phone.jpg",
                        fixtures::withExif(test::gradientJpeg(64, 48), fixtures::exifTiff(6)));
    const Result turned = runAlbum(config, "--check '" + photos.path() + "'");
    EXPECT_EQ(turned.status, 1);
    EXPECT_EQ(turned.output, "ombrel-album: warning: " + photos.path() +
                                 "/Phone.jpg has EXIF orientation 6: its thumbnail will not be "
                                 "upright\n"
                                 "ombrel-album: warning: --auto-orient turns their thumbnails "
                                 "upright\n");
    // With --auto-orient the same folder has nothing to report, so the status falls back to 0.
    EXPECT_EQ(runAlbum(config, "--check --auto-orient '" + photos.path() + "'").status, 0);
}

// On a terminal: the progress line, then a summary in its place; the index page's path stays on
// stdout. An error keeps the progress line above it.
TEST_F(Cli, TerminalShowsProgressAndASummary) {
    // `terminal` holds what the terminal showed and `output` what reached stdout, so the index
    // path is checked apart from the progress.
    const TerminalResult done = runOnTerminal(config, {photos.path()});
    EXPECT_EQ(done.status, 0) << done.terminal;
    EXPECT_EQ(done.output, photos.path() + "/index.html\n");
    EXPECT_NE(done.terminal.find("2/2 Sun set.jpg"), std::string::npos) << done.terminal;
    // The summary follows a carriage return and the erase-line escape, so it overwrites the
    // progress line; the terminal shows line ends as CRLF.
    EXPECT_TRUE(std::regex_search(
        done.terminal,
        std::regex("\r\x1b\\[Kombrel-album: 2 pictures, 2 thumbnails, 0\\.0 MB copied, "
                   "[0-9]+\\.[0-9] s, 0 of 4 outputs reused\r\n$")))
        << done.terminal;
    // A re-run of the unchanged folder copies and draws nothing.
    const TerminalResult again = runOnTerminal(config, {photos.path()});
    // All 4 outputs of the first run are reused and no thumbnail is drawn again.
    EXPECT_TRUE(std::regex_search(
        again.terminal, std::regex("ombrel-album: 2 pictures, 0 thumbnails, 0\\.0 MB copied, "
                                   "[0-9]+\\.[0-9] s, 4 of 4 outputs reused\r\n$")))
        << again.terminal;

    const TerminalResult quiet = runOnTerminal(config, {"--quiet", photos.path()});
    EXPECT_EQ(quiet.status, 0);
    // --quiet leaves the terminal blank.
    EXPECT_EQ(quiet.terminal, "");

    // Zoo.jpg sorts last, so with --jobs 1 it is the third of three pictures and the run fails
    // after the progress line names it.
    test::writeHostFile(photos / "Zoo.jpg", "not a picture");
    const TerminalResult failed = runOnTerminal(config, {"--jobs", "1", photos.path()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.output, "");
    // The progress line ends with CRLF and stays above the error line instead of being erased.
    const std::string error = "3/3 Zoo.jpg\r\nombrel-album: " + photos.path() +
                              "/Zoo.jpg: JPEG error #" +
                              std::to_string(static_cast<int>(JERR_NO_SOI)) + ".\r\n";
    // std::min keeps substr in range when the terminal output is shorter than the expected tail,
    // so the comparison fails instead of throwing.
    EXPECT_EQ(failed.terminal.substr(failed.terminal.size() -
                                     std::min(failed.terminal.size(), error.size())),
              error)
        << failed.terminal;
}

TEST_F(Cli, SortOrdersTheAlbum) {
    // Taken in the other order than their names tell.
    test::writeHostFile(photos / "IMG_10.jpg",
                        fixtures::withExif(test::gradientJpeg(40, 30),
                                           fixtures::exifTiff(1, "2021:03:01 09:00:00")));
    // IMG_2 was taken a year before IMG_10, the reverse of what the plain name order gives.
    test::writeHostFile(photos / "IMG_2.jpg",
                        fixtures::withExif(test::gradientJpeg(40, 30),
                                           fixtures::exifTiff(1, "2020:03:01 09:00:00")));
    // Each run rewrites index.html in the same folder, so the helper reads it right after its own
    // run.
    const auto firstOf = [&](const std::string& options) {
        const Result result = runAlbum(config, options + "--quiet '" + photos.path() + "'");
        EXPECT_EQ(result.status, 0) << result.output;
        const std::string index = test::readHostFile(photos / "index.html");
        // Whichever page link comes first in the index names the first picture of the album.
        return index.find("IMG_10.html") < index.find("IMG_2.html") ? "IMG_10" : "IMG_2";
    };
    // The default and name order compare characters, so "IMG_10" comes first because '1' sorts
    // before '2'.
    EXPECT_STREQ(firstOf(""), "IMG_10");
    EXPECT_STREQ(firstOf("--sort name "), "IMG_10");
    // Natural order reads 2 before 10, and taken order puts 2020 before 2021.
    EXPECT_STREQ(firstOf("--sort natural "), "IMG_2");
    EXPECT_STREQ(firstOf("--sort taken "), "IMG_2");
    // IMG_2.html links on to IMG_10.html, the next picture in taken order.
    EXPECT_NE(test::readHostFile(photos / "IMG_2.html").find("IMG_10.html"), std::string::npos)
        << "the picture pages link in the album's order";
}

// A landscape file that the camera tagged as turned a quarter: upright, the thumbnail is a
// portrait with white bands left and right; as stored, a landscape with bands above and below.
TEST_F(Cli, AutoOrientTurnsTheThumbnail) {
    // 320 by 176 is a landscape as stored; tag 6 says it is upright only after a quarter turn.
    const std::string stored =
        fixtures::withExif(test::gradientJpeg(320, 176), fixtures::exifTiff(6));
    test::writeHostFile(photos / "Phone.jpg", stored);
    const auto thumbnail = [&](const std::string& options) {
        const Result result = runAlbum(config, options + "--quiet '" + photos.path() + "'");
        EXPECT_EQ(result.status, 0) << result.output;
        return fixtures::decodeRgb(test::readHostFile(photos / "images/Phone-small.jpg"));
    };
    // The threshold above 245 allows for JPEG noise around pure white.
    const auto isWhite = [](const RgbImage& image, int x, int y) {
        const std::uint8_t* p = image.row(y) + 3 * x;
        return p[0] > 245 && p[1] > 245 && p[2] > 245;
    };
    const RgbImage asStored = thumbnail("");
    // As stored the thumbnail is a landscape, so a point near the top edge lies in a white band
    // and one near the left edge lies in the picture.
    EXPECT_TRUE(isWhite(asStored, 60, 3));
    EXPECT_FALSE(isWhite(asStored, 3, 50));
    const RgbImage upright = thumbnail("--auto-orient ");
    // Turned upright the thumbnail is a portrait: the top edge is the picture and the left edge a
    // white band.
    EXPECT_FALSE(isWhite(upright, 60, 3));
    EXPECT_TRUE(isWhite(upright, 3, 50));
    // Only the thumbnail is turned; the copy is the stored file byte for byte.
    EXPECT_EQ(test::readHostFile(photos / "images/Phone.jpg"), stored) << "the copy is the file";
}

// The "=" form takes a value whatever it starts with.
TEST_F(Cli, TheEqualsFormTakesAValueThatLooksLikeAnOption) {
    // The "=" form makes --check the title instead of an option, where the spaced form is refused
    // as a missing value.
    const Result result = runAlbum(config, "--quiet --title=--check '" + photos.path() + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(test::readHostFile(photos / "index.html").find(">--check</font>"), std::string::npos);
}

TEST_F(Cli, HelpAndVersion) {
    const Result help = runAlbum(config, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: ombrel-album [OPTIONS] SOURCE"), std::string::npos);
    // The help lists the accepted font-face entries, so --font-face choices can be read from it.
    EXPECT_NE(help.output.find("Georgia, Times New Roman, Times, serif"), std::string::npos);
    // Each status a script may meet, with what it means (and so in the manual page).
    for (const char* status : {"0", "1", "2", "130", "143"})
        EXPECT_TRUE(std::regex_search(help.output, std::regex("\nExit status:\n(  .*\n)*  " +
                                                              std::string(status) + " +[a-zA-Z]")))
            << status << "\n"
            << help.output;
    const Result version = runAlbum(config, "--version");
    EXPECT_EQ(version.status, 0);
    // The version line starts with the program name and a space.
    EXPECT_EQ(version.output.rfind("ombrel-album ", 0), 0u);
}

// A fake opener first on PATH that records its argument and exits with `status`.
std::string fakeOpener(const test::TempDir& bin, int status) {
    // The script is named xdg-open so the program finds it first on PATH; it writes its first
    // argument into `opened` in the same folder.
    const std::string script = bin / "xdg-open";
    test::writeHostFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + bin.path() +
                                    "/opened'\nexit " + std::to_string(status) + "\n");
    // owner_all gives the owner execute permission, which the shell needs to start the script.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The returned prefix goes before the command, putting the fake folder ahead of /usr/bin and
    // /bin.
    return "PATH='" + bin.path() + ":/usr/bin:/bin' ";
}

TEST_F(Cli, OpenShowsTheAlbumOrSaysWhyNotAndThatTheAlbumIsFine) {
    // One round with an opener that succeeds and one whose failure the program must report.
    for (const int openerStatus : {0, 1}) {
        test::TempDir bin;
        const std::string path = fakeOpener(bin, openerStatus);
        // XDG_CONFIG_HOME points the program at the fixture's configuration, and 2>&1 gathers
        // stderr into the pipe so its messages can be checked.
        const std::string command = path + "XDG_CONFIG_HOME='" + config.path() + "' '" +
                                    OMBREL_ALBUM_EXE + "' --open '" + photos.path() + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        std::array<char, 4096> buffer{};
        // fread returns 0 at end of output, which ends the loop.
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), n);
        // pclose returns the wait status of the shell, so WEXITSTATUS is needed to get the exit
        // code.
        const int status = ::pclose(pipe);
        // The opener got the host path of the index page whatever its own status.
        EXPECT_EQ(test::readHostFile(bin / "opened"), photos / "index.html");
        // The album is written in both rounds, before any attempt to open it.
        EXPECT_TRUE(test::hostExists(photos / "images/Sun_set-small.jpg"));
        if (openerStatus == 0) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        } else {
            // A failing opener turns the program's status to 1 and the message adds that the album
            // is fine.
            EXPECT_EQ(WEXITSTATUS(status), 1) << output;
            EXPECT_NE(output.find("ombrel-album: cannot open " + photos.path() +
                                  "/index.html: xdg-open failed with exit status 1"),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find("the album itself is written and fine"), std::string::npos);
        }
    }
}

TEST_F(Cli, OpenWithNoOpenerInstalledSaysSo) {
    test::TempDir emptyBin;
    // PATH holds only an empty folder, so no xdg-open can be found and starting it fails.
    const std::string command = "PATH='" + emptyBin.path() + "' XDG_CONFIG_HOME='" + config.path() +
                                "' '" + OMBREL_ALBUM_EXE + "' --open '" + photos.path() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 1) << output;
    EXPECT_NE(output.find("xdg-open could not be started"), std::string::npos) << output;
}

TEST_F(Cli, FullRunRewritesWhatAReRunLeavesAlone) {
    ASSERT_EQ(runAlbum(config, "'" + photos.path() + "'").status, 0);
    // The file's inode with its time: a file written anew takes a new inode, which tells even
    // where file times are too coarse to.
    const auto thumbnailIdentity = [&] {
        struct stat st {};
        EXPECT_EQ(::stat((photos / "images/Beach-small.jpg").c_str(), &st), 0);
        return std::make_tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    const auto first = thumbnailIdentity();
    ASSERT_EQ(runAlbum(config, "'" + photos.path() + "'").status, 0);
    // An unchanged re-run leaves the thumbnail untouched.
    EXPECT_EQ(thumbnailIdentity(), first) << "reused";
    ASSERT_EQ(runAlbum(config, "--full '" + photos.path() + "'").status, 0);
    // --full writes the thumbnail anew though nothing in the folder changed.
    EXPECT_NE(thumbnailIdentity(), first) << "made anew";
}

} // namespace
} // namespace ombrel
