#pragma once

#include "album/raster.h"

#include <string>

namespace ombrel {

// What a clip's container tells: its size as shown (turned as its stream says), its length, how
// far its stream turns it, and whether every browser plays it.
struct VideoFacts {
    PixelSize size;
    double seconds = 0;
    int turnedClockwise = 0; // 0, 90, 180 or 270
    std::string codec;       // the library's name of the video codec ("h264", "hevc", ...)
    bool browsersPlay = false;
};

struct VideoPoster {
    VideoFacts facts;
    RgbImage frame; // upright
};

// The clip's facts. Throws EInvalidGraphic when no video stream can be read from the bytes.
VideoFacts readVideoFacts(const std::string& bytes);

// The poster frame: the first frame within the first three seconds that is not near-black,
// else the first frame, turned upright. Throws EInvalidGraphic when no frame can be decoded,
// EOutOfResources for a frame past the still pictures' bounds.
VideoPoster readVideoPoster(const std::string& bytes);

// The poster as the album writes it: JPEG quality 90, with the output mark.
std::string videoPosterJpeg(const std::string& bytes);
// The poster of a clip that cannot be read: a plain dark grey picture of this size.
inline constexpr PixelSize kPlainPosterSize{320, 240};
std::string plainPosterJpeg();

// "1:05", "1:02:03": a clip's length as the page shows it, whole seconds rounded.
std::string durationText(double seconds);

} // namespace ombrel
