/*
 * Tests the link-preview tags of generated pages and the camera-details line. The cases cover
 * which base addresses `publishedBaseUrl` accepts, how it rewrites them, and the og:, canonical
 * and twitter tags each page of a generated tree carries. They also cover the og:description taken
 * from a caption, and the wording of `pictureDetails` with its escaped line on a modern page. The
 * `tag` helper pulls one value out of a page with a regex, so the checks compare values rather
 * than whole pages. The tree test scans, plans, reads facts and runs, in that order, on a
 * temporary C: drive, then reads the pages from the host folder.
 */
#include "album/album_tree.h"
#include "album/generation_run.h"
#include "album/link_preview.h"
#include "album/picture_details.h"
#include "exiv2_edit.h"
#include "selection/folder_tree.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The cases expect an http or https address with a host to come back with scheme and host
// lowercased, path case kept, non-ASCII path bytes percent-encoded and one trailing slash. A
// space, quote, query, fragment, user part, empty host, other scheme, missing scheme or empty text
// gives nullopt.
TEST(PublishedBaseUrl, TakesHttpAndHttpsAddressesInTheFormPagesJoin) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://example.org/trip/", "https://example.org/trip/"},
        {"https://example.org/trip", "https://example.org/trip/"},
        {"http://example.org", "http://example.org/"},
        {"HTTPS://Example.ORG/Trip", "https://example.org/Trip/"},
        {"https://example.org:8080/a b", std::nullopt},
        {"https://example.org/été", "https://example.org/%C3%A9t%C3%A9/"},
        {"https://example.org/\"><script>", std::nullopt},
        {"https://example.org/?page=1", std::nullopt},
        {"https://example.org/#top", std::nullopt},
        {"https://user@example.org/", std::nullopt},
        {"https:///trip/", std::nullopt},
        {"ftp://example.org/", std::nullopt},
        {"javascript://example.org/", std::nullopt},
        {"example.org/trip", std::nullopt},
        {"", std::nullopt},
    };
    // The input is streamed on failure, so a failing case names the address it was given.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(publishedBaseUrl(text), expected) << text;
}

// The content of the first <meta property="NAME"> of a page, or of its canonical link.
std::optional<std::string> tag(const std::string& page, const std::string& name) {
    // The canonical link and the meta tags are written with different markup, so "canonical"
    // selects a pattern of its own. Any other name is pasted into the pattern as it stands; the
    // names used here hold only letters and colons.
    const std::regex pattern(name == "canonical"
                                 ? std::string("<link rel=\"canonical\" href=\"([^\"]*)\">")
                                 : "<meta property=\"" + name + "\" content=\"([^\"]*)\">");
    std::smatch match;
    // regex_search stops at the first match, so only the first tag of a property is seen. nullopt
    // tells an absent tag apart from one with empty content.
    if (!std::regex_search(page, match, pattern))
        return std::nullopt;
    return match[1].str();
}

// One way of publishing the tree: the page style, and the display size the test passes on to the
// settings, where 0 expects pages to show the copied original.
struct Published {
    PageStyle style;
    int displaySize;
};

// Every page of a tree, in either style, names its own address, its title and its picture as
// the page shows it, at that picture's size, as absolute addresses below the base.
TEST(LinkPreviews, EveryPageNamesItsOwnAddressAndItsPicture) {
    // Classic at size 0, and Modern at both sizes, so the display size is varied within one style.
    for (const Published& c : {Published{PageStyle::Classic, 0}, Published{PageStyle::Modern, 0},
                               Published{PageStyle::Modern, 240}}) {
        // The style is traced as its enum number, with the size after it.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.style)) + " " +
                     std::to_string(c.displaySize));
        const test::TempDir drive;
        FileSystem fileSystem(test::driveCOn(drive));
        // A folder name with a space and accented letters checks both the underscore the folder
        // gets on disk and the percent-encoding in its address.
        fs::create_directories(drive / "src/Day één");
        fs::create_directories(drive / "album");
        test::writeHostFile(drive / "src/A b.jpg", test::gradientJpeg(640, 480));
        test::writeHostFile(drive / "src/Day één/C.jpg", test::gradientJpeg(300, 400));
        AlbumSettings settings;
        settings.sourceFolder = "C:\\src";
        settings.albumFolder = "C:\\album";
        // The ampersand and quotes in the title are checked escaped in og:title further down.
        settings.albumTitle = "Sea & \"sun\"";
        settings.style = c.style;
        settings.displaySize = c.displaySize;
        settings.baseUrl = "https://example.org/trip/";
        const PictureTree pictures = PictureTree::scan(
            fileSystem, settings.sourceFolder, PictureOrder::Name, folderTreeOptionsFor(settings));
        AlbumTreePlan tree = planTree(settings, pictures.albumFolders());
        readFacts(tree, fileSystem);
        RunObserver quiet;
        runTree(tree, fileSystem, quiet);

        const std::string base = "https://example.org/trip/";
        // "Day één" becomes Day_één on disk, and its UTF-8 bytes are percent-encoded in the
        // address: each é is %C3%A9.
        const std::string sub = base + "Day_%C3%A9%C3%A9n/";
        struct Page {
            std::string file;
            std::string url;
            std::string image;
            std::string size;
        };
        // At display size 240 the longer side becomes 240 and the other keeps the ratio: A's
        // 640x480 gives 240 by 480*240/640 = 180, and C's 300x400 gives 180x240.
        const std::string copy = c.displaySize ? "images/display/A_b.jpg" : "images/A_b.jpg";
        // Each index page is expected to preview the picture of its folder's only or first
        // picture, so it shares that picture page's image and size.
        const std::vector<Page> pages = {
            {"album/index.html", base + "index.html", base + copy,
             c.displaySize ? "240x180" : "640x480"},
            {"album/A_b.html", base + "A_b.html", base + copy,
             c.displaySize ? "240x180" : "640x480"},
            {"album/Day_één/index.html", sub + "index.html",
             sub + (c.displaySize ? "images/display/C.jpg" : "images/C.jpg"),
             c.displaySize ? "180x240" : "300x400"},
            {"album/Day_één/C.html", sub + "C.html",
             sub + (c.displaySize ? "images/display/C.jpg" : "images/C.jpg"),
             c.displaySize ? "180x240" : "300x400"},
        };
        for (const Page& expected : pages) {
            SCOPED_TRACE(expected.file);
            const std::string page = test::readHostFile(drive / expected.file);
            EXPECT_EQ(tag(page, "og:url"), expected.url);
            EXPECT_EQ(tag(page, "canonical"), expected.url);
            EXPECT_EQ(tag(page, "og:image"), expected.image);
            // Missing tags become empty sides, so an absent width or height fails the comparison
            // instead of throwing from the optional.
            EXPECT_EQ(tag(page, "og:image:width").value_or("") + "x" +
                          tag(page, "og:image:height").value_or(""),
                      expected.size);
            ASSERT_TRUE(tag(page, "og:title"));
            EXPECT_NE(page.find("<meta name=\"twitter:card\" content=\"summary_large_image\">"),
                      std::string::npos);
            // The preview tags must sit inside the head, before its closing tag.
            EXPECT_LT(page.find("og:title"), page.find("</head>"));
        }
        const std::string index = test::readHostFile(drive / "album/index.html");
        // The title's & and quotes come back as HTML entities inside the attribute.
        EXPECT_EQ(tag(index, "og:title"), "Sea &amp; &quot;sun&quot;");
        // A picture page's title is the listed name without its extension, space kept: "A b.jpg"
        // gives "A b".
        EXPECT_EQ(tag(test::readHostFile(drive / "album/A_b.html"), "og:title"), "A b");
    }
}

// A caption is the description, escaped.
TEST(LinkPreviews, TheCaptionIsTheDescription) {
    // Only the fields a picture page's preview reads: names, image reference and caption.
    PageEntry entry;
    entry.listedName = "A.jpg";
    entry.pageStem = "A";
    entry.imageReference = "images\\A.jpg";
    entry.caption = "Fish & <chips>";
    const std::string tags = linkPreviewTags("https://example.org/", picturePagePreview(entry));
    EXPECT_EQ(tag(tags, "og:description"), "Fish &amp; &lt;chips&gt;");
    entry.caption.clear();
    EXPECT_EQ(
        tag(linkPreviewTags("https://example.org/", picturePagePreview(entry)), "og:description"),
        std::nullopt);
    // With an empty base no preview tags are written at all.
    EXPECT_EQ(linkPreviewTags("", picturePagePreview(entry)), "");
}

TEST(PictureDetails, TellTheCameraAndExposureAsPeopleReadThem) {
    struct Case {
        const char* name;
        CameraSettings camera;
        std::optional<TakenTime> taken;
        std::vector<std::string> details;
    };
    // The first case fixes the order: model, lens, focal length, exposure, aperture, ISO, time
    // taken. The make is dropped when the model already starts with it (Canon) and put before it
    // otherwise (NIKON CORPORATION Z 6). Fractions are reduced or written as decimals: 45/10 gives
    // 4.5 mm, 10/2500 gives 1/250 s, 1/2 gives 0.5 s, 8/1 gives f/8. Empty texts, empty fractions
    // and ISO 0 leave their detail out, and the all-empty case gives no details.
    const std::vector<Case> cases = {
        {"all",
         {"Canon", "Canon EOS R5", "RF24-105mm F4 L IS USM", {50, 1}, {1, 250}, {28, 10}, 200},
         TakenTime{2024, 5, 7, 14, 3, 22},
         {"Canon EOS R5", "RF24-105mm F4 L IS USM", "50 mm", "1/250 s", "f/2.8", "ISO 200",
          "2024-05-07 14:03"}},
        {"make not in the model",
         {"NIKON CORPORATION", "Z 6", "", {}, {}, {}, 0},
         std::nullopt,
         {"NIKON CORPORATION Z 6"}},
        {"fractions",
         {"", "", "", {45, 10}, {10, 2500}, {8, 1}, 0},
         std::nullopt,
         {"4.5 mm", "1/250 s", "f/8"}},
        {"long exposure", {"", "", "", {}, {2, 1}, {}, 0}, std::nullopt, {"2 s"}},
        {"half a second", {"", "", "", {}, {1, 2}, {}, 0}, std::nullopt, {"0.5 s"}},
        {"nothing", {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        PictureMetadata metadata;
        metadata.camera = c.camera;
        metadata.taken = c.taken;
        EXPECT_EQ(pictureDetails(metadata), c.details) << c.name;
    }
}

// The camera's details come from the picture's own metadata, escaped, under the picture on its
// modern page (the whole line: where it was taken is never among them).
TEST(PictureDetails, AModernPageShowsTheCameraUnderThePicture) {
    const test::TempDir drive;
    FileSystem fileSystem(test::driveCOn(drive));
    fs::create_directories(drive / "src");
    fs::create_directories(drive / "album");
    // The model holds HTML to check escaping. The GPS position and description are written too,
    // and the expected line below must show neither.
    test::writeHostFile(drive / "src/A.jpg",
                        test::editedByExiv2(test::gradientJpeg(64, 48), [](Exiv2::Image& image) {
                            Exiv2::ExifData& exif = image.exifData();
                            exif["Exif.Image.Make"] = "Acme";
                            exif["Exif.Image.Model"] = "Snap <b>&</b> 5";
                            exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
                            exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
                            exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
                            exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
                            exif["Exif.GPSInfo.GPSLatitude"] = "52/1 21/1 7/1";
                            exif["Exif.Image.ImageDescription"] = "Harbour";
                        }));
    AlbumSettings settings;
    settings.sourceFolder = "C:\\src";
    settings.albumFolder = "C:\\album";
    settings.style = PageStyle::Modern;
    // The same album folder is rewritten on each pass, so the page read back is always from the
    // pass just run.
    for (const bool details : {true, false}) {
        settings.showDetails = details;
        RunObserver quiet;
        runGeneration(settings, {{"A.jpg", true}}, fileSystem, quiet);
        const std::string page = test::readHostFile(drive / "album/A.html");
        // The details are joined by &middot;, and the make is prefixed because the model does not
        // start with "Acme".
        const std::string line =
            "<p class=\"details\">Acme Snap &lt;b&gt;&amp;&lt;/b&gt; 5 &middot; "
            "1/125 s &middot; f/5.6 &middot; ISO 400</p>";
        // The line must appear exactly when showDetails is set.
        EXPECT_EQ(page.find(line) != std::string::npos, details) << page;
    }
}

} // namespace
} // namespace ombrel
