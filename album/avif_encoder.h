#pragma once

#include "album/raster.h"

#include <string>
#include <utility>
#include <vector>

namespace ombrel {

// AVIF beside the JPEG display copies and row thumbnails: the same pixels, already turned and
// reduced, in fewer bytes. No metadata goes in: the pixels are upright, and nothing about where
// or with what a picture was taken can leave with it.
struct AvifEncoding {
    // The AV1 quantizer, 0 (lossless) to 63. At 9 and speed 6 the butteraugli 3-norm is the
    // nearest to our quality 85 JPEG copies', a little above it (bench/avif.sh measures both,
    // and the bytes).
    int quantizer = 9;
    // The encoder's speed, 0 (slowest) to 10: 6 takes about three times as long as 8 for some 4%
    // fewer bytes at the same 3-norm; 4:4:4 and aom's tune=ssim gained nothing.
    int speed = 6;
    bool grey = false;       // a grey picture: 4:0:0, no colour planes
    bool fullChroma = false; // 4:4:4 in place of 4:2:0
    // The aom encoder's own options, by name ("tune", "ssim").
    std::vector<std::pair<std::string, std::string>> aomOptions;
};

// The settings as words, for the shape of the outputs made with them ("q8 speed 8").
std::string avifEncodingShape(const AvifEncoding& encoding);

// 8-bit 4:2:0 (4:0:0 grey), full range, BT.601 matrix as JPEG's. Throws EOutOfResources when the
// encoder fails.
std::string encodeAvif(const RgbImage& image, const AvifEncoding& encoding = {});

} // namespace ombrel
