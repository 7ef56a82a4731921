#include "album/thumbnail.h"

#include "album/jpeg_segments.h"
#include "platform/file_system.h"

namespace ombrel {

std::string renderThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                            RgbImage* canvasOut, bool autoOrient, std::uint64_t* inputHash,
                            DecodedRowSink* alsoTo) {
    RgbImage canvas;
    {
        LoadedPicture picture = loadPicture(fileSystem, convertedPath, autoOrient);
        if (inputHash)
            *inputHash = contentHash(picture.bytes);
        const FittedRect rect = fitThumbnail(picture.displayedWidth(), picture.displayedHeight());
        try {
            canvas = RgbImage(kThumbnailWidth, kThumbnailHeight);
            drawPicture(picture, canvas, rect.left, rect.top, rect.width, rect.height, alsoTo);
        } catch (...) {
            // Rows drawn before the failure do not count: the holder keeps a white canvas.
            if (canvasOut)
                *canvasOut = RgbImage(kThumbnailWidth, kThumbnailHeight);
            throw;
        }
    } // the picture and its bytes go before encoding
    if (canvasOut)
        *canvasOut = canvas;
    return encodeThumbnail(canvas);
}

void MakeThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                   const std::string& thumbnailPath, RgbImage* canvasOut, bool autoOrient) {
    const std::string bytes = renderThumbnail(fileSystem, convertedPath, canvasOut, autoOrient);
    fileSystem.writeFile(thumbnailPath, bytes);
}

const std::string& thumbnailHeader() {
    static const std::string header = [] {
        const std::string white = encodeThumbnail(RgbImage(kThumbnailWidth, kThumbnailHeight));
        // Segments from the start of image up to and including the start of scan.
        JpegSegmentWalker walker(white);
        walker.finish();
        const std::optional<JpegSegment>& scan = walker.scanHeader();
        return white.substr(0, scan ? scan->end() : walker.endOffset());
    }();
    return header;
}

bool isEarlierThumbnail(FileSystem& fileSystem, const std::string& path) {
    const std::string& header = thumbnailHeader();
    const std::optional<std::string> head = fileSystem.readHead(path, header.size());
    return head && *head == header;
}

bool mayWriteThumbnailAt(FileSystem& fileSystem, const std::string& path) {
    return !fileSystem.exists(path) || isEarlierThumbnail(fileSystem, path);
}

} // namespace ombrel
