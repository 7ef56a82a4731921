/*
 * Tests the modern page style of an album generator at three levels. First, the pure string
 * builders (urlPath, htmlEscaped, cssValue, cssTitleSize, modernIndexStart, modernIndexCell,
 * modernCellRule, modernPicturePage) are matched against exact fragments. Then the ModernRun
 * fixture writes generated JPEGs into a temporary folder mapped as drive C, runs runGeneration end
 * to end, and reads back the pages and image copies. Pictures must be added before scanned() is
 * called, because it lists only the files present at that moment. Finally, the built program is
 * started through a shell pipe to check its option errors, exit codes and messages.
 */
#include "album/display_copy.h"
#include "album/generation_run.h"
#include "album/modern_pages.h"
#include "jpeg_fixtures.h"
#include "selection/folder_scan.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Substring test used by nearly every assertion, so the checks pin fragments rather than whole
// pages.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Backslashes become forward slashes. Space, &, #, %, +, quotes, <, > and ? are percent-encoded
// with uppercase hex. Bytes above ASCII are encoded one by one. Letters, digits, underscore,
// hyphen and dot are kept, and an empty reference stays empty.
TEST(ModernAddresses, ForwardSlashesAndUtf8PercentEncoding) {
    const std::pair<std::string, std::string> cases[] = {
        {"images\\Beach_day-small.jpg", "images/Beach_day-small.jpg"},
        {"Beach day.html", "Beach%20day.html"},
        {" Leading.html", "%20Leading.html"},
        {"Tom & Jerry.html", "Tom%20%26%20Jerry.html"},
        {"Room #5.html", "Room%20%235.html"},
        {"100% fun.html", "100%25%20fun.html"},
        {"Sun+Sea.html", "Sun%2BSea.html"},
        {"Mum's \"party\".html", "Mum%27s%20%22party%22.html"},
        {"Caf\xC3\xA9.html", "Caf%C3%A9.html"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.html", "%E6%97%A5%E6%9C%AC.html"},
        {"a<b>?c.html", "a%3Cb%3E%3Fc.html"},
        {"", ""},
    };
    // Streaming the reference names the failing case in the test output.
    for (const auto& [reference, address] : cases)
        EXPECT_EQ(urlPath(reference), address) << reference;
}

TEST(ModernText, EscapedForHtmlAndFilteredForCss) {
    // Ampersand, less-than and double quote are escaped, while the apostrophe and the non-ASCII
    // text pass through unchanged.
    EXPECT_EQ(htmlEscaped("Tom & Jerry's <3 \"Café\""), "Tom &amp; Jerry's &lt;3 &quot;Café&quot;");
    EXPECT_EQ(cssValue("#FFFFFF"), "#FFFFFF");
    EXPECT_EQ(cssValue("Verdana, Arial, Helvetica, sans-serif"),
              "Verdana, Arial, Helvetica, sans-serif");
    EXPECT_EQ(cssValue("rgb(10, 20, 30)"), "rgb(10, 20, 30)");
    // The output shows that braces, angle brackets and slashes are dropped while letters, digits
    // and parentheses are kept, so the value cannot close the rule, the style element or open a
    // tag.
    EXPECT_EQ(cssValue("red}</style><script>alert(1)</script>"), "redstylescriptalert(1)script")
        << "nothing that can end the rule, the sheet or the element";
    // The cases fit a signed entry read relative to 3 and clamped to 1..7: "+1" gives 4
    // (1.125rem), "-2" gives 1 (.625rem), "-7" and "+7" clamp to 1 and 7, and empty gives 3
    // (1rem).
    const std::pair<std::string, std::string> sizes[] = {
        {"1", ".625rem"}, {"3", "1rem"},     {"4", "1.125rem"}, {"7", "3rem"}, {"+1", "1.125rem"},
        {"+7", "3rem"},   {"-2", ".625rem"}, {"-7", ".625rem"}, {"", "1rem"},
    };
    for (const auto& [entry, css] : sizes)
        EXPECT_EQ(cssTitleSize(entry), css) << entry;
}

// A title that needs HTML escaping and two distinct colours, so each can be found verbatim in the
// generated CSS and markup.
AlbumSettings modernSettings() {
    AlbumSettings settings;
    settings.albumTitle = "Tom & Jerry's <3";
    settings.style = PageStyle::Modern;
    settings.backgroundColor = "#102030";
    settings.textColor = "#EEEEEE";
    return settings;
}

TEST(ModernIndexPage, Html5WithEscapedTitleAndLazySizedThumbnails) {
    AlbumSettings settings = modernSettings();
    const std::string start = modernIndexStart(settings);
    // rfind with position 0 returning 0 is a starts-with test: the document must begin with
    // exactly this head.
    EXPECT_EQ(
        start.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0),
        0u);
    EXPECT_TRUE(contains(
        start, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
    EXPECT_TRUE(contains(start, "<title>Tom &amp; Jerry's &lt;3</title>"));
    EXPECT_TRUE(contains(start, "<h1>Tom &amp; Jerry's &lt;3</h1>"));
    EXPECT_TRUE(contains(start, "background:#102030;color:#EEEEEE;"));
    EXPECT_TRUE(contains(start, "display:flex;flex-wrap:wrap"));
    // The optional second argument is emitted immediately before the closing style tag.
    EXPECT_TRUE(contains(modernIndexStart(settings, "#p1{--r:1.5}\n"), "#p1{--r:1.5}\n</style>"))
        << "the cells' proportions go into the style sheet";
    // Searching the whole head for "http" catches any absolute link to a stylesheet, font or
    // script.
    EXPECT_FALSE(contains(start, "http")) << "no external resources";

    settings.showTitle = false;
    EXPECT_FALSE(contains(modernIndexStart(settings), "<h1>"));
    settings.showTitle = true;
    // An empty title drops the heading but the title element falls back to "Album".
    settings.albumTitle = "";
    EXPECT_FALSE(contains(modernIndexStart(settings), "<h1>")) << "no empty heading";
    EXPECT_TRUE(contains(modernIndexStart(settings), "<title>Album</title>"));

    // The stems contain & and #, so the expected href and src show urlPath encoding them; the alt
    // text comes from the listed name without its extension.
    PageEntry entry;
    entry.listedName = "Tom & Jerry #1.jpg";
    entry.workingStem = "Tom_&_Jerry_#1";
    entry.pageStem = "Tom_&_Jerry_#1";
    entry.thumbnailReference = "images\\Tom_&_Jerry_#1-small.jpg";
    entry.number = 7;
    // Without row thumbnails (a picture the library could not read) the cell shows the 120 x 100
    // one, at the layout's default proportion.
    EXPECT_EQ(
        modernIndexCell(entry),
        "<li id=\"p7\"><a href=\"Tom_%26_Jerry_%231.html\"><img "
        "src=\"images/Tom_%26_Jerry_%231-small.jpg\" width=\"120\" height=\"100\" alt=\"Tom &amp; "
        "Jerry #1\" loading=\"lazy\"></a></li>\n");
    // No row thumbnail dimensions means no per-cell rule, and the cell keeps the layout's default
    // proportion.
    EXPECT_EQ(modernCellRule(entry), "");

    entry.rowThumbnailReference = "images\\rows\\Tom_&_Jerry_#1.jpg";
    entry.rowThumbnailWidth = 300;
    entry.rowThumbnailHeight = 200;
    // The --r value is width over height: 300 / 200 = 1.5, keyed by the cell id built from number
    // 7.
    EXPECT_EQ(modernCellRule(entry), "#p7{--r:1.5}\n");
    EXPECT_TRUE(contains(modernIndexCell(entry),
                         "<img src=\"images/rows/Tom_%26_Jerry_%231.jpg\" width=\"300\" "
                         "height=\"200\" alt="))
        << "no srcset without a larger file";
    entry.rowThumbnail2xReference = "images\\rows2x\\Tom_&_Jerry_#1.jpg";
    // With no 2x width in the entry, the larger file is announced at twice the 1x width, 600w. The
    // phone bound in sizes is 360px for a 300px-wide thumbnail.
    EXPECT_TRUE(contains(modernIndexCell(entry),
                         "<img src=\"images/rows/Tom_%26_Jerry_%231.jpg\" "
                         "srcset=\"images/rows/Tom_%26_Jerry_%231.jpg 300w, "
                         "images/rows2x/Tom_%26_Jerry_%231.jpg 600w\" sizes=\"(max-width:600px) "
                         "min(calc(100vw - 12px), 360px), 300px\" width=\"300\" height=\"200\""))
        << "the sizes: a phone's cell grows up to twice its basis, within the list";

    // First adds fetchpriority, Eager adds no attribute, and Lazy adds loading; the one-argument
    // call at the top behaves as Lazy.
    const std::pair<ImageLoading, std::string> loadings[] = {
        {ImageLoading::First, "\" fetchpriority=\"high\"></a></li>\n"},
        {ImageLoading::Eager, "alt=\"Tom &amp; Jerry #1\"></a></li>\n"},
        {ImageLoading::Lazy, "\" loading=\"lazy\"></a></li>\n"},
    };
    for (const auto& [loading, ending] : loadings)
        EXPECT_TRUE(contains(modernIndexCell(entry, loading), ending)) << ending;
}

TEST(ModernPicturePage, LinksTheIncludedNeighboursAndTheOriginal) {
    PageEntry entry;
    entry.listedName = "Caf\xC3\xA9 2.jpg";
    entry.workingStem = "Caf\xC3\xA9_2";
    entry.pageStem = "Caf\xC3\xA9_2";
    entry.imageReference = "images\\Caf\xC3\xA9_2.jpg";
    entry.displayReference = "images\\display\\Caf\xC3\xA9_2.jpg";
    entry.previousStem = "A&B";
    entry.nextStem = "Z";
    entry.number = 3;
    entry.count = 30;
    // Picture 3 of 30 with both neighbours present, no display sizes known, and no 2x display
    // copy.
    const std::string page = modernPicturePage(modernSettings(), entry);
    EXPECT_TRUE(contains(page, "<title>Caf\xC3\xA9 2</title>"));
    // Without a 2x copy the picture itself serves screens of two device pixels a CSS pixel.
    EXPECT_TRUE(contains(page, "<img src=\"images/display/Caf%C3%A9_2.jpg\" "
                               "srcset=\"images/display/Caf%C3%A9_2.jpg 1x, "
                               "images/Caf%C3%A9_2.jpg 2x\" alt=\"Caf\xC3\xA9 2\">"));
    entry.display2xReference = "images\\display2x\\Caf\xC3\xA9_2.jpg";
    EXPECT_TRUE(contains(modernPicturePage(modernSettings(), entry),
                         "srcset=\"images/display/Caf%C3%A9_2.jpg 1x, "
                         "images/display2x/Caf%C3%A9_2.jpg 2x\""));
    // Knowing the sizes, the page offers the copies by width, for the width the picture gets.
    entry.display2xReference.clear();
    // With known sizes, candidates are listed by width. The original serves as the 4000w one, and
    // the third sizes term is the height-limited width, 1600 / 1200 printed as 1.33333.
    entry.displayWidth = 1600;
    entry.displayHeight = 1200;
    entry.display2xWidth = 4000;
    EXPECT_TRUE(contains(modernPicturePage(modernSettings(), entry),
                         "<img src=\"images/display/Caf%C3%A9_2.jpg\" "
                         "srcset=\"images/display/Caf%C3%A9_2.jpg 1600w, images/Caf%C3%A9_2.jpg "
                         "4000w\" sizes=\"min(1600px, calc(100vw - 16px), calc((100vh - 48px) * "
                         "1.33333))\" width=\"1600\" height=\"1200\" alt=\"Caf\xC3\xA9 2\">"));
    // The previous stem "A&B" is percent-encoded in the link, just like page names.
    EXPECT_TRUE(contains(page, "<a href=\"A%26B.html\" rel=\"prev\">&larr; Previous</a>"));
    // The fragment #p3 matches the li id that modernIndexCell gives entry number 3.
    EXPECT_TRUE(contains(page, "<a href=\"index.html#p3\">Back</a>"))
        << "Back lands on the picture's own cell";
    EXPECT_TRUE(contains(page, "<span>3 / 30</span>"));
    EXPECT_TRUE(contains(page, "<a href=\"Z.html\" rel=\"next\">Next &rarr;</a>"));
    EXPECT_TRUE(contains(page, "<a href=\"images/Caf%C3%A9_2.jpg\">Full size</a>"));
    EXPECT_TRUE(contains(page, "ArrowLeft"));

    // Without a display copy the page shows the picture itself with no srcset, and cleared
    // neighbours remove both links.
    entry.displayReference.clear();
    entry.previousStem.reset();
    entry.nextStem.reset();
    const std::string alone = modernPicturePage(modernSettings(), entry);
    EXPECT_TRUE(contains(alone, "<img src=\"images/Caf%C3%A9_2.jpg\" alt="));
    // Picture dimensions, when known, add width and height attributes to the plain img.
    entry.pictureWidth = 300;
    entry.pictureHeight = 200;
    EXPECT_TRUE(contains(modernPicturePage(modernSettings(), entry),
                         "<img src=\"images/Caf%C3%A9_2.jpg\" width=\"300\" height=\"200\" alt="));
    // These checks use the page built before the picture size was set; neither affects the links.
    EXPECT_FALSE(contains(alone, "rel=\"prev\""));
    EXPECT_FALSE(contains(alone, "rel=\"next\""));
}

// Runs real generations on a temporary folder that the code sees as drive C.
class ModernRun : public ::testing::Test {
protected:
    // The fileSystem is built from dir, so dir must stay declared before fileSystem: members
    // initialise in declaration order.
    ModernRun() : fileSystem(test::driveCOn(dir)) {
        fs::create_directory(dir / "Photos");
        settings.sourceFolder = "C:\\Photos";
        // Source and album are the same folder, so pages, images and the read() helper all resolve
        // under dir/Photos.
        settings.albumFolder = "C:\\Photos";
        settings.albumTitle = "Photos";
        settings.style = PageStyle::Modern;
    }
    void addPicture(const std::string& name, int width, int height) {
        test::writeHostFile(dir / ("Photos/" + name), test::gradientJpeg(width, height));
    }
    ImageList scanned() {
        ImageList images;
        // Every listed picture starts included; tests clear flags afterwards to exclude some.
        for (const auto& name : listPictures(fileSystem, settings.sourceFolder))
            images.push_back({name, true});
        return images;
    }
    std::string read(const std::string& name) {
        return test::readHostFile(dir / ("Photos/" + name));
    }

    test::TempDir dir;
    FileSystem fileSystem;
    AlbumSettings settings;
    RunObserver observer;
};

// Excluding B renumbers A, C and D as 1 to 3, and each prev/next link skips over B.
TEST_F(ModernRun, NeighboursAndCountsSkipExcludedPictures) {
    for (const char* name : {"A.jpg", "B.jpg", "C.jpg", "D.jpg"})
        addPicture(name, 160, 120);
    ImageList images = scanned();
    images[1].included = false; // B
    runGeneration(settings, images, fileSystem, observer);

    const std::string a = read("A.html");
    EXPECT_FALSE(contains(a, "rel=\"prev\""));
    EXPECT_TRUE(contains(a, "<a href=\"C.html\" rel=\"next\">"));
    EXPECT_TRUE(contains(a, "<span>1 / 3</span>"));
    const std::string c = read("C.html");
    EXPECT_TRUE(contains(c, "<a href=\"A.html\" rel=\"prev\">"));
    EXPECT_TRUE(contains(c, "<a href=\"D.html\" rel=\"next\">"));
    EXPECT_TRUE(contains(c, "<span>2 / 3</span>"));
    EXPECT_FALSE(contains(a, "B.html"));
    EXPECT_FALSE(contains(c, "B.html")) << "no page links an excluded picture";
    EXPECT_FALSE(test::hostExists(dir / "Photos/B.html"));
    const std::string index = read("index.html");
    EXPECT_FALSE(contains(index, "B.html"));
    // D's cell gets id p3, its position among included pictures rather than in the folder.
    EXPECT_TRUE(contains(index, "<li id=\"p3\"><a href=\"D.html\"><img src=\"images/rows/D.jpg\""));
    // The images folder carries a page that immediately redirects one level up to the album index.
    EXPECT_TRUE(contains(read("images/index.html"),
                         "<meta http-equiv=\"refresh\" content=\"0; url=../index.html\">"));
    // displaySize is left at its default here, and no display folder is created.
    EXPECT_FALSE(test::hostExists(dir / "Photos/images/display")) << "no display size, no folder";
}

// Index thumbnails in the picture's own proportion at the row height and twice it, never
// enlarged, turned as browsers turn the picture, and offered at 2x only with more pixels.
TEST_F(ModernRun, RowThumbnailsKeepEachPicturesProportion) {
    addPicture("Wide.jpg", 900, 600);
    addPicture("Low.jpg", 300, 150);
    addPicture("Mid.jpg", 450, 300);
    test::writeHostFile(dir / "Photos/Turned.jpg",
                        fixtures::withExif(test::gradientJpeg(600, 450), fixtures::exifTiff(6)));
    runGeneration(settings, scanned(), fileSystem, observer);

    // oneX and twoX are the pixel sizes read from the files written to rows and rows2x; cell is a
    // fragment expected in that picture's index cell.
    struct Case {
        const char* name;
        PixelSize oneX, twoX; // stored sizes
        const char* cell;
    };
    // The row height is 200: Wide 900x600 gives 300x200 and 600x400. Mid's 2x is capped at its own
    // 450x300, and Low, under one row high, is never enlarged. Turned, 600x450 with EXIF
    // orientation 6, is stored as 200x150 and 400x300 but declared 150x200 in its cell.
    const Case cases[] = {
        {"Wide",
         {300, 200},
         {600, 400},
         "srcset=\"images/rows/Wide.jpg 300w, images/rows2x/Wide.jpg 600w\" "
         "sizes=\"(max-width:600px) min(calc(100vw - 12px), 360px), 300px\" width=\"300\" "
         "height=\"200\""},
        // Between one and two rows high: the picture's own size is its 2x one.
        {"Mid",
         {300, 200},
         {450, 300},
         "srcset=\"images/rows/Mid.jpg 300w, images/rows2x/Mid.jpg 450w\""},
        {"Low",
         {300, 150},
         {300, 150},
         "<img src=\"images/rows/Low.jpg\" width=\"300\" height=\"150\""},
        {"Turned",
         {200, 150},
         {400, 300},
         "srcset=\"images/rows/Turned.jpg 150w, images/rows2x/Turned.jpg 300w\" "
         "sizes=\"(max-width:600px) min(calc(100vw - 12px), 180px), 150px\" width=\"150\" "
         "height=\"200\""},
    };
    const std::string index = read("index.html");
    for (const Case& c : cases) {
        const std::string name = c.name;
        // jpegPictureSize reports the stored frame size, which for Turned is before any
        // orientation is applied.
        EXPECT_EQ(jpegPictureSize(read("images/rows/" + name + ".jpg")), c.oneX) << name;
        EXPECT_EQ(jpegPictureSize(read("images/rows2x/" + name + ".jpg")), c.twoX) << name;
        EXPECT_TRUE(contains(index, c.cell)) << name;
    }
    // Low's rows2x file exists (checked in the loop) yet the cell never references it, since it
    // holds no more pixels than the 1x file.
    EXPECT_FALSE(contains(index, "rows2x/Low.jpg")) << "no 2x without more pixels";
    // 150 / 200 = 0.75, the turned picture's upright proportion.
    EXPECT_TRUE(contains(index, "{--r:0.75}")) << "the turned picture's proportion";
}

// With displaySize 450, only pictures wider or taller than that get a copy. The space in "Big one"
// becomes an underscore in every generated name.
TEST_F(ModernRun, DisplayCopiesOnlyForBigPicturesInTheirOwnFolder) {
    addPicture("Big one.jpg", 900, 600);
    addPicture("Small.jpg", 300, 200);
    settings.displaySize = 450;
    runGeneration(settings, scanned(), fileSystem, observer);

    const std::string copy = read("images/display/Big_one.jpg");
    // 900x600 scaled to a 450 width gives 450x300.
    EXPECT_EQ(jpegPictureSize(copy), (PixelSize{450, 300}));
    EXPECT_TRUE(contains(read("Big_one.html"), "<img src=\"images/display/Big_one.jpg\""));
    EXPECT_TRUE(contains(read("Big_one.html"), "<a href=\"images/Big_one.jpg\">Full size</a>"));
    // Small, 300x200, fits within 450, so no copy is made and its page points at the picture
    // itself.
    EXPECT_FALSE(test::hostExists(dir / "Photos/images/display/Small.jpg"));
    EXPECT_TRUE(contains(read("Small.html"), "<img src=\"images/Small.jpg\""));

    // Without copying, the copies sit in the source folder's own "display" folder, and a later
    // scan lists the pictures and thumbnails, never the display copies.
    settings.copyPictures = false;
    const ImageList before = scanned();
    runGeneration(settings, before, fileSystem, observer);
    // Not copying pictures puts the copies under Photos/display and makes the page reference
    // relative to that folder.
    EXPECT_TRUE(test::hostExists(dir / "Photos/display/Big_one.jpg"));
    EXPECT_TRUE(contains(read("Big_one.html"), "<img src=\"display/Big_one.jpg\""));
    // The rescan after that run must not pick up anything from the display folder.
    for (const ImageEntry& entry : scanned())
        EXPECT_EQ(entry.listedName.find("display"), std::string::npos) << entry.listedName;
}

// A wide screen's first row of cells comes before anything else, the rest of its first five rows
// at once (they hold a phone's whole first screen), the others as the reader scrolls near them.
TEST_F(ModernRun, TheFirstScreenfulLoadsAtOnceTheRestLazily) {
    // Six 300 px cells plus five 6 px gaps take 1830 px; a seventh would need 2136.
    constexpr int kPictures = 34; // each cell 300 px and a 6 px gap: six to a 1920 px row
    for (int i = 1; i <= kPictures; ++i)
        addPicture("P" + std::to_string(100 + i) + ".jpg", 300, 200);
    runGeneration(settings, scanned(), fileSystem, observer);
    const std::string index = read("index.html");
    for (int i = 1; i <= kPictures; ++i) {
        const std::size_t at = index.find("<li id=\"p" + std::to_string(i) + "\"");
        ASSERT_NE(at, std::string::npos) << i;
        // The cell runs from its li tag up to, but not including, the next closing li.
        const std::string cell = index.substr(at, index.find("</li>", at) - at);
        // Cells 1 to 6 get fetchpriority, 7 to 32 load eagerly with no attribute, and 33 and 34
        // are lazy.
        EXPECT_EQ(contains(cell, "fetchpriority=\"high\""), i <= 6) << cell;
        EXPECT_EQ(contains(cell, "loading=\"lazy\""), i > 32) << cell;
    }
}

// Returns the component count from the first frame header (JPEG markers C0 to C2); byte 5 follows
// the precision, height and width fields. It returns 0 if no frame header is found. One component
// means greyscale, three means colour.
int componentsOf(const std::string& jpeg) {
    for (const fixtures::Segment& s : fixtures::parseLayout(jpeg).segments)
        if (s.marker >= 0xC0 && s.marker <= 0xC2 && s.data.size() > 5)
            return s.data[5];
    return 0;
}

// A page offers its display copy at 1x and at 2x: the 2x copy where the picture is larger than
// twice the display size, else the picture itself. No copy is made that would take more bytes
// than the picture, and a grey picture's copies stay grey.
TEST_F(ModernRun, DisplayCopiesAtOneAndTwoTimesWhereTheyAreSmaller) {
    // Huge 1000x700 at 240 gives 240x168 and, being over 480 wide, a 480x336 2x copy. Mid 400x300
    // gives 240x180 with the picture itself as the 400w candidate.
    settings.displaySize = 240;
    addPicture("Huge.jpg", 1000, 700);
    addPicture("Mid.jpg", 400, 300);
    // Coarse and barely larger than the display size: a quality-85 copy takes more bytes.
    test::writeHostFile(
        dir / "Photos/Coarse.jpg",
        fixtures::encodeRgb(fixtures::patternImage(250, 200), {fixtures::Subsampling::s420, 20}));
    const std::vector<std::uint8_t> greys(600 * 500, 77);
    test::writeHostFile(dir / "Photos/Grey.jpg", fixtures::encodeGrey(600, 500, greys));
    // The record folder is set here and the same options are passed to the second run, whose reuse
    // count is compared below.
    RunOptions options(2);
    options.recordFolder = dir / "record";
    runGeneration(settings, scanned(), fileSystem, observer, options);

    EXPECT_EQ(jpegPictureSize(read("images/display/Huge.jpg")), (PixelSize{240, 168}));
    EXPECT_EQ(jpegPictureSize(read("images/display2x/Huge.jpg")), (PixelSize{480, 336}));
    // Offered by width: the 2x copy's, or the picture's own where it serves as the 2x one.
    EXPECT_TRUE(contains(read("Huge.html"),
                         "<img src=\"images/display/Huge.jpg\" srcset=\"images/display/Huge.jpg "
                         "240w, images/display2x/Huge.jpg 480w\" sizes=\"min(240px, calc(100vw - "
                         "16px), calc((100vh - 48px) * 1.42857))\" width=\"240\" height=\"168\""));
    EXPECT_TRUE(contains(read("Mid.html"), "srcset=\"images/display/Mid.jpg 240w, images/Mid.jpg "
                                           "400w\" sizes=\"min(240px, calc(100vw - 16px), "
                                           "calc((100vh - 48px) * 1.33333))\" width=\"240\" "
                                           "height=\"180\""));
    // Mid is under twice the display size, so no 2x copy is written.
    EXPECT_FALSE(test::hostExists(dir / "Photos/images/display2x/Mid.jpg"));

    // Coarse has no display copy because it would take more bytes, so its page uses the picture
    // with its own 250x200 size.
    EXPECT_FALSE(test::hostExists(dir / "Photos/images/display/Coarse.jpg"));
    EXPECT_TRUE(contains(read("Coarse.html"),
                         "<img src=\"images/Coarse.jpg\" width=\"250\" height=\"200\" alt="));

    // Every copy derived from the single-component picture must stay single-component.
    for (const char* file : {"images/display/Grey.jpg", "images/display2x/Grey.jpg",
                             "images/rows/Grey.jpg", "images/rows2x/Grey.jpg"})
        EXPECT_EQ(componentsOf(read(file)), 1) << file;
    EXPECT_EQ(componentsOf(read("images/display/Huge.jpg")), 3);

    // A second run reuses them all and writes the same pages.
    const std::string huge = read("Huge.html"), mid = read("Mid.html"),
                      coarse = read("Coarse.html");
    const RunStatistics again = runGeneration(settings, scanned(), fileSystem, observer, options);
    // Every output of the second run must be counted as reused, and the pages must come out byte
    // for byte the same.
    EXPECT_EQ(again.reused, again.outputs);
    EXPECT_EQ(read("Huge.html"), huge);
    EXPECT_EQ(read("Mid.html"), mid);
    EXPECT_EQ(read("Coarse.html"), coarse);
}

// In the classic style, a display size produces no display folder, and the index starts with the
// old head using CRLF line ends.
TEST_F(ModernRun, ClassicStyleIgnoresTheDisplaySize) {
    addPicture("Big.jpg", 900, 600);
    settings.style = PageStyle::Classic;
    settings.displaySize = 450;
    runGeneration(settings, scanned(), fileSystem, observer);
    EXPECT_FALSE(test::hostExists(dir / "Photos/images/display"));
    EXPECT_EQ(read("index.html").rfind("<html><head><title>\r\n", 0), 0u);
}

// The command line's two options, through the real program.
int runAlbum(const std::string& arguments, std::string& output) {
    test::TempDir config;
    const std::string command =
        "XDG_CONFIG_HOME='" + config.path() + "' '" OMBREL_ALBUM_EXE "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ModernCli, StyleAndDisplaySize) {
    test::TempDir photos;
    test::writeHostFile(photos / "Beach.jpg", test::gradientJpeg(1200, 800));
    const std::string source = " '" + photos.path() + "'";
    // Each rejected combination must exit with 2 and print its reason. The accepted display sizes
    // run from 240 to 16384, and both --display-size and --avif require the modern style.
    const std::pair<std::string, std::string> bad[] = {
        {"--style fancy", "--style must be one of the listed entries"},
        {"--display-size 100 --style modern",
         "--display-size takes a whole number from 240 to 16384"},
        {"--display-size big --style modern", "--display-size takes a whole number"},
        {"--display-size 600", "--display-size needs --style modern"},
        {"--style classic --display-size 600", "--display-size needs --style modern"},
        {"--avif", "--avif needs --style modern"},
    };
    for (const auto& [arguments, reason] : bad) {
        std::string output;
        EXPECT_EQ(runAlbum(arguments + source, output), 2) << arguments;
        EXPECT_TRUE(contains(output, reason)) << arguments << ": " << output;
    }
    // None of the rejected runs wrote an index.
    EXPECT_FALSE(test::hostExists(photos / "index.html"));

    std::string output;
    // A valid run writes an HTML5 index and scales 1200x800 to a 600x400 display copy.
    ASSERT_EQ(runAlbum("--quiet --style modern --display-size 600" + source, output), 0) << output;
    EXPECT_EQ(test::readHostFile(photos / "index.html").rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(jpegPictureSize(test::readHostFile(photos / "images/display/Beach.jpg")),
              (PixelSize{600, 400}));
}

// An unchanged re-run with display copies at 1x and 2x says nothing, and its check finds
// nothing; a user's picture where a 2x display copy goes is named by the check and kept by the
// run, which says why it stopped.
TEST(ModernCli, AReRunSaysWhatItDoesOfEveryDisplayCopy) {
    test::TempDir photos;
    test::writeHostFile(photos / "Beach.jpg", test::gradientJpeg(1200, 800));
    const std::string arguments = "--style modern --display-size 300 '" + photos.path() + "'";
    std::string output;
    ASSERT_EQ(runAlbum("--quiet " + arguments, output), 0) << output;
    // At display size 300, Beach 1200x800 gets a 300x200 copy and a 600x400 2x copy at this path.
    const std::string twoX = photos / "images/display2x/Beach.jpg";
    ASSERT_TRUE(test::hostExists(twoX));

    output.clear();
    EXPECT_EQ(runAlbum("--quiet " + arguments, output), 0);
    // With --quiet, an unchanged second run prints nothing and still exits 0.
    EXPECT_EQ(output, "") << "an unchanged re-run has nothing to say";
    output.clear();
    EXPECT_EQ(runAlbum("--check " + arguments, output), 0) << output;
    EXPECT_EQ(output, "ombrel-album: 1 picture, nothing to report\n");

    // A picture of the same size as the 2x copy but with different content, put where the copy
    // lives.
    const std::string users = test::gradientJpeg(600, 400, 10, 10, 10);
    std::filesystem::remove(twoX);
    test::writeHostFile(twoX, users);
    output.clear();
    // The check exits 1 and names the file, while the run exits 1, explains why it stopped and
    // leaves the user's bytes untouched.
    EXPECT_EQ(runAlbum("--check " + arguments, output), 1);
    EXPECT_TRUE(contains(output, twoX + " is not a display copy of an earlier run")) << output;
    output.clear();
    EXPECT_EQ(runAlbum("--quiet " + arguments, output), 1) << output;
    EXPECT_TRUE(contains(output, "Cannot create file " + twoX +
                                     ": that file is not a display copy of an earlier run, and "
                                     "the run stopped rather than replace it; move it away or "
                                     "rename it.\n"))
        << output;
    EXPECT_EQ(test::readHostFile(twoX), users);
}

} // namespace
} // namespace ombrel
