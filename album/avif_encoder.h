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
    // The AV1 quantizer, 0 (lossless) to 63. With the settings below, 10 gives the butteraugli
    // 3-norm nearest to our quality 85 JPEG copies' (bench/avif.sh measures both, and the bytes).
    int quantizer = 10;
    // The encoder's speed, 0 (slowest) to 10. With 10 bits and quantization matrices the slower
    // speeds save no bytes at the same 3-norm and take up to forty times as long.
    int speed = 9;
    bool grey = false;       // a grey picture: 4:0:0, no colour planes
    bool fullChroma = false; // 4:4:4 in place of 4:2:0
    // Bits a sample inside the AV1 stream, 8 or 10. From 8-bit pixels too, 10 keeps the encoder's
    // rounding below what it throws away: some tenth fewer bytes at the same 3-norm.
    int depth = 10;
    // The aom encoder's own options, by name. Quantization matrices spend the bits on the low
    // frequencies the eye sees.
    std::vector<std::pair<std::string, std::string>> aomOptions = {{"enable-qm", "1"}};
};

// The settings as words, for the shape of the outputs made with them
// ("q10 speed 9 10-bit enable-qm=1").
std::string avifEncodingShape(const AvifEncoding& encoding);

// 4:2:0 (4:0:0 grey), full range, BT.601 matrix as JPEG's. Throws EOutOfResources when the
// encoder fails.
std::string encodeAvif(const RgbImage& image, const AvifEncoding& encoding = {});

} // namespace ombrel
