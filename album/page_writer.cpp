#include "album/page_writer.h"

#include "album/classic_pages.h"
#include "album/modern_pages.h"

namespace ombrel {

std::unique_ptr<PageWriter> makePageWriter(const AlbumSettings& settings, FileSystem& fileSystem) {
    if (settings.style == PageStyle::Modern)
        return std::make_unique<ModernPageWriter>(settings, fileSystem);
    return std::make_unique<ClassicPageWriter>(settings, fileSystem);
}

} // namespace ombrel
