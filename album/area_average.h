#pragma once

#include "album/raster.h"

#include <cstdint>
#include <vector>

namespace ombrel {

// Reduces a raster by area averaging: every target pixel is the mean of the source area it
// covers, partial pixels weighted by how much of them it covers. Takes the source row by row, so
// the source is never held whole, and may pass each finished row on to a smaller averager, so
// that several sizes come from one pass over the source. Only reduces: the target is at most
// the source.
class AreaAverager {
public:
    AreaAverager(PixelSize source, PixelSize target);
    AreaAverager(const AreaAverager&) = delete;
    AreaAverager& operator=(const AreaAverager&) = delete;

    // The next source row, RGB.
    void addRow(const std::uint8_t* rgb);
    // Every finished target row also goes to `next`, whose source is this target's size.
    void passRowsTo(AreaAverager* next) { next_.push_back(next); }
    PixelSize targetSize() const { return {target_.width, target_.height}; }
    // The target, complete once every source row has been added.
    RgbImage& result() { return target_; }

private:
    struct Taps {
        std::vector<int> first;     // first source pixel of each target pixel
        std::vector<int> count;     // how many source pixels it takes
        std::vector<int> offset;    // where its weights start in `weights`
        std::vector<float> weights; // each target pixel's weights sum to 1
    };
    static Taps tapsFor(int source, int target);
    void emitRow();

    PixelSize source_;
    Taps columns_;
    Taps rows_;
    int sourceRow_ = 0;
    int nextTargetRow_ = 0;
    std::vector<float> line_;            // the current source row, reduced across
    std::vector<float> accumulators_[2]; // target rows nextTargetRow_ and the one after
    RgbImage target_;
    std::vector<AreaAverager*> next_;
};

} // namespace ombrel
