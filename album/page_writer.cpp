/*
 * Forms the page context that all of an album's pages share from its settings, and gives the
 * writer for the settings' style, built with that context and the file system.
 */
#include "album/page_writer.h"

#include "album/classic_pages.h"
#include "album/modern_pages.h"

namespace ombrel {

// The description stays only with captions shown, and details only in the modern style.
PageContext::PageContext(const AlbumSettings& settings)
    : albumTitle(settings.albumTitle), showTitle(settings.showTitle),
      picturesPerRow(settings.picturesPerRow), fontFace(settings.fontFace),
      fontSize(settings.fontSize), textColor(settings.textColor),
      backgroundColor(settings.backgroundColor), showCaptions(settings.showCaptions),
      description(settings.showCaptions ? settings.description : std::string()),
      baseUrl(settings.baseUrl),
      showDetails(settings.showDetails && settings.style == PageStyle::Modern) {}

std::unique_ptr<PageWriter> makePageWriter(const AlbumSettings& settings, FileSystem& fileSystem) {
    const PageContext context(settings);
    if (settings.style == PageStyle::Modern)
        return std::make_unique<ModernPageWriter>(context, fileSystem);
    // Every other style gets the classic writer.
    return std::make_unique<ClassicPageWriter>(context, fileSystem);
}

} // namespace ombrel
