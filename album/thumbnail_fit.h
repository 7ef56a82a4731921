#pragma once

#include <cstdint>

namespace ombrel {

// Where the picture sits in the 120 x 100 thumbnail.
struct FittedRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FittedRect&) const = default;
};

// Reduce to fit, never enlarge, rounding as x87 extended-precision arithmetic does (computed
// exactly in integers, so it holds on every processor).
FittedRect fitThumbnail(std::uint32_t width, std::uint32_t height);

} // namespace ombrel
