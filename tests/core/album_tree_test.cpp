// Albums of albums: a folder tree becomes one linked album, written by one run.
#include "album/album_tree.h"
#include "album/generation_run.h"
#include "album_snapshot.h"
#include "child_process.h"
#include "cli_runner.h"
#include "run_recorder.h"
#include "selection/folder_tree.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using test::snapshot;
using test::Snapshot;

// A small real JPEG; `shade` tells pictures apart.
void picture(const std::string& hostPath, int shade = 40) {
    // The source subfolders are made first, so nested paths such as "Trip/Day 1/x.jpg" can be
    // written.
    fs::create_directories(fs::path(hostPath).parent_path());
    test::writeHostFile(hostPath, test::gradientJpeg(24, 16, 200, shade, 40));
}

// Only a '%' with at least two more characters after it is decoded, from hex; anything else is
// copied as it is. For example, "Best%3F" becomes "Best?". A '%' followed by text std::stoi cannot
// read as hex makes it throw.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every address of every page of the album, as a browser resolves it (backslashes as slashes,
// "&amp;" and percent escapes decoded), that names no file; one line each.
std::string brokenLinks(const std::string& root) {
    // Captures the double-quoted value of each href and src attribute; single-quoted or unquoted
    // attributes are not seen.
    static const std::regex address(R"re((href|src)="([^"]*)")re");
    std::string broken;
    // Walks every .html page below root, including sub-album pages and the redirect pages in image
    // subfolders.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html")
            continue;
        const std::string page = test::readHostFile(entry.path());
        for (std::sregex_iterator it(page.begin(), page.end(), address), end; it != end; ++it) {
            std::string target = (*it)[2];
            // A link's #fragment is dropped; a link that is only a fragment becomes empty and is
            // not checked.
            target = target.substr(0, target.find('#'));
            if (target.empty())
                continue;
            // Each "&amp;" is decoded once. Advancing past the inserted '&' stops "a&amp;amp;b"
            // from decoding twice: it becomes "a&amp;b", which is the real folder name in the
            // NamesThatNeedEncodingAtEveryLevel case.
            for (std::size_t at = 0; (at = target.find("&amp;", at)) != std::string::npos; ++at)
                target.replace(at, 5, "&");
            // Classic pages write backslashes; as slashes, they resolve on the host like a browser
            // resolves them.
            std::replace(target.begin(), target.end(), '\\', '/');
            const fs::path resolved = entry.path().parent_path() / percentDecoded(target);
            // A target is resolved against the folder of the page that links it and must be a
            // regular file. Each failure is reported as the page's path below root and the raw
            // attribute value.
            if (!fs::is_regular_file(resolved))
                broken +=
                    fs::relative(entry.path(), root).string() + " -> " + (*it)[2].str() + "\n";
        }
    }
    return broken;
}

// The album's index pages, each with the sub-album links it shows, in page order.
std::string albumStructure(const std::string& root) {
    // Only anchors whose href ends in index.html count, so picture-page links are left out.
    static const std::regex link(R"re(<a href="([^"]*index\.html)")re");
    // A std::set sorts the lines bytewise, so the expected texts list upper case before lower
    // case, for example "Keep", "Website", then "display".
    std::set<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename() != "index.html")
            continue;
        const std::string relative = fs::relative(entry.path(), root).string();
        // Skips the redirect pages inside image subfolders. On POSIX the relative path uses '/',
        // so this matches "images/" at any depth.
        if (relative.find("images/") != std::string::npos)
            continue;
        const std::string page = test::readHostFile(entry.path());
        std::string line = relative + ":";
        // A classic tile links its sub-album's index twice (the cover and the name), so each
        // target is listed once per page.
        std::set<std::string> seen;
        for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it)
            if (seen.insert((*it)[1]).second)
                line += " " + (*it)[1].str();
        lines.insert(line);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What runTreeOf returns: the plan, the folders the walk left out, and the run's counts.
struct TreeRun {
    AlbumTreePlan tree;
    std::vector<LeftOutFolder> skipped;
    RunStatistics statistics;
};

// Walks C:\src and writes its tree into C:\album, as --recursive does.
TreeRun runTreeOf(FileSystem& fileSystem, AlbumSettings settings,
                  const std::string& recordFolder = {}, PictureOrder order = PictureOrder::Name,
                  RunObserver* observer = nullptr, int jobs = 2) {
    // Only fields left empty get these defaults, so a test can pass {} or set just the fields it
    // is about.
    if (settings.sourceFolder.empty())
        settings.sourceFolder = "C:\\src";
    if (settings.albumFolder.empty())
        settings.albumFolder = "C:\\album";
    if (settings.albumTitle.empty())
        settings.albumTitle = "Top";
    // The album folder is made on the drive before the scan and the run.
    fileSystem.createFolder(settings.albumFolder);
    // The order is scan, then plan, then run: the plan takes only the scanned album folders, and
    // the skipped list comes from the scan, not from the run.
    const PictureTree pictures =
        PictureTree::scan(fileSystem, settings.sourceFolder, order, folderTreeOptionsFor(settings));
    TreeRun run;
    run.skipped = pictures.skipped();
    run.tree = planTree(settings, pictures.albumFolders());
    // Used when no observer is given; it lives until runTree has returned.
    RunObserver quiet;
    // `jobs` goes into RunOptions; the unreadable-folder test passes 1 instead of the default 2.
    RunOptions options(jobs);
    options.recordFolder = recordFolder;
    run.statistics = runTree(run.tree, fileSystem, observer ? *observer : quiet, options);
    return run;
}

// One TreeShapes case: the source files and empty folders to make, and the albumStructure text
// expected back.
struct Shape {
    const char* name;
    std::vector<std::string> pictures; // below the source folder
    std::vector<std::string> folders;  // empty ones
    bool copyPictures;
    PageStyle style;
    const char* structure; // albumStructure of the result
    // The album folder is the source folder, copies or not.
    bool besidePictures = false;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

class TreeShapes : public ::testing::TestWithParam<Shape> {};

// Each shape is written once; then every sub-album link must appear as expected and every href/src
// must name an existing file.
TEST_P(TreeShapes, BecomeLinkedAlbumsWhereEveryLinkWorks) {
    const Shape& shape = GetParam();
    test::TempDir dir;
    for (const std::string& path : shape.pictures)
        picture(dir / ("src/" + path), static_cast<int>(path.size() * 7 % 100));
    for (const std::string& path : shape.folders)
        fs::create_directories(dir / ("src/" + path));
    // Makes sure the source folder exists even for a shape without pictures.
    fs::create_directories(dir / "src");
    FileSystem fileSystem(test::driveCOn(dir));
    AlbumSettings settings;
    settings.copyPictures = shape.copyPictures;
    settings.style = shape.style;
    // Without copies the pages lie beside the pictures.
    const bool beside = !shape.copyPictures || shape.besidePictures;
    if (beside)
        settings.albumFolder = "C:\\src";
    runTreeOf(fileSystem, settings);
    const std::string root = beside ? dir / "src" : dir / "album";
    EXPECT_EQ(albumStructure(root), shape.structure);
    EXPECT_EQ(brokenLinks(root), "");
}

// Classic pages link with backslashes, modern pages with slashes. With copies, characters no
// folder can hold become '_'. Without copies the pages keep the source names, and the links
// percent-encode them; for example "Best?" is linked as "Best%3F". Output names that the source
// already uses get "~2", as with "images~2".
const Shape kShapes[] = {
    {"Flat", {"a.jpg", "b.jpg"}, {}, true, PageStyle::Classic, "index.html:\n"},
    {"Nested",
     {"Top.jpg", "Trip/Day 1/Beach.jpg", "Trip/Day 1/Sea side.jpg", "Trip/Day 2/Dog.jpg"},
     {},
     true,
     PageStyle::Classic,
     "Trip/Day_1/index.html: ..\\..\\index.html ..\\index.html\n"
     "Trip/Day_2/index.html: ..\\..\\index.html ..\\index.html\n"
     "Trip/index.html: ..\\index.html Day_1\\index.html Day_2\\index.html\n"
     "index.html: Trip\\index.html\n"},
    {"OnlySubfolders",
     {"2024/Summer/Beach/x.jpg", "2024/Winter/y.jpg"},
     {},
     true,
     PageStyle::Classic,
     "2024/Summer/Beach/index.html: ..\\..\\..\\index.html ..\\..\\index.html ..\\index.html\n"
     "2024/Summer/index.html: ..\\..\\index.html ..\\index.html Beach\\index.html\n"
     "2024/Winter/index.html: ..\\..\\index.html ..\\index.html\n"
     "2024/index.html: ..\\index.html Summer\\index.html Winter\\index.html\n"
     "index.html: 2024\\index.html\n"},
    {"EmptyAndHiddenFoldersLeftOutOutputNamesTakenInElsewhere",
     {"a.jpg", ".hidden/h.jpg", "images/i.jpg", "display/d.jpg", "Empty/Deeper/readme.txt",
      "Keep/k.jpg", "Website/images/w.jpg"},
     {"Nothing/At/All"},
     true,
     PageStyle::Classic,
     "Keep/index.html: ..\\index.html\n"
     "Website/images~2/index.html: ..\\..\\index.html ..\\index.html\n"
     "Website/index.html: ..\\index.html images~2\\index.html\n"
     "display/index.html: ..\\index.html\n"
     "images~2/index.html: ..\\index.html\n"
     "index.html: display\\index.html images~2\\index.html Keep\\index.html "
     "Website\\index.html\n"},
    {"BesidePicturesOnlyTheAlbumsOwnFoldersAreLeftOut",
     {"a.jpg", "images/i.jpg", "Trip/display/d.jpg", "Trip/Day 1/b.jpg", "Trip/images/i.jpg"},
     {},
     true,
     PageStyle::Classic,
     "Trip/Day 1/index.html: ..\\..\\index.html ..\\index.html\n"
     "Trip/display/index.html: ..\\..\\index.html ..\\index.html\n"
     "Trip/index.html: ..\\index.html Day 1\\index.html display\\index.html\n"
     "index.html: Trip\\index.html\n",
     true},
    {"NamesNoPathCanHoldKeptBesidePictures",
     {"Party 10:30/a.jpg", "Best?/b.jpg", "Tab\there/c.jpg", "Say \"cheese\" <1>|*/d.jpg"},
     {},
     false,
     PageStyle::Classic,
     "Best?/index.html: ..\\index.html\n"
     "Party 10:30/index.html: ..\\index.html\n"
     "Say \"cheese\" <1>|*/index.html: ..\\index.html\n"
     "Tab\there/index.html: ..\\index.html\n"
     "index.html: Best%3F\\index.html Party 10%3A30\\index.html "
     "Say %22cheese%22 %3C1%3E%7C%2A\\index.html Tab%09here\\index.html\n"},
    {"NamesNoPathCanHoldGetSafeAlbumFolders",
     {"Party 10:30/a.jpg", "Best?/b.jpg", "Tab\there/c.jpg"},
     {},
     true,
     PageStyle::Classic,
     "Best_/index.html: ..\\index.html\n"
     "Party_10_30/index.html: ..\\index.html\n"
     "Tab_here/index.html: ..\\index.html\n"
     "index.html: Best_\\index.html Party_10_30\\index.html Tab_here\\index.html\n"},
    {"NamesNoPathCanHoldModernBesidePictures",
     {"Party 10:30/a.jpg", "Best?/b.jpg"},
     {},
     true,
     PageStyle::Modern,
     "Best?/index.html: ../index.html\n"
     "Party 10:30/index.html: ../index.html\n"
     "index.html: Best%3F/index.html Party%2010%3A30/index.html\n",
     true},
    {"NoCopyKeepsFolderNames",
     {"a.jpg", "Day 1/b.jpg"},
     {},
     false,
     PageStyle::Classic,
     "Day 1/index.html: ..\\index.html\n"
     "index.html: Day 1\\index.html\n"},
    {"Modern",
     {"a.jpg", "Trip/Day 1/b.jpg", "Trip/c.jpg"},
     {},
     true,
     PageStyle::Modern,
     "Trip/Day_1/index.html: ../../index.html ../index.html\n"
     "Trip/index.html: ../index.html Day_1/index.html\n"
     "index.html: Trip/index.html\n"},
    {"ModernNoCopy",
     {"a.jpg", "Day 1/Deeper/b.jpg"},
     {},
     false,
     PageStyle::Modern,
     "Day 1/Deeper/index.html: ../../index.html ../index.html\n"
     "Day 1/index.html: ../index.html Deeper/index.html\n"
     "index.html: Day%201/index.html\n"},
    {"NamesThatNeedEncodingAtEveryLevel",
     {"100% #1/Caf\xC3\xA9 & co/50% off #2.jpg", "100% #1/a&amp;b/x.jpg"},
     {},
     true,
     PageStyle::Classic,
     "100%_#1/Caf\xC3\xA9_&_co/index.html: ..\\..\\index.html ..\\index.html\n"
     "100%_#1/a&amp;b/index.html: ..\\..\\index.html ..\\index.html\n"
     "100%_#1/index.html: ..\\index.html a&amp;amp;b\\index.html Caf%C3%A9_&_co\\index.html\n"
     "index.html: 100%25_%231\\index.html\n"},
    {"NamesThatNeedEncodingModern",
     {"100% #1/Caf\xC3\xA9 & co/50% off #2.jpg"},
     {},
     true,
     PageStyle::Modern,
     "100%_#1/Caf\xC3\xA9_&_co/index.html: ../../index.html ../index.html\n"
     "100%_#1/index.html: ../index.html Caf%C3%A9_%26_co/index.html\n"
     "index.html: 100%25_%231/index.html\n"},
};

// The fourth argument names each instance after Shape::name; gtest accepts only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(Cases, TreeShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// A tree without subfolders is the album a run without --recursive writes, byte for byte.
TEST(AlbumTree, WithoutSubfoldersIsTheLoneAlbumByteForByte) {
    // The byte-for-byte check is repeated for both page styles.
    for (const PageStyle style : {PageStyle::Classic, PageStyle::Modern}) {
        test::TempDir dir;
        picture(dir / "src/Beach day.jpg", 10);
        picture(dir / "src/Dog.jpg", 80);
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        settings.style = style;
        settings.sourceFolder = "C:\\src";
        settings.albumTitle = "Top";
        settings.albumFolder = "C:\\lone";
        fileSystem.createFolder(settings.albumFolder);
        RunObserver quiet;
        // A single-folder run writes into C:\lone. The tree run then writes the same source into
        // C:\album, so the two snapshots can be compared on one drive.
        runGeneration(settings, {{"Beach day.jpg", true}, {"Dog.jpg", true}}, fileSystem, quiet);
        settings.albumFolder = "C:\\album";
        runTreeOf(fileSystem, settings);
        EXPECT_EQ(snapshot(dir / "album"), snapshot(dir / "lone"));
    }
}

// The index lists sub-albums before its pictures, in the same table and cells: the cover is the
// first included picture found depth first, with the folder's name and all the pictures it holds.
TEST(AlbumTree, ClassicIndexShowsSubAlbumsBeforePictures) {
    // Two pictures per row. Trip's cover is a.jpg from "Day 1", not the b.jpg written first,
    // because the folders are read by name, depth first; its count of 3 covers both days.
    test::TempDir dir;
    picture(dir / "src/z.jpg");
    picture(dir / "src/Trip/Day 2/b.jpg");
    picture(dir / "src/Trip/Day 1/a.jpg");
    picture(dir / "src/Trip/Day 1/c.jpg");
    FileSystem fileSystem(test::driveCOn(dir));
    AlbumSettings settings;
    settings.picturesPerRow = 2;
    runTreeOf(fileSystem, settings);
    const std::string top = test::readHostFile(dir / "album/index.html");
    EXPECT_NE(top.find("<tr>\r\n<td>\r\n<a href=\"Trip\\index.html\"><img "
                       "src=\"Trip\\Day_1\\images\\a-small.jpg\" border=\"0\"></a><br>\r\n"
                       "<font face=\"Verdana, Arial, Helvetica, sans-serif\" size=\"2\" "
                       "color=\"#000000\"><a href=\"Trip\\index.html\">Trip</a><br>3 pictures"
                       "</font>\r\n</td>\r\n</tr>\r\n<tr>\r\n<td>\r\n<a href=\"z.html\">"),
              std::string::npos)
        << top;
    const std::string trip = test::readHostFile(dir / "album/Trip/index.html");
    EXPECT_NE(trip.find("Day 1</a><br>2 pictures"), std::string::npos);
    EXPECT_NE(trip.find("Day 2</a><br>1 picture</font>"), std::string::npos);
    EXPECT_LT(trip.find("Day 1</a>"), trip.find("Day 2</a>"));
    // Trip's heading links its parent by the parent's title, then names Trip itself.
    EXPECT_NE(trip.find("<a href=\"..\\index.html\">Top</a> / Trip</font>"), std::string::npos);
    // A picture page's Back leads to its own folder's index.
    EXPECT_NE(
        test::readHostFile(dir / "album/Trip/Day_1/a.html").find("<a href=\"index.html\">Back</a>"),
        std::string::npos);
}

// In the modern style a sub-album is a tile in the rows like a picture: its cover's row
// thumbnails at 1x and 2x (where the cover is taller than a row), at their size, in the cover's
// proportion. A cover that got none (gone since its folder was listed) keeps the classic
// thumbnail. A re-run that reuses every row thumbnail writes the same page.
TEST(AlbumTree, ModernTilesShowTheCoversRowThumbnails) {
    // Row thumbnails come from the cover's own size, so each picture here is sized to reach a
    // different case.
    test::TempDir dir;
    const auto sized = [&](const std::string& path, int width, int height) {
        fs::create_directories(fs::path(dir / path).parent_path());
        test::writeHostFile(dir / path, test::gradientJpeg(width, height));
    };
    sized("src/a.jpg", 24, 16);
    sized("src/Trip/Day 1/b.jpg", 300, 450); // found through a folder without pictures
    sized("src/Small/c.jpg", 60, 40);
    sized("src/Gone/d.jpg", 40, 40);
    const std::string record = dir / "record";
    AlbumSettings settings;
    settings.style = PageStyle::Modern;
    settings.sourceFolder = "C:\\src";
    settings.albumFolder = "C:\\album";
    settings.albumTitle = "Top";
    const auto run = [&] {
        FileSystem fileSystem(test::driveCOn(dir));
        fileSystem.createFolder(settings.albumFolder);
        const PictureTree pictures = PictureTree::scan(
            fileSystem, settings.sourceFolder, PictureOrder::Name, folderTreeOptionsFor(settings));
        // d.jpg is removed between the scan and the run, so Gone's cover is listed but no row
        // thumbnail can be made. It is written back afterwards, so the second run starts from the
        // same files.
        fs::remove(dir / "src/Gone/d.jpg");
        const AlbumTreePlan tree = planTree(settings, pictures.albumFolders());
        RunObserver quiet;
        RunOptions options(2);
        options.recordFolder = record;
        runTree(tree, fileSystem, quiet, options);
        sized("src/Gone/d.jpg", 40, 40);
        return test::readHostFile(dir / "album/index.html");
    };
    const std::string top = run();

    struct Tile {
        const char* markup;
        const char* rule; // empty: none
    };
    // Small: 60x40 gives the rule --r:1.5 and no 2x copy. Trip: 300x450 gives 133x200 row
    // thumbnails and a 267w 2x copy. Its rule, 0.665, is 133/200 from the rounded thumbnail, not
    // 300/450. Gone has only the classic d-small.jpg and no rule.
    const Tile tiles[] = {
        {"<li class=\"album\" id=\"a1\"><a href=\"Gone/index.html\"><img "
         "src=\"Gone/images/d-small.jpg\" width=\"120\" height=\"100\" alt=\"\" "
         "fetchpriority=\"high\"><p><span>Gone</span>1 picture</p></a></li>\n",
         ""},
        {"<li class=\"album\" id=\"a2\"><a href=\"Small/index.html\"><img "
         "src=\"Small/images/rows/c.jpg\" width=\"60\" height=\"40\" alt=\"\" "
         "fetchpriority=\"high\"><p><span>Small</span>1 picture</p></a></li>\n",
         "#a2{--r:1.5}\n"},
        {"<li class=\"album\" id=\"a3\"><a href=\"Trip/index.html\"><img "
         "src=\"Trip/Day_1/images/rows/b.jpg\" srcset=\"Trip/Day_1/images/rows/b.jpg 133w, "
         "Trip/Day_1/images/rows2x/b.jpg 267w\" sizes=\"(max-width:600px) min(calc(100vw - 12px), "
         "159.6px), 133px\" "
         "width=\"133\" height=\"200\" alt=\"\" fetchpriority=\"high\"><p><span>Trip</span>1 "
         "picture</p></a></li>\n",
         "#a3{--r:0.665}\n"},
    };
    for (const Tile& tile : tiles) {
        EXPECT_NE(top.find(tile.markup), std::string::npos) << tile.markup << top;
        if (*tile.rule) {
            EXPECT_NE(top.find(tile.rule), std::string::npos) << tile.rule << top;
        }
    }
    EXPECT_EQ(top.find("#a1{"), std::string::npos) << top;
    // The tiles come before the pictures, in the same list.
    EXPECT_LT(top.find("id=\"a3\""), top.find("id=\"p1\""));
    for (const char* file : {"Small/images/rows/c.jpg", "Trip/Day_1/images/rows/b.jpg",
                             "Trip/Day_1/images/rows2x/b.jpg"})
        EXPECT_TRUE(test::hostExists(dir / (std::string("album/") + file))) << file;

    // A second run reuses every row thumbnail and must write the same index.
    EXPECT_EQ(run(), top);
}

// Sub-albums follow the picture order: taken and modified by their first picture's time.
TEST(AlbumTree, SubAlbumsFollowThePictureOrder) {
    test::TempDir dir;
    picture(dir / "src/B 10/x.jpg");
    picture(dir / "src/b 9/x.jpg");
    picture(dir / "src/A/x.jpg");
    // Sets a file's time from Unix seconds by offsetting from now, since file_time_type's clock is
    // not tied to time_t.
    const auto setTime = [&](const std::string& path, std::time_t seconds) {
        fs::last_write_time(path, fs::file_time_type::clock::now() -
                                      std::chrono::seconds(std::time(nullptr) - seconds));
    };
    setTime(dir / "src/A/x.jpg", 3000000);
    setTime(dir / "src/B 10/x.jpg", 1000000);
    setTime(dir / "src/b 9/x.jpg", 2000000);
    // Name compares bytewise (upper case first), so "B 10" comes before "b 9". Natural puts 9
    // before 10. Modified and Taken go from oldest to newest: 1000000, 2000000, 3000000.
    const std::map<PictureOrder, std::string> expected = {
        {PictureOrder::Name, "A B_10 b_9"},
        {PictureOrder::Natural, "A b_9 B_10"},
        {PictureOrder::Modified, "B_10 b_9 A"},
        // No EXIF date: the file time stands in.
        {PictureOrder::Taken, "B_10 b_9 A"},
    };
    for (const auto& [order, names] : expected) {
        FileSystem fileSystem(test::driveCOn(dir));
        const TreeRun run = runTreeOf(fileSystem, {}, {}, order);
        std::string shown;
        // An indexReference reads "B_10\index.html"; the part before the first backslash is the
        // sub-album's folder.
        for (const SubAlbumEntry& album : run.tree.folders.front().plan.subAlbums)
            shown += (shown.empty() ? "" : " ") +
                     album.indexReference.substr(0, album.indexReference.find('\\'));
        EXPECT_EQ(shown, names) << static_cast<int>(order);
    }
}

// One run for the whole tree: one count over every folder's pictures, in the order the run
// takes them, each sub-album before the album above it.
TEST(AlbumTree, OneProgressCountOverTheWholeTree) {
    test::TempDir dir;
    picture(dir / "src/a.jpg");
    picture(dir / "src/Trip/b.jpg");
    picture(dir / "src/Trip/Day/c.jpg");
    picture(dir / "src/Trip/Day/d.jpg");
    FileSystem fileSystem(test::driveCOn(dir));
    test::RunRecorder progress;
    const TreeRun run = runTreeOf(fileSystem, {}, {}, PictureOrder::Name, &progress);
    // Four pictures in the whole tree, so one count is started over all four, not one per folder.
    EXPECT_EQ(progress.stages.front(), "started 4");
    std::vector<std::string> steps;
    // Each progress line starts with its step, for example "1/4 …"; only that word is kept.
    for (const std::string& step : progress.progress)
        steps.push_back(step.substr(0, step.find(' ')));
    EXPECT_EQ(steps, (std::vector<std::string>{"1/4", "2/4", "3/4", "4/4"}));
    EXPECT_EQ(run.statistics.pictures, 4);
    EXPECT_EQ(run.statistics.thumbnails, 4);
}

// A re-run reuses every output across the tree and leaves the album a full run writes; a
// folder gone from the tree is gone from its parent's index, as a removed picture is.
TEST(AlbumTree, IncrementalRunAcrossTheTree) {
    test::TempDir dir;
    picture(dir / "src/a.jpg");
    picture(dir / "src/Trip/b.jpg");
    picture(dir / "src/Trip/Day 1/c.jpg");
    picture(dir / "src/Gone/d.jpg");
    const std::string record = dir / "record";
    {
        FileSystem fileSystem(test::driveCOn(dir));
        const TreeRun first = runTreeOf(fileSystem, {}, record);
        EXPECT_EQ(first.statistics.reused, 0);
    }
    const Snapshot full = snapshot(dir / "album");
    {
        FileSystem fileSystem(test::driveCOn(dir));
        const TreeRun again = runTreeOf(fileSystem, {}, record);
        // Four pictures, each with a copy and a thumbnail, make 8 outputs, and all 8 are reused
        // with no thumbnail made.
        EXPECT_EQ(again.statistics.outputs, 8);
        EXPECT_EQ(again.statistics.reused, 8) << "copies and thumbnails of every folder";
        EXPECT_EQ(again.statistics.thumbnails, 0);
    }
    EXPECT_EQ(snapshot(dir / "album"), full);

    // A picture changed deep down is made again, and only it.
    picture(dir / "src/Trip/Day 1/c.jpg", 90);
    fs::remove_all(dir / "src/Gone");
    {
        FileSystem fileSystem(test::driveCOn(dir));
        const TreeRun changed = runTreeOf(fileSystem, {}, record);
        // Gone's picture has left and c.jpg has changed. Three pictures give 6 outputs: the 4 of a
        // and b are reused, and c's 2 are made again.
        EXPECT_EQ(changed.statistics.outputs, 6);
        EXPECT_EQ(changed.statistics.reused, 4);
    }
    // A first run on a copy of the changed source gives the album that the incremental run must
    // equal, folders included.
    test::TempDir fresh;
    fs::copy(dir / "src", fresh / "src", fs::copy_options::recursive);
    {
        FileSystem fileSystem(test::driveCOn(fresh));
        runTreeOf(fileSystem, {});
    }
    // Exactly what a first run writes: the gone folder's files and the folders that held them
    // are gone too.
    EXPECT_EQ(snapshot(dir / "album", {.listFolders = true}),
              snapshot(fresh / "album", {.listFolders = true}));
    EXPECT_FALSE(test::hostExists(dir / "album/Gone"));
    EXPECT_EQ(test::readHostFile(dir / "album/index.html").find("Gone"), std::string::npos);
}

// Links that lead back up or twice to one folder are entered once; the walk says which it
// skipped.
TEST(AlbumTree, SymbolicLinkLoopsAreEnteredOnce) {
    test::TempDir dir;
    picture(dir / "src/a.jpg");
    picture(dir / "src/Trip/b.jpg");
    // Three links: "up" points back to src, "Zagain" is a second way into Trip, and "self" points
    // to itself.
    fs::create_directory_symlink("..", dir / "src/Trip/up");
    fs::create_directory_symlink(dir / "src/Trip", dir / "src/Zagain");
    fs::create_directory_symlink(dir / "src/self", dir / "src/self"); // a link to itself
    FileSystem fileSystem(test::driveCOn(dir));
    const TreeRun run = runTreeOf(fileSystem, {});
    std::string skipped;
    // Reasons are cut to 20 characters. For "self", reading fails the way the platform fails on a
    // link loop (ELOOP, "too many levels…").
    for (const LeftOutFolder& folder : run.skipped)
        skipped += folder.path + " " + folder.reasonText().substr(0, 20) + "\n";
    EXPECT_EQ(skipped, "C:\\src\\self cannot be read: too \n"
                       "C:\\src\\Zagain is a folder the albu\n"
                       "C:\\src\\Trip\\up is a folder the albu\n");
    // The top folder and Trip, each entered once, whichever link leads to them again.
    EXPECT_EQ(run.tree.folders.size(), 2u) << "the top, and Trip once";
    EXPECT_EQ(brokenLinks(dir / "album"), "");
}

// A folder that cannot be read is skipped, with the reason, and the rest is written.
TEST(AlbumTree, UnreadableFolderIsSkippedWithTheReason) {
    // Root reads folders whatever their permissions, so as root the check runs in a child process
    // as nobody, or is skipped when that is not possible.
    const bool asNobody = ::geteuid() == 0;
    if (asNobody && !test::canBecomeNobody())
        GTEST_SKIP() << "running as root, and cannot drop privileges to nobody here";
    test::TempDir dir;
    picture(dir / "src/a.jpg");
    picture(dir / "src/Locked/b.jpg");
    picture(dir / "src/Open/c.jpg");
    // Every path is opened to all users, so nobody can still read and write the test tree; only
    // Locked is then shut.
    fs::permissions(dir.path(), fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(entry.path(), fs::perms::all);
    fs::permissions(dir / "src/Locked", fs::perms::none);
    const auto report = [&] {
        FileSystem fileSystem(test::driveCOn(dir));
        // One job, so the run writes the folders in a fixed order.
        const TreeRun run = runTreeOf(fileSystem, {}, {}, PictureOrder::Name, nullptr, 1);
        std::string lines;
        for (const LeftOutFolder& folder : run.skipped)
            lines += folder.path + " " + folder.reasonText() + "\n";
        return lines + albumStructure(dir / "album");
    };
    const std::string expected = "C:\\src\\Locked cannot be read: permission denied; give "
                                 "yourself the right to read it to take its pictures in\n"
                                 "Open/index.html: ..\\index.html\n"
                                 "index.html: Open\\index.html\n";
    if (asNobody)
        EXPECT_EQ(test::inChild([&] { return test::becomeNobody() ? report() : "no"; }).report,
                  expected);
    else
        EXPECT_EQ(report(), expected);
}

// 64 levels deep, each with a picture: every level an album, every link working.
TEST(AlbumTree, SixtyFourLevelsDeep) {
    test::TempDir dir;
    std::string path = "src";
    for (int level = 0; level < 64; ++level) {
        path += "/L" + std::to_string(level);
        picture(dir / (path + "/p.jpg"), level);
    }
    FileSystem fileSystem(test::driveCOn(dir));
    const TreeRun run = runTreeOf(fileSystem, {});
    // The top folder plus one for each of the 64 levels.
    EXPECT_EQ(run.tree.folders.size(), 65u);
    EXPECT_EQ(run.tree.pictureCount(), 64);
    // The deepest album has 64 folders above it: the top and L0 to L62.
    EXPECT_EQ(run.tree.folders.back().plan.above.size(), 64u);
    EXPECT_EQ(brokenLinks(dir / "album"), "");
}

// Ten thousand folders are walked once each; only those with pictures become albums. In memory
// where the machine offers it: removing ten thousand folders from a busy disk takes long.
TEST(AlbumTree, TenThousandFolders) {
    // TMPDIR points to /dev/shm only while the TempDir is made, then goes back to its old value,
    // or is unset, so later tests are not affected.
    const char* memory = "/dev/shm";
    const char* temporary = std::getenv("TMPDIR");
    if (fs::is_directory(memory))
        ::setenv("TMPDIR", memory, 1);
    test::TempDir dir;
    if (temporary)
        ::setenv("TMPDIR", temporary, 1);
    else
        ::unsetenv("TMPDIR");
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 100; ++b)
            fs::create_directories(dir / ("src/F" + std::to_string(a) + "/G" + std::to_string(b)));
    picture(dir / "src/F7/G42/p.jpg");
    picture(dir / "src/F99/G99/q.jpg");
    FileSystem fileSystem(test::driveCOn(dir));
    const TreeRun run = runTreeOf(fileSystem, {});
    // Only the top, F7, F7/G42, F99 and F99/G99 hold pictures or lead to them.
    EXPECT_EQ(run.tree.folders.size(), 5u);
    EXPECT_EQ(albumStructure(dir / "album"),
              "F7/G42/index.html: ..\\..\\index.html ..\\index.html\n"
              "F7/index.html: ..\\index.html G42\\index.html\n"
              "F99/G99/index.html: ..\\..\\index.html ..\\index.html\n"
              "F99/index.html: ..\\index.html G99\\index.html\n"
              "index.html: F7\\index.html F99\\index.html\n");
}

// Two folders that would share one album folder: the later one in listing order takes the
// next free name, the same on every run, and the plan says so.
TEST(AlbumTree, FoldersSharingAnAlbumFolderNameGetOnesOfTheirOwn) {
    test::TempDir dir;
    picture(dir / "src/Day 1/a.jpg");
    picture(dir / "src/Day_1/b.jpg");
    picture(dir / "src/day_1/c.jpg");
    // Run twice on one album: the names taken must be the same the second time.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        FileSystem fileSystem(test::driveCOn(dir));
        const TreeRun result = runTreeOf(fileSystem, {});
        EXPECT_TRUE(result.tree.leftOut.empty());
        std::vector<std::string> renamed;
        for (const AlbumTreePlan::Renamed& folder : result.tree.renamed)
            renamed.push_back(folder.sourceFolder + " -> " + folder.albumFolder);
        // "Day 1" becomes Day_1 and keeps it. "Day_1" takes ~2. "day_1" takes ~3, so a name
        // differing only in case is counted as taken too.
        EXPECT_EQ(renamed, (std::vector<std::string>{"C:\\src\\Day_1 -> C:\\album\\Day_1~2",
                                                     "C:\\src\\day_1 -> C:\\album\\day_1~3"}));
        EXPECT_TRUE(test::hostExists(dir / "album/Day_1/a.html"));
        EXPECT_TRUE(test::hostExists(dir / "album/Day_1~2/b.html"));
        EXPECT_TRUE(test::hostExists(dir / "album/day_1~3/c.html"));
        EXPECT_EQ(brokenLinks(dir / "album"), "");
    }
}

// Every folder the run makes holds something: pictures too small for a display copy get no
// display folder, a folder of sub-albums only and no redirect page gets no image subfolder.
TEST(AlbumTree, NoEmptyFolderIsMade) {
    test::TempDir dir;
    picture(dir / "src/a.jpg");
    picture(dir / "src/Trip/Day/b.jpg");
    FileSystem fileSystem(test::driveCOn(dir));
    AlbumSettings settings;
    settings.style = PageStyle::Modern;
    // The 24x16 pictures are below the display size, so no display folder is expected.
    settings.displaySize = 1024;
    // Without a redirect page, Trip, which holds only a sub-album, has nothing for an image
    // subfolder; Day, with its picture, still has one.
    settings.redirectPage = false;
    runTreeOf(fileSystem, settings);
    std::vector<std::string> empty;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "album"))
        if (entry.is_directory() && fs::is_empty(entry.path()))
            empty.push_back(fs::relative(entry.path(), dir / "album").string());
    EXPECT_EQ(empty, std::vector<std::string>());
    EXPECT_FALSE(test::hostExists(dir / "album/Trip/images"));
    EXPECT_TRUE(test::hostExists(dir / "album/Trip/Day/images"));
}

// Written beside its pictures without an image subfolder, a tree keeps its folders: each
// sub-album lies in its own folder, its display and row folders in it, and a second run finds
// its own folders and files and takes none of them for pictures or albums.
TEST(AlbumTree, BesideThePicturesWithoutAnImageSubfolder) {
    test::TempDir dir;
    picture(dir / "src/Trip/Day 2/a.jpg");
    fs::create_directories(dir / "src/Trip/Day 1");
    // Only big.jpg is larger than the display size of 200, so only "Day 1" gets display and
    // display2x folders; "Day 2" gets row folders only.
    test::writeHostFile(dir / "src/Trip/Day 1/big.jpg", test::gradientJpeg(640, 480));
    AlbumSettings settings;
    settings.albumFolder = "C:\\src";
    // An empty image subfolder puts the copies and thumbnail folders directly in each album
    // folder, beside the pictures.
    settings.imageSubfolder = "";
    settings.style = PageStyle::Modern;
    settings.displaySize = 200;
    const std::string src = dir / "src";
    const std::string record = dir / "record";
    {
        FileSystem fileSystem(test::driveCOn(dir));
        runTreeOf(fileSystem, settings, record);
    }
    const Snapshot written = snapshot(src, {.listFolders = true});
    std::set<std::string> folders;
    for (const auto& [path, bytes] : written)
        if (bytes == "<folder>")
            folders.insert(path);
    EXPECT_EQ(folders,
              (std::set<std::string>{"Trip", "Trip/Day 1", "Trip/Day 1/display",
                                     "Trip/Day 1/display2x", "Trip/Day 1/rows", "Trip/Day 1/rows2x",
                                     "Trip/Day 2", "Trip/Day 2/rows", "Trip/Day 2/rows2x"}));
    EXPECT_EQ(albumStructure(src), "Trip/Day 1/index.html: ../../index.html ../index.html\n"
                                   "Trip/Day 2/index.html: ../../index.html ../index.html\n"
                                   "Trip/index.html: ../index.html Day%201/index.html "
                                   "Day%202/index.html\n"
                                   "index.html: Trip/index.html\n");
    EXPECT_EQ(brokenLinks(src), "");

    {
        FileSystem fileSystem(test::driveCOn(dir));
        // The second walk must find the same four albums (top, Trip, Day 1, Day 2) and two
        // pictures, and not take display or rows folders, or their files, for albums or pictures.
        const TreeRun again = runTreeOf(fileSystem, settings, record);
        EXPECT_EQ(again.tree.folders.size(), 4u);
        EXPECT_EQ(again.tree.pictureCount(), 2);
    }
    const Snapshot now = snapshot(src, {.listFolders = true});
    EXPECT_EQ(test::names(now), test::names(written));
    EXPECT_TRUE(now == written) << "the same files, some with other bytes";
}

// Excluded pictures count nowhere; a folder whose pictures are all excluded is left out.
TEST(AlbumTree, ExclusionsPerFolder) {
    test::TempDir dir;
    picture(dir / "src/a.jpg");
    picture(dir / "src/Trip/b.jpg");
    picture(dir / "src/Trip/c.jpg");
    picture(dir / "src/Other/d.jpg");
    FileSystem fileSystem(test::driveCOn(dir));
    // The scan is driven directly here, so single pictures can be excluded before planning.
    PictureTree pictures = PictureTree::scan(fileSystem, "C:\\src", PictureOrder::Name);
    const std::size_t trip = *pictures.findFolder("Trip");
    pictures.folders()[trip].pictures.setIncluded(*pictures.folders()[trip].pictures.find("b.jpg"),
                                                  false);
    // The trailing slash is taken here as it is for "Trip" above.
    const std::size_t other = *pictures.findFolder("Other/");
    // Other's only picture is excluded, so Other is left out of the plan.
    pictures.folders()[other].pictures.setIncluded(0, false);
    AlbumSettings settings;
    settings.sourceFolder = "C:\\src";
    settings.albumFolder = "C:\\album";
    const AlbumTreePlan tree = planTree(settings, pictures.albumFolders());
    // The top folder and Trip; Other is gone.
    ASSERT_EQ(tree.folders.size(), 2u);
    EXPECT_EQ(tree.pictureCount(), 2);
    ASSERT_EQ(tree.folders[0].plan.subAlbums.size(), 1u);
    EXPECT_EQ(tree.folders[0].plan.subAlbums[0].pictureCount, 1);
    // With b.jpg excluded, the cover is the next included picture, c.jpg, and the count is 1.
    EXPECT_EQ(tree.folders[0].plan.subAlbums[0].coverReference, "Trip\\images\\c-small.jpg");
}

class RecursiveCli : public ::testing::Test {
protected:
    RecursiveCli() {
        fs::create_directories(config / "ombrel-photo-album");
        // The config folder's drives file maps D: to the temp folder; the runs use that config.
        test::writeHostFile(config / "ombrel-photo-album/drives", "D: " + dir.path() + "\n");
        picture(dir / "src/a.jpg");
        picture(dir / "src/Trip/Day 1/b.jpg");
        picture(dir / "src/Trip/Day 1/c.jpg");
        picture(dir / "src/Trip/Day 2/d.jpg");
    }
    test::Result run(const std::string& options) {
        // --album and SOURCE are added last, each in single quotes; options put earlier may use
        // shell quoting too.
        return test::runAlbum(config, options + " --album '" + (dir / "album") + "' '" +
                                          (dir / "src") + "'");
    }
    test::TempDir config;
    test::TempDir dir;
};

// --exclude names a picture or a folder by its path below SOURCE.
TEST_F(RecursiveCli, ExcludeTakesAPathBelowSource) {
    const test::Result result =
        run("--recursive --exclude 'Trip/Day 1/b.jpg' --exclude 'Trip\\Day 2' --exclude a.jpg");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(albumStructure(dir / "album"),
              "Trip/Day_1/index.html: ..\\..\\index.html ..\\index.html\n"
              "Trip/index.html: ..\\index.html Day_1\\index.html\n"
              "index.html: Trip\\index.html\n");
    EXPECT_FALSE(test::hostExists(dir / "album/Trip/Day_1/b.html"));
    EXPECT_TRUE(test::hostExists(dir / "album/Trip/Day_1/c.html"));
    EXPECT_FALSE(test::hostExists(dir / "album/a.html"));

    const test::Result wrong = run("--recursive --exclude 'Trip/Day 3/b.jpg'");
    // An --exclude that names no picture or folder stops the run with status 2 and says which one
    // it was.
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.output.find("--exclude 'Trip/Day 3/b.jpg' is no listed picture or folder "
                                "below SOURCE"),
              std::string::npos)
        << wrong.output;
}

// What the walk and the plan skip, and an album folder that takes another name than its folder,
// is said on stderr with host paths, with what to do where the user can do something, and
// --check counts it; without --recursive the subfolders are not looked at.
TEST_F(RecursiveCli, SkippedFoldersAreReported) {
    const std::string src = dir / "src";
    const std::string album = dir / "album";
    struct SkipCase {
        const char* name;
        std::string added; // below src, removed after the case
        std::function<void()> prepare;
        std::string options;
        std::string line;
    };
    // Each case adds one thing to the tree and gives the one warning line expected from
    // --recursive --check.
    const SkipCase cases[] = {
        {"a link back up", "Trip/up", [&] { fs::create_directory_symlink("..", src + "/Trip/up"); },
         "",
         "skipped " + src +
             "/Trip/up: it is a folder the album already holds (a link back "
             "up, or a second link to one folder); its pictures are in the album once, where it "
             "is first reached"},
        {"two folders with one album folder", "Trip/Day_1",
         [&] { picture(src + "/Trip/Day_1/e.jpg"); }, "",
         src + "/Trip/Day_1 -> " + album +
             "/Trip/Day_1~2: another folder of the album takes its own name"},
        {"a folder whose album folder is the image subfolder", "pic files",
         [&] { picture(src + "/pic files/f.jpg"); }, "--subfolder pic_files ",
         src + "/pic files -> " + album +
             "/pic_files~2: another folder of the album takes its own name"},
        {"a folder whose name no album folder can hold", "Party 10:30",
         [&] { picture(src + "/Party 10:30/g.jpg"); }, "",
         src + "/Party 10:30 -> " + album +
             "/Party_10_30: its own name holds characters an album folder cannot hold"},
        {"a folder with a backslash in its name", "back\\slash",
         [&] { picture(src + "/back\\slash/i.jpg"); }, "",
         "skipped " + src +
             "/back\\slash: it has a backslash in its name, which no path of the album can "
             "hold; rename the folder to take its pictures in"},
        {"a hidden folder of pictures", ".secret", [&] { picture(src + "/.secret/h.jpg"); }, "",
         "skipped " + src +
             "/.secret: it is hidden (its name starts with a dot); rename it without the dot to "
             "take its pictures in"},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the tree; each removes what it added, and the album, at the end of its
        // loop, so the next case starts fresh.
        c.prepare();
        const test::Result check = run(c.options + "--recursive --check");
        // A warning makes --check return 1. Without --recursive the subfolders are never looked
        // at, so the same tree checks with 0.
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.output, "ombrel-album: warning: " + c.line + "\n");
        const test::Result flat = run(c.options + "--check");
        EXPECT_EQ(flat.status, 0) << flat.output;
        const test::Result written = run(c.options + "--recursive --quiet");
        EXPECT_EQ(written.status, 0) << written.output;
        EXPECT_EQ(brokenLinks(album), "");
        fs::remove_all(src + "/" + c.added);
        fs::remove_all(album);
    }
}

// A sub-album gone from SOURCE: --check names its files and the folders that held them, and
// the run leaves no trace of it.
TEST_F(RecursiveCli, CheckNamesTheFoldersAGoneSubAlbumLeaves) {
    ASSERT_EQ(run("--recursive --quiet").status, 0);
    fs::remove_all(dir / "src/Trip/Day 2");
    const std::string album = dir / "album";
    // After Day 2 is removed from SOURCE, the check warns about every file and folder of the gone
    // sub-album.
    const test::Result check = run("--recursive --check");
    EXPECT_EQ(check.status, 1);
    const std::string folderLine =
        " will be removed: an earlier run made this folder, and nothing is left in it\n";
    for (const std::string& line :
         {"ombrel-album: warning: " + album + "/Trip/Day_2/index.html will be removed",
          "ombrel-album: warning: " + album + "/Trip/Day_2/images/d.jpg will be removed",
          "ombrel-album: warning: " + album + "/Trip/Day_2/images" + folderLine,
          "ombrel-album: warning: " + album + "/Trip/Day_2" + folderLine})
        EXPECT_NE(check.output.find(line), std::string::npos) << line << check.output;
    // The sub-album's index, its picture's page, copy and thumbnail, its redirect page, and its
    // two folders: nothing else.
    EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'), 7) << check.output;

    ASSERT_EQ(run("--recursive --quiet").status, 0);
    EXPECT_FALSE(test::hostExists(album + "/Trip/Day_2"));
    EXPECT_EQ(albumStructure(album), "Trip/Day_1/index.html: ..\\..\\index.html ..\\index.html\n"
                                     "Trip/index.html: ..\\index.html Day_1\\index.html\n"
                                     "index.html: Trip\\index.html\n");
    // The run removed them, so a second check finds nothing more to report.
    const test::Result after = run("--recursive --check");
    EXPECT_EQ(after.status, 0) << after.output;
}

// The progress line counts the whole tree's pictures and names each by its host path below
// SOURCE.
TEST_F(RecursiveCli, ProgressCountsTheWholeTree) {
    const test::TerminalResult result = test::runOnTerminal(
        config, {"--recursive", "--jobs", "1", "--album", dir / "album", dir / "src"}, 200);
    ASSERT_EQ(result.status, 0) << result.terminal;
    for (const char* step :
         {"1/4 Trip/Day 1/b.jpg", "2/4 Trip/Day 1/c.jpg", "3/4 Trip/Day 2/d.jpg", "4/4 a.jpg"})
        EXPECT_NE(result.terminal.find(step), std::string::npos) << step << result.terminal;
}

// A picture that leaves a folder below SOURCE takes its files along, and only them: --check
// names them first, and the run says how many went. A picture the run would stop at is left out
// by its path below SOURCE.
TEST_F(RecursiveCli, WhatAFolderNoLongerHoldsLeavesTheAlbum) {
    ASSERT_EQ(run("--recursive --quiet").status, 0);
    fs::remove(dir / "src/Trip/Day 1/b.jpg");
    test::writeHostFile(dir / "src/Trip/Day 2/e.jpg", "not a picture");
    const std::string album = dir / "album";
    const test::Result check = run("--recursive --check");
    // One warning for the non-JPEG file, and one for each of b.jpg's page, copy and thumbnail:
    // four lines.
    EXPECT_EQ(check.status, 1);
    for (const std::string& line :
         {"ombrel-album: warning: " + (dir / "src/Trip/Day 2/e.jpg") +
              " is not a JPEG picture: the run will stop there; --exclude 'Trip/Day 2/e.jpg' "
              "leaves it out\n",
          "ombrel-album: warning: " + album +
              "/Trip/Day_1/b.html will be removed: an earlier run wrote it, this one does "
              "not\n",
          "ombrel-album: warning: " + album +
              "/Trip/Day_1/images/b-small.jpg will be removed: an earlier run wrote it, this "
              "one does not\n",
          "ombrel-album: warning: " + album +
              "/Trip/Day_1/images/b.jpg will be removed: an earlier run wrote it, this one "
              "does not\n"})
        EXPECT_NE(check.output.find(line), std::string::npos) << line << check.output;
    EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'), 4) << check.output;

    // The non-JPEG file is removed first, so the real run does not stop there.
    fs::remove(dir / "src/Trip/Day 2/e.jpg");
    const test::TerminalResult result =
        test::runOnTerminal(config, {"--recursive", "--album", album, dir / "src"}, 200);
    ASSERT_EQ(result.status, 0) << result.terminal;
    // The three files of b.jpg, and nothing of Day 2 or the other pictures.
    EXPECT_NE(result.terminal.find(", 3 files no longer in the album removed"), std::string::npos)
        << result.terminal;
    EXPECT_FALSE(test::hostExists(album + "/Trip/Day_1/b.html"));
    EXPECT_FALSE(test::hostExists(album + "/Trip/Day_1/images/b.jpg"));
    EXPECT_TRUE(test::hostExists(album + "/Trip/Day_1/c.html"));
    EXPECT_TRUE(test::hostExists(album + "/Trip/Day_2/d.html"));
    EXPECT_TRUE(test::hostExists(album + "/a.html"));
    EXPECT_EQ(brokenLinks(album), "");
}

} // namespace
} // namespace ombrel
