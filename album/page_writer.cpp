#include "album/page_writer.h"

#include "album/modern_pages.h"
#include "album/page_formats.h"

namespace ombrel {

namespace {

// The original page format, through the page buffers, byte for byte.
class ClassicPageWriter : public PageWriter {
public:
    ClassicPageWriter(const AlbumSettings& settings, FileSystem& fileSystem)
        : settings_(settings), fileSystem_(fileSystem) {}

    void writeRedirectPage(const std::string& path) override {
        buildRedirectPage(indexPage_);
        indexPage_.write(fileSystem_, path);
    }
    void startIndex() override {
        startIndexPage(indexPage_, {settings_.albumTitle, settings_.backgroundColor,
                                    settings_.showTitle, settings_.picturesPerRow,
                                    settings_.fontFace, settings_.fontSize, settings_.textColor,
                                    settings_.showCaptions ? settings_.description : ""});
    }
    void openRow() override { openIndexRow(indexPage_); }
    void addCell(const PageEntry& entry) override {
        addPictureCell(indexPage_, entry.workingStem, entry.thumbnailReference);
    }
    void closeRow() override { closeIndexRow(indexPage_); }
    void writePicturePage(const PageEntry& entry, const std::string& path) override {
        PicturePage page;
        page.workingStem = entry.workingStem;
        page.imageReference = entry.imageReference;
        page.backgroundColor = settings_.backgroundColor;
        page.fontFace = settings_.fontFace;
        page.textColor = settings_.textColor;
        page.previousStem = entry.previousStem;
        page.nextStem = entry.nextStem;
        page.caption = entry.caption;
        buildPicturePage(picturePage_, page);
        picturePage_.write(fileSystem_, path);
    }
    void finishIndex(const std::string& path) override {
        finishIndexPage(indexPage_);
        indexPage_.write(fileSystem_, path);
    }

private:
    const AlbumSettings& settings_;
    FileSystem& fileSystem_;
    PageBuffer indexPage_;
    PageBuffer picturePage_;
};

} // namespace

std::unique_ptr<PageWriter> makePageWriter(const AlbumSettings& settings, FileSystem& fileSystem) {
    if (settings.style == PageStyle::Modern)
        return std::make_unique<ModernPageWriter>(settings, fileSystem);
    return std::make_unique<ClassicPageWriter>(settings, fileSystem);
}

} // namespace ombrel
