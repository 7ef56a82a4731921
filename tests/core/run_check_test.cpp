/*
 * Tests the check that runs before an album is generated: checkRun and checkTree read the source
 * folder and settings and return findings, each with a kind, a text built around its paths, and a
 * name to leave out when the run would stop there. A table of cases gives each scenario its own
 * temporary folder, lists its pictures as a front end would, and compares the findings in order,
 * kind and text. The table test also proves the check writes nothing. Later tests cover what a
 * table cannot: a file or folder only another user is refused, links leading outside, EXIF
 * orientation, a second run over the run's own output, and whether the removals and stops the
 * check predicts are what runGeneration or runPlan then do.
 */
#include "album/album_tree.h"
#include "album/generation_run.h"
#include "album/jpeg_encoder.h"
#include "album/run_check.h"
#include "album_snapshot.h"
#include "child_process.h"
#include "selection/folder_scan.h"
#include "selection/folder_tree.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// One finding a case expects, compared by index with what checkRun returns, so the order of a
// case's expected list matters.
struct Expected {
    FindingKind kind;
    std::string text; // the whole text, with C:\Photos as the source folder
};

// One table scenario: prepare fills the host folder, settle changes the default settings, and each
// name in excluded is marked as not included in the image list.
struct CheckCase {
    const char* name;
    std::function<void(const std::string& photos)> prepare; // the host folder of C:\Photos
    // A no-op by default; every case still passes one, since the fields are filled by position.
    std::function<void(AlbumSettings&)> settle = [](AlbumSettings&) {};
    // Matched exactly against the names listPictures returns; a name that is never listed has no
    // effect.
    std::vector<std::string> excluded;
    std::vector<Expected> expected;
};

// Every plain photo has these same bytes, which is what lets a copy under images/ count as holding
// the picture's own bytes.
const std::string kPhoto = test::gradientJpeg(64, 48);

// Writes kPhoto under that name as given, with no check on the characters, so cases can create
// names the album cannot use.
void photo(const std::string& folder, const std::string& name) {
    test::writeHostFile(folder + "/" + name, kPhoto);
}

// A photo whose EXIF orientation is the digit after "Turned" in its name ("Turned6.jpg").
void turnedPhoto(const std::string& folder, const std::string& name) {
    // Reads the one character after "Turned" as a digit: for "Turned6.jpg" find gives 0, index 0 +
    // 6 holds '6', and '6' - '0' is 6. The name must contain "Turned" followed by a digit.
    const int orientation = name[name.find("Turned") + 6] - '0';
    test::writeHostFile(folder + "/" + name,
                        fixtures::withExif(kPhoto, fixtures::exifTiff(orientation)));
}

// With copies off, the expected texts show thumbnails beside the pictures rather than under
// images, and renaming done on the picture itself.
void noCopy(AlbumSettings& settings) {
    settings.copyPictures = false;
}

// Builds the table fresh for each call; within a case, findings are expected in the order listed.
std::vector<CheckCase> checkCases() {
    // A real thumbnail from the encoder, so it carries whatever marks the run's own thumbnails do;
    // the lambdas capture it by value.
    const std::string thumbnail = encodeThumbnail(RgbImage(120, 100));
    return {
        {"clean",
         [](const std::string& d) { photo(d, "Beach.jpg"), photo(d, "Sun set.jpg"); },
         [](AlbumSettings&) {},
         {},
         {}},
        {"clean without copies, spaces kept",
         [](const std::string& d) { photo(d, "Beach.jpg"), photo(d, "Sun set.jpg"); },
         [](AlbumSettings& s) { s.copyPictures = false, s.convertSpaces = false; },
         {},
         {}},
        {"clean with an earlier thumbnail in place of a new one",
         [=](const std::string& d) {
             // An earlier thumbnail is where Beach.jpg's new one goes, and because it is
             // recognized as the run's own the case expects no finding at all.
             photo(d, "Beach.jpg");
             fs::create_directory(d + "/images");
             test::writeHostFile(d + "/images/Beach-small.jpg", thumbnail);
         },
         [](AlbumSettings&) {},
         {},
         {}},
        {"shared page name",
         [](const std::string& d) {
             // With spaces converted by default, "Beach day" and "Beach_day" both become the page
             // Beach_day.html; x.JPG is a bystander and does not appear in the finding.
             photo(d, "Beach day.jpg"), photo(d, "Beach_day.jpg"), photo(d, "x.JPG");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::SharedPageName,
           "C:\\Photos\\Beach day.jpg and C:\\Photos\\Beach_day.jpg share the page "
           "Beach_day.html: only the last of them stays in the album"}}},
        {"one stem in two letter cases",
         [](const std::string& d) { photo(d, "a.jpg"), photo(d, "a.JPG"), photo(d, "b.jpg"); },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::SharedPageName, "C:\\Photos\\a.JPG and C:\\Photos\\a.jpg share the page "
                                        "a.html: only the last of them stays in the album"}}},
        {"an excluded twin shares nothing",
         [](const std::string& d) { photo(d, "Beach day.jpg"), photo(d, "Beach_day.jpg"); },
         [](AlbumSettings&) {},
         {"Beach_day.jpg"},
         {}},
        {"renamed in place",
         [](const std::string& d) { photo(d, "Beach.jpg"), photo(d, "Sun set.jpg"); },
         noCopy,
         {},
         {{FindingKind::RenamedInPlace, "C:\\Photos\\Sun set.jpg will be renamed Sun_set.jpg"}}},
        {"a thumbnail of an earlier run is not listed",
         [=](const std::string& d) {
             // With copies off this is exactly where Beach.jpg's thumbnail goes; the empty
             // expectation shows both that listPictures leaves it out and that it is not refused.
             photo(d, "Beach.jpg");
             test::writeHostFile(d + "/Beach-small.jpg", thumbnail);
         },
         noCopy,
         {},
         {}},
        {"a photo where a thumbnail goes, no copies",
         [](const std::string& d) { photo(d, "x.jpg"), photo(d, "x-small.jpg"); },
         noCopy,
         {},
         {{FindingKind::ThumbnailRefused,
           "C:\\Photos\\x-small.jpg is not a thumbnail of an "
           "earlier run: the run will stop rather than replace it"}}},
        {"a photo where a thumbnail goes, excluded: it is still there",
         [](const std::string& d) { photo(d, "x.jpg"), photo(d, "x-small.jpg"); },
         noCopy,
         {"x-small.jpg"},
         {{FindingKind::ThumbnailRefused,
           "C:\\Photos\\x-small.jpg is not a thumbnail of an "
           "earlier run: the run will stop rather than replace it"}}},
        {"the run's own copy where a thumbnail goes",
         [](const std::string& d) { photo(d, "x.jpg"), photo(d, "x-small.jpg"); },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::ThumbnailRefused,
           "C:\\Photos\\images\\x-small.jpg will be the copy of C:\\Photos\\x-small.jpg: the run "
           "will stop rather than put a thumbnail there"}}},
        {"a user's file in the image subfolder",
         [](const std::string& d) {
             // A text file where x.jpg's thumbnail goes under images: not a thumbnail of an
             // earlier run, so refused, and named under images because copies are on.
             photo(d, "x.jpg");
             fs::create_directory(d + "/images");
             test::writeHostFile(d + "/images/x-small.jpg", "notes");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::ThumbnailRefused,
           "C:\\Photos\\images\\x-small.jpg is not a thumbnail of an earlier run: the run will "
           "stop rather than replace it"}}},
        {"turned pictures",
         [](const std::string& d) {
             // Orientation 1 gives no finding. The two findings come in name order, Turned3 before
             // Turned6, although the files are written 1, 6, 3.
             turnedPhoto(d, "Turned1.jpg"), turnedPhoto(d, "Turned6.jpg"),
                 turnedPhoto(d, "Turned3.jpg");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::TurnedPicture,
           "C:\\Photos\\Turned3.jpg has EXIF orientation 3: its thumbnail will not be upright"},
          {FindingKind::TurnedPicture,
           "C:\\Photos\\Turned6.jpg has EXIF orientation 6: its thumbnail will not be upright"}}},
        {".jpeg files",
         [](const std::string& d) {
             // Only visible files are reported: the hidden name and the folder named folder.jpeg
             // give no finding, and a.jpg keeps the album from being empty.
             photo(d, "a.jpg"), photo(d, "b.jpeg"), photo(d, "C.JPEG"), photo(d, ".hidden.jpeg");
             // A folder whose name ends in .jpeg must not be taken for a picture.
             fs::create_directory(d + "/folder.jpeg");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::UnlistedJpeg,
           "C:\\Photos\\b.jpeg is not listed: only names ending in .jpg are pictures"},
          {FindingKind::UnlistedJpeg,
           "C:\\Photos\\C.JPEG is not listed: only names ending in .jpg are pictures"}}},
        {"names a drive path cannot hold",
         [](const std::string& d) {
             // notes:1.txt gives no finding; only names that would otherwise be pictures or JPEGs
             // are reported as unusable.
             photo(d, "a.jpg"), photo(d, "what?.jpg"), photo(d, "notes:1.txt");
             // Its bytes cannot appear as they are in a message, so the expected text shows them
             // escaped, inside quotes.
             photo(d, "tab\t\xff.JPEG");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::UnnamableFile,
           "C:\\Photos holds \"tab\\x09\\xFF.JPEG\", which is not listed: its name holds a "
           "character the album cannot use: rename it"},
          {FindingKind::UnnamableFile,
           "C:\\Photos holds \"what?.jpg\", which is not listed: its name holds a character the "
           "album cannot use: rename it"}}},
        {"not a picture",
         [](const std::string& d) {
             // Text bytes and a zero-byte file are both refused as not JPEG; the table test also
             // expects each to carry a leaveOut name.
             photo(d, "a.jpg");
             test::writeHostFile(d + "/Broken.jpg", "not a picture");
             test::writeHostFile(d + "/Empty.jpg", "");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::UnreadablePicture,
           "C:\\Photos\\Broken.jpg is not a JPEG picture: the run will stop there"},
          {FindingKind::UnreadablePicture,
           "C:\\Photos\\Empty.jpg is not a JPEG picture: the run will stop there"}}},
        {"a header that cannot be read",
         [](const std::string& d) {
             photo(d, "a.jpg");
             // The first 40 bytes of a real JPEG start like one but end inside the header, which
             // gets its own message.
             test::writeHostFile(d + "/Cut.jpg", kPhoto.substr(0, 40));
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::UnreadablePicture,
           "C:\\Photos\\Cut.jpg has a JPEG header that cannot be read: the run will stop "
           "there"}}},
        {"a user's home page, a page named like a picture's, a picture under a copy's name",
         [](const std::string& d) {
             // User pages named index.html and Beach.html are replaced. images/Beach.jpg has other
             // bytes and is reported; images/Sun.jpg is not, as the next comment says.
             photo(d, "Beach.jpg"), photo(d, "Sun.jpg");
             test::writeHostFile(d + "/index.html", "<p>home</p>");
             test::writeHostFile(d + "/Beach.html", "<p>about the beach</p>");
             fs::create_directory(d + "/images");
             test::writeHostFile(d + "/images/Beach.jpg", test::gradientJpeg(30, 20));
             // The same bytes as the picture: nothing is lost.
             test::writeHostFile(d + "/images/Sun.jpg", kPhoto);
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::WillBeReplaced, "C:\\Photos\\images\\Beach.jpg will be replaced"},
          {FindingKind::WillBeReplaced, "C:\\Photos\\Beach.html will be replaced"},
          {FindingKind::WillBeReplaced, "C:\\Photos\\index.html will be replaced"}}},
        {"a user's photos where a display copy and a row thumbnail go",
         [](const std::string& d) {
             // Big.jpg at 320 wide is larger than the display size of 240 and gets a display copy;
             // Small.jpg does not.
             test::writeHostFile(d + "/Big.jpg", test::gradientJpeg(320, 200));
             photo(d, "Small.jpg");
             fs::create_directories(d + "/images/display");
             fs::create_directories(d + "/images/rows");
             test::writeHostFile(d + "/images/display/Big.jpg", kPhoto);
             // A user's file where a row thumbnail goes is only reported as replaced, while the
             // same file where a display copy goes is refused.
             test::writeHostFile(d + "/images/rows/Big.jpg", kPhoto);
             // No display copy is made of a picture this small: the file is not touched.
             test::writeHostFile(d + "/images/display/Small.jpg", kPhoto);
         },
         [](AlbumSettings& s) { s.style = PageStyle::Modern, s.displaySize = 240; },
         {},
         {{FindingKind::DisplayCopyRefused,
           "C:\\Photos\\images\\display\\Big.jpg is not a display copy of an earlier run: the "
           "run will stop rather than replace it"},
          {FindingKind::WillBeReplaced, "C:\\Photos\\images\\rows\\Big.jpg will be replaced"}}},
        {"temporary files a stopped run left",
         [](const std::string& d) {
             // Three leftovers: only the two with lower-case suffixes are reported for removal;
             // the upper-case one is not taken as a run's temporary file.
             photo(d, "Beach.jpg");
             fs::create_directory(d + "/images");
             test::writeHostFile(d + "/.Beach.html.ombrel-tmp-abc123", "half");
             test::writeHostFile(d + "/images/.Beach.jpg.ombrel-tmp-xyz789", "half");
             test::writeHostFile(d + "/images/.Beach.jpg.ombrel-tmp-XYZ789", "a user's");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::WillBeRemoved,
           "C:\\Photos\\.Beach.html.ombrel-tmp-abc123 will be removed: a stopped run left it"},
          {FindingKind::WillBeRemoved, "C:\\Photos\\images\\.Beach.jpg.ombrel-tmp-xyz789 will "
                                       "be removed: a stopped run left it"}}},
        {"a caption file and album.txt that lead outside the folder",
         [](const std::string& d) {
             photo(d, "a.jpg");
             test::writeHostFile(d + "/../secret", "KEY");
             // a.txt is read as the caption of a.jpg, and album.txt as the album's description;
             // both are reported, album.txt first.
             fs::create_symlink("../secret", d + "/a.txt");
             fs::create_symlink("../secret", d + "/album.txt");
         },
         [](AlbumSettings& s) { s.showCaptions = true; },
         {},
         {{FindingKind::CaptionOutside, "C:\\Photos\\album.txt -> C:\\secret leads outside the "
                                        "folder: its description is left out"},
          {FindingKind::CaptionOutside, "C:\\Photos\\a.txt -> C:\\secret leads outside the "
                                        "folder: its caption is left out"}}},
        {"links that lead outside with captions off: nothing is read",
         [](const std::string& d) {
             // Same links, but with captions off neither file is read, so nothing is reported.
             photo(d, "a.jpg");
             test::writeHostFile(d + "/../secret", "KEY");
             fs::create_symlink("../secret", d + "/a.txt");
             fs::create_symlink("../secret", d + "/album.txt");
         },
         [](AlbumSettings&) {},
         {},
         {}},
        {"a caption file that is a link inside the folder",
         [](const std::string& d) {
             photo(d, "a.jpg");
             fs::create_directory(d + "/notes");
             test::writeHostFile(d + "/notes/a", "Inside");
             // A relative link that stays inside C:\Photos is read as the caption without a
             // finding.
             fs::create_symlink("notes/a", d + "/a.txt");
         },
         [](AlbumSettings& s) { s.showCaptions = true; },
         {},
         {}},
        {"a caption and a description longer than the pages show",
         [](const std::string& d) {
             photo(d, "a.jpg");
             std::string words;
             // Adds five characters a time until at least 3,000: 600 repetitions give exactly
             // 3,000, past the 2,000 the message names.
             while (words.size() < 3000)
                 words += "word ";
             // An upper-case .TXT extension still counts as a.jpg's caption.
             test::writeHostFile(d + "/a.TXT", words);
             test::writeHostFile(d + "/album.txt", words);
         },
         [](AlbumSettings& s) { s.showCaptions = true; },
         {},
         {{FindingKind::CaptionCut, "C:\\Photos\\album.txt holds a description longer than "
                                    "2,000 characters: it is cut"},
          {FindingKind::CaptionCut, "C:\\Photos\\a.TXT holds a caption longer than 2,000 "
                                    "characters: it is cut"}}},
        {"nothing included",
         [](const std::string& d) { photo(d, "Beach.jpg"); },
         [](AlbumSettings&) {},
         {"Beach.jpg"},
         {{FindingKind::NothingIncluded, "no picture is included"}}},
        {"nothing listed",
         [](const std::string&) {},
         [](AlbumSettings&) {},
         {},
         {{FindingKind::NothingIncluded, "no picture is included"}}},
    };
}

// Each case is a folder of its own, checked with the default settings unless it says otherwise.
TEST(RunCheck, FindsEachKindInItsOwnFolder) {
    // Each case gets a new temporary folder, so files from one never reach the next.
    for (const CheckCase& c : checkCases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string photos = dir / "Photos";
        fs::create_directory(photos);
        c.prepare(photos);
        // The expected texts show the drive C: mapped on dir, so C:\Photos names the host folder
        // photos.
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        // Source and album are the same folder, so pages and the images subfolder are written
        // beside the pictures.
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        c.settle(settings);
        ImageList images;
        // The list is built as a front end would build it: every listed name, included unless the
        // case excludes it.
        for (const std::string& name : listPictures(fileSystem, settings.sourceFolder))
            images.push_back(
                {name, std::find(c.excluded.begin(), c.excluded.end(), name) == c.excluded.end()});
        RunCheckOptions options;
        // Folders are listed too, so a created or removed folder also counts as a change.
        const auto before = test::snapshot(dir.path(), {.listFolders = true});

        // The default options carry no record folder, so only marks and bytes tell the run's own
        // files apart.
        const std::vector<Finding> findings = checkRun(settings, images, fileSystem, options);
        // An assert inside the loop leaves the whole test, so the cases after a count mismatch are
        // not run.
        ASSERT_EQ(findings.size(), c.expected.size());
        for (std::size_t i = 0; i < findings.size(); ++i) {
            EXPECT_EQ(findings[i].kind, c.expected[i].kind) << i;
            // The exact text compared, including every path as printed.
            EXPECT_EQ(findings[i].text(), c.expected[i].text);
            // Each path is data, in its place: a front end that shows paths its own way
            // changes them and nothing else.
            EXPECT_EQ(findings[i].paths().empty(),
                      findings[i].kind == FindingKind::NothingIncluded);
            // A picture the run would stop at is named for the front end to tell how to leave
            // it out.
            EXPECT_EQ(findings[i].leaveOut.empty(),
                      findings[i].kind != FindingKind::UnreadablePicture);
            // Builds the text a front end would show with each path wrapped in angle brackets,
            // finding the paths in the order paths() gives them. For "C:\Photos\Sun set.jpg will
            // be renamed Sun_set.jpg", the 21-character path found at 0 becomes <...> and at moves
            // to 23, past both brackets.
            std::string shown = c.expected[i].text;
            std::size_t at = 0;
            for (const std::string& path : findings[i].paths()) {
                at = shown.find(path, at);
                // A path missing from the text, or out of order, stops here.
                ASSERT_NE(at, std::string::npos) << path;
                shown.replace(at, path.size(), "<" + path + ">");
                at += path.size() + 2;
            }
            // The formatting overload must change the paths and nothing else, so it must equal the
            // bracketed text built above.
            EXPECT_EQ(findings[i].text([](const std::string& path) { return "<" + path + ">"; }),
                      shown);
        }
        // Compares all files and folders with the snapshot taken before checkRun.
        EXPECT_EQ(test::snapshot(dir.path(), {.listFolders = true}), before)
            << "the check changes nothing";
    }
}

// A file the run cannot open. Root opens every file, so the case needs another user.
TEST(RunCheck, FindsAPictureThatCannotBeRead) {
    // Root reads a file whatever its permissions, so the check runs as nobody then.
    const bool asNobody = ::geteuid() == 0;
    // Root needs a way to drop to nobody; without one the case cannot produce the error and is
    // skipped.
    if (asNobody && !test::canBecomeNobody())
        GTEST_SKIP() << "running as root, and cannot drop privileges to nobody here";
    test::TempDir dir;
    fs::create_directory(dir / "Photos");
    photo(dir / "Photos", "Locked.jpg");
    // No permissions on the file, so a user who is not root cannot open it.
    fs::permissions(dir / "Photos/Locked.jpg", fs::perms::none);
    // The folders above stay open to all, so nobody can reach the file and only the file itself is
    // locked.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "Photos", fs::perms::all);
    // A lambda, so the same report can run in this process or in a child that gave up root.
    const auto report = [&] {
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        const std::vector<Finding> findings =
            checkRun(settings, {{"Locked.jpg", true}}, fileSystem);
        std::string lines;
        for (const Finding& finding : findings)
            lines += std::to_string(static_cast<int>(finding.kind)) + " " + finding.text() + "\n";
        return lines;
    };
    // Exactly one line is expected: the unreadable-picture kind as a number, then its text.
    const std::string expected = std::to_string(static_cast<int>(FindingKind::UnreadablePicture)) +
                                 " C:\\Photos\\Locked.jpg cannot be read\n";
    // Only the child drops to nobody, and its returned string is compared; "cannot become nobody"
    // can never equal expected, so a failed drop fails the test.
    if (asNobody)
        EXPECT_EQ(test::inChild([&] {
                      return test::becomeNobody() ? report() : "cannot become nobody";
                  }).report,
                  expected);
    else
        EXPECT_EQ(report(), expected);
}

// Pictures and folders reached through a link that leads outside the source folder are named,
// each outermost one once; a link that stays inside is not.
TEST(RunCheck, NamesLinksLeadingOutside) {
    // src holds Own.jpg and Inside/Deep.jpg; elsewhere, outside src, holds Far.jpg and the Trip
    // folder with a Day subfolder.
    test::TempDir dir;
    fs::create_directories(dir / "src/Inside");
    fs::create_directories(dir / "elsewhere/Trip/Day");
    photo(dir / "src", "Own.jpg");
    photo(dir / "src/Inside", "Deep.jpg");
    photo(dir / "elsewhere", "Far.jpg");
    photo(dir / "elsewhere/Trip", "Trip.jpg");
    photo(dir / "elsewhere/Trip/Day", "Day.jpg");
    // Three links in src: Far.jpg to a file outside, Near.jpg to Own.jpg inside, and Trip to a
    // folder outside.
    fs::create_symlink(dir / "elsewhere/Far.jpg", dir / "src/Far.jpg");
    fs::create_symlink(dir / "src/Own.jpg", dir / "src/Near.jpg");
    fs::create_symlink(dir / "elsewhere/Trip", dir / "src/Trip");
    FileSystem fileSystem(test::driveCOn(dir));
    AlbumSettings settings;
    settings.sourceFolder = "C:\\src";
    // The album goes to a folder of its own here, apart from the source.
    settings.albumFolder = "C:\\album";
    fs::create_directory(dir / "album");
    // The order matters: scan the pictures, plan the tree, read facts into the plan, then check
    // it.
    const PictureTree pictures = PictureTree::scan(
        fileSystem, settings.sourceFolder, PictureOrder::Name, folderTreeOptionsFor(settings));
    AlbumTreePlan tree = planTree(settings, pictures.albumFolders());
    readFacts(tree, fileSystem);
    std::vector<std::string> named;
    // Only link findings are kept; other kinds the tree may give are ignored here.
    for (const Finding& finding : checkTree(tree, fileSystem))
        if (finding.kind == FindingKind::LinkLeadsOutside)
            named.push_back(finding.text());
    // Trip is named once, though its Day subfolder and their pictures lie beyond it too; Near.jpg
    // is not named.
    EXPECT_EQ(named, (std::vector<std::string>{
                         "C:\\src\\Far.jpg -> C:\\elsewhere\\Far.jpg, outside the folder",
                         "C:\\src\\Trip -> C:\\elsewhere\\Trip, outside the folder"}));
    // Still published: the linked folder is an album of its own.
    EXPECT_EQ(tree.pictureCount(), 6);
}

// From the picture's own metadata; none with thumbnails turned upright.
TEST(RunCheck, TurnedPicturesThroughTheExifReader) {
    test::TempDir dir;
    fs::create_directory(dir / "Photos");
    // Phone.jpg carries orientation 8; Camera.jpg has no EXIF block and gives no finding.
    test::writeHostFile(dir / "Photos/Phone.jpg",
                        fixtures::withExif(kPhoto, fixtures::exifTiff(8)));
    photo(dir / "Photos", "Camera.jpg");
    FileSystem fileSystem(test::driveCOn(dir));
    AlbumSettings settings;
    settings.sourceFolder = settings.albumFolder = "C:\\Photos";
    // Given directly, so both are included without going through listPictures.
    const ImageList images = {{"Camera.jpg", true}, {"Phone.jpg", true}};
    const std::vector<Finding> findings = checkRun(settings, images, fileSystem);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::TurnedPicture);
    EXPECT_EQ(findings[0].text(),
              "C:\\Photos\\Phone.jpg has EXIF orientation 8: its thumbnail will "
              "not be upright");
    // With auto-orient on, thumbnails are turned upright and the same pictures give no finding.
    settings.autoOrient = true;
    EXPECT_TRUE(checkRun(settings, images, fileSystem).empty());
}

// What the run leaves behind is no finding for the next run over the same folder, in either
// style, with its record or, for the files that carry a mark of their own, without.
TEST(RunCheck, ASecondRunFindsNothing) {
    // Without the record only the pages are no longer known as the run's own: the thumbnails,
    // display copies and row thumbnails carry their mark, and the copies are the pictures' bytes.
    const std::vector<std::string> classicPages = {
        "C:\\Photos\\images\\index.html will be replaced",
        "C:\\Photos\\Beach.html will be replaced",
        "C:\\Photos\\Big.html will be replaced",
        "C:\\Photos\\Sun_set.html will be replaced",
        "C:\\Photos\\index.html will be replaced",
    };
    // Runs in new folders for each style, so nothing from the classic run is seen by the modern
    // one.
    for (const PageStyle style : {PageStyle::Classic, PageStyle::Modern}) {
        SCOPED_TRACE(style == PageStyle::Modern ? "modern" : "classic");
        test::TempDir dir;
        // Holds the run's record of the files it wrote; the check reads the same folder.
        test::TempDir cache;
        fs::create_directory(dir / "Photos");
        photo(dir / "Photos", "Beach.jpg");
        photo(dir / "Photos", "Sun set.jpg");
        // 300 wide is over the modern display size of 240, so Big.jpg gets a display copy; classic
        // uses a display size of 0.
        test::writeHostFile(dir / "Photos/Big.jpg", test::gradientJpeg(300, 200));
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        settings.style = style;
        settings.displaySize = style == PageStyle::Modern ? 240 : 0;
        const ImageList images = {{"Beach.jpg", true}, {"Big.jpg", true}, {"Sun set.jpg", true}};
        RunCheckOptions options;
        options.recordFolder = cache.path();
        // Runs the check again on each call, so every call reflects the folder as it is then.
        const auto texts = [&] {
            std::vector<std::string> lines;
            for (const Finding& finding : checkRun(settings, images, fileSystem, options))
                lines.push_back(std::to_string(static_cast<int>(finding.kind)) + " " +
                                finding.text());
            return lines;
        };
        // Before any run, nothing in the folder conflicts with the plan.
        EXPECT_EQ(texts(), std::vector<std::string>{});
        RunObserver observer;
        RunOptions runOptions;
        runOptions.recordFolder = cache.path();
        const RunStatistics statistics =
            runGeneration(settings, images, fileSystem, observer, runOptions);
        // Three included pictures give three pictures and three thumbnails.
        EXPECT_EQ(statistics.pictures, 3);
        EXPECT_EQ(statistics.thumbnails, 3);
        // The run's output, with its record at hand, gives no finding.
        EXPECT_EQ(texts(), std::vector<std::string>{});

        // With the record gone, only the pages are unknown; the same five lines are expected for
        // both styles.
        fs::remove_all(cache.path());
        std::vector<std::string> expected;
        for (const std::string& page : classicPages)
            expected.push_back(std::to_string(static_cast<int>(FindingKind::WillBeReplaced)) + " " +
                               page);
        EXPECT_EQ(texts(), expected);
    }
}

// What the check says a run will remove is what the run removes, and nothing else goes.
TEST(RunCheck, RemovalsAreWhatTheRunRemoves) {
    test::TempDir dir;
    test::TempDir cache;
    const std::string photos = dir / "Photos";
    fs::create_directory(photos);
    photo(photos, "Beach.jpg");
    photo(photos, "Gone.jpg");
    test::writeHostFile(photos + "/Big.jpg", test::gradientJpeg(300, 200));
    FileSystem fileSystem(test::driveCOn(dir));
    AlbumSettings settings;
    settings.sourceFolder = settings.albumFolder = "C:\\Photos";
    settings.style = PageStyle::Modern;
    settings.displaySize = 240;
    RunCheckOptions options;
    options.recordFolder = cache.path();
    RunOptions runOptions;
    runOptions.recordFolder = cache.path();
    RunObserver observer;
    // The first run leaves output for Gone.jpg and a display copy for Big.jpg, which the second
    // run must no longer want.
    runGeneration(settings, {{"Beach.jpg", true}, {"Big.jpg", true}, {"Gone.jpg", true}},
                  fileSystem, observer, runOptions);

    // Gone.jpg leaves the source, a leftover temporary file is added, and the display size rises
    // to 320, past Big.jpg's 300.
    fs::remove(photos + "/Gone.jpg");
    test::writeHostFile(photos + "/images/.Beach.jpg.ombrel-tmp-abcdef", "half");
    settings.displaySize = 320; // Big.jpg no longer gets a display copy
    const ImageList images = {{"Beach.jpg", true}, {"Big.jpg", true}};
    std::set<std::string> predicted;
    // Every finding must be a removal; the first path of each, turned into a host path, joins the
    // predicted set.
    for (const Finding& finding : checkRun(settings, images, fileSystem, options)) {
        EXPECT_EQ(finding.kind, FindingKind::WillBeRemoved) << finding.text();
        predicted.insert(fileSystem.hostPath(finding.paths().at(0)));
    }
    // Folders are listed, so a removed folder shows up as a missing entry.
    const auto before = test::snapshot(dir.path(), {.listFolders = true});
    const RunStatistics statistics =
        runGeneration(settings, images, fileSystem, observer, runOptions);
    const auto after = test::snapshot(dir.path(), {.listFolders = true});
    std::set<std::string> removed;
    int removedFiles = 0;
    // An entry in before but not in after was removed; folders count in removed but not in
    // removedFiles, which is compared with the run's file count.
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) {
            // Joined to dir to give a host path, in the same form as hostPath gave the
            // predictions.
            removed.insert(dir / name);
            removedFiles += bytes == "<folder>" ? 0 : 1;
        }
    EXPECT_EQ(removed, predicted);
    EXPECT_EQ(statistics.removed, removedFiles);
    // The display folder, which no picture needs now, goes with its last file.
    const std::set<std::string> expected = {
        photos + "/Gone.html",
        photos + "/images/.Beach.jpg.ombrel-tmp-abcdef",
        photos + "/images/Gone-small.jpg",
        photos + "/images/Gone.jpg",
        photos + "/images/display",
        photos + "/images/display/Big.jpg",
        photos + "/images/rows/Gone.jpg",
        photos + "/images/rows2x/Gone.jpg",
    };
    // Index pages are rewritten, not removed, and Beach's and Big's own files stay; only Gone's
    // files, the leftover and the display copy go.
    EXPECT_EQ(removed, expected);
}

// A folder of the album that cannot be written: the check says so, and the run stops on it.
TEST(RunCheck, AnAlbumFolderThatCannotBeWritten) {
    const bool asNobody = ::geteuid() == 0;
    if (asNobody && !test::canBecomeNobody())
        GTEST_SKIP() << "running as root, and cannot drop privileges to nobody here";
    test::TempDir dir;
    fs::create_directory(dir / "Photos");
    photo(dir / "Photos", "Beach.jpg");
    // The parent is open to all, and Photos can be read and entered by anyone but written only by
    // its owner, so nobody cannot write it.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "Photos", fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    // When not root, the owner loses write too, so the current user is refused as well.
    if (!asNobody)
        fs::permissions(dir / "Photos", fs::perms::owner_write, fs::perm_options::remove);
    // Collects the check's texts, then tries a real run and records either that it completed or
    // the message it stopped with.
    const auto report = [&] {
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        std::string lines;
        for (const Finding& finding : checkRun(settings, {{"Beach.jpg", true}}, fileSystem))
            lines += finding.text() + "\n";
        RunObserver observer;
        try {
            runGeneration(settings, {{"Beach.jpg", true}}, fileSystem, observer);
            lines += "the run completed\n";
        } catch (const std::exception& error) {
            lines += std::string("the run stopped: ") + error.what() + "\n";
        }
        return lines;
    };
    // The check names the folder and the reason; the run then fails creating images\index.html.
    const std::string expected =
        "C:\\Photos cannot be written: permission denied\n"
        "the run stopped: Cannot create file C:\\Photos\\images\\index.html\n";
    if (asNobody)
        EXPECT_EQ(test::inChild([&] {
                      return test::becomeNobody() ? report() : "cannot become nobody";
                  }).report,
                  expected);
    else
        EXPECT_EQ(report(), expected);
    // Gives the owner write permission back so the files inside Photos can be removed once the
    // test ends.
    fs::permissions(dir / "Photos", fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
} // namespace ombrel

namespace ombrel {
namespace {

// Where the check predicts what the run will do, a real run does it.
TEST(RunCheck, PredictionsHoldInARealRun) {
    // One prediction: copy sets copyPictures, kind and says name a finding the check must give,
    // error is the listed name the run stops at or empty when it completes, and after looks at the
    // files.
    struct Prediction {
        const char* name;
        std::function<void(const std::string& photos)> prepare;
        bool copy;
        FindingKind kind;
        const char* says;
        // What the run must then do: its error, or "" when it completes; and a look at the files.
        const char* error;
        std::function<void(const std::string& photos)> after;
        // Last, so entries that keep the default settings can leave it out.
        std::function<void(AlbumSettings&)> settle = [](AlbumSettings&) {};
    };
    // Two JPEGs with different sizes and bytes, so reading a file back tells which one was written
    // there.
    const std::string first = test::gradientJpeg(64, 48, 200, 20, 20);
    const std::string last = test::gradientJpeg(48, 64, 20, 20, 200);
    const Prediction predictions[] = {
        {"two pictures, one page",
         [&](const std::string& d) {
             test::writeHostFile(d + "/Beach day.jpg", first);
             test::writeHostFile(d + "/Beach_day.jpg", last);
         },
         true, FindingKind::SharedPageName, "only the last of them stays in the album", "",
         [&](const std::string& d) {
             // Both pictures map to one page and copy; the copy holds last's bytes, as "only the
             // last stays" says.
             EXPECT_EQ(test::readHostFile(d + "/images/Beach_day.jpg"), last);
         }},
        {"no JPEG picture",
         [&](const std::string& d) {
             // The run stops at b.jpg: a.jpg's thumbnail is already made, and c.jpg gets no page.
             test::writeHostFile(d + "/a.jpg", first);
             test::writeHostFile(d + "/b.jpg", "not a picture");
             test::writeHostFile(d + "/c.jpg", last);
         },
         true, FindingKind::UnreadablePicture, "the run will stop there", "b.jpg",
         [&](const std::string& d) {
             EXPECT_TRUE(test::hostExists(d + "/images/a-small.jpg"));
             EXPECT_FALSE(test::hostExists(d + "/c.html")) << "nothing after it";
         }},
        {"a photo where a thumbnail goes",
         [&](const std::string& d) {
             // With copies off, x-small.jpg sits where x.jpg's thumbnail goes; the run stops at
             // x.jpg and the user's file keeps its bytes.
             test::writeHostFile(d + "/x.jpg", first);
             test::writeHostFile(d + "/x-small.jpg", last);
         },
         false, FindingKind::ThumbnailRefused, "the run will stop rather than replace it", "x.jpg",
         [&](const std::string& d) { EXPECT_EQ(test::readHostFile(d + "/x-small.jpg"), last); }},
        {"the run's own copy where a thumbnail goes",
         [&](const std::string& d) {
             // With copies on, x-small.jpg's copy lands in images/x-small.jpg, where x.jpg's
             // thumbnail goes; the after check shows the copy is there when the run stops at
             // x.jpg.
             test::writeHostFile(d + "/x.jpg", first);
             test::writeHostFile(d + "/x-small.jpg", last);
         },
         true, FindingKind::ThumbnailRefused, "the run will stop rather than put a thumbnail there",
         "x.jpg",
         [&](const std::string& d) {
             EXPECT_EQ(test::readHostFile(d + "/images/x-small.jpg"), last);
         }},
    };
    const Prediction more[] = {
        {"a header that cannot be read",
         [&](const std::string& d) {
             test::writeHostFile(d + "/a.jpg", first);
             // Cut inside its header, so the run stops at b.jpg before c.jpg gets a page.
             test::writeHostFile(d + "/b.jpg", first.substr(0, 40));
             test::writeHostFile(d + "/c.jpg", last);
         },
         true, FindingKind::UnreadablePicture, "header that cannot be read", "b.jpg",
         [&](const std::string& d) { EXPECT_FALSE(test::hostExists(d + "/c.html")); }},
        {"a user's home page",
         [&](const std::string& d) {
             test::writeHostFile(d + "/a.jpg", first);
             // The run completes and writes its own index.html over the user's page.
             test::writeHostFile(d + "/index.html", "<p>home</p>");
         },
         true, FindingKind::WillBeReplaced, "index.html will be replaced", "",
         [&](const std::string& d) {
             EXPECT_NE(test::readHostFile(d + "/index.html"), "<p>home</p>");
         }},
        {"a user's photo where a display copy goes",
         [&](const std::string& d) {
             // 300 wide is over the display size of 240, so a display copy is due where the user's
             // file sits; the run stops at a.jpg and leaves it unchanged.
             test::writeHostFile(d + "/a.jpg", test::gradientJpeg(300, 200));
             fs::create_directories(d + "/images/display");
             test::writeHostFile(d + "/images/display/a.jpg", last);
         },
         true, FindingKind::DisplayCopyRefused, "the run will stop rather than replace it", "a.jpg",
         [&](const std::string& d) {
             EXPECT_EQ(test::readHostFile(d + "/images/display/a.jpg"), last);
         },
         [](AlbumSettings& s) { s.style = PageStyle::Modern, s.displaySize = 240; }},
        {"a user's photo where a row thumbnail goes",
         [&](const std::string& d) {
             // A user's file where a row thumbnail goes is overwritten and the run completes.
             test::writeHostFile(d + "/a.jpg", test::gradientJpeg(300, 200));
             fs::create_directories(d + "/images/rows");
             test::writeHostFile(d + "/images/rows/a.jpg", last);
         },
         true, FindingKind::WillBeReplaced, "rows\\a.jpg will be replaced", "",
         [&](const std::string& d) {
             EXPECT_NE(test::readHostFile(d + "/images/rows/a.jpg"), last);
         },
         [](AlbumSettings& s) { s.style = PageStyle::Modern, s.displaySize = 240; }},
    };
    // Pointers into both arrays, which outlive the loop below.
    std::vector<const Prediction*> all;
    for (const Prediction& p : predictions)
        all.push_back(&p);
    for (const Prediction& p : more)
        all.push_back(&p);
    // Tracks the listed name of the picture last started, copies it to finished when that picture
    // finishes, and sets complete at the end. After a stop, started is the picture the run stopped
    // at and finished the one before it, or empty.
    class LastPicture : public RunObserver {
    public:
        void pictureStarted(int, int, const PlannedPicture& picture) override {
            started = picture.names.listedName;
        }
        void pictureFinished(int, int) override { finished = started; }
        void runFinished() override { complete = true; }
        std::string started, finished;
        bool complete = false;
    };
    for (const Prediction* prediction : all) {
        const Prediction& p = *prediction;
        SCOPED_TRACE(p.name);
        test::TempDir dir;
        const std::string photos = dir / "Photos";
        fs::create_directory(photos);
        p.prepare(photos);
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        settings.copyPictures = p.copy;
        p.settle(settings);
        ImageList images;
        for (const std::string& name : listPictures(fileSystem, settings.sourceFolder))
            images.push_back({name, true});
        // One plan feeds both the check and the run, so the prediction is checked against the very
        // plan that runs.
        const RunPlan plan = planRun(settings, images);

        const std::vector<Finding> findings = checkRun(plan, fileSystem);
        // Other findings may come too; only one matching both the kind and the phrase is required.
        ASSERT_TRUE(std::any_of(findings.begin(), findings.end(), [&](const Finding& finding) {
            return finding.kind == p.kind && finding.text().find(p.says) != std::string::npos;
        }));

        LastPicture observer;
        // The exception is swallowed; the observer records whether the run finished and where it
        // stopped.
        try {
            runPlan(plan, fileSystem, observer);
        } catch (const std::exception&) {
        }
        // The run completes exactly when the prediction names no picture to stop at.
        EXPECT_EQ(observer.complete, std::string(p.error).empty());
        if (!observer.complete) {
            // It stopped at the named picture and never finished it.
            EXPECT_EQ(observer.started, p.error) << "the run stops at that picture";
            EXPECT_NE(observer.finished, p.error);
        }
        // Then the prediction's own look at the files after the run.
        p.after(photos);
    }
}

} // namespace
} // namespace ombrel
