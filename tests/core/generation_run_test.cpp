/*
 * Tests album generation end to end on a temporary host folder mapped as drive C. Each test checks
 * the files left on disk, the exact page HTML, and the stages and progress a RunRecorder collects.
 * The GenerationRun fixture makes C:\Photos both the source and the album folder. Tests either
 * call runGeneration directly or go through planRun, checkRun and runPlan, and they cover
 * exclusions, neighbour links, name clashes, stops on failing files and guards against overwriting
 * the user's pictures. ParallelRun repeats albums with 1, 2 and 4 jobs and requires identical
 * outcomes.
 */
#include "album/generation_run.h"
#include "album/run_check.h"
#include "album/thumbnail.h"
#include "album_snapshot.h"
#include "platform/errors.h"
#include "run_recorder.h"
#include "selection/folder_scan.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <jerror.h>
#include <map>

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using test::names;
using test::snapshot;
using test::Snapshot;

// The dir member is declared before fileSystem, so it is constructed first and the initializer can
// map drive C onto it. Reordering these members would hand driveCOn an unconstructed TempDir.
class GenerationRun : public ::testing::Test {
protected:
    GenerationRun() : fileSystem(test::driveCOn(dir)) {
        fs::create_directory(dir / "Photos");
        settings.sourceFolder = "C:\\Photos";
        settings.albumFolder = "C:\\Photos";
        settings.albumTitle = "Photos";
    }

    void addPicture(const std::string& name, int width = 160, int height = 120) {
        test::writeHostFile(dir / ("Photos/" + name), test::gradientJpeg(width, height));
    }
    // Lists the source folder the way the program's own scan does, with every picture included.
    ImageList scanned() {
        ImageList images;
        for (const auto& name : listPictures(fileSystem, settings.sourceFolder))
            images.push_back({name, true});
        return images;
    }
    // Gives the host path of a file inside Photos; photos("") is the folder itself, which lets
    // tests wipe and recreate it.
    std::string photos(const std::string& name) { return dir / ("Photos/" + name); }

    test::TempDir dir;
    FileSystem fileSystem;
    AlbumSettings settings;
    test::RunRecorder observer;
};

TEST_F(GenerationRun, TypicalAlbumWithDefaults) {
    addPicture("Beach.jpg");
    addPicture("Dog.jpg", 120, 160);
    runGeneration(settings, scanned(), fileSystem, observer);

    // The started stage carries the picture count, and progress reports each picture as i/N in
    // list order.
    EXPECT_EQ(observer.stages, (std::vector<std::string>{"started 2", "finished"}));
    EXPECT_EQ(observer.progress, (std::vector<std::string>{"1/2 Beach.jpg", "2/2 Dog.jpg"}));
    // With default settings each picture gets a page beside the index, a copy and a -small
    // thumbnail under images, and images also receives an index.html.
    EXPECT_EQ(names(snapshot(dir / "Photos")),
              (std::vector<std::string>{"Beach.html", "Beach.jpg", "Dog.html", "Dog.jpg",
                                        "images/Beach-small.jpg", "images/Beach.jpg",
                                        "images/Dog-small.jpg", "images/Dog.jpg",
                                        "images/index.html", "index.html"}));
    // The copy is byte-for-byte the source picture.
    EXPECT_EQ(test::readHostFile(photos("images/Beach.jpg")),
              test::readHostFile(photos("Beach.jpg")));
    // Lines end in CRLF. The title cell spans one column more than the row holds: 5 here with the
    // default rows of four (see RowsKeepPositionsOfExcludedEntries), 3 with two per row in
    // ColoursFontAndSizeReachEveryPage. Image sources use backslashes.
    EXPECT_EQ(test::readHostFile(photos("index.html")),
              "<html><head><title>\r\nPhotos\r\n</title></head><body bgcolor=\"#FFFFFF\">\r\n"
              "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"3\">\r\n"
              "<tr><td colspan=\"5\" align=\"center\">\r\n"
              "<font face=\"Verdana, Arial, Helvetica, sans-serif\" size=\"4\" "
              "color=\"#000000\">Photos</font>\r\n"
              "</td></tr>\r\n<tr>\r\n<td>\r\n"
              "<a href=\"Beach.html\"><img src=\"images\\Beach-small.jpg\" border=\"0\"></a>\r\n"
              "</td>\r\n<td>\r\n"
              "<a href=\"Dog.html\"><img src=\"images\\Dog-small.jpg\" border=\"0\"></a>\r\n"
              "</td>\r\n</tr>\r\n</table>\r\n</body></html>\r\n");
    const std::string dogPage = test::readHostFile(photos("Dog.html"));
    // Dog is last, so its page links back to Beach and to the index but has no next arrow.
    EXPECT_NE(dogPage.find("<img src=\"images\\Dog.jpg\" border=\"0\">"), std::string::npos);
    EXPECT_NE(dogPage.find("<a href=\"Beach.html\">&lt;-</a>\r\n &nbsp; <a href=\"index.html\">"
                           "Back</a> &nbsp; \r\n</font>"),
              std::string::npos);
    const std::string thumbnail = test::readHostFile(photos("images/Dog-small.jpg"));
    // The thumbnail must be a non-trivial file that begins with the JPEG start-of-image marker.
    ASSERT_GT(thumbnail.size(), 623u);
    EXPECT_EQ(thumbnail.substr(0, 2), "\xFF\xD8");
    // Dog, 120×160, is the last picture drawn, and the recorder keeps its canvas after the run.
    EXPECT_EQ(observer.lastCanvas.width, 120) << "the last canvas drawn stays held";
}

// Excluded p2 still takes its slot, so the first row shows p1, p3 and p4, and rows break after
// positions 4 and 8. An excluded picture gets no page and no thumbnail; without copying,
// thumbnails sit beside the pictures.
TEST_F(GenerationRun, RowsKeepPositionsOfExcludedEntries) {
    ImageList images;
    for (int i = 1; i <= 10; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        addPicture(name, 40, 30);
        images.push_back({name, i != 2});
    }
    settings.copyPictures = false;
    runGeneration(settings, images, fileSystem, observer);

    const std::string index = test::readHostFile(photos("index.html"));
    const auto cell = [](int i) {
        const std::string n = std::to_string(i);
        return "<td>\r\n<a href=\"p" + n + ".html\"><img src=\"p" + n +
               "-small.jpg\" border=\"0\"></a>\r\n</td>\r\n";
    };
    EXPECT_NE(index.find("</td></tr>\r\n<tr>\r\n" + cell(1) + cell(3) + cell(4) +
                         "</tr>\r\n<tr>\r\n" + cell(5) + cell(6) + cell(7) + cell(8) +
                         "</tr>\r\n<tr>\r\n" + cell(9) + cell(10) + "</tr>\r\n</table>"),
              std::string::npos)
        << index;
    EXPECT_FALSE(test::hostExists(photos("p2.html")));
    EXPECT_FALSE(test::hostExists(photos("p2-small.jpg")));
}

TEST_F(GenerationRun, NeighbourLinksSkipExcludedPictures) {
    struct Case {
        const char* included; // one flag per position, '+' included
        const char* links;    // per included picture: previous stem or '-', then next or '-'
    };
    // For "+-++", picture 1 gives "-3" (no previous, next 3), picture 3 gives "14" and picture 4
    // gives "3-", which together make "-3 14 3-".
    const Case cases[] = {
        {"++++", "-2 13 24 3-"}, // nothing excluded: neighbours by position
        {"+-++", "-3 14 3-"},    // an excluded neighbour is skipped
        {"-++-", "-3 2-"},       // the first and last included have one link each
        {"--+--", "--"},         // a lone included picture has none
        {"+---+", "-5 1-"},      // a run of exclusions is skipped whole
    };
    settings.copyPictures = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.included);
        // The folder is rebuilt for each case so that pages from an earlier case cannot satisfy
        // the checks.
        std::filesystem::remove_all(photos(""));
        std::filesystem::create_directory(photos(""));
        ImageList images;
        const std::string flags = c.included;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            const std::string name = std::to_string(i + 1) + ".jpg";
            addPicture(name, 40, 30);
            images.push_back({name, flags[i] == '+'});
        }
        runGeneration(settings, images, fileSystem, observer);
        std::string links;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if (flags[i] != '+')
                continue;
            const std::string page = test::readHostFile(photos(std::to_string(i + 1) + ".html"));
            // Finds the anchor whose text is the arrow, walks back to its href (9 is the length of
            // the `<a href="` opening) and drops the 5-character ".html". It then checks that the
            // linked page exists.
            const auto target = [&](const std::string& arrow) {
                const auto at = page.find("\">" + arrow + "</a>");
                if (at == std::string::npos)
                    return std::string("-");
                const auto href = page.rfind("<a href=\"", at) + 9;
                const std::string stem = page.substr(href, at - href - 5);
                EXPECT_TRUE(test::hostExists(photos(stem + ".html"))) << stem << " has no page";
                return stem;
            };
            // Each included picture contributes its previous-arrow target, then its next-arrow
            // target.
            links += (links.empty() ? "" : " ") + target("&lt;-") + target("-&gt;");
        }
        EXPECT_EQ(links, c.links);
    }
}

// A picture named index.jpg gets a page of its own, at the first free name, and every link to
// it leads there: the album's index stays the index, in either style.
TEST_F(GenerationRun, APictureNamedIndexGetsAFreePageName) {
    for (const PageStyle style : {PageStyle::Classic, PageStyle::Modern}) {
        SCOPED_TRACE(style == PageStyle::Modern ? "modern" : "classic");
        std::filesystem::remove_all(photos(""));
        std::filesystem::create_directory(photos(""));
        for (const char* name : {"a.jpg", "index.jpg", "INDEX_1.jpg", "z.jpg"})
            addPicture(name, 40, 30);
        settings.style = style;
        const ImageList images = scanned();
        const RunPlan plan = planRun(settings, images);
        std::vector<std::string> pages;
        for (const PlannedPicture& picture : plan.pictures)
            pages.push_back(picture.page.pageStem);
        // The stem "index" would take the album's index page. index_1 is passed over because
        // INDEX_1.jpg already holds that stem apart from case, so index.jpg becomes index_2.
        EXPECT_EQ(pages, (std::vector<std::string>{"a", "index_2", "INDEX_1", "z"}));
        const std::vector<Finding> findings = checkRun(plan, fileSystem);
        // The check finds exactly one thing to report, the renamed page, and nothing that would
        // stop the run.
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].kind, FindingKind::PageRenamed);
        EXPECT_EQ(findings[0].text(), "C:\\Photos\\index.jpg gets the page index_2.html: "
                                      "index.html is the album's index");

        // Runs the very plan that was checked, so the pages written match the stems listed above.
        runPlan(plan, fileSystem, observer);
        const std::string index = test::readHostFile(photos("index.html"));
        EXPECT_TRUE(index.find("href=\"index_2.html\"") != std::string::npos) << index;
        EXPECT_TRUE(index.find("href=\"index.html\"") == std::string::npos)
            << "no cell links the index";
        const std::string page = test::readHostFile(photos("index_2.html"));
        EXPECT_TRUE(page.find("index.jpg") != std::string::npos) << page;
        // In name order, a and INDEX_1 are the neighbours of index.jpg, and their arrows must
        // reach the renamed page.
        for (const char* neighbour : {"a.html", "INDEX_1.html"})
            EXPECT_TRUE(test::readHostFile(photos(neighbour)).find("href=\"index_2.html\"") !=
                        std::string::npos)
                << neighbour;
    }
}

TEST_F(GenerationRun, EmptyAndAllExcludedLists) {
    // An empty list still writes both index pages; the album index gets no picture rows.
    runGeneration(settings, {}, fileSystem, observer);
    EXPECT_TRUE(test::hostExists(photos("images/index.html")));
    EXPECT_EQ(test::readHostFile(photos("index.html")).find("<tr>\r\n"), std::string::npos);

    addPicture("a.jpg");
    addPicture("b.jpg");
    settings.picturesPerRow = 2;
    settings.showTitle = false;
    // When every picture is excluded, the index holds one empty row, no title row (showTitle is
    // off), and nothing is copied or paged.
    runGeneration(settings, {{"a.jpg", false}, {"b.jpg", false}}, fileSystem, observer);
    EXPECT_EQ(test::readHostFile(photos("index.html")),
              "<html><head><title>\r\nPhotos\r\n</title></head><body bgcolor=\"#FFFFFF\">\r\n"
              "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"3\">\r\n"
              "<tr>\r\n</tr>\r\n</table>\r\n</body></html>\r\n");
    EXPECT_FALSE(test::hostExists(photos("images/a.jpg")));
    EXPECT_FALSE(test::hostExists(photos("a.html")));
}

TEST_F(GenerationRun, SpacesGetThumbnailsAndWorkingPagesInEveryCombination) {
    // In all four combinations, the picture page's img reference, with backslashes turned into
    // slashes, must name a file that exists.
    for (const bool copy : {true, false}) {
        for (const bool convert : {true, false}) {
            SCOPED_TRACE(std::string(copy ? "copy" : "no copy") + (convert ? " convert" : " keep"));
            fs::remove_all(dir / "Photos");
            fs::create_directory(dir / "Photos");
            addPicture("Sun set.jpg");
            settings.copyPictures = copy;
            settings.convertSpaces = convert;
            runGeneration(settings, scanned(), fileSystem, observer);

            const std::string page = test::readHostFile(photos("Sun_set.html"));
            const auto start = page.find("<img src=\"") + 10;
            std::string reference = page.substr(start, page.find('"', start) - start);
            std::replace(reference.begin(), reference.end(), '\\', '/');
            EXPECT_TRUE(test::hostExists(photos(reference))) << reference;
            // When copying, the thumbnail under images follows convertSpaces. In place, it is
            // always underscored beside the picture.
            const std::string thumbnail =
                copy ? (convert ? "images/Sun_set-small.jpg" : "images/Sun set-small.jpg")
                     : "Sun_set-small.jpg";
            EXPECT_TRUE(test::hostExists(photos(thumbnail))) << thumbnail;
            // The spaced original disappears only in place with conversion, where it is renamed to
            // Sun_set.jpg.
            EXPECT_EQ(test::hostExists(photos("Sun set.jpg")), copy || !convert);
        }
    }
}

// The rename target Beach_day.jpg already holds another picture. Both files stay byte-identical,
// and a thumbnail still appears under the underscored name.
TEST_F(GenerationRun, RenameNeverReplacesAPicture) {
    addPicture("Beach day.jpg", 160, 120);
    test::writeHostFile(photos("Beach_day.jpg"), test::gradientJpeg(100, 80, 0, 0, 200));
    const std::string underscored = test::readHostFile(photos("Beach_day.jpg"));
    const std::string spaced = test::readHostFile(photos("Beach day.jpg"));
    settings.copyPictures = false;
    runGeneration(settings, scanned(), fileSystem, observer);
    EXPECT_EQ(test::readHostFile(photos("Beach day.jpg")), spaced);
    EXPECT_EQ(test::readHostFile(photos("Beach_day.jpg")), underscored);
    EXPECT_TRUE(test::hostExists(photos("Beach_day-small.jpg")));
}

TEST_F(GenerationRun, StopsAtAPageThatCannotBeWritten) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        addPicture(name);
    test::writeHostFile(photos("index.html"), "old index");
    // A folder standing at b.html makes creating b's page fail.
    fs::create_directory(photos("b.html")); // a folder where the page should go
    try {
        runGeneration(settings, scanned(), fileSystem, observer);
        FAIL() << "the run went on";
    } catch (const EFCreateError& error) {
        // The raw message has no full stop (as ACopyNeverReplacesAListedPicture shows);
        // errorBoxText adds one.
        EXPECT_EQ(errorBoxText(error.what()), "Cannot create file C:\\Photos\\b.html.");
    }
    // No finished stage is reported, and the old index is untouched, so the index is written only
    // after every picture. Per picture, the copy comes before the page and the page before the
    // thumbnail; c is never reached.
    EXPECT_EQ(observer.stages, std::vector<std::string>{"started 3"});
    EXPECT_EQ(test::readHostFile(photos("index.html")), "old index");
    EXPECT_TRUE(test::hostExists(photos("images/a-small.jpg")));
    EXPECT_TRUE(test::hostExists(photos("images/b.jpg"))) << "b's copy came before its page";
    EXPECT_FALSE(test::hostExists(photos("images/b-small.jpg")));
    EXPECT_FALSE(test::hostExists(photos("images/c.jpg")));
}

// An empty subfolder name copies into the album folder itself, so no redirect page may stand in
// for the album's index, not even after a stopped run.
TEST_F(GenerationRun, EmptySubfolderNameCopiesIntoTheAlbumFolder) {
    fs::create_directory(dir / "Album");
    addPicture("a.jpg");
    // b.jpg is not a JPEG, so decoding it throws EJPEG after a has been handled.
    test::writeHostFile(photos("b.jpg"), "not a picture");
    settings.albumFolder = "C:\\Album";
    settings.imageSubfolder = "";
    EXPECT_THROW(runGeneration(settings, scanned(), fileSystem, observer), EJPEG);
    EXPECT_FALSE(test::hostExists(dir / "Album/index.html"));
    EXPECT_TRUE(test::hostExists(dir / "Album/a-small.jpg"));
    // With no subfolder, a's page points at the copy in the album folder by its bare name.
    EXPECT_NE(test::readHostFile(dir / "Album/a.html").find("<img src=\"a.jpg\""),
              std::string::npos);
}

// With an empty subfolder name and the album in the source folder, "beach day.jpg" would be
// copied onto the user's own "beach_day.jpg": the run stops before touching it.
TEST_F(GenerationRun, ACopyNeverReplacesAListedPicture) {
    // Scan order is "beach day.jpg", "beach_day.jpg", "dog.jpg", because a space sorts before an
    // underscore. The first one's copy would take the second one's name.
    addPicture("beach day.jpg", 40, 30);
    addPicture("beach_day.jpg", 30, 40);
    addPicture("dog.jpg", 30, 40);
    const Snapshot before = snapshot(photos(""));
    settings.imageSubfolder = "";
    for (const bool included : {true, false}) {
        SCOPED_TRACE(included);
        ImageList images = scanned();
        images[1].included = included; // the picture in the way, listed either way
        std::string message;
        try {
            runGeneration(settings, images, fileSystem, observer);
        } catch (const EFCreateError& error) {
            message = error.what();
        }
        // The clash stops the run whether or not the picture in the way is included, before
        // anything overwrites it or any index is written.
        EXPECT_EQ(message, "Cannot create file C:\\Photos\\beach_day.jpg");
        EXPECT_EQ(test::readHostFile(photos("beach_day.jpg")), before.at("beach_day.jpg"));
        EXPECT_FALSE(test::hostExists(photos("index.html")));
    }
    // Copies onto themselves are no harm.
    const ImageList others = {{"beach day.jpg", false}, {"beach_day.jpg", true}, {"dog.jpg", true}};
    // With "beach day.jpg" excluded, only copies of pictures onto their own names remain, and the
    // run completes.
    runGeneration(settings, others, fileSystem, observer);
    EXPECT_EQ(test::readHostFile(photos("beach_day.jpg")), before.at("beach_day.jpg"));
    EXPECT_TRUE(test::hostExists(photos("index.html")));
}

TEST_F(GenerationRun, SecondRunGivesTheSamePages) {
    addPicture("a.jpg");
    addPicture("b b.jpg");
    runGeneration(settings, scanned(), fileSystem, observer);
    const Snapshot first = snapshot(dir / "Photos");
    runGeneration(settings, scanned(), fileSystem, observer);
    // A second run over its own output leaves every byte the same, thumbnails and renamed copies
    // included.
    EXPECT_EQ(snapshot(dir / "Photos"), first);
}
TEST_F(GenerationRun, ColoursFontAndSizeReachEveryPage) {
    addPicture("a.jpg");
    addPicture("b.jpg");
    addPicture("c.jpg");
    settings.albumTitle = "Trip";
    settings.picturesPerRow = 2;
    settings.backgroundColor = "#102030";
    settings.textColor = "yellow";
    // kFontFaces[3] is the Georgia list that the expected font tags show.
    settings.fontFace = kFontFaces[3];
    settings.fontSize = "+2";
    runGeneration(settings, scanned(), fileSystem, observer);

    const auto cell = [](const std::string& name) {
        return "<td>\r\n<a href=\"" + name + ".html\"><img src=\"images\\" + name +
               "-small.jpg\" border=\"0\"></a>\r\n</td>\r\n";
    };
    // Two per row put a and b on one row and c alone on the next; the title cell spans 3.
    EXPECT_EQ(test::readHostFile(photos("index.html")),
              "<html><head><title>\r\nTrip\r\n</title></head><body bgcolor=\"#102030\">\r\n"
              "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"3\">\r\n"
              "<tr><td colspan=\"3\" align=\"center\">\r\n"
              "<font face=\"Georgia, Times New Roman, Times, serif\" size=\"+2\" "
              "color=\"yellow\">Trip</font>\r\n"
              "</td></tr>\r\n<tr>\r\n" +
                  cell("a") + cell("b") + "</tr>\r\n<tr>\r\n" + cell("c") +
                  "</tr>\r\n</table>\r\n</body></html>\r\n");

    // The picture pages take the background, face and colour; their links keep size 3.
    const std::string back = " &nbsp; <a href=\"index.html\">Back</a> &nbsp; \r\n";
    const std::pair<std::string, std::string> pages[] = {
        {"a", back + "<a href=\"b.html\">-&gt;</a>\r\n"},
        {"b", "<a href=\"a.html\">&lt;-</a>\r\n" + back + "<a href=\"c.html\">-&gt;</a>\r\n"},
        {"c", "<a href=\"b.html\">&lt;-</a>\r\n" + back},
    };
    // Each page shows its copy linked back to the index, followed by the arrow links, with a
    // missing arrow for the first and last pictures.
    for (const auto& [name, links] : pages)
        EXPECT_EQ(test::readHostFile(photos(name + ".html")),
                  "<html><head><title>\r\n" + name +
                      "\r\n</title></head><body bgcolor=\"#102030\"><div align=\"center\"><table "
                      "border=0><tr><td>\r\n<a href=\"index.html\"><img src=\"images\\" +
                      name +
                      ".jpg\" border=\"0\"></a>\r\n</td></tr><tr><td><div align=\"center\">\r\n"
                      "<font face=\"Georgia, Times New Roman, Times, serif\" size=\"3\" "
                      "color=\"yellow\">\r\n" +
                      links + "</font></div></td></tr></table></div></body></html>\r\n")
            << name;
}
TEST_F(GenerationRun, EachThumbnailShowsItsOwnPicture) {
    struct Colour {
        int r, g, b;
    };
    const Colour colours[] = {{220, 30, 30},  {30, 200, 30},  {30, 30, 220},   {230, 230, 40},
                              {40, 220, 220}, {220, 40, 220}, {128, 128, 128}, {20, 20, 20}};
    const int count = static_cast<int>(std::size(colours));
    const auto name = [](int i) { return "p" + std::to_string(i); };
    // Each picture is a solid colour, so the centre of its thumbnail identifies it.
    for (int i = 0; i < count; ++i) {
        // Sizes differ, so that the workers finish out of order.
        const Colour& c = colours[i];
        test::writeHostFile(photos(name(i) + ".jpg"),
                            fixtures::encodeRgb(fixtures::solidImage(
                                200 + 150 * (i % 3), 150 + 40 * i, static_cast<std::uint8_t>(c.r),
                                static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b))));
    }
    // The run is repeated with 1 and 3 jobs after removing the earlier thumbnails. A centre pixel
    // within 8 of the source colour shows that no thumbnail was written from another worker's
    // picture.
    for (const int jobs : {1, 3}) {
        fs::remove_all(photos("images"));
        runGeneration(settings, scanned(), fileSystem, observer, RunOptions{jobs});
        for (int i = 0; i < count; ++i) {
            const RgbImage thumbnail =
                fixtures::decodeRgb(test::readHostFile(photos("images/" + name(i) + "-small.jpg")));
            // Every thumbnail has the same width, whatever the size of its source.
            ASSERT_EQ(thumbnail.width, kThumbnailWidth);
            const std::uint8_t* centre =
                thumbnail.row(kThumbnailHeight / 2) + 3 * (kThumbnailWidth / 2);
            EXPECT_NEAR(centre[0], colours[i].r, 8) << name(i) << " at " << jobs << " jobs";
            EXPECT_NEAR(centre[1], colours[i].g, 8) << name(i) << " at " << jobs << " jobs";
            EXPECT_NEAR(centre[2], colours[i].b, 8) << name(i) << " at " << jobs << " jobs";
        }
    }
}

// A thumbnail replaces only a thumbnail of an earlier run, never a picture of the user's.
TEST_F(GenerationRun, ThumbnailNeverReplacesAPicture) {
    struct Case {
        const char* name;
        bool copy;
        // When smallIncluded is false, x-small.jpg is listed but excluded.
        std::function<std::string()> smallFile; // what stands at x-small.jpg beside x.jpg
        std::string message;                    // "" when the run completes
        bool smallIncluded = true;
    };
    // Produces a genuine thumbnail from a full run over a different x.jpg. The call changes
    // copyPictures, which the loop sets again afterwards.
    const auto earlierThumbnail = [this] {
        // A thumbnail of an earlier run, of another picture than this run's x.jpg.
        test::writeHostFile(photos("x.jpg"), test::gradientJpeg(90, 300, 10, 200, 10));
        settings.copyPictures = false;
        runGeneration(settings, {{"x.jpg", true}}, fileSystem, observer);
        return test::readHostFile(photos("x-small.jpg"));
    };
    // When copying, the listed x-small.jpg is copied to images first, so the clash is reported
    // there. The thumbnail-sized case shows that size alone does not make a file a thumbnail. The
    // not-a-picture case shows that even an excluded file is protected.
    const Case cases[] = {
        {"photo_in_place", false, [] { return test::gradientJpeg(400, 300, 10, 200, 10); },
         "Cannot create file C:\\Photos\\x-small.jpg"},
        {"photo_copied", true, [] { return test::gradientJpeg(400, 300, 10, 200, 10); },
         "Cannot create file C:\\Photos\\images\\x-small.jpg"},
        // As large as a thumbnail, but not one this program wrote.
        {"thumbnail_sized_photo", false,
         [] {
             return fixtures::encodeRgb(RgbImage(kThumbnailWidth, kThumbnailHeight, 90),
                                        {fixtures::Subsampling::s420, 85});
         },
         "Cannot create file C:\\Photos\\x-small.jpg"},
        {"not_a_picture", false, [] { return std::string("my notes"); },
         "Cannot create file C:\\Photos\\x-small.jpg", false},
        {"earlier_thumbnail_in_place", false, earlierThumbnail, ""},
        {"earlier_thumbnail_copied", true, earlierThumbnail, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(photos(""));
        fs::create_directory(photos(""));
        // This runs before copyPictures is set for the case, because earlierThumbnail writes to
        // the folder and changes the settings.
        const std::string small = c.smallFile();
        test::writeHostFile(photos("x-small.jpg"), small);
        // Writes this run's x.jpg over any earlier one, so the thumbnail checked below must come
        // from it.
        addPicture("x.jpg", 160, 120);
        const std::string picture = test::readHostFile(photos("x.jpg"));
        settings.copyPictures = c.copy;
        // A scan leaves out a thumbnail of this program; a list may still name it.
        const ImageList images = {{"x-small.jpg", c.smallIncluded}, {"x.jpg", true}};
        std::string message;
        try {
            runGeneration(settings, images, fileSystem, observer);
        } catch (const EFCreateError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(test::readHostFile(photos("x.jpg")), picture);
        const std::string thumbnailPath =
            c.copy ? photos("images/x-small.jpg") : photos("x-small.jpg");
        if (c.message.empty()) {
            const RgbImage thumbnail = fixtures::decodeRgb(test::readHostFile(thumbnailPath));
            EXPECT_EQ(thumbnail.width, kThumbnailWidth);
            // The pixel tells this run's x.jpg apart from the picture of the earlier run.
            EXPECT_GT(thumbnail.row(50)[3 * 60 + 0], 150) << "the thumbnail of this run's x.jpg";
            EXPECT_TRUE(test::hostExists(photos("index.html")));
        } else {
            // On a stop, every file is left as it was: x's page exists but the index does not.
            EXPECT_EQ(test::readHostFile(photos("x-small.jpg")), small) << "the user's file";
            EXPECT_EQ(test::readHostFile(thumbnailPath), small) << "the file in the way";
            EXPECT_TRUE(test::hostExists(photos("x.html"))) << "x's page came before its thumbnail";
            EXPECT_FALSE(test::hostExists(photos("index.html")));
        }
    }
}

// Every thumbnail this program writes is recognised as one, whatever the picture.
TEST_F(GenerationRun, SecondRunReplacesItsOwnThumbnails) {
    // The pictures cover a large one, a tall one with a space, a greyscale one and a very wide
    // one.
    addPicture("a.jpg", 4000, 3000);
    addPicture("b b.jpg", 90, 300);
    test::writeHostFile(photos("grey.jpg"),
                        fixtures::encodeGrey(50, 50, std::vector<std::uint8_t>(2500, 80)));
    test::writeHostFile(photos("wide.jpg"), test::gradientJpeg(10000, 10));
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copying" : "in place");
        settings.copyPictures = copy;
        runGeneration(settings, scanned(), fileSystem, observer);
        const Snapshot first = snapshot(dir / "Photos");
        // Without copying the thumbnails are listed as pictures now and get thumbnails too.
        runGeneration(settings, scanned(), fileSystem, observer);
        runGeneration(settings, scanned(), fileSystem, observer);
        const Snapshot third = snapshot(dir / "Photos");
        // Only thumbnails from the first run are compared. Each must come out the same after two
        // more runs and carry thumbnailHeader, the mark by which later runs recognise it.
        for (const auto& [name, bytes] : first)
            if (name.find("-small.jpg") != std::string::npos) {
                EXPECT_EQ(third.at(name), bytes) << name;
                EXPECT_EQ(bytes.compare(0, thumbnailHeader().size(), thumbnailHeader()), 0);
            }
    }
}

// Runs the same album with one and with several jobs in two copies of one folder and compares
// everything left on disk, after a completed run or a stop.
class ParallelRun : public GenerationRun {
protected:
    // Everything a run leaves behind that must not depend on the job count.
    struct Outcome {
        Snapshot files;
        std::string error;
        std::vector<std::string> stages;
        RgbImage canvas;
    };
    Outcome runWith(const std::function<void(const std::string&)>& makeFolder, int jobs) {
        // Each job count gets its own root, mapped as drive C, so paths and messages read the same
        // in every run.
        const std::string root = dir / ("jobs" + std::to_string(jobs));
        fs::create_directories(root + "/Photos");
        makeFolder(root + "/Photos");
        DriveMap drives;
        drives.add('C', root);
        FileSystem local(std::move(drives));
        ImageList images;
        for (const auto& name : listPictures(local, "C:\\Photos"))
            images.push_back({name, true});
        test::RunRecorder recorder;
        Outcome outcome;
        try {
            runGeneration(settings, images, local, recorder, RunOptions{jobs});
        } catch (const EPlatformError& error) {
            outcome.error = error.what();
        }
        outcome.files = snapshot(root);
        outcome.stages = recorder.stages;
        outcome.canvas = recorder.lastCanvas;
        return outcome;
    }
    // The single-job run is the reference. Runs with 2 and 4 jobs must match it in error text,
    // file names, file bytes, stages and the last canvas.
    void expectSameForAnyJobs(const std::function<void(const std::string&)>& makeFolder,
                              const std::string& expectedError = "") {
        const Outcome one = runWith(makeFolder, 1);
        EXPECT_EQ(one.error, expectedError);
        for (const int jobs : {2, 4}) {
            const Outcome many = runWith(makeFolder, jobs);
            EXPECT_EQ(many.error, one.error) << jobs << " jobs";
            EXPECT_EQ(names(many.files), names(one.files)) << jobs << " jobs";
            EXPECT_TRUE(many.files == one.files) << jobs << " jobs";
            EXPECT_EQ(many.stages, one.stages);
            EXPECT_TRUE(many.canvas == one.canvas) << jobs << " jobs";
        }
    }
};

// The modern style's display copies and row thumbnails are made on the workers too.
TEST_F(ParallelRun, SameAlbumAndSameStopForAnyNumberOfJobs) {
    // Twelve pictures of differing sizes give the workers uneven loads.
    const auto pictures = [](const std::string& folder) {
        for (int i = 0; i < 12; ++i)
            test::writeHostFile(folder + "/p" + std::to_string(i) + ".jpg",
                                test::gradientJpeg(200 + 37 * i, 150 + 11 * i, 20 * i));
    };
    for (const PageStyle style : {PageStyle::Classic, PageStyle::Modern}) {
        SCOPED_TRACE(style == PageStyle::Modern ? "modern" : "classic");
        settings.style = style;
        settings.displaySize = 240;
        settings.copyPictures = true;
        expectSameForAnyJobs(pictures);

        settings.copyPictures = false;
        const auto brokenInTheMiddle = [&](const std::string& folder) {
            pictures(folder);
            // p6 is not a JPEG, so every run stops with the same JPEG error code and leaves the
            // same files.
            test::writeHostFile(folder + "/p6.jpg", "not a picture");
        };
        expectSameForAnyJobs(brokenInTheMiddle,
                             "JPEG error #" + std::to_string(static_cast<int>(JERR_NO_SOI)));
    }
}

TEST_F(ParallelRun, InputsThatEarlierStepsWriteComeOutAsInOrder) {
    // Without copying, x's thumbnail is written over x-small.jpg, an earlier thumbnail that is
    // also listed as a picture. Beach day.jpg is renamed onto a name that is taken. With copying
    // into the source folder's own subfolder, a copy would land on a listed picture: every run
    // stops there, before touching it.
    settings.copyPictures = false;
    // A thumbnail made by this program, so x's new thumbnail may replace it.
    std::string small = encodeThumbnail(RgbImage(kThumbnailWidth, kThumbnailHeight, 60));
    const auto hazards = [&](const std::string& folder) {
        test::writeHostFile(folder + "/x.jpg", test::gradientJpeg(400, 300, 10, 200, 10));
        test::writeHostFile(folder + "/x-small.jpg", small);
        test::writeHostFile(folder + "/Beach day.jpg", test::gradientJpeg(500, 200, 10, 10, 200));
        test::writeHostFile(folder + "/Beach_day.jpg", test::gradientJpeg(200, 500, 90, 90, 90));
        for (int i = 0; i < 6; ++i)
            test::writeHostFile(folder + "/y" + std::to_string(i) + ".jpg",
                                test::gradientJpeg(300, 200, 30 * i));
    };
    expectSameForAnyJobs(hazards);
    // A picture of the user's where x's thumbnail goes stops every run at the same place.
    small = test::gradientJpeg(300, 400, 200, 10, 10);
    expectSameForAnyJobs(hazards, "Cannot create file C:\\Photos\\x-small.jpg");

    settings.copyPictures = true;
    settings.albumFolder = "C:\\";
    settings.imageSubfolder = "Photos";
    settings.redirectPage = false;
    small = encodeThumbnail(RgbImage(kThumbnailWidth, kThumbnailHeight, 60));
    expectSameForAnyJobs(hazards, "Cannot create file C:\\\\Photos\\Beach_day.jpg");

    settings.copyPictures = false;
    settings.albumFolder = "C:\\Photos";
    settings.imageSubfolder = "images";
    settings.style = PageStyle::Modern;
    settings.displaySize = 240;
    // Its display copy and row thumbnails too are made only once "z z.jpg" is renamed.
    expectSameForAnyJobs([&](const std::string& folder) {
        hazards(folder);
        test::writeHostFile(folder + "/z z.jpg", test::gradientJpeg(640, 480, 120));
    });
}

} // namespace
} // namespace ombrel
