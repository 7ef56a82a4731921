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
//
// Integer arithmetic throughout, so that a picture gives the same bytes on every machine and
// every run: weights are fixed point (each target pixel's sum to exactly kOne), the rows are
// summed first, at the source's width, and each finished target row is then reduced across.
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
    const RgbImage& result() const { return target_; }

    static constexpr int kWeightBits = 14;
    static constexpr std::uint32_t kOne = 1u << kWeightBits;

    // The weights of one axis. Target pixel t takes `taps` source pixels from first[t], with
    // weights[t * taps ...]: every target pixel the same number of taps (zeros where it covers
    // fewer), so the inner loop has a fixed length.
    struct Axis {
        int taps = 0;
        std::vector<int> first;
        std::vector<std::uint16_t> weights;
    };
    static Axis axisFor(int source, int target);

private:
    // A source row's share of a target row.
    struct RowShare {
        int target;
        std::uint16_t weight;
    };
    void emitRow();
    // A finished row of column sums to a target row.
    void reduceAcross(const std::uint16_t* column, std::uint8_t* out) const;

    PixelSize source_;
    Axis columns_;
    std::vector<RowShare> shares_; // two for each source row (weight 0: none)
    std::vector<int> lastRow_;     // the last source row of each target row
    int sourceRow_ = 0;
    int nextTargetRow_ = 0;
    // Column sums of target rows nextTargetRow_ and the one after, at the source's width.
    std::vector<std::uint32_t> sums_[2];
    std::vector<std::uint16_t> column_;      // the finished sums, with 6 fraction bits
    std::vector<std::uint32_t> pairWeights_; // columns_'s weights two by two
    RgbImage target_;
    std::vector<AreaAverager*> next_;
};

} // namespace ombrel
