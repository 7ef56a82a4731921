#include "album/classic_pages.h"

namespace ombrel {

void ClassicPageWriter::writeRedirectPage(const std::string& path) {
    buildRedirectPage(indexPage_);
    indexPage_.write(fileSystem_, path);
}

void ClassicPageWriter::startIndex() {
    startIndexPage(indexPage_, context_);
    if (!above_.empty())
        addAlbumPathRow(indexPage_, context_, above_);
}

void ClassicPageWriter::writePicturePage(const PageEntry& entry, const std::string& path) {
    buildPicturePage(picturePage_, context_, entry);
    picturePage_.write(fileSystem_, path);
}

void ClassicPageWriter::finishIndex(const std::string& path) {
    finishIndexPage(indexPage_,
                    download_ ? classicDownloadLine(context_, *download_) : std::string());
    indexPage_.write(fileSystem_, path);
}

} // namespace ombrel
