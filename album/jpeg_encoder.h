#pragma once

#include "album/raster.h"

#include <string>

namespace ombrel {

// An application segment to write as it was read, e.g. a picture's Exif or colour profile.
struct JpegMarker {
    int marker;
    const unsigned char* data;
    unsigned int length;
};

struct JpegEncoding {
    int quality = 90;
    bool floatDct = false;
    bool optimizeCoding = false;
    // One grey component from a raster whose channels are equal.
    bool grey = false;
    // Written right after the start of the file; an Exif segment among them takes the place of
    // the JFIF one, as Exif must come first.
    const JpegMarker* markers = nullptr;
    int markerCount = 0;
};

// Baseline JPEG of an RGB raster, library defaults but for `encoding`. Throws EJPEG or
// EOutOfResources.
std::string encodeJpeg(const RgbImage& image, const JpegEncoding& encoding);

// Baseline JFIF at quality 90, float DCT, all defaults otherwise.
std::string encodeThumbnail(const RgbImage& canvas);

} // namespace ombrel
