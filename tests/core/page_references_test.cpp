// Addresses in href and src values: only what would send a browser to another file changes.
#include "album/page_formats.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(PageReferences, ChangeOnlyWhatABrowserWouldMisread) {
    struct Case {
        std::string address;
        std::string written;
    };
    const Case cases[] = {
        // Names that work as they stand: spaces, apostrophes and other punctuation.
        {"Beach_day.html", "Beach_day.html"},
        {"images\\Beach_day-small.jpg", "images\\Beach_day-small.jpg"},
        {"images\\Beach day-small.jpg", "images\\Beach day-small.jpg"},
        {"Mum's_party.html", "Mum's_party.html"},
        {"Sun+Sea;1=2 [x] (1).html", "Sun+Sea;1=2 [x] (1).html"},
        // Every byte of a non-ASCII character, so the address means one file whatever charset
        // the page is served with.
        {"Caf\xC3\xA9.html", "Caf%C3%A9.html"},
        {"images\\Caf\xC3\xA9 #1-small.jpg", "images\\Caf%C3%A9 %231-small.jpg"},
        {"\xE6\x97\xA5\xF0\x9F\x98\x80.jpg", "%E6%97%A5%F0%9F%98%80.jpg"},
        // A fragment and percent escapes.
        {"Room_#5.html", "Room_%235.html"},
        {"100%_fun.html", "100%25_fun.html"},
        {"50%50.html", "50%2550.html"},
        {"images #1\\%41.jpg", "images %231\\%2541.jpg"},
        // A space at the start is dropped by the browser; any later one is kept.
        {" Leading space.jpg", "%20Leading space.jpg"},
        {"  two.jpg", "%20 two.jpg"},
        // "&" stays unless the parser would read a character reference there.
        {"Tom_&_Jerry.html", "Tom_&_Jerry.html"},
        {"Tom & Jerry-small.jpg", "Tom & Jerry-small.jpg"},
        {"R&D.html", "R&D.html"},
        {"Salt&pepper.html", "Salt&pepper.html"},
        {"Rock&nothing.html", "Rock&nothing.html"},
        {"a&not=b.html", "a&not=b.html"},
        {"Rock&not.html", "Rock&amp;not.html"},
        {"images\\Rock&not-small.jpg", "images\\Rock&amp;not-small.jpg"},
        {"x&sup1", "x&amp;sup1"},
        {"A&amp;B.html", "A&amp;amp;B.html"},
        {"I&hearts;NY.html", "I&amp;hearts;NY.html"},
        {"&copy.jpg", "&amp;copy.jpg"},
        {"a&", "a&"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageReference(c.address), c.written) << c.address;
}

TEST(PageReferences, IndexCellAndPicturePageWriteTheirAddressesSoAndTheirTextAsItIs) {
    const auto cell = [](const std::string& workingStem, const std::string& thumbnail) {
        PageEntry entry;
        entry.workingStem = workingStem;
        entry.pageStem = workingStem;
        entry.thumbnailReference = thumbnail;
        return entry;
    };
    PageBuffer index;
    addPictureCell(index, cell("Room_#5", "images\\Room_#5-small.jpg"));
    addPictureCell(
        index, cell("\xE6\x97\xA5\xE6\x9C\xAC 100%", "\xE6\x97\xA5\xE6\x9C\xAC 100%-small.jpg"));
    EXPECT_EQ(index.fileBytes(),
              "<td>\r\n"
              "<a href=\"Room_%235.html\"><img src=\"images\\Room_%235-small.jpg\" "
              "border=\"0\"></a>\r\n"
              "</td>\r\n"
              "<td>\r\n"
              "<a href=\"%E6%97%A5%E6%9C%AC 100%25.html\"><img src=\"%E6%97%A5%E6%9C%AC "
              "100%25-small.jpg\" border=\"0\"></a>\r\n"
              "</td>\r\n");

    PageBuffer page;
    PageContext context;
    context.backgroundColor = "#FFFFFF";
    context.fontFace = "Arial";
    context.textColor = "#000000";
    PageEntry entry;
    entry.workingStem = "Rock&not";
    entry.pageStem = "Rock&not";
    entry.imageReference = "images\\Rock&not.jpg";
    entry.previousStem = "Room_#5";
    entry.nextStem = "50%50";
    buildPicturePage(page, context, entry);
    const auto& lines = page.lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "Rock&not") << "the title is text, not an address";
    EXPECT_EQ(lines[3],
              "<a href=\"index.html\"><img src=\"images\\Rock&amp;not.jpg\" border=\"0\"></a>");
    EXPECT_EQ(lines[6], "<a href=\"Room_%235.html\">&lt;-</a>");
    EXPECT_EQ(lines[8], "<a href=\"50%2550.html\">-&gt;</a>");
}

} // namespace
} // namespace ombrel
