// Captions from the files beside the pictures and from their metadata, how the pages show them,
// and copies that leave out where a picture was taken.
#include "album/album_tree.h"
#include "album/captions.h"
#include "album/generation_run.h"
#include "album/picture_metadata.h"
#include "album/run_check.h"
#include "album/run_plan.h"
#include "exiv2_edit.h"
#include "platform/errors.h"
#include "selection/folder_tree.h"
#include "test_support.h"

#include <gtest/gtest.h>

// The library's headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <functional>
#include <map>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The picture with its metadata changed by `edit`, written by the library itself.
std::string tagged(const std::string& jpeg, const std::function<void(Exiv2::Image&)>& edit) {
    return test::editedByExiv2(jpeg, edit);
}

// Built once and shared by every test: a 64x48 gradient carrying no caption metadata.
const std::string& plainPicture() {
    static const std::string jpeg = test::gradientJpeg(64, 48);
    return jpeg;
}

// One field per place a caption can come from. An empty field means that place is left unset.
struct Sources {
    std::string xmp, iptc, description, comment;
};

std::string withCaptions(const Sources& s) {
    // Only non-empty fields are written, so a case can leave a source absent rather than blank.
    return tagged(plainPicture(), [&](Exiv2::Image& image) {
        if (!s.xmp.empty())
            image.xmpData()["Xmp.dc.description"] = s.xmp;
        if (!s.iptc.empty())
            image.iptcData()["Iptc.Application2.Caption"] = s.iptc;
        if (!s.description.empty())
            image.exifData()["Exif.Image.ImageDescription"] = s.description;
        if (!s.comment.empty())
            image.exifData()["Exif.Photo.UserComment"] = s.comment;
    });
}

// The sources are tried in order: text file, XMP, IPTC, ImageDescription, UserComment. A blank
// value falls through to the next source, and so does a camera's default description text in any
// letter case.
TEST(Captions, FirstSourceFoundWinsAndCameraTextsAreNone) {
    const struct {
        const char* name;
        // nullopt means there is no text file beside the picture.
        std::optional<std::string> sidecar;
        Sources sources;
        std::string expected;
    } cases[] = {
        {"text file first",
         "From the file\n",
         {"XMP", "IPTC", "Description", "charset=Ascii C"},
         "From the file"},
        {"then XMP", std::nullopt, {"XMP", "IPTC", "Description", "charset=Ascii C"}, "XMP"},
        {"then IPTC", std::nullopt, {"", "IPTC", "Description", "charset=Ascii C"}, "IPTC"},
        {"then ImageDescription",
         std::nullopt,
         {"", "", "Description", "charset=Ascii C"},
         "Description"},
        {"then UserComment", std::nullopt, {"", "", "", "charset=Ascii Comment"}, "Comment"},
        {"blank text file", " \n\n", {"XMP", "", "", ""}, "XMP"},
        {"first paragraph only",
         "\xEF\xBB\xBF\n Line one\r\nline  two\n\nNext paragraph",
         {"XMP", "", "", ""},
         "Line one line two"},
        {"camera words",
         std::nullopt,
         {"", "", "OLYMPUS DIGITAL CAMERA", "charset=Ascii Real"},
         "Real"},
        {"camera words any case", std::nullopt, {"", "", "sony dsc   ", ""}, ""},
        {"blank", std::nullopt, {"", "  ", "          ", "charset=Ascii    "}, ""},
        {"UTF-8 kept",
         std::nullopt,
         {"Caf\xC3\xA9 \xE2\x80\x9Cnoir\xE2\x80\x9D", "", "", ""},
         "Caf\xC3\xA9 \xE2\x80\x9Cnoir\xE2\x80\x9D"},
        {"Latin-1 read as such", std::nullopt, {"", "Caf\xE9", "", ""}, "Caf\xC3\xA9"},
        {"one line", std::nullopt, {"", "", "Two\nlines\ttabbed", ""}, "Two lines tabbed"},
        {"no metadata", std::nullopt, {}, ""},
    };
    // readPictureMetadata collects the metadata candidates, and chooseCaption ranks them below the
    // text file.
    for (const auto& c : cases) {
        const PictureMetadata metadata = readPictureMetadata(withCaptions(c.sources));
        EXPECT_EQ(chooseCaption(c.sidecar, metadata.captions), c.expected) << c.name;
    }
}

TEST(Captions, SidecarIsThePictureNameWithTxt) {
    // Only the extension after the file name's last dot is replaced. A dot in a folder name does
    // not count, so "noext" gets ".txt" appended.
    EXPECT_EQ(sidecarPathOf("C:\\Photos\\Beach day.jpg"), "C:\\Photos\\Beach day.txt");
    EXPECT_EQ(sidecarPathOf("C:\\Ph.otos\\noext"), "C:\\Ph.otos\\noext.txt");
}

// A folder of pictures, the album in its image subfolder.
class Album {
public:
    // The temporary directory stands in for drive C:. Source and album are the same folder, so
    // pages and copies land beside the pictures.
    Album() : fileSystem(test::driveCOn(drive)) {
        fs::create_directory(drive / "Photos");
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        settings.albumTitle = "Photos";
    }
    void put(const std::string& name, const std::string& bytes) {
        test::writeHostFile(drive / ("Photos/" + name), bytes);
    }
    std::string read(const std::string& name) const {
        return test::readHostFile(drive / ("Photos/" + name));
    }
    // A fresh observer each run, but the record folder in cache persists, which is what lets a
    // re-run reuse earlier outputs.
    RunStatistics run(const ImageList& images) {
        RunObserver observer;
        RunOptions options;
        options.recordFolder = cache.path();
        return runGeneration(settings, images, fileSystem, observer, options);
    }
    // drive must stay declared before fileSystem, which is built from it in the constructor.
    test::TempDir drive;
    test::TempDir cache;
    FileSystem fileSystem;
    AlbumSettings settings;
};

TEST(Captions, ClassicPagesShowThemEscapedInTheirFontAndColour) {
    Album album;
    album.put("a.jpg", withCaptions({"", "", "Fish & <chips> \"here\" \xC3\xA9t\xC3\xA9", ""}));
    album.put("album.txt", "Summer by the sea\n\nnot this");
    album.settings.showCaptions = true;
    album.settings.fontFace = "Georgia";
    album.settings.textColor = "#112233";
    album.run({{"a.jpg", true}});
    const std::string page = album.read("a.html");
    // Classic pages escape &, <, > and " and write non-ASCII characters as numeric character
    // references.
    EXPECT_NE(page.find("<a href=\"index.html\"><img src=\"images\\a.jpg\" border=\"0\"></a>\r\n"
                        "</td></tr><tr><td><div align=\"center\">\r\n"
                        "<font face=\"Georgia\" size=\"3\" color=\"#112233\">Fish &amp; "
                        "&lt;chips&gt; &quot;here&quot; &#233;t&#233;</font></div>\r\n"
                        "</td></tr><tr><td><div align=\"center\">\r\n"),
              std::string::npos)
        << page;
    const std::string index = album.read("index.html");
    // Only the first paragraph of album.txt becomes the index's description row; "not this" is
    // dropped.
    EXPECT_NE(index.find("<tr><td colspan=\"5\" align=\"center\">\r\n"
                         "<font face=\"Georgia\" size=\"3\" color=\"#112233\">Summer by the "
                         "sea</font>\r\n</td></tr>\r\n"),
              std::string::npos)
        << index;
}

TEST(Captions, ModernPagesShowThemUnderPictureAndThumbnail) {
    Album album;
    album.put("a.jpg", withCaptions({"A <b>bold</b> & \xC3\xA9", "", "", ""}));
    album.put("b.jpg", plainPicture());
    album.settings.showCaptions = true;
    album.settings.style = PageStyle::Modern;
    album.settings.description = "Our \"trip\"";
    album.run({{"a.jpg", true}, {"b.jpg", true}});
    // Modern pages escape markup but keep UTF-8 bytes as they are.
    const std::string escaped = "A &lt;b&gt;bold&lt;/b&gt; &amp; \xC3\xA9";
    const std::string index = album.read("index.html");
    EXPECT_NE(index.find("<h1>Photos</h1>\n<p>Our &quot;trip&quot;</p>\n"), std::string::npos);
    // The caption serves as alt and title on the index thumbnail, and as a paragraph under it.
    EXPECT_NE(index.find("\" alt=\"" + escaped + "\" title=\"" + escaped +
                         "\" fetchpriority=\"high\"></a><p>" + escaped + "</p></li>\n"),
              std::string::npos)
        << index;
    // A picture without a caption falls back to its name as alt text and gets no paragraph.
    EXPECT_NE(index.find("alt=\"b\" fetchpriority=\"high\"></a></li>\n"), std::string::npos)
        << "no caption, as without captions";
    const std::string page = album.read("a.html");
    EXPECT_NE(page.find("</main>\n<p>" + escaped + "</p>\n<nav>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("alt=\"" + escaped + "\">"), std::string::npos)
        << "the caption is the alt text";
    EXPECT_EQ(album.read("b.html").find("<p>"), std::string::npos);
}

TEST(Captions, OffTheAlbumIsAsWithoutThem) {
    Album with;
    Album without;
    with.put("a.jpg", withCaptions({"XMP", "", "", ""}));
    with.put("a.txt", "Sidecar");
    with.put("album.txt", "Description");
    with.settings.description = "Given, but not shown without captions";
    // Both albums hold the same picture bytes, so any difference in the pages can come only from
    // the caption settings.
    without.put("a.jpg", with.read("a.jpg"));
    // With showCaptions off, the text file, album.txt and the given description must change
    // nothing in either style.
    for (const PageStyle style : {PageStyle::Classic, PageStyle::Modern}) {
        with.settings.style = without.settings.style = style;
        with.run({{"a.jpg", true}});
        without.run({{"a.jpg", true}});
        for (const char* name : {"index.html", "a.html"})
            EXPECT_EQ(with.read(name), without.read(name)) << name;
    }
}

TEST(Captions, ARerunRewritesThePageAndReusesCopyAndThumbnail) {
    Album album;
    album.put("a.jpg", plainPicture());
    album.put("a.txt", "Before");
    album.settings.showCaptions = true;
    album.run({{"a.jpg", true}});
    EXPECT_NE(album.read("a.html").find("Before"), std::string::npos);
    album.put("a.txt", "After");
    const RunStatistics again = album.run({{"a.jpg", true}});
    EXPECT_NE(album.read("a.html").find("After"), std::string::npos);
    // The page text changes, yet the two counted outputs are all reused, so the rewritten page is
    // not among what reused counts.
    EXPECT_EQ(again.reused, again.outputs);
    EXPECT_EQ(again.outputs, 2);
}

TEST(Captions, ThePlanCarriesThemBeforeAndAfterARename) {
    Album album;
    album.put("Beach day.jpg", withCaptions({"From the picture", "", "", ""}));
    album.put("c.jpg", plainPicture());
    album.put("c.txt", "From the file");
    // With copyPictures off, the first run renames the picture in place, and the second pass plans
    // from the old names again.
    album.settings.copyPictures = false; // spaces converted: the picture is renamed in place
    album.settings.showCaptions = true;
    const ImageList images = {{"Beach day.jpg", true}, {"c.jpg", true}};
    for (int run = 0; run < 2; ++run) {
        RunPlan plan = planRun(album.settings, images);
        // Captions are filled into the plan only by this call, not by planRun.
        readCaptions(plan, album.fileSystem);
        EXPECT_EQ(plan.pictures[0].page.caption, "From the picture") << run;
        EXPECT_EQ(plan.pictures[1].page.caption, "From the file") << run;
        // describePlan lists each picture's caption on its own indented line.
        EXPECT_NE(describePlan(plan).find("  caption From the file\n"), std::string::npos);
        album.run(images);
    }
    EXPECT_TRUE(test::hostExists(album.drive / "Photos/Beach_day.jpg"));
    album.settings.showCaptions = false;
    RunPlan plan = planRun(album.settings, images);
    readCaptions(plan, album.fileSystem);
    // With captions off, readCaptions leaves even a text file's caption empty.
    EXPECT_EQ(plan.pictures[1].page.caption, "") << "nothing read with captions off";
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kE = "\xC3\xA9"; // one character, two bytes

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so kE counts as one character.
std::size_t charactersIn(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The room is 2,000 characters with the ellipsis included. For example, 1,990 x, a space and 20 y
// cut back to the 1,990 x plus the ellipsis: 1,991 characters.
TEST(CaptionFiles, LongCaptionsAreCutAtAWordBoundary) {
    const struct {
        const char* name;
        std::string caption, expected;
    } cases[] = {
        {"2,000 characters stay", repeated("x", 2000), repeated("x", 2000)},
        {"counted in characters, not bytes", repeated(kE, 2000), repeated(kE, 2000)},
        {"cut at the last space", repeated("x", 1990) + " " + repeated("y", 20),
         repeated("x", 1990) + kEllipsis},
        {"a space just where the room ends", repeated("x", 1999) + " " + repeated("y", 10),
         repeated("x", 1999) + kEllipsis},
        {"one word longer than the room", repeated("x", 2000) + " y",
         repeated("x", 1999) + kEllipsis},
        {"words of two-byte characters", repeated(kE, 1990) + " " + repeated(kE, 20),
         repeated(kE, 1990) + kEllipsis},
    };
    for (const auto& c : cases) {
        const std::string shortened = shortenedCaption(c.caption);
        EXPECT_EQ(shortened, c.expected) << c.name;
        // Whatever the cut, the result never exceeds kCaptionLength characters.
        EXPECT_LE(charactersIn(shortened), kCaptionLength) << c.name;
    }
}

// a.jpg, whose metadata holds a caption, in C:\Photos; C:\secret outside it.
void pictureAndSecret(Album& album) {
    album.put("a.jpg", withCaptions({"From the picture", "", "", ""}));
    // A file outside C:\Photos whose text must never reach a page or a caption.
    test::writeHostFile(album.drive / "secret", "BEGIN PRIVATE KEY\n");
}

void link(Album& album, const std::string& target, const std::string& name) {
    // Relative targets resolve from the Photos folder, so "../secret" points at the drive's secret
    // file.
    fs::create_symlink(target, album.drive / ("Photos/" + name));
}

// The caption of a.jpg and the description as the plan reads them, and the check's lines.
struct ReadBack {
    std::string caption, description;
    std::vector<std::string> findings;
};

// Turns captions on in the album's own settings, a change that persists. It then plans, reads
// caption and description through the given file system, and collects the check's findings as
// text. A test can pass a file system other than the album's to make reads fail.
ReadBack readBack(Album& album, FileSystem& fileSystem) {
    album.settings.showCaptions = true;
    const ImageList images = {{"a.jpg", true}};
    RunPlan plan = planRun(album.settings, images);
    readFacts(plan, fileSystem);
    // The description read from album.txt arrives in the plan's settings, not the album's.
    ReadBack read{plan.pictures.at(0).page.caption, plan.settings.description, {}};
    for (const Finding& finding : checkRun(album.settings, images, fileSystem))
        read.findings.push_back(finding.text());
    return read;
}

TEST(CaptionFiles, OnlyFilesInsideTheFolderAreRead) {
    // Shared middle of every finding about a link that resolves outside the source folder.
    const std::string outside = " -> C:\\secret leads outside the folder: its ";
    const struct {
        const char* name;
        std::function<void(Album&)> prepare;
        std::string caption, description;
        std::vector<std::string> findings;
    } cases[] = {
        {"links to a file outside",
         [](Album& a) { link(a, "../secret", "a.txt"), link(a, "../secret", "album.txt"); },
         "From the picture",
         "",
         {"C:\\Photos\\album.txt" + outside + "description is left out",
          "C:\\Photos\\a.txt" + outside + "caption is left out"}},
        {"a link to a link that leads outside",
         [](Album& a) { link(a, "b.txt", "a.txt"), link(a, "../secret", "b.txt"); },
         "From the picture",
         "",
         {"C:\\Photos\\a.txt" + outside + "caption is left out"}},
        {"links to files inside",
         [](Album& a) {
             fs::create_directory(a.drive / "Photos/notes");
             a.put("notes/a", "Inside");
             a.put("notes/about", "About");
             // A ".." segment is judged by where the whole path resolves, which here is still
             // inside the folder.
             link(a, "notes/a", "a.txt"), link(a, "notes/../notes/about", "album.txt");
         },
         "Inside",
         "About",
         {}},
        {"a source folder reached through a link",
         [](Album& a) {
             // Reaching the source folder itself through a link is accepted: files are judged
             // against the resolved folder.
             fs::create_directory_symlink("Photos", a.drive / "Link");
             a.settings.sourceFolder = a.settings.albumFolder = "C:\\Link";
             a.put("a.txt", "Plain");
         },
         "Plain",
         "",
         {}},
        {"a dangling link",
         [](Album& a) { link(a, "missing", "a.txt"); },
         "From the picture",
         "",
         {"C:\\Photos\\a.txt cannot be read: its caption is left out"}},
        {"names in another letter case",
         [](Album& a) { a.put("a.TXT", "Upper"), a.put("ALBUM.TXT", "About"); },
         "Upper",
         "About",
         {}},
        // Of two, the one the program writes and has always read; never a pick by listing order.
        {"two letter cases, one exact",
         [](Album& a) { a.put("A.TXT", "Other"), a.put("a.txt", "Exact"); },
         "Exact",
         "",
         {}},
        {"two letter cases, neither exact",
         [](Album& a) { a.put("A.TXT", "One"), a.put("a.Txt", "Two"); },
         "From the picture",
         "",
         {}},
    };
    // A fresh Album per case, so links and files from one case never reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Album album;
        pictureAndSecret(album);
        c.prepare(album);
        const ReadBack read = readBack(album, album.fileSystem);
        EXPECT_EQ(read.caption, c.caption);
        EXPECT_EQ(read.description, c.description);
        EXPECT_EQ(read.findings, c.findings);
    }
}

// The wizard's caption box writes where the caption was read from, so no second file in another
// letter case appears beside the first.
TEST(CaptionFiles, TheFileToWriteIsTheOneRead) {
    // Each row lists the text files present beside a.jpg and the path captionFileOf must name.
    const struct {
        std::vector<std::string> files;
        std::string expected;
    } cases[] = {
        {{}, "C:\\Photos\\a.txt"},
        {{"a.TXT"}, "C:\\Photos\\a.TXT"},
        {{"A.TXT", "a.txt"}, "C:\\Photos\\a.txt"},
        {{"A.TXT", "a.Txt"}, "C:\\Photos\\a.txt"},
    };
    for (const auto& c : cases) {
        Album album;
        for (const std::string& name : c.files)
            album.put(name, "text");
        EXPECT_EQ(captionFileOf(album.fileSystem, "C:\\Photos\\a.jpg"), c.expected)
            << testing::PrintToString(c.files);
    }
}

// Even with captions on, the text of a file outside the folder must not appear on either page in
// either style.
TEST(CaptionFiles, ALinkThatLeadsOutsideNeverReachesThePages) {
    for (const PageStyle style : {PageStyle::Classic, PageStyle::Modern}) {
        Album album;
        pictureAndSecret(album);
        link(album, "../secret", "a.txt");
        link(album, "../secret", "album.txt");
        album.settings.showCaptions = true;
        album.settings.style = style;
        album.run({{"a.jpg", true}});
        for (const char* page : {"index.html", "a.html"})
            EXPECT_EQ(album.read(page).find("PRIVATE"), std::string::npos) << page;
        EXPECT_NE(album.read("a.html").find("From the picture"), std::string::npos);
    }
}

// In a tree, a caption file may lead anywhere inside the folder the tree is made from, and a
// folder linked in from elsewhere keeps its own captions.
TEST(CaptionFiles, InATreeALinkMayLeadAnywhereInsideTheSource) {
    test::TempDir drive;
    FileSystem fileSystem(test::driveCOn(drive));
    for (const char* folder : {"Photos/Trip", "Photos/Notes", "Elsewhere/Linked"})
        fs::create_directories(drive / folder);
    test::writeHostFile(drive / "Photos/Trip/a.jpg", plainPicture());
    test::writeHostFile(drive / "Photos/Trip/b.jpg", plainPicture());
    test::writeHostFile(drive / "Photos/Notes/a.txt", "Noted in the tree");
    test::writeHostFile(drive / "secret", "BEGIN PRIVATE KEY");
    // This link stays inside Photos, the tree's source, so it is followed.
    fs::create_symlink("../Notes/a.txt", drive / "Photos/Trip/a.txt");
    // This link leads outside Photos, so b.jpg gets no caption and a LeadsOutside note.
    fs::create_symlink("../../secret", drive / "Photos/Trip/b.txt");
    test::writeHostFile(drive / "Elsewhere/Linked/c.jpg", plainPicture());
    test::writeHostFile(drive / "Elsewhere/Linked/c.txt", "Its own caption");
    // A folder linked in from elsewhere reads c.txt from beside c.jpg in that folder.
    fs::create_directory_symlink("../Elsewhere/Linked", drive / "Photos/Linked");

    AlbumSettings settings;
    settings.sourceFolder = settings.albumFolder = "C:\\Photos";
    settings.albumTitle = "Photos";
    settings.showCaptions = true;
    const PictureTree pictures = PictureTree::scan(
        fileSystem, settings.sourceFolder, PictureOrder::Name, folderTreeOptionsFor(settings));
    // Planning and reading facts over the whole tree, one plan per album folder.
    AlbumTreePlan tree = planTree(settings, pictures.albumFolders());
    readFacts(tree, fileSystem);
    std::map<std::string, std::string> captions;
    std::vector<std::string> outside;
    for (const AlbumTreePlan::Folder& folder : tree.folders) {
        for (const PlannedPicture& picture : folder.plan.pictures)
            captions[picture.names.listedName] = picture.page.caption;
        for (const CaptionNote& note : folder.plan.captionNotes)
            if (note.kind == CaptionNote::Kind::LeadsOutside)
                outside.push_back(note.path);
    }
    EXPECT_EQ(captions,
              (std::map<std::string, std::string>{
                  {"a.jpg", "Noted in the tree"}, {"b.jpg", ""}, {"c.jpg", "Its own caption"}}));
    // The note names the link's path in the tree, not where it leads.
    EXPECT_EQ(outside, std::vector<std::string>{"C:\\Photos\\Trip\\b.txt"});
}

// Reads no text file: as a file the user cannot read, even for root.
class TextsUnreadable : public FileSystem {
public:
    using FileSystem::FileSystem;
    std::optional<std::string> readHostHead(const std::string& hostPath,
                                            std::size_t size) override {
        // Any host path ending exactly in ".txt" reads as unreadable. The match is case-sensitive,
        // and every other file passes through to the real read.
        if (hostPath.size() > 4 && hostPath.compare(hostPath.size() - 4, 4, ".txt") == 0)
            return std::nullopt;
        return FileSystem::readHostHead(hostPath, size);
    }
};

TEST(CaptionFiles, AFileThatCannotBeReadIsNamed) {
    Album album;
    pictureAndSecret(album);
    album.put("a.txt", "Caption");
    album.put("album.txt", "About");
    TextsUnreadable fileSystem(test::driveCOn(album.drive));
    const ReadBack read = readBack(album, fileSystem);
    EXPECT_EQ(read.caption, "From the picture");
    EXPECT_EQ(read.description, "");
    // Both unreadable files are named: album.txt before a.txt. The caption then falls back to the
    // picture's metadata.
    EXPECT_EQ(read.findings,
              (std::vector<std::string>{
                  "C:\\Photos\\album.txt cannot be read: its description is left out",
                  "C:\\Photos\\a.txt cannot be read: its caption is left out"}));
    // The same album read through the real file system finds the caption, so the failure came from
    // the override alone.
    EXPECT_EQ(readBack(album, album.fileSystem).caption, "Caption") << "readable on the disk";
}

TEST(CaptionFiles, AtMost64KBAreRead) {
    // 400 words joined by single spaces: 1,600 letters plus 399 spaces, 1,999 characters once the
    // trailing space is popped.
    std::string cut = repeated("word ", 400);
    cut.pop_back();
    const struct {
        const char* name;
        std::string file, caption;
        std::vector<std::string> findings;
    } cases[] = {
        {"a paragraph after 64 KB of blank lines is not read",
         repeated("\n", 70000) + "Late",
         "From the picture",
         {}},
        {"a character the limit cuts in two is left out, the rest is still UTF-8",
         "x" + repeated(kE, 40000),
         "x" + repeated(kE, 1998) + kEllipsis,
         {"C:\\Photos\\a.txt holds a caption longer than 2,000 characters: it is cut"}},
        {"a 5 MB paragraph",
         repeated("word ", 1000000),
         cut + kEllipsis,
         {"C:\\Photos\\a.txt holds a caption longer than 2,000 characters: it is cut"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Album album;
        pictureAndSecret(album);
        album.put("a.txt", c.file);
        const ReadBack read = readBack(album, album.fileSystem);
        EXPECT_EQ(read.caption, c.caption);
        EXPECT_EQ(read.findings, c.findings);
    }
}

TEST(CaptionFiles, ACaptionFromThePictureIsCutToo) {
    Album album;
    // 500 words make 2,500 characters. The cut leaves 399 "long " plus "long", 1,999 characters,
    // before the ellipsis.
    album.put("a.jpg", withCaptions({repeated("long ", 500), "", "", ""}));
    const ReadBack read = readBack(album, album.fileSystem);
    EXPECT_EQ(read.caption, repeated("long ", 399) + "long" + kEllipsis);
    // The finding names the picture, since that is where the caption came from.
    EXPECT_EQ(read.findings,
              std::vector<std::string>{
                  "C:\\Photos\\a.jpg holds a caption longer than 2,000 characters: it is cut"});
}

// A phone photo: where it was taken, whose camera, a thumbnail, and what must stay.
std::string phonePhoto(const std::string& jpeg) {
    return tagged(jpeg, [](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        exif["Exif.Image.Make"] = "Phone maker";
        // Orientation 6 must survive stripping, as expectStripped checks.
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Image.ImageDescription"] = "Harbour";
        exif["Exif.Photo.DateTimeOriginal"] = "2023:08:09 10:11:12";
        exif["Exif.Photo.BodySerialNumber"] = "SN123456";
        exif["Exif.Photo.CameraOwnerName"] = "Jane Doe";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 24/1";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 3/1";
        // An embedded 16x12 Exif thumbnail, which stripping must remove.
        const std::string thumbnail = test::gradientJpeg(16, 12);
        Exiv2::ExifThumb(exif).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte*>(thumbnail.data()),
            static_cast<long>(thumbnail.size()));
        // Location and serial number in XMP as well, and a title that must stay.
        image.xmpData()["Xmp.exif.GPSLatitude"] = "48,51.4N";
        image.xmpData()["Xmp.aux.SerialNumber"] = "SN123456";
        image.xmpData()["Xmp.dc.title"] = "Kept";
    });
}

// From the start of scan on: the entropy-coded data and what follows it.
std::string scanData(const std::string& jpeg) {
    // Starts after the two-byte start-of-image marker. Each segment's big-endian length at at+2
    // counts itself but not the two marker bytes, hence the jump of 2 + length.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at + 1]) != 0xDA)
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 |
                   static_cast<unsigned char>(jpeg[at + 3]));
    // If the scan marker is never reached before fewer than four bytes remain, whatever is left is
    // returned.
    return jpeg.substr(at);
}

// Maps each Exif key to its text. When given, xmpKeys receives the XMP keys joined by spaces and
// hasThumbnail whether an Exif thumbnail is present; null pointers skip these.
std::map<std::string, std::string> exifOf(const std::string& jpeg, std::string* xmpKeys = nullptr,
                                          bool* hasThumbnail = nullptr) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(jpeg.data()), static_cast<long>(jpeg.size()));
    image->readMetadata();
    std::map<std::string, std::string> tags;
    for (const Exiv2::Exifdatum& datum : image->exifData())
        tags[datum.key()] = datum.toString();
    if (xmpKeys)
        for (const Exiv2::Xmpdatum& datum : image->xmpData())
            *xmpKeys += datum.key() + " ";
    if (hasThumbnail)
        *hasThumbnail = Exiv2::ExifThumbC(image->exifData()).copy().size_ > 0;
    return tags;
}

// Checks that location, serials, owner and thumbnail are gone from the stripped copy and that the
// ordinary tags remain.
void expectStripped(const std::string& original, const std::string& stripped) {
    EXPECT_FALSE(readPictureMetadata(stripped).hasLocation());
    std::string xmpKeys;
    bool hasThumbnail = true;
    const auto tags = exifOf(stripped, &xmpKeys, &hasThumbnail);
    for (const auto& [key, value] : tags) {
        EXPECT_EQ(key.find("GPS"), std::string::npos) << key;
        EXPECT_EQ(value.find("SN123456"), std::string::npos) << key;
        EXPECT_EQ(value.find("Jane"), std::string::npos) << key;
    }
    EXPECT_EQ(xmpKeys.find("GPS"), std::string::npos) << xmpKeys;
    EXPECT_EQ(xmpKeys.find("Serial"), std::string::npos) << xmpKeys;
    EXPECT_NE(xmpKeys.find("Xmp.dc.title"), std::string::npos) << xmpKeys;
    EXPECT_FALSE(hasThumbnail);
    // Searching the raw bytes catches the serial or the owner anywhere in the file, not just in
    // tags Exiv2 parses.
    EXPECT_EQ(stripped.find("SN123456"), std::string::npos);
    EXPECT_EQ(stripped.find("Jane Doe"), std::string::npos);
    // What is no one's business stays.
    EXPECT_EQ(tags.at("Exif.Image.Make"), "Phone maker");
    EXPECT_EQ(tags.at("Exif.Image.ImageDescription"), "Harbour");
    EXPECT_EQ(tags.at("Exif.Photo.DateTimeOriginal"), "2023:08:09 10:11:12");
    EXPECT_EQ(readPictureMetadata(stripped).orientation, 6);
    // The picture itself is the same, as decoded and as stored.
    EXPECT_EQ(scanData(stripped), scanData(original));
    const fixtures::FullDecode a = fixtures::decodeFull(original);
    const fixtures::FullDecode b = fixtures::decodeFull(stripped);
    EXPECT_EQ(a.width, b.width);
    EXPECT_TRUE(a.samples == b.samples);
}

TEST(StripLocation, LeavesOutPlaceSerialsOwnerAndThumbnailOnly) {
    const std::string original = phonePhoto(plainPicture());
    ASSERT_TRUE(readPictureMetadata(original).hasLocation());
    ASSERT_NE(original.find("SN123456"), std::string::npos);
    const std::optional<std::string> stripped = withoutLocation(original);
    ASSERT_TRUE(stripped);
    expectStripped(original, *stripped);
    // A picture with nothing to strip comes back byte for byte, and bytes that are no picture give
    // nullopt.
    EXPECT_EQ(withoutLocation(plainPicture()), plainPicture()) << "nothing to leave out";
    EXPECT_FALSE(withoutLocation("not a picture"));
}

TEST(StripLocation, CopiesAndDisplayCopiesAreStrippedOriginalsNot) {
    Album album;
    {
        // Planning before any picture exists, so only the plan's labels are checked.
        AlbumSettings settings = album.settings;
        settings.stripLocation = true;
        settings.style = PageStyle::Modern;
        settings.displaySize = 240;
        const std::string plan = describePlan(planRun(settings, {{"a.jpg", true}}));
        EXPECT_NE(plan.find("[copy without location, place names or maker note]"),
                  std::string::npos)
            << plan;
        EXPECT_NE(plan.find("[display 240 beside 2x without location, place names or maker note]"),
                  std::string::npos)
            << plan;
    }
    const std::string original = phonePhoto(test::gradientJpeg(400, 300));
    album.put("a.jpg", original);
    album.settings.stripLocation = true;
    album.settings.style = PageStyle::Modern;
    album.settings.displaySize = 240;
    const RunStatistics first = album.run({{"a.jpg", true}});
    // The source picture is never altered; only the copies are stripped.
    EXPECT_EQ(album.read("a.jpg"), original);
    expectStripped(original, album.read("images/a.jpg"));
    const std::string display = album.read("images/display/a.jpg");
    EXPECT_FALSE(readPictureMetadata(display).hasLocation());
    EXPECT_EQ(display.find("SN123456"), std::string::npos);

    // A re-run knows the copies are stripped, and that copies made otherwise are not.
    const RunStatistics again = album.run({{"a.jpg", true}});
    // A re-run with the same setting reuses every output, stripped copies included.
    EXPECT_EQ(again.reused, again.outputs);
    album.settings.stripLocation = false;
    const RunStatistics kept = album.run({{"a.jpg", true}});
    EXPECT_EQ(kept.reused, 1) << "only the 120 x 100 thumbnail, which carries no metadata";
    EXPECT_EQ(album.read("images/a.jpg"), original);
    EXPECT_TRUE(readPictureMetadata(album.read("images/display/a.jpg")).hasLocation());
    album.settings.stripLocation = true;
    // Turning stripping back on makes the copies anew, stripped again.
    album.run({{"a.jpg", true}});
    expectStripped(original, album.read("images/a.jpg"));
    (void)first;
}

TEST(StripLocation, IsRefusedWhenTheAlbumWouldShowTheOriginals) {
    Album album;
    const std::string original = phonePhoto(plainPicture());
    album.put("a b.jpg", original);
    album.settings.stripLocation = true;
    album.settings.copyPictures = false;
    // With copyPictures off, the album shows the originals themselves, so stripping is refused.
    EXPECT_TRUE(stripLocationRefusal(album.settings));
    // The refusal throws before anything is touched: no rename and no index page.
    EXPECT_THROW(album.run({{"a b.jpg", true}}), EPlatformError);
    EXPECT_EQ(album.read("a b.jpg"), original);
    EXPECT_FALSE(test::hostExists(album.drive / "Photos/a_b.jpg"));
    EXPECT_FALSE(test::hostExists(album.drive / "Photos/index.html"));
    album.settings.copyPictures = true;
    album.settings.imageSubfolder = "";
    // An empty image subfolder in the source folder would put the copies onto the originals.
    EXPECT_TRUE(stripLocationRefusal(album.settings)) << "copies onto the originals";
    album.settings.albumFolder = "C:\\Album";
    // A separate album folder keeps copies apart from the originals, so stripping is allowed.
    EXPECT_FALSE(stripLocationRefusal(album.settings));
}

TEST(StripLocation, TheCheckCountsThePicturesThatCarryAPlace) {
    Album album;
    ImageList images;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "IMG_" + std::to_string(i) + ".jpg";
        // The first three are phone photos, but the first is excluded (i != 0), so two count.
        album.put(name, i < 3 ? phonePhoto(plainPicture()) : plainPicture());
        images.push_back({name, i != 0});
    }
    album.settings.autoOrient = true;
    // Keeps only the CarriesLocation findings, as text.
    auto locationFindings = [&] {
        std::vector<std::string> texts;
        for (const Finding& finding : checkRun(album.settings, images, album.fileSystem))
            if (finding.kind == FindingKind::CarriesLocation)
                texts.push_back(finding.text());
        return texts;
    };
    EXPECT_EQ(locationFindings(),
              std::vector<std::string>{"2 pictures carry GPS positions, 2 carry serial numbers "
                                       "or owners' names; --strip-location leaves them out of "
                                       "the album"})
        << "the excluded one does not count";
    images[1].included = false;
    // With one picture left the wording turns singular.
    EXPECT_EQ(locationFindings(),
              std::vector<std::string>{"1 picture carries a GPS position, 1 carries a serial "
                                       "number or an owner's name; --strip-location leaves "
                                       "them out of the album"});
    album.settings.stripLocation = true;
    // With stripping on, the check no longer reports location.
    EXPECT_TRUE(locationFindings().empty());
}

} // namespace
} // namespace ombrel

#pragma GCC diagnostic pop
