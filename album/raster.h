/*
 * Plain raster and size types that the album's picture code passes between its steps, with the box
 * that thumbnails fit.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace ombrel {

// An 8-bit RGB raster, rows top to bottom, 3 bytes a pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    RgbImage() = default;
    RgbImage(int w, int h, std::uint8_t fill = 255)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, fill) {}
    // Row y starts y * width * 3 bytes in; y is not checked against height.
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width * 3;
    }
    bool operator==(const RgbImage&) const = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

inline constexpr int kThumbnailWidth = 120;
inline constexpr int kThumbnailHeight = 100;

} // namespace ombrel
