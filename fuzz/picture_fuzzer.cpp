// Bytes -> the picture path of the run and of the preview: load (through a real file, as the run
// reads pictures), fit, draw, encode a thumbnail in memory; load, fit and draw the preview; both
// again turned as the EXIF Orientation tag says, and the EXIF facts the picture order reads.
#include "album/picture_metadata.h"
#include "album/raster.h"
#include "album/thumbnail.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "selection/preview_fit.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using namespace ombrel;

// Decoding time grows with the size a header claims; the resource-bound tests cover huge
// claims, here they would only slow every other input down.
constexpr std::uint64_t kMaxDrawnPixels = 1u << 20;

class ScratchDrive {
public:
    ScratchDrive() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ombrel-fuzz-XXXXXX";
        root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        if (root_.empty())
            std::abort();
    }
    ~ScratchDrive() {
        ::unlink((root_ + "/input.jpg").c_str());
        ::rmdir(root_.c_str());
    }
    DriveMap drives() const {
        DriveMap map;
        map.add('C', root_);
        return map;
    }

private:
    std::string root_;
};

void check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchDrive scratch;
    static FileSystem fileSystem(scratch.drives());
    const std::string path = "C:\\input.jpg";
    fileSystem.writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    const PictureMetadata facts =
        readPictureMetadata(std::string_view(reinterpret_cast<const char*>(data), size));
    check(facts.orientation >= 1 && facts.orientation <= 8);
    if (facts.taken)
        check(facts.taken->month >= 1 && facts.taken->month <= 12 && facts.taken->day >= 1 &&
              facts.taken->day <= 31);

    // A picture whose metadata no one may rewrite safely still comes out without the place.
    if (const std::optional<std::string> stripped =
            withoutLocation(std::string_view(reinterpret_cast<const char*>(data), size)))
        check(!readPictureMetadata(*stripped).hasLocation());

    LoadedPicture picture;
    try {
        picture = loadPicture(fileSystem, path, true);
    } catch (const EPlatformError&) {
        return 0;
    }
    check(picture.orientation == facts.orientation);
    check(picture.bytes.size() == size);
    const FittedRect rect = fitThumbnail(picture.displayedWidth(), picture.displayedHeight());
    check(rect.width >= 0 && rect.height >= 0 && rect.left >= 0 && rect.top >= 0 &&
          rect.left + rect.width <= kThumbnailWidth && rect.top + rect.height <= kThumbnailHeight);
    if (static_cast<std::uint64_t>(picture.width) * picture.height > kMaxDrawnPixels)
        return 0;

    for (const bool autoOrient : {false, true}) {
        try {
            RgbImage canvas;
            const std::string thumbnail = renderThumbnail(fileSystem, path, &canvas, autoOrient);
            check(canvas.width == kThumbnailWidth && canvas.height == kThumbnailHeight);
            check(thumbnail.size() > 4 && thumbnail.compare(0, 2, "\xFF\xD8") == 0 &&
                  thumbnail.compare(thumbnail.size() - 2, 2, "\xFF\xD9") == 0);
        } catch (const EPlatformError&) {
        }
    }

    const DrawnSize drawn = fitPreview(static_cast<int>(picture.displayedWidth()),
                                       static_cast<int>(picture.displayedHeight()));
    check(drawn.width >= 0 && drawn.width <= kPreviewWidth && drawn.height >= 0 &&
          drawn.height <= kPreviewHeight);
    try {
        RgbImage preview(drawn.width, drawn.height);
        drawPicture(picture, preview, 0, 0, drawn.width, drawn.height);
    } catch (const EPlatformError&) {
    }
    return 0;
}
