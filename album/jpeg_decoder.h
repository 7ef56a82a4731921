#pragma once

#include "album/jpeg_encoder.h"
#include "album/raster.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {

class FileSystem;

// The whole file in memory with the size its frame header declares. A zero-byte file loads as
// 0 x 0 and fails only when drawn.
struct LoadedPicture {
    std::string path; // platform path, for messages
    std::string bytes;
    std::uint32_t width = 0;  // as stored
    std::uint32_t height = 0; // as stored
    int orientation = 1;      // how the picture is drawn: 1..8 as the EXIF Orientation tag

    // A quarter turn or a diagonal mirror swaps the sides.
    bool sidesSwapped() const { return orientation >= 5; }
    std::uint32_t displayedWidth() const { return sidesSwapped() ? height : width; }
    std::uint32_t displayedHeight() const { return sidesSwapped() ? width : height; }
};

// Checks the extension (.jpg or .jpeg, in any case), reads the whole file and its JPEG headers.
// With `autoOrient` the picture is drawn as its EXIF Orientation tag says, else as stored.
// Throws EInvalidGraphic, EFOpenError, EReadError or EJPEG.
LoadedPicture loadPicture(FileSystem& fileSystem, const std::string& path, bool autoOrient = false);

// Takes every row of a decoded picture, RGB, top to bottom as stored.
class DecodedRowSink {
public:
    virtual void addRow(const std::uint8_t* rgb) = 0;

protected:
    ~DecodedRowSink() = default;
};

// Decodes at full size with the float DCT, row by row, and samples nearest-neighbour into the
// rectangle (left, top, width, height) of `target`, which shows the picture as displayed (turned
// or mirrored by its orientation); pixels outside it are left alone. A turned picture still
// streams: the rectangle's columns then take a sparse set of stored rows. Greyscale goes through
// the 236-level quantiser, CMYK/YCCK is converted to RGB. Always starts the decoder, even for an
// empty rectangle, so a zero-byte file fails here. Throws EJPEG or EOutOfResources.
// With `alsoTo`, every row of a colour picture goes to it as well, as RGB, so that one decode
// serves another use too; returns whether it did (never for a grey picture, whose rows go
// through the quantiser, nor for an empty rectangle).
bool drawPicture(const LoadedPicture& picture, RgbImage& target, int left, int top, int width,
                 int height, DecodedRowSink* alsoTo = nullptr);

// The frame header's size, or nothing when the bytes are not a JPEG the library can read.
std::optional<PixelSize> jpegPictureSize(const std::string& jpeg);
// The same, or EJPEG with the library's code (an empty input included).
PixelSize jpegFrameSize(const std::string& jpeg);

// What the headers of a picture say: its stored size, whether it is grey, and its Exif (APP1)
// and ICC profile (APP2) segments. Throws EJPEG.
struct JpegHeader {
    PixelSize size;
    bool grey = false;
    std::vector<std::pair<int, std::string>> segments; // marker and payload
};
JpegHeader readJpegHeader(const std::string& jpeg);

// Decodes a picture at scale M/8 (libjpeg's scaled IDCT), row by row, as RGB: the reduced copies'
// decoder. Grey pictures come out with equal channels (and say so), CMYK and YCCK ones are
// converted as drawPicture converts them. At full size (8/8) a colour picture's rows are the
// very rows drawPicture decodes. Shares drawPicture's bounds on memory and scans.
// Every call may throw EJPEG or EOutOfResources.
class ScaledJpegReader {
public:
    // `keepMetadata`: the Exif (APP1) and ICC profile (APP2) segments stay readable.
    ScaledJpegReader(const std::string& jpeg, int scaleEighths, bool keepMetadata);
    ~ScaledJpegReader();
    ScaledJpegReader(const ScaledJpegReader&) = delete;
    ScaledJpegReader& operator=(const ScaledJpegReader&) = delete;

    PixelSize size() const; // of the decoded rows
    bool grey() const;      // a one-component picture
    // The next row, RGB, valid until the next call.
    const std::uint8_t* readRow();
    // The Exif and ICC segments, valid as long as the reader.
    std::vector<JpegMarker> metadata() const;

    struct Job; // the library's state, plain data

private:
    std::unique_ptr<Job> job_;
};

} // namespace ombrel
