/*
 * Writes album pages in the classic format through two PageBuffers. The index page accumulates
 * over startIndex, the row and cell calls, and finishIndex; each picture page is built and written
 * in one call. cover_ is reset in startIndex so that each index's link preview uses its own first
 * cell.
 */
#include "album/classic_pages.h"

#include "album/link_preview.h"

namespace ombrel {

void ClassicPageWriter::writeRedirectPage(const std::string& path) {
    buildRedirectPage(indexPage_);
    indexPage_.write(fileSystem_, path);
}

void ClassicPageWriter::startIndex() {
    cover_.reset();
    startIndexPage(indexPage_, context_);
    if (!above_.empty())
        addAlbumPathRow(indexPage_, context_, above_);
}

void ClassicPageWriter::writePicturePage(const PageEntry& entry, const std::string& path) {
    buildPicturePage(picturePage_, context_, entry);
    picturePage_.write(fileSystem_, path);
}

void ClassicPageWriter::finishIndex(const std::string& path) {
    // Preview tags are added only when a base URL is set. With no pictures the preview gets a null
    // cover.
    if (!context_.baseUrl.empty())
        addLinkPreview(
            indexPage_, kIndexHeadEndLine,
            linkPreviewTags(context_.baseUrl, indexPreview(context_, cover_ ? &*cover_ : nullptr)));
    finishIndexPage(indexPage_,
                    download_ ? classicDownloadLine(context_, *download_) : std::string());
    indexPage_.write(fileSystem_, path);
}

} // namespace ombrel
