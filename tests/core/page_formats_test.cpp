/*
 * Checks the page builders and PageBuffer by filling a buffer and comparing its output with exact
 * HTML text. Most tests compare the buffer's logical lines joined with "\n". The file form, from
 * fileBytes and write, is checked separately for CRLF endings, character references and failure
 * handling. An index page is built by calling startIndexPage, then openIndexRow, addPictureCell
 * for each picture, closeIndexRow and finishIndexPage, in that order; picture and redirect pages
 * each come from a single call. Writes go through a FileSystem rooted on a temporary folder, so
 * the host files can be inspected afterwards.
 */
#include "album/page_formats.h"
#include "platform/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace ombrel {
namespace {

// Joins with "\n" rather than CRLF so expectations show the logical lines apart from the file
// form; every line, the last included, gets a trailing newline.
std::string joined(const PageBuffer& buffer) {
    std::string text;
    for (const auto& line : buffer.lines())
        text += line + "\n";
    return text;
}

// Fixed head shared by most cases; it leaves picturesPerRow and showTitle at their defaults, which
// give a five-column title cell and a shown title.
PageContext defaultHead() {
    PageContext context;
    context.albumTitle = "Photos";
    context.backgroundColor = "#FFFFFF";
    context.fontFace = "Verdana, Arial, Helvetica, sans-serif";
    context.fontSize = "4";
    context.textColor = "#000000";
    return context;
}

// A cell's and a picture page's entry: its working stem and the reference it shows.
PageEntry entryOf(const std::string& workingStem, const std::string& reference) {
    // pageStem equals the working stem here, so a cell for "Beach" links to "Beach.html".
    PageEntry entry;
    entry.workingStem = workingStem;
    entry.pageStem = workingStem;
    entry.thumbnailReference = reference;
    entry.imageReference = reference;
    return entry;
}

TEST(PageFormats, RedirectPageLines) {
    PageBuffer buffer;
    // The stale line is absent from the expected bytes, so buildRedirectPage replaces whatever the
    // buffer held rather than appending to it.
    buffer.append("left over");
    buildRedirectPage(buffer);
    EXPECT_EQ(buffer.fileBytes(),
              "<%@LANGUAGE=\"JAVASCRIPT\" CODEPAGE=\"1252\"%>\r\n"
              "<html><head><title>Untitled Document</title>\r\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
              "<meta HTTP-EQUIV=\"refresh\" CONTENT=\"0;URL=../index.html\">\r\n"
              "</head><body>Nothing to see here, redirecting you...<br><br><a "
              "href=\"../index.html\">Go to index</a></body></html>\r\n");
}

TEST(PageFormats, IndexPageWithTitleAndOneRow) {
    PageBuffer buffer;
    startIndexPage(buffer, defaultHead());
    openIndexRow(buffer);
    addPictureCell(buffer, entryOf("Beach", "images\\Beach-small.jpg"));
    addPictureCell(buffer, entryOf("Dog", "images\\Dog-small.jpg"));
    closeIndexRow(buffer);
    finishIndexPage(buffer);
    // The title appears both in the head and in a font-tagged row spanning the table, and each
    // cell is a linked thumbnail between its own td lines.
    EXPECT_EQ(joined(buffer),
              "<html><head><title>\n"
              "Photos\n"
              "</title></head><body bgcolor=\"#FFFFFF\">\n"
              "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"3\">\n"
              "<tr><td colspan=\"5\" align=\"center\">\n"
              "<font face=\"Verdana, Arial, Helvetica, sans-serif\" size=\"4\" "
              "color=\"#000000\">Photos</font>\n"
              "</td></tr>\n"
              "<tr>\n"
              "<td>\n"
              "<a href=\"Beach.html\"><img src=\"images\\Beach-small.jpg\" border=\"0\"></a>\n"
              "</td>\n"
              "<td>\n"
              "<a href=\"Dog.html\"><img src=\"images\\Dog-small.jpg\" border=\"0\"></a>\n"
              "</td>\n"
              "</tr>\n"
              "</table>\n"
              "</body></html>\n");
}

TEST(PageFormats, IndexHeadVariants) {
    struct Case {
        PageContext head;
        std::string expectedTitleLines; // lines 5..7, or nothing
    };
    // An empty title and font size still produce the title row, with an empty size attribute and
    // empty font text.
    PageContext empty = defaultHead();
    empty.albumTitle = "";
    empty.fontSize = "";
    // The title cell's colspan is one more than picturesPerRow: 10 gives 11 and 2 gives 3.
    PageContext ten = defaultHead();
    ten.picturesPerRow = 10;
    PageContext two = defaultHead();
    two.picturesPerRow = 2;
    // The expected output keeps "&" and "<" as typed, so the title is inserted without HTML
    // escaping.
    two.albumTitle = "Tom & Jerry <3";
    PageContext hidden = defaultHead();
    // With showTitle false the head lines stay, but the title row is left out entirely.
    hidden.showTitle = false;
    const Case cases[] = {
        {empty, "<tr><td colspan=\"5\" align=\"center\">\n<font face=\"Verdana, Arial, Helvetica, "
                "sans-serif\" size=\"\" color=\"#000000\"></font>\n</td></tr>\n"},
        {ten, "<tr><td colspan=\"11\" align=\"center\">\n<font face=\"Verdana, Arial, Helvetica, "
              "sans-serif\" size=\"4\" color=\"#000000\">Photos</font>\n</td></tr>\n"},
        {two, "<tr><td colspan=\"3\" align=\"center\">\n<font face=\"Verdana, Arial, Helvetica, "
              "sans-serif\" size=\"4\" color=\"#000000\">Tom & Jerry <3</font>\n</td></tr>\n"},
        {hidden, ""},
    };
    for (const Case& c : cases) {
        PageBuffer buffer;
        startIndexPage(buffer, c.head);
        // Only the opening lines are compared because only startIndexPage is called; the head's
        // title line carries the album title even when the title row is hidden.
        const std::string expected =
            "<html><head><title>\n" + c.head.albumTitle +
            "\n</title></head><body bgcolor=\"#FFFFFF\">\n"
            "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"3\">\n" +
            c.expectedTitleLines;
        EXPECT_EQ(joined(buffer), expected) << c.head.albumTitle;
    }
}

TEST(PageFormats, PicturePageLinksDependOnNeighbours) {
    struct Case {
        std::optional<std::string> previous;
        std::optional<std::string> next;
        std::string links;
    };
    // The Back link is always present; a previous neighbour adds a "<-" link before it and a next
    // neighbour adds a "->" link after it, each pointing to the neighbour's stem plus ".html".
    const std::string back = " &nbsp; <a href=\"index.html\">Back</a> &nbsp; \n";
    const Case cases[] = {
        {std::nullopt, std::nullopt, back},
        {"Beach", std::nullopt, "<a href=\"Beach.html\">&lt;-</a>\n" + back},
        {std::nullopt, "Dog", back + "<a href=\"Dog.html\">-&gt;</a>\n"},
        {"Beach", "Dog",
         "<a href=\"Beach.html\">&lt;-</a>\n" + back + "<a href=\"Dog.html\">-&gt;</a>\n"},
    };
    for (const Case& c : cases) {
        PageBuffer buffer;
        PageContext context = defaultHead();
        // The font face follows the context, but the expected size is "3" although the context
        // says "4", so the picture page sets its own size.
        context.fontFace = "Arial";
        PageEntry entry = entryOf("Cat", "images\\Cat.jpg");
        entry.previousStem = c.previous;
        entry.nextStem = c.next;
        buildPicturePage(buffer, context, entry);
        EXPECT_EQ(joined(buffer),
                  "<html><head><title>\n"
                  "Cat\n"
                  "</title></head><body bgcolor=\"#FFFFFF\"><div align=\"center\"><table "
                  "border=0><tr><td>\n"
                  "<a href=\"index.html\"><img src=\"images\\Cat.jpg\" border=\"0\"></a>\n"
                  "</td></tr><tr><td><div align=\"center\">\n"
                  "<font face=\"Arial\" size=\"3\" color=\"#000000\">\n" +
                      c.links + "</font></div></td></tr></table></div></body></html>\n");
    }
}

TEST(PageBuffer, FileFormEndsEveryLineWithCrLfAndIsPureAscii) {
    PageBuffer buffer;
    // An empty buffer yields no bytes at all, while an empty line still yields its CRLF.
    EXPECT_EQ(buffer.fileBytes(), "");
    buffer.append("");
    // Each multi-byte UTF-8 sequence becomes a decimal character reference of its code point: the
    // bytes C3 A9 turn into &#233;, and the four-byte emoji becomes one reference, not a surrogate
    // pair.
    buffer.append("Caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xC2\xA0");
    // A byte that starts no valid UTF-8 sequence becomes &#65533; in its place.
    buffer.append("bad \xFF byte");
    // Plain ASCII passes through unchanged, markup characters and 0x7F included.
    buffer.append("ASCII & <b> \x7F stays");
    EXPECT_EQ(buffer.fileBytes(), "\r\nCaf&#233; &#8364; &#26085;&#26412; &#128512; &#160;\r\n"
                                  "bad &#65533; byte\r\nASCII & <b> \x7F stays\r\n");
}

TEST(PageBuffer, WriteReplacesAndReportsFailures) {
    test::TempDir dir;
    FileSystem fileSystem(test::driveCOn(dir));
    PageBuffer buffer;
    buffer.append("one");
    buffer.append("two");

    // The old file is longer than the new content, so the exact match shows that write truncates
    // rather than overlays.
    test::writeHostFile(dir / "page.html", std::string(100, 'x'));
    buffer.write(fileSystem, "C:\\page.html");
    EXPECT_EQ(test::readHostFile(dir / "page.html"), "one\r\ntwo\r\n");
    EXPECT_EQ(buffer.lines().size(), 2u) << "writing leaves the buffer as it was";

    try {
        // A missing parent folder raises EFCreateError naming the full guest path.
        buffer.write(fileSystem, "C:\\missing\\page.html");
        FAIL() << "a page in a missing folder was written";
    } catch (const EFCreateError& error) {
        EXPECT_STREQ(error.what(), "Cannot create file C:\\missing\\page.html");
    }

    // A full disk leaves the earlier file whole, or none, and no temporary file.
    for (const bool earlier : {false, true}) {
        if (earlier)
            test::writeHostFile(dir / "full.html", "earlier page\r\n");
        // The loop runs once with no earlier file and once with one, so a failed write must
        // neither create the target nor damage an existing file.
        test::FullDiskFileSystem fullDisk(test::driveCOn(dir), 4);
        try {
            buffer.write(fullDisk, "C:\\full.html");
            FAIL() << "a write on a full disk succeeded";
        } catch (const EWriteError& error) {
            EXPECT_STREQ(error.what(), "Stream write error");
        }
        EXPECT_EQ(test::hostExists(dir / "full.html"), earlier);
        if (earlier) {
            EXPECT_EQ(test::readHostFile(dir / "full.html"), "earlier page\r\n");
        }
        // Listing the host folder shows that no temporary file is left behind; page.html remains
        // from the first write.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (earlier ? std::vector<std::string>{"full.html", "page.html"}
                                  : std::vector<std::string>{"page.html"}));
    }
}

} // namespace
} // namespace ombrel
