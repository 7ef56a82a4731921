#include "album/area_average.h"

#include <algorithm>
#include <cmath>

namespace ombrel {

AreaAverager::Taps AreaAverager::tapsFor(int source, int target) {
    Taps taps;
    taps.first.resize(static_cast<std::size_t>(target));
    taps.count.resize(static_cast<std::size_t>(target));
    taps.offset.resize(static_cast<std::size_t>(target));
    const double scale = static_cast<double>(source) / target;
    for (int t = 0; t < target; ++t) {
        const double from = t * scale;
        const double to = std::min<double>(source, (t + 1) * scale);
        const int first = std::min(source - 1, static_cast<int>(std::floor(from)));
        const int last = std::max(first, std::min(source - 1, static_cast<int>(std::ceil(to)) - 1));
        taps.first[static_cast<std::size_t>(t)] = first;
        taps.count[static_cast<std::size_t>(t)] = last - first + 1;
        taps.offset[static_cast<std::size_t>(t)] = static_cast<int>(taps.weights.size());
        double sum = 0;
        for (int s = first; s <= last; ++s)
            sum += std::max(0.0, std::min<double>(s + 1, to) - std::max<double>(s, from));
        for (int s = first; s <= last; ++s) {
            const double covered =
                std::max(0.0, std::min<double>(s + 1, to) - std::max<double>(s, from));
            taps.weights.push_back(static_cast<float>(covered / sum));
        }
    }
    return taps;
}

AreaAverager::AreaAverager(PixelSize source, PixelSize target)
    : source_(source), columns_(tapsFor(source.width, std::clamp(target.width, 1, source.width))),
      rows_(tapsFor(source.height, std::clamp(target.height, 1, source.height))),
      target_(std::clamp(target.width, 1, source.width),
              std::clamp(target.height, 1, source.height)) {
    const std::size_t lineSize = static_cast<std::size_t>(target_.width) * 3;
    line_.resize(lineSize);
    accumulators_[0].assign(lineSize, 0.0f);
    accumulators_[1].assign(lineSize, 0.0f);
}

void AreaAverager::addRow(const std::uint8_t* rgb) {
    if (sourceRow_ >= source_.height)
        return;
    for (int x = 0; x < target_.width; ++x) {
        const std::size_t t = static_cast<std::size_t>(x);
        const float* weight = columns_.weights.data() + columns_.offset[t];
        const std::uint8_t* in = rgb + 3 * static_cast<std::size_t>(columns_.first[t]);
        float r = 0, g = 0, b = 0;
        for (int i = 0; i < columns_.count[t]; ++i, in += 3) {
            r += weight[i] * in[0];
            g += weight[i] * in[1];
            b += weight[i] * in[2];
        }
        line_[3 * t] = r;
        line_[3 * t + 1] = g;
        line_[3 * t + 2] = b;
    }
    // A reduction gives every source row to at most two target rows.
    for (int row = nextTargetRow_; row < target_.height && row <= nextTargetRow_ + 1; ++row) {
        const std::size_t r = static_cast<std::size_t>(row);
        const int index = sourceRow_ - rows_.first[r];
        if (index < 0 || index >= rows_.count[r])
            continue;
        const float weight = rows_.weights[static_cast<std::size_t>(rows_.offset[r] + index)];
        std::vector<float>& accumulator = accumulators_[row & 1];
        for (std::size_t i = 0; i < line_.size(); ++i)
            accumulator[i] += weight * line_[i];
    }
    while (nextTargetRow_ < target_.height) {
        const std::size_t r = static_cast<std::size_t>(nextTargetRow_);
        if (sourceRow_ < rows_.first[r] + rows_.count[r] - 1)
            break;
        emitRow();
    }
    ++sourceRow_;
}

void AreaAverager::emitRow() {
    std::vector<float>& accumulator = accumulators_[nextTargetRow_ & 1];
    std::uint8_t* out = target_.row(nextTargetRow_);
    for (std::size_t i = 0; i < accumulator.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(std::clamp(accumulator[i] + 0.5f, 0.0f, 255.0f));
        accumulator[i] = 0.0f;
    }
    for (AreaAverager* next : next_)
        next->addRow(out);
    ++nextTargetRow_;
}

} // namespace ombrel
