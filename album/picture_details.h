#pragma once

#include "album/picture_metadata.h"

#include <string>
#include <vector>

namespace ombrel {

// What a picture page shows under the picture with details on, as plain UTF-8 text for the page
// to escape: the camera (make and model), lens, focal length ("50 mm"), exposure time
// ("1/250 s"), aperture ("f/2.8"), ISO ("ISO 200") and date taken ("2024-05-17 14:03"), each
// left out when the picture does not tell it. Never where it was taken.
std::vector<std::string> pictureDetails(const PictureMetadata& metadata);

} // namespace ombrel
