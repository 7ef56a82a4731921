/*
 * Makes fixed-size thumbnails: it loads a picture, fits it, draws it centred on a fresh canvas and
 * encodes it. It also draws a play mark for clips. An earlier thumbnail is recognised by the
 * header bytes it starts with, so a thumbnail is written only where nothing exists or where an
 * earlier thumbnail was.
 */
#include "album/thumbnail.h"

#include "album/jpeg_segments.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdlib>

namespace ombrel {

std::string renderThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                            RgbImage* canvasOut, bool autoOrient, std::uint64_t* inputHash,
                            DecodedRowSink* alsoTo) {
    RgbImage canvas;
    {
        LoadedPicture picture = loadPicture(fileSystem, convertedPath, autoOrient);
        if (inputHash)
            *inputHash = contentHash(picture.bytes);
        // The fit uses the displayed size, so an auto-oriented picture fits as it is shown.
        const FittedRect rect = fitThumbnail(picture.displayedWidth(), picture.displayedHeight());
        try {
            // A fresh canvas is made for each call; rect.left and rect.top centre the picture on
            // it.
            canvas = RgbImage(kThumbnailWidth, kThumbnailHeight);
            drawPicture(picture, canvas, rect.left, rect.top, rect.width, rect.height, alsoTo);
        } catch (...) {
            // Rows drawn before the failure do not count: the holder keeps a white canvas.
            if (canvasOut)
                *canvasOut = RgbImage(kThumbnailWidth, kThumbnailHeight);
            throw;
        }
    } // the picture and its bytes go before encoding
    // On success the holder gets a copy of the drawn canvas.
    if (canvasOut)
        *canvasOut = canvas;
    return encodeThumbnail(canvas);
}

void MakeThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                   const std::string& thumbnailPath, RgbImage* canvasOut, bool autoOrient) {
    const std::string bytes = renderThumbnail(fileSystem, convertedPath, canvasOut, autoOrient);
    fileSystem.writeFile(thumbnailPath, bytes);
}

void drawPlayMark(RgbImage& canvas) {
    const int cx = canvas.width / 2;
    const int cy = canvas.height / 2;
    // For a 120 x 100 canvas: centre (60, 50) and radius 20. The loops stay within the canvas.
    // Pixels in the disc are darkened to a third, and triangle pixels become white. The triangle
    // is bounded by 3dx >= -20, so dx >= -6; at dx = -6 it spans |dy| <= 9.
    const int radius = std::min(canvas.width, canvas.height) / 5;
    for (int y = std::max(0, cy - radius); y < std::min(canvas.height, cy + radius + 1); ++y) {
        std::uint8_t* pixel = canvas.row(y);
        for (int x = std::max(0, cx - radius); x < std::min(canvas.width, cx + radius + 1); ++x) {
            const int dx = x - cx;
            const int dy = y - cy;
            if (dx * dx + dy * dy > radius * radius)
                continue;
            std::uint8_t* p = pixel + 3 * static_cast<std::size_t>(x);
            // The triangle: from (-r/3, -r/2) and (-r/3, r/2) to (r/2, 0).
            const bool inTriangle =
                3 * dx >= -radius && 2 * std::abs(dy) * 5 <= (radius - 2 * dx) * 3;
            for (int c = 0; c < 3; ++c)
                p[c] = inTriangle ? 255 : static_cast<std::uint8_t>(p[c] / 3);
        }
    }
}

const std::string& thumbnailHeader() {
    // Worked out once, from an all-white thumbnail. When no scan header is found, it is cut where
    // the walker ended.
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
    // A file shorter than the header cannot match.
    const std::optional<std::string> head = fileSystem.readHead(path, header.size());
    return head && *head == header;
}

bool mayWriteThumbnailAt(FileSystem& fileSystem, const std::string& path) {
    // An existing file is replaced only when its header matches.
    return !fileSystem.exists(path) || isEarlierThumbnail(fileSystem, path);
}

} // namespace ombrel
