/*
 * Runs whole album generation on a temporary drive to check that AVIF display and row copies sit
 * beside each reduced JPEG of the same size. It also checks that Modern pages offer the AVIF
 * copies first inside picture elements, and that turning AVIF on leaves every JPEG byte as it is
 * without AVIF. The AvifRun fixture lays out two identical folders, Photos generated with AVIF and
 * Plain without. run() lists a folder's pictures, builds settings for it and calls runGeneration.
 * avifSize parses only an AVIF header, so sizes can be compared with the JPEG siblings. A final
 * re-run checks that every output is reused.
 */
#include "album/display_copy.h"
#include "album/generation_run.h"
#include "album/jpeg_codec.h"
#include "selection/folder_scan.h"
#include "test_support.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The size an AVIF file holds; {0, 0} for what is no AVIF.
PixelSize avifSize(const std::string& bytes) {
    // avifDecoderParse reads the container headers without decoding pixels. Any failure yields {0,
    // 0}, which never equals a real picture size.
    std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> decoder(avifDecoderCreate(),
                                                                 avifDecoderDestroy);
    if (avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.data()),
                               bytes.size()) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        return {0, 0};
    return {static_cast<int>(decoder->image->width), static_cast<int>(decoder->image->height)};
}

class AvifRun : public ::testing::Test {
protected:
    // Both folders get the same 1000x700 and 400x300 pictures, so the two albums differ only in
    // the avif flag.
    AvifRun() : fileSystem(test::driveCOn(dir)) {
        for (const char* folder : {"Photos", "Plain"}) {
            fs::create_directory(dir / folder);
            test::writeHostFile(dir / (std::string(folder) + "/Huge.jpg"),
                                test::gradientJpeg(1000, 700));
            test::writeHostFile(dir / (std::string(folder) + "/Mid.jpg"),
                                test::gradientJpeg(400, 300));
        }
        settings.albumTitle = "Photos";
        settings.style = PageStyle::Modern;
        settings.displaySize = 240;
    }
    // Works on a copy of the settings so the fixture's own stay unchanged between runs. The album
    // is written into the source folder, and every picture found is included.
    RunStatistics run(const std::string& folder, bool avif) {
        AlbumSettings these = settings;
        these.sourceFolder = these.albumFolder = "C:\\" + folder;
        these.avif = avif;
        ImageList images;
        for (const auto& name : listPictures(fileSystem, these.sourceFolder))
            images.push_back({name, true});
        RunOptions options(2);
        // Each folder keeps its own record under the temporary directory.
        options.recordFolder = dir / ("record-" + folder);
        return runGeneration(these, images, fileSystem, observer, options);
    }
    std::string read(const std::string& name) {
        return test::readHostFile(dir / ("Photos/" + name));
    }

    // dir is declared before fileSystem, so it is constructed first. The constructor builds
    // fileSystem from it, and reordering these members would pass an unbuilt path.
    test::TempDir dir;
    FileSystem fileSystem;
    AlbumSettings settings;
    RunObserver observer;
};

// Each AVIF has the size of the JPEG beside it, where the picture has one; the pages offer them
// before the JPEG ones, which stay byte for byte as an album without AVIF has them.
TEST_F(AvifRun, BesideEachReducedJpegOfItsSize) {
    run("Photos", true);
    run("Plain", false);
    // Each AVIF path paired with the JPEG that must have its size.
    const struct {
        const char* avif;
        const char* jpeg; // its sibling; nullptr: none, and no AVIF either
    } files[] = {
        {"images/display-avif/Huge.avif", "images/display/Huge.jpg"},
        {"images/display2x-avif/Huge.avif", "images/display2x/Huge.jpg"},
        {"images/rows-avif/Huge.avif", "images/rows/Huge.jpg"},
        {"images/rows2x-avif/Huge.avif", "images/rows2x/Huge.jpg"},
        {"images/display-avif/Mid.avif", "images/display/Mid.jpg"},
        {"images/display2x-avif/Mid.avif", nullptr},
        {"images/rows-avif/Mid.avif", "images/rows/Mid.jpg"},
        {"images/rows2x-avif/Mid.avif", "images/rows2x/Mid.jpg"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.avif);
        // Mid is 400 wide, less than 2 x 240 = 480, so it gets no display2x JPEG and therefore no
        // AVIF there either.
        if (!file.jpeg) {
            EXPECT_FALSE(test::hostExists(dir / ("Photos/" + std::string(file.avif))));
            continue;
        }
        const std::string jpeg = read(file.jpeg);
        // Compares the size stored in the AVIF header with the size of the JPEG beside it.
        EXPECT_EQ(avifSize(read(file.avif)), jpegPictureSize(jpeg));
        // Turning AVIF on must leave the JPEG byte-identical to the one in the album made without
        // it.
        EXPECT_EQ(jpeg, test::readHostFile(dir / ("Plain/" + std::string(file.jpeg))));
    }

    // 1.42857 is Huge's 1000 / 700 aspect ratio, limiting the width by the viewport height.
    EXPECT_TRUE(contains(read("Huge.html"),
                         "<main>\n<picture><source type=\"image/avif\" "
                         "srcset=\"images/display-avif/Huge.avif 240w, "
                         "images/display2x-avif/Huge.avif 480w\" sizes=\"min(240px, calc(100vw - "
                         "16px), calc((100vh - 48px) * 1.42857))\"><img src=\"images/display/"
                         "Huge.jpg\" srcset=\"images/display/Huge.jpg 240w, "));
    EXPECT_TRUE(contains(read("Huge.html"), " alt=\"Huge\"></picture>\n</main>"));
    // The picture itself serves as the 2x JPEG: the AVIF source has the 1x alone.
    EXPECT_TRUE(contains(read("Mid.html"),
                         "<picture><source type=\"image/avif\" srcset=\"images/display-avif/"
                         "Mid.avif 240w\" sizes=\"min(240px, "));
    const std::string index = read("index.html");
    EXPECT_TRUE(contains(index, "<a href=\"Huge.html\"><picture><source type=\"image/avif\" "
                                "srcset=\"images/rows-avif/Huge.avif 286w, "
                                "images/rows2x-avif/Huge.avif 571w\" sizes=\"(max-width:600px) "));
    EXPECT_TRUE(contains(index, " fetchpriority=\"high\"></picture></a>"));
    // display:contents lets the picture wrapper's children lay out as if the picture element were
    // not there.
    EXPECT_TRUE(contains(index, "li picture{display:contents}"));
    // Without AVIF the pages contain no picture element at all.
    EXPECT_FALSE(contains(test::readHostFile(dir / "Plain/index.html"), "<picture"));
    EXPECT_FALSE(contains(test::readHostFile(dir / "Plain/Huge.html"), "<picture"));

    // An unchanged re-run reuses every file, AVIF ones too, and writes the same pages.
    const std::string huge = read("Huge.html");
    const RunStatistics again = run("Photos", true);
    // reused equal to outputs means nothing was regenerated.
    EXPECT_EQ(again.reused, again.outputs);
    EXPECT_EQ(read("Huge.html"), huge);
    EXPECT_EQ(read("index.html"), index);
}

} // namespace
} // namespace ombrel
