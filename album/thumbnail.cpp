#include "album/thumbnail.h"

#include "platform/file_system.h"

namespace ombrel {

std::string renderThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                            RgbImage* canvasOut, bool autoOrient, std::uint64_t* inputHash) {
    RgbImage canvas;
    {
        LoadedPicture picture = loadPicture(fileSystem, convertedPath, autoOrient);
        if (inputHash)
            *inputHash = contentHash(picture.bytes);
        const FittedRect rect = fitThumbnail(picture.displayedWidth(), picture.displayedHeight());
        try {
            canvas = RgbImage(kThumbnailWidth, kThumbnailHeight);
            drawPicture(picture, canvas, rect.left, rect.top, rect.width, rect.height);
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

} // namespace ombrel
