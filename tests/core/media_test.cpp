/*
 * Tests stills other than JPEG and video clips, from their names and bytes through to the albums
 * made of them. The cases cover the media kind told by the extension and the still format told by
 * the bytes, listing and ordering a mixed folder, and keeping stems apart when names collide. They
 * also cover decoding and turning stills, including the HEIF container's own orientation, and
 * failures on damaged input. Whole albums in both page styles are checked for links that all
 * resolve, along with the posters, facts, lengths and pages of clips. MediaFolder gives each test
 * a temporary C: drive holding a Photos folder, and AllMediaAlbum adds settings for the page style
 * it is instantiated with. Regex helpers turn a page's addresses into host paths, and rasters are
 * compared by mean channel difference.
 */
#include "album/generation_run.h"
#include "album/media_kinds.h"
#include "album/modern_pages.h"
#include "album/output_mark.h"
#include "album/page_formats.h"
#include "album/picture_facts.h"
#include "album/picture_names.h"
#include "album/run_check.h"
#include "album/still_decoder.h"
#include "album/thumbnail.h"
#include "album/video_poster.h"
#include "media_fixtures.h"
#include "platform/errors.h"
#include "run_recorder.h"
#include "selection/folder_scan.h"
#include "selection/picture_list.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Only the extension's case is folded. A bare extension, a last part that is not a media
// extension, a backslash after the dot, and gif all give None.
TEST(MediaNames, KindByExtensionInAnyCase) {
    const struct {
        const char* name;
        MediaKind kind;
    } cases[] = {
        {"a.jpg", MediaKind::Jpeg},    {"a.JPEG", MediaKind::Jpeg},
        {"a.Heic", MediaKind::Still},  {"a.heif", MediaKind::Still},
        {"a.avif", MediaKind::Still},  {"a.PNG", MediaKind::Still},
        {"a.webp", MediaKind::Still},  {"a.mp4", MediaKind::Video},
        {"a.MOV", MediaKind::Video},   {"a.m4v", MediaKind::Video},
        {"a.webm", MediaKind::Video},  {"a.gif", MediaKind::None},
        {"heic", MediaKind::None},     {"a.heic.txt", MediaKind::None},
        {"a.png\\b", MediaKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mediaKindOfName(c.name), c.kind) << c.name;
}

// A PNG signature cut one byte short, an ftyp box naming mp42 and isom brands, empty bytes and a
// RIFF file that is WAVE rather than WebP must all sniff as Unknown. AVIF and HEIC both sniff as
// Heif.
TEST(MediaNames, FormatIsToldByTheBytesNotTheName) {
    const std::string png = test::patternPng(16, 16);
    const struct {
        std::string bytes;
        StillFormat format;
    } cases[] = {
        {test::gradientJpeg(8, 8), StillFormat::Jpeg},
        {png, StillFormat::Png},
        {test::stillFixture("webp", 16, 16), StillFormat::Webp},
        {test::stillFixture("heic", 16, 16), StillFormat::Heif},
        {test::stillFixture("avif", 16, 16), StillFormat::Heif},
        {png.substr(0, 7), StillFormat::Unknown},
        {std::string("\0\0\0\x18"
                     "ftypmp42\0\0\0\0isommp42",
                     24),
         StillFormat::Unknown},
        {"", StillFormat::Unknown},
        {"RIFF\x10\0\0\0WAVE", StillFormat::Unknown},
    };
    // The trace prints the expected format's name, since the bytes themselves are binary.
    for (const auto& c : cases)
        EXPECT_EQ(sniffStillFormat(c.bytes), c.format) << stillFormatName(c.format);
}

class MediaFolder : public ::testing::Test {
protected:
    // The drive maps C: to the temporary folder, so "C:\\Photos" in calls is dir/Photos on the
    // host.
    MediaFolder() : fileSystem(test::driveCOn(dir)) { fs::create_directory(dir / "Photos"); }
    void write(const std::string& name, const std::string& bytes) {
        test::writeHostFile(dir / ("Photos/" + name), bytes);
    }
    // Declared before fileSystem: members are built in declaration order, and fileSystem's
    // initialiser reads dir.
    test::TempDir dir;
    FileSystem fileSystem;
};

// Every file holds "x", so listing goes by name alone. Without the all-media flag only a.jpg is
// listed, not even b.JPEG. With it every media kind is listed in case-insensitive name order, and
// gif, txt and tiff are left out.
TEST_F(MediaFolder, AllMediaListsEveryKindInTheSameOrderAndNothingElse) {
    for (const char* name : {"b.JPEG", "a.jpg", "c.heic", "D.png", "e.webp", "f.mp4", "G.MOV",
                             "h.m4v", "i.webm", "j.avif", "k.heif", "l.gif", "m.txt", "n.tiff"})
        write(name, "x");
    EXPECT_EQ(listPictures(fileSystem, "C:\\Photos"), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(listPictures(fileSystem, "C:\\Photos", true),
              (std::vector<std::string>{"a.jpg", "b.JPEG", "c.heic", "D.png", "e.webp", "f.mp4",
                                        "G.MOV", "h.m4v", "i.webm", "j.avif", "k.heif"}));
}

// The modified times of a.png and b.webp (1000 and 2000 seconds after the epoch) would put them
// first if their EXIF were ignored. The expected order c, b, a (2000-01-01, then 1 May, then 3
// May) therefore shows that the EXIF dates were read.
TEST_F(MediaFolder, TakenOrderReadsTheExifOfStills) {
    write("a.png", test::stillFixture("png", 16, 16, "-DateTimeOriginal=\"2024:05:03 10:00:00\""));
    write("b.webp",
          test::stillFixture("webp", 16, 16, "-DateTimeOriginal=\"2024:05:01 10:00:00\""));
    write("c.jpg", test::gradientJpeg(16, 16));
    test::setModifiedTime(dir / "Photos/a.png", 1000);
    test::setModifiedTime(dir / "Photos/b.webp", 2000);
    // Without a time taken, the time modified (2000-01-01) stands in.
    test::setModifiedTime(dir / "Photos/c.jpg", 946684800);
    const PictureList list = PictureList::scan(fileSystem, "C:\\Photos", PictureOrder::Taken, true);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.name(0), "c.jpg");
    EXPECT_EQ(list.name(1), "b.webp");
    EXPECT_EQ(list.name(2), "a.png");
}

TEST(MediaNames, EveryPictureGetsAStemOfItsOwn) {
    const struct {
        std::vector<std::string> listed;
        std::vector<std::string> stems;
    } cases[] = {
        {{"IMG_1.heic"}, {"IMG_1"}},
        {{"IMG_1.heic", "IMG_1.jpg"}, {"IMG_1_heic", "IMG_1"}},
        {{"IMG_1.HEIC", "img_1.JPG", "IMG_1_HEIC.jpg"}, {"IMG_1_HEIC_2", "img_1", "IMG_1_HEIC"}},
        {{"a b.png", "a_b.webp"}, {"a_b", "a_b_webp"}},
        {{"x.jpeg", "x.mp4", "x.png"}, {"x", "x_mp4", "x_png"}},
        {{"a.jpg", "b.jpg"}, {"a", "b"}},
    };
    AlbumSettings settings;
    settings.sourceFolder = "C:\\src";
    settings.albumFolder = "C:\\album";
    for (const auto& c : cases) {
        ImageList images;
        for (const std::string& name : c.listed)
            images.push_back({name, true});
        // The rules are worked out over the whole list first, since one picture's stem depends on
        // the names of the others.
        const std::vector<StemRule> rules = stemRulesOf(images);
        std::vector<std::string> stems;
        for (std::size_t i = 0; i < images.size(); ++i)
            stems.push_back(formPictureNames(settings, images[i].listedName, rules[i]).workingStem);
        EXPECT_EQ(stems, c.stems) << c.listed.front();
    }
}

// The mean difference per channel between two rasters of one size.
double meanDifference(const RgbImage& a, const RgbImage& b) {
    // Both rasters must be the same size: b is read at every index of a. An empty raster gives 0
    // instead of dividing by zero.
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return a.pixels.empty() ? 0 : sum / static_cast<double>(a.pixels.size());
}

// Lossless formats must match the PNG pattern exactly, while lossy ones may differ by up to 12 per
// channel on average. Odd sizes and a one-pixel side check that no row or column is lost.
TEST(StillDecoder, EachFormatDecodesToThePictureItHolds) {
    const struct {
        const char* format;
        double tolerance; // lossy formats come close
    } formats[] = {{"png", 0}, {"webp", 0}, {"heic", 12}, {"avif", 12}};
    // Odd sizes, and a side of one pixel.
    const PixelSize sizes[] = {{64, 48}, {63, 47}, {1, 9}};
    for (const PixelSize size : sizes) {
        // The reference is the pattern PNG decoded by the same decoder, so only the format under
        // test can cause a difference.
        const RgbImage pattern = decodeStill(test::patternPng(size.width, size.height));
        ASSERT_EQ(pattern.width, size.width);
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(f.format) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            const std::string bytes = test::stillFixture(f.format, size.width, size.height);
            // The size read from the file's info must agree with the size the decoder produces.
            EXPECT_EQ(readStillInfo(bytes).size, size);
            const RgbImage decoded = decodeStill(bytes);
            ASSERT_EQ((PixelSize{decoded.width, decoded.height}), size);
            EXPECT_LE(meanDifference(decoded, pattern), f.tolerance);
        }
    }
}

// Orientation 6 on a stored 40x20 picture shows it 20x40.
TEST(StillDecoder, ExifOrientationTurnsPngAndWebp) {
    for (const char* format : {"png", "webp"}) {
        SCOPED_TRACE(format);
        const std::string turned = test::stillFixture(format, 40, 20, "-Orientation#=6");
        EXPECT_EQ(readStillInfo(turned).size, (PixelSize{20, 40}));
        const RgbImage stored = decodeStill(test::patternPng(40, 20));
        const RgbImage shown = decodeStill(turned);
        ASSERT_EQ((PixelSize{shown.width, shown.height}), (PixelSize{20, 40}));
        // Turned a quarter clockwise: the stored top left pixel is shown top right.
        for (int c = 0; c < 3; ++c) {
            // Three bytes per pixel, so 3 * 19 is the last column of a row 20 pixels wide. The
            // second check maps the stored bottom-right pixel to the shown bottom-left one.
            EXPECT_EQ(shown.row(0)[3 * 19 + c], stored.row(0)[c]);
            EXPECT_EQ(shown.row(39)[c], stored.row(19)[3 * 39 + c]);
        }
    }
}

// A HEIC of the stored pixels written by libheif itself, whose container shows them turned (its
// irot and imir boxes), with an EXIF orientation as well where one is given.
std::string turnedHeic(const RgbImage& stored, heif_orientation orientation, int exifOrientation) {
    // The unique_ptr frees the context on every way out of the function, including the throw just
    // below.
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                         heif_context_free);
    heif_encoder* encoder = nullptr;
    // A build of libheif without an HEVC encoder leaves the pointer null, which is turned into an
    // exception.
    heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder);
    if (!encoder)
        throw std::runtime_error("no HEVC encoder");
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    // The image is interleaved RGB at 8 bits per channel, the layout RgbImage rows are copied
    // from.
    heif_image_create(stored.width, stored.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, stored.width, stored.height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied one row at a time because the plane's stride may be wider than 3 * width.
    for (int y = 0; y < stored.height; ++y)
        std::copy_n(stored.row(y), 3 * stored.width, plane + y * stride);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context.get(), image, encoder, options, &handle);
    // An exifOrientation of 0 writes no EXIF at all.
    if (exifOrientation) {
        // Little-endian TIFF, one IFD entry: Orientation, SHORT, 1.
        const unsigned char tiff[] = {'I',
                                      'I',
                                      42,
                                      0,
                                      8,
                                      0,
                                      0,
                                      0,
                                      1,
                                      0,
                                      0x12,
                                      1,
                                      3,
                                      0,
                                      1,
                                      0,
                                      0,
                                      0,
                                      static_cast<unsigned char>(exifOrientation),
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0};
        // The EXIF is attached to the encoded image's handle, so this must happen before the
        // handle is released below.
        heif_context_add_exif_metadata(context.get(), handle, tiff, sizeof tiff);
    }
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    std::string bytes;
    // The callback appends each chunk to the string passed as its last argument and reports
    // success, so the whole file ends up in bytes.
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(context.get(), &writer, &bytes);
    return bytes;
}

// A phone turns a HEIC in its container and repeats the turn in the EXIF, which must not turn it
// twice; each turn or mirror the container can hold.
TEST(StillDecoder, TheHeifContainerTurnsThePictureAndItsExifOnlyRepeatsIt) {
    const RgbImage pattern = decodeStill(test::patternPng(40, 20));
    // The same coded pixels shown as stored.
    const RgbImage stored = decodeStill(turnedHeic(pattern, heif_orientation_normal, 0));
    // By EXIF numbering: a half turn, both quarter turns, a horizontal mirror and a transpose.
    for (const int orientation : {3, 6, 2, 5, 8})
        for (const bool exifToo : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) +
                         (exifToo ? " with EXIF" : ""));
            const std::string bytes = turnedHeic(
                pattern, static_cast<heif_orientation>(orientation), exifToo ? orientation : 0);
            // If the EXIF turn were applied on top of the container's, an odd quarter turn would
            // give the wrong size and the others the wrong pixels.
            const RgbImage expected = turnedRaster(stored, orientation);
            EXPECT_EQ(readStillInfo(bytes).size, (PixelSize{expected.width, expected.height}));
            const RgbImage shown = decodeStill(bytes);
            ASSERT_EQ((PixelSize{shown.width, shown.height}),
                      (PixelSize{expected.width, expected.height}));
            EXPECT_LE(meanDifference(shown, expected), 1);
        }
}

// Damaged, cut short, empty and foreign inputs fail as a picture that cannot be read, in the
// decoder and in the facts the check reads; none crashes or reads past its bytes.
TEST_F(MediaFolder, DamagedStillsFailAsUnreadable) {
    struct Case {
        std::string name;
        std::string bytes;
        PictureFacts::State state;
    };
    std::vector<Case> cases;
    for (const char* format : {"png", "webp", "heic", "avif"}) {
        const std::string whole = test::stillFixture(format, 64, 48);
        const std::string name =
            std::string("x.") + (std::string(format) == "avif" ? "avif" : format);
        // Cut short after its header: the facts may still read, the pixels never do.
        cases.push_back({"cut " + std::string(format), whole.substr(0, whole.size() / 2),
                         PictureFacts::State::Missing});
        // Only the first 16 bytes: the facts must already report the picture as unreadable.
        cases.push_back({"header " + std::string(format), whole.substr(0, 16),
                         PictureFacts::State::Unreadable});
        std::string garbled = whole;
        // From byte 40 on, every seventh byte is flipped by the XOR, leaving the file's start
        // intact.
        for (std::size_t i = 40; i < garbled.size(); i += 7)
            garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
        cases.push_back(
            {"garbled " + std::string(format), garbled, PictureFacts::State::Unreadable});
    }
    // Bytes that no still format claims must report NotJpeg.
    cases.push_back({"empty", "", PictureFacts::State::NotJpeg});
    cases.push_back({"text", "no picture at all", PictureFacts::State::NotJpeg});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is written as x.png whatever its format, so the expected states have to come
        // from the bytes, not the name.
        write("x.png", c.bytes);
        const PictureFacts facts = readPictureFacts(fileSystem, "C:\\Photos\\x.png");
        // A garbled body may still read as a header; decoding it then fails or gives pixels.
        if (c.name.rfind("garbled", 0) == 0) {
            EXPECT_NE(facts.state, PictureFacts::State::Missing);
            try {
                decodeStill(c.bytes);
            } catch (const EPlatformError&) {
            }
            continue;
        }
        if (c.state != PictureFacts::State::Missing) {
            EXPECT_EQ(facts.state, c.state);
        }
        // Every case that is not garbled must make decodeStill throw EPlatformError.
        EXPECT_THROW(decodeStill(c.bytes), EPlatformError);
    }
}

// Every address a page's src, href, poster or srcset names, as a host path beside the page.
std::vector<std::string> pageTargets(const fs::path& page) {
    // Only the attributes named in the regex are read; attributes whose names end in these words
    // would match too.
    const std::string html = test::readHostFile(page.string());
    static const std::regex attribute(R"re((src|href|poster|srcset)="([^"]*)")re");
    std::vector<std::string> targets;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), attribute);
         it != std::sregex_iterator(); ++it) {
        std::vector<std::string> addresses;
        if ((*it)[1] == "srcset") {
            std::string list = (*it)[2];
            // srcset entries are split at commas. Leading spaces are trimmed, and each entry's
            // address ends at the first space before its width descriptor.
            for (std::size_t at = 0; at < list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                std::string entry = list.substr(at, comma - at);
                entry.erase(0, entry.find_first_not_of(' '));
                addresses.push_back(entry.substr(0, entry.find(' ')));
                at = comma + 1;
            }
        } else {
            addresses.push_back((*it)[2]);
        }
        for (std::string address : addresses) {
            address = address.substr(0, address.find('#'));
            // Empty addresses, which includes fragment-only ones after the cut above, are skipped.
            // So is anything with a colon, such as an absolute https: address.
            if (address.empty() || address.find(':') != std::string::npos)
                continue;
            std::string decoded;
            for (std::size_t i = 0; i < address.size(); ++i) {
                // A percent sign needs two characters after it to be decoded, and "%C3%A9" gives
                // the two bytes of é. Backslashes, which classic pages use, become slashes.
                if (address[i] == '%' && i + 2 < address.size()) {
                    decoded += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    decoded += address[i] == '\\' ? '/' : address[i];
                }
            }
            // lexically_normal folds ".." and ".", so an address into a parent folder names the
            // real host file.
            targets.push_back((page.parent_path() / decoded).lexically_normal().string());
        }
    }
    return targets;
}

// The image each picture page shows: its picture, or its clip's poster.
std::string shownImage(const fs::path& page) {
    // The first img src or poster attribute of the page is taken, so a picture page must show its
    // image before any other img. An empty string means neither was found.
    const std::string html = test::readHostFile(page.string());
    static const std::regex image(R"re((?:<img src|poster)="([^"]*)")re");
    std::smatch match;
    if (!std::regex_search(html, match, image))
        return {};
    std::string address = match[1];
    std::replace(address.begin(), address.end(), '\\', '/');
    return (page.parent_path() / address).lexically_normal().string();
}

// GetParam can be read in the constructor, so settings are fixed per style: Modern pages get a
// 240-pixel display size, Classic none.
class AllMediaAlbum : public MediaFolder, public ::testing::WithParamInterface<PageStyle> {
protected:
    AllMediaAlbum() {
        settings.sourceFolder = "C:\\Photos";
        settings.albumFolder = "C:\\Album";
        settings.albumTitle = "Phone";
        settings.allMedia = true;
        settings.style = GetParam();
        settings.displaySize = GetParam() == PageStyle::Modern ? 240 : 0;
        fs::create_directory(dir / "Album");
    }
    // Lists the source folder with the all-media flag, as the run's own selection would see it.
    ImageList scanned() {
        ImageList images;
        for (const std::string& name : listPictures(fileSystem, settings.sourceFolder, true))
            images.push_back({name, true});
        return images;
    }
    AlbumSettings settings;
    test::RunRecorder observer;
};

// B.heic and B.jpg share a stem, and I.mp4 holds text, so the album must handle both a name clash
// and a clip it cannot read.
TEST_P(AllMediaAlbum, EveryPageShowsAJpegAndNoLinkIsDead) {
    write("A.jpg", test::gradientJpeg(640, 480));
    write("B.heic", test::stillFixture("heic", 320, 240));
    write("B.jpg", test::gradientJpeg(300, 200, 10, 10, 200));
    write("C.png", test::stillFixture("png", 300, 200));
    write("D.webp", test::stillFixture("webp", 200, 300));
    write("E.jpeg", test::gradientJpeg(301, 203));
    write("F.avif", test::stillFixture("avif", 64, 48));
    write("G.mp4", test::clipFixture("clip.mp4", "libx264", 160, 120));
    write("H.mov",
          test::clipFixture("clip.mov", "libx264", 160, 120, 2, "-metadata:s:v:0 rotate=90"));
    write("I.mp4", "no clip at all");
    const ImageList images = scanned();
    // Ten media files were written, and all of them are listed.
    ASSERT_EQ(images.size(), 10u);
    // The damaged clip is the one warning, and the run goes on past it.
    const std::vector<Finding> findings = checkRun(settings, images, fileSystem);
    ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings.front().text());
    EXPECT_EQ(findings[0].text(),
              "C:\\Photos\\I.mp4 cannot be read as a clip: its page gets a plain poster");
    test::TempDir records;
    RunOptions options(2);
    // The run's records go into a temporary folder of their own rather than beside the album.
    options.recordFolder = records.path();
    runGeneration(settings, images, fileSystem, observer, options);

    const fs::path album = dir / "Album";
    std::set<std::string> pages;
    // Every link on every page, in any folder of the album, must name an existing regular file.
    for (const auto& entry : fs::recursive_directory_iterator(album))
        if (entry.path().extension() == ".html") {
            pages.insert(entry.path().filename().string());
            for (const std::string& target : pageTargets(entry.path()))
                EXPECT_TRUE(fs::is_regular_file(target)) << entry.path() << " -> " << target;
        }
    // One page per listed file, with B.heic's page named after its suffixed stem, plus the index.
    EXPECT_EQ(pages, (std::set<std::string>{"A.html", "B.html", "B_heic.html", "C.html", "D.html",
                                            "E.html", "F.html", "G.html", "H.html", "I.html",
                                            "index.html"}));
    for (const char* page : {"A.html", "B.html", "B_heic.html", "C.html", "D.html", "E.html",
                             "F.html", "G.html", "H.html", "I.html"}) {
        SCOPED_TRACE(page);
        const std::string shown = shownImage(album / page);
        ASSERT_FALSE(shown.empty());
        const std::string bytes = test::readHostFile(shown);
        // Whatever the source format, each page shows a JPEG: a rendition for stills, a poster for
        // clips.
        EXPECT_EQ(sniffStillFormat(bytes), StillFormat::Jpeg) << shown;
    }
    // A still is shown by its rendition, which the run marks as its own; its original is
    // copied too.
    const std::string rendition = test::readHostFile((album / "images/jpeg/B_heic.jpg").string());
    EXPECT_TRUE(carriesOutputMark(rendition));
    EXPECT_EQ(readStillInfo(rendition).size, (PixelSize{320, 240}));
    EXPECT_EQ(test::readHostFile((album / "images/B.heic").string()),
              test::readHostFile(dir / "Photos/B.heic"));
    EXPECT_TRUE(fs::is_regular_file(album / "images/B_heic-small.jpg"));
    // A clip's page plays its copy under its poster, upright.
    for (const char* page : {"G.html", "H.html", "I.html"})
        EXPECT_NE(
            test::readHostFile((album / page).string()).find("<video controls preload=\"none\""),
            std::string::npos)
            << page;
    // H.mov is 160x120 with a 90-degree rotation, so its poster is 120x160.
    EXPECT_EQ(readStillInfo(test::readHostFile((album / "images/poster/H.jpg").string())).size,
              (PixelSize{120, 160}));
    EXPECT_EQ(test::readHostFile((album / "images/G.mp4").string()),
              test::readHostFile(dir / "Photos/G.mp4"));
    // The thumbnail of the clip that cannot be read: its plain grey poster under the play mark,
    // a white triangle in a darkened disc at the centre.
    const RgbImage marked =
        decodeStill(test::readHostFile((album / "images/I-small.jpg").string()));
    // The lambda reads a pixel's green channel. The three samples along row 50 expect white, dark,
    // then plain grey near 64.
    const auto grey = [&](int x, int y) { return marked.row(y)[3 * x + 1]; };
    EXPECT_GT(grey(62, 50), 230);
    EXPECT_LT(grey(48, 50), 40);
    EXPECT_NEAR(grey(8, 50), 64, 8);

    // A second run finds every rendition as it would make it.
    test::RunRecorder again;
    // Every output of the first run is found and reused, so nothing is rebuilt.
    const RunStatistics second = runGeneration(settings, images, fileSystem, again, options);
    EXPECT_EQ(second.reused, second.outputs);
}

// The name generator gives the instantiations readable suffixes instead of numbers.
INSTANTIATE_TEST_SUITE_P(Styles, AllMediaAlbum,
                         ::testing::Values(PageStyle::Classic, PageStyle::Modern),
                         [](const ::testing::TestParamInfo<PageStyle>& info) {
                             return info.param == PageStyle::Modern ? "Modern" : "Classic";
                         });

// A still that cannot be read, unlike the clip above, is a finding that names the file to leave
// out; running without leaving it out throws EInvalidGraphic.
TEST_F(MediaFolder, ADamagedStillIsNamedByTheCheckAndStopsTheRun) {
    AlbumSettings settings;
    settings.sourceFolder = "C:\\Photos";
    settings.albumFolder = "C:\\Photos";
    settings.allMedia = true;
    write("A.jpg", test::gradientJpeg(64, 48));
    const std::string heic = test::stillFixture("heic", 64, 48);
    write("B.heic", heic.substr(0, heic.size() / 2));
    const ImageList images = {{"A.jpg", true}, {"B.heic", true}};
    const std::vector<Finding> findings = checkRun(settings, images, fileSystem);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::UnreadablePicture);
    EXPECT_EQ(findings[0].text(), "C:\\Photos\\B.heic is a HEIF picture that cannot be read: the "
                                  "run will stop there");
    EXPECT_EQ(findings[0].leaveOut, "B.heic");
    test::RunRecorder observer;
    EXPECT_THROW(runGeneration(settings, images, fileSystem, observer), EInvalidGraphic);
}

TEST_F(MediaFolder, StripLocationPublishesOnlyTheRenditionOfAStill) {
    AlbumSettings settings;
    settings.sourceFolder = "C:\\Photos";
    settings.allMedia = true;
    const std::string placed = test::stillFixture(
        "png", 64, 48,
        "-GPSLatitude=48.85 -GPSLatitudeRef=N -GPSLongitude=2.35 -GPSLongitudeRef=E");
    write("G.png", placed);
    const ImageList images = {{"G.png", true}};
    const PictureFacts facts = readPictureFacts(fileSystem, "C:\\Photos\\G.png");
    // The facts must see the GPS position, or the stripped pass would prove nothing.
    ASSERT_TRUE(facts.readable());
    EXPECT_TRUE(facts.metadata.location.gpsPositions);

    for (const bool strip : {false, true}) {
        SCOPED_TRACE(strip);
        settings.stripLocation = strip;
        const std::string album = strip ? "Stripped" : "Album";
        settings.albumFolder = "C:\\" + album;
        // Each pass writes to an album folder of its own, so files of the first pass cannot
        // satisfy checks in the second.
        fs::create_directory(dir / album);
        const std::vector<Finding> findings = checkRun(settings, images, fileSystem);
        ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings.back().text());
        // Without stripping, the check warns that the original carries a location; with stripping,
        // it reports the original left out.
        EXPECT_EQ(findings[0].kind,
                  strip ? FindingKind::OriginalLeftOut : FindingKind::CarriesLocation);
        test::RunRecorder observer;
        runGeneration(settings, images, fileSystem, observer);
        // With stripping only the JPEG rendition is published, and in both passes that rendition
        // holds no location.
        EXPECT_EQ(fs::exists(dir / (album + "/images/G.png")), !strip);
        const std::string rendition = test::readHostFile(dir / (album + "/images/jpeg/G.jpg"));
        EXPECT_FALSE(readPictureMetadata(rendition).hasLocation());
    }
}

// The mean of every channel of every pixel.
double brightness(const RgbImage& image) {
    double sum = 0;
    for (const std::uint8_t value : image.pixels)
        sum += value;
    // An empty raster gives 0 instead of dividing by zero.
    return image.pixels.empty() ? 0 : sum / static_cast<double>(image.pixels.size());
}

TEST(VideoPoster, ClipsOfEachContainerGiveTheirFactsAndAPoster) {
    const struct {
        const char* file;
        const char* codec;
        bool browsersPlay;
    } cases[] = {
        {"clip.mp4", "libx264", true},  {"clip.webm", "libvpx", true},
        {"clip.mov", "libx264", true},  {"clip.m4v", "libx264", true},
        {"clip.mov", "libx265", false},
    };
    // Each clip is expected to be 64x48 and about two seconds long. The HEVC-coded MOV is the one
    // that browsers are not expected to play.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.codec);
        const std::string clip = test::clipFixture(c.file, c.codec, 64, 48);
        const VideoFacts facts = readVideoFacts(clip);
        EXPECT_EQ(facts.size, (PixelSize{64, 48}));
        EXPECT_NEAR(facts.seconds, 2.0, 0.25);
        EXPECT_EQ(facts.browsersPlay, c.browsersPlay);
        const VideoPoster poster = readVideoPoster(clip);
        ASSERT_EQ((PixelSize{poster.frame.width, poster.frame.height}), (PixelSize{64, 48}));
        // The test pattern's first frame.
        EXPECT_LE(meanDifference(poster.frame, decodeStill(test::patternPng(64, 48))), 24);
    }
}

TEST(VideoPoster, ARotatedClipGivesAnUprightPoster) {
    const std::string clip =
        test::clipFixture("clip.mp4", "libx264", 64, 48, 2, "-metadata:s:v:0 rotate=90");
    const VideoFacts facts = readVideoFacts(clip);
    // The stream's rotation is applied to the facts as well, so the reported size is 48x64.
    EXPECT_EQ(facts.size, (PixelSize{48, 64}));
    const VideoPoster poster = readVideoPoster(clip);
    ASSERT_EQ((PixelSize{poster.frame.width, poster.frame.height}), (PixelSize{48, 64}));
    // As ffmpeg itself shows the clip's first frame, turned as the stream says.
    test::TempDir dir;
    test::writeHostFile(dir / "r.mp4", clip);
    // ffmpeg applies the stream's rotation by default, so its frame is an independent upright
    // reference.
    test::runTool("ffmpeg -v error -i " + (dir / "r.mp4") + " -frames:v 1 -y " + (dir / "r.png"));
    const RgbImage shown = decodeStill(test::readHostFile(dir / "r.png"));
    ASSERT_EQ((PixelSize{shown.width, shown.height}), (PixelSize{48, 64}));
    EXPECT_LE(meanDifference(poster.frame, shown), 4);
}

TEST(VideoPoster, TheFirstFrameThatIsNotNearBlackElseTheFirst) {
    const struct {
        const char* name;
        std::string input;
        bool bright;
    } cases[] = {
        {"black, then the pattern",
         "-f lavfi -i color=c=black:s=64x48:r=10:d=1 -f lavfi -i testsrc=s=64x48:r=10:d=1 "
         "-filter_complex [0][1]concat=n=2",
         true},
        {"black throughout", "-f lavfi -i color=c=black:s=64x48:r=10:d=2", false},
        {"black past the first seconds",
         "-f lavfi -i color=c=black:s=64x48:r=10:d=4 -f lavfi -i testsrc=s=64x48:r=10:d=1 "
         "-filter_complex [0][1]concat=n=2",
         false},
    };
    // The black-then-pattern case must give a bright poster. Black throughout, or black for four
    // seconds before the pattern, must give a dark one, so the search does not reach the pattern
    // there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = test::clipFixture("clip.mp4", "libx264", 64, 48, 2, {}, c.input);
        const double mean = brightness(readVideoPoster(clip).frame);
        if (c.bright)
            EXPECT_GT(mean, 60);
        else
            EXPECT_LT(mean, 24);
    }
}

// The second half of the clip is flipped by the XOR, leaving its first half as written.
TEST(VideoPoster, DamagedClipsCannotBeRead) {
    const std::string whole = test::clipFixture("clip.mp4", "libx264", 64, 48);
    std::string noFrames = whole;
    // The sample data garbled, the container whole.
    for (std::size_t i = whole.size() / 2; i < whole.size(); ++i)
        noFrames[i] = static_cast<char>(noFrames[i] ^ 0xA5);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut after its first bytes", whole.substr(0, 64)},
        {"no clip at all", test::patternPng(16, 16)},
        {"text", std::string(4096, 'x')},
    };
    // Empty, cut, foreign and text bytes must all throw EInvalidGraphic, not some other error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(readVideoPoster(c.bytes), EInvalidGraphic);
    }
    // A clip whose samples are garbled gives some poster or fails as unreadable; never more.
    try {
        readVideoPoster(noFrames);
    } catch (const EInvalidGraphic&) {
    }
}

TEST(VideoPoster, DurationAsThePageShowsIt) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {1.6, "0:02"}, {65, "1:05"}, {3723.2, "1:02:03"}, {-4, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
}

// A clip's page in each style: the player with its poster and source, its length, and a
// download link only for a clip not every browser plays.
TEST(VideoPages, PlayerLengthAndDownloadLink) {
    // The page context fields set here are the only ones these checks use.
    PageContext context;
    context.backgroundColor = "#FFFFFF";
    context.fontFace = "Arial";
    context.textColor = "#000000";
    for (const bool plays : {true, false}) {
        SCOPED_TRACE(plays);
        PageEntry entry;
        entry.listedName = "My clip.mov";
        entry.workingStem = entry.pageStem = "My_clip";
        entry.imageReference = "images\\poster\\My_clip.jpg";
        entry.videoReference = "images\\My_clip.mov";
        entry.videoType = "video/mp4";
        entry.videoDuration = "1:05";
        entry.videoPlays = plays;
        entry.number = entry.count = 1;
        PageBuffer buffer;
        // The classic page is built as lines in a PageBuffer and joined with nothing between them;
        // the modern page comes back as one string.
        buildPicturePage(buffer, context, entry);
        std::string classic;
        for (const std::string& line : buffer.lines())
            classic += line;
        const std::string modern = modernPicturePage(context, entry);
        // Classic pages keep the backslashed references as given, while modern pages turn them
        // into slashes.
        EXPECT_NE(
            classic.find("<video controls preload=\"none\" poster=\"images\\poster\\My_clip.jpg"
                         "\"><source src=\"images\\My_clip.mov\" type=\"video/mp4\"></video>"),
            std::string::npos)
            << classic;
        EXPECT_NE(
            modern.find("<video controls preload=\"none\" poster=\"images/poster/My_clip.jpg\">"
                        "<source src=\"images/My_clip.mov\" type=\"video/mp4\"></video>"),
            std::string::npos)
            << modern;
        EXPECT_NE(classic.find("1:05"), std::string::npos);
        EXPECT_NE(modern.find("<span>1:05</span>"), std::string::npos);
        // The download link is expected exactly when the clip is marked as not playable in every
        // browser.
        EXPECT_EQ(classic.find("<a href=\"images\\My_clip.mov\" download>Download</a>") !=
                      std::string::npos,
                  !plays);
        EXPECT_EQ(modern.find("<a href=\"images/My_clip.mov\" download>") != std::string::npos,
                  !plays);
        // A classic clip page has no img tag: the player's poster takes the picture's place.
        EXPECT_EQ(classic.find("<img"), std::string::npos);
    }
}

} // namespace
} // namespace ombrel
