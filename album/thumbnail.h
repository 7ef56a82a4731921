#pragma once

#include "album/jpeg_decoder.h"
#include "album/jpeg_encoder.h"
#include "album/raster.h"
#include "album/thumbnail_fit.h"

#include <cstdint>
#include <string>

namespace ombrel {

class FileSystem;

// Load, fit, draw and encode, all in memory. `canvasOut` receives the canvas as it stands when
// the call ends or fails after loading: white after a drawing failure, drawn otherwise. With
// `autoOrient` the thumbnail shows the picture as its EXIF orientation displays it.
// `inputHash`, when given, receives the contentHash of the bytes the picture was loaded from.
// `alsoTo` takes the decode's rows too, as drawPicture gives them.
std::string renderThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                            RgbImage* canvasOut, bool autoOrient = false,
                            std::uint64_t* inputHash = nullptr, DecodedRowSink* alsoTo = nullptr);

// Renders the thumbnail and writes it, replacing a file of that name. Throws as loading and
// drawing do, EFCreateError ("Cannot create file %s") or EWriteError.
void MakeThumbnail(FileSystem& fileSystem, const std::string& convertedPath,
                   const std::string& thumbnailPath, RgbImage* canvasOut, bool autoOrient = false);

// The bytes every thumbnail of this program begins with, up to its scan data: the JFIF header,
// the quality-90 tables, the 120 x 100 baseline frame, the Huffman tables and the scan header.
// They do not depend on the picture.
const std::string& thumbnailHeader();

// Whether the file at `path` begins as a thumbnail of this program does.
// A clip's mark: a white triangle pointing right in a dark disc, at the canvas's centre.
void drawPlayMark(RgbImage& canvas);

bool isEarlierThumbnail(FileSystem& fileSystem, const std::string& path);

// Whether a thumbnail may be written at `path`: nothing is there, or a thumbnail an earlier run
// wrote, known by its header. Anything else, a user's picture above all, is never replaced.
bool mayWriteThumbnailAt(FileSystem& fileSystem, const std::string& path);

} // namespace ombrel
