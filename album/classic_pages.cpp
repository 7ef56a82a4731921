#include "album/classic_pages.h"

namespace ombrel {

void ClassicPageWriter::writeRedirectPage(const std::string& path) {
    buildRedirectPage(indexPage_);
    indexPage_.write(fileSystem_, path);
}

IndexHead ClassicPageWriter::indexHead() const {
    return {settings_.albumTitle, settings_.backgroundColor,
            settings_.showTitle,  settings_.picturesPerRow,
            settings_.fontFace,   settings_.fontSize,
            settings_.textColor,  settings_.showCaptions ? settings_.description : ""};
}

void ClassicPageWriter::startIndex() {
    const IndexHead head = indexHead();
    startIndexPage(indexPage_, head);
    if (!above_.empty())
        addAlbumPathRow(indexPage_, head, above_);
}

void ClassicPageWriter::writePicturePage(const PageEntry& entry, const std::string& path) {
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

void ClassicPageWriter::finishIndex(const std::string& path) {
    finishIndexPage(indexPage_);
    indexPage_.write(fileSystem_, path);
}

} // namespace ombrel
