#pragma once

#include "album/raster.h"

#include <string>

namespace ombrel {

// Baseline JFIF at quality 90, float DCT, all defaults otherwise. Throws EJPEG or
// EOutOfResources.
std::string encodeThumbnail(const RgbImage& canvas);

} // namespace ombrel
