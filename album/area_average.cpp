#include "album/area_average.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ombrel {

namespace {

constexpr int kColumnShift = 8; // the row sums keep 6 fraction bits: 255 * 64 fits 16 bits
constexpr int kOutputShift = 2 * AreaAverager::kWeightBits - kColumnShift;

// One target row reduced across: each pixel the weighted sum of `Taps` source pixels.
template <int Taps>
void reduceWithTaps(const std::uint16_t* in, std::uint8_t* out, int width, const int* first,
                    const std::uint16_t* weights, int taps) {
    const int count = Taps > 0 ? Taps : taps;
    for (int t = 0; t < width; ++t, out += 3, weights += count) {
        const std::uint16_t* p = in + 3 * static_cast<std::size_t>(first[t]);
        std::uint32_t r = 1u << (kOutputShift - 1), g = r, b = r;
        for (int k = 0; k < count; ++k, p += 3) {
            const std::uint32_t w = weights[k];
            r += w * p[0];
            g += w * p[1];
            b += w * p[2];
        }
        out[0] = static_cast<std::uint8_t>(r >> kOutputShift);
        out[1] = static_cast<std::uint8_t>(g >> kOutputShift);
        out[2] = static_cast<std::uint8_t>(b >> kOutputShift);
    }
}

#if defined(__SSE2__)
// The same sums, two taps at a time: (r0 r1 g0 g1 b0 b1 . .) times (w0 w1 w0 w1 ...), summed in
// pairs, gives r, g and b at once. Reads up to one pixel and one value past the last tap.
void reduceAcrossInPairs(const std::uint16_t* in, std::uint8_t* out, int width, const int* first,
                         const std::uint32_t* pairWeights, int pairs) {
    const __m128i round = _mm_set1_epi32(1 << (kOutputShift - 1));
    for (int t = 0; t < width; ++t, out += 3) {
        const std::uint16_t* p = in + 3 * static_cast<std::size_t>(first[t]);
        __m128i sum = round;
        for (int k = 0; k < pairs; ++k, p += 6) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 3));
            const __m128i w = _mm_set1_epi32(static_cast<int>(*pairWeights++));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
        }
        sum = _mm_srli_epi32(sum, kOutputShift);
        const __m128i words = _mm_packs_epi32(sum, sum);
        const auto rgb =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        out[0] = static_cast<std::uint8_t>(rgb);
        out[1] = static_cast<std::uint8_t>(rgb >> 8);
        out[2] = static_cast<std::uint8_t>(rgb >> 16);
    }
}
#endif

} // namespace

AreaAverager::Axis AreaAverager::axisFor(int source, int target) {
    // In units of 1 / (source * target): source pixel s spans [s * target, (s + 1) * target),
    // target pixel t spans [t * source, (t + 1) * source), so every overlap is a whole number.
    const std::int64_t src = source, dst = target;
    Axis axis;
    axis.first.resize(static_cast<std::size_t>(target));
    std::vector<int> last(static_cast<std::size_t>(target));
    for (std::int64_t t = 0; t < dst; ++t) {
        const std::size_t i = static_cast<std::size_t>(t);
        axis.first[i] = static_cast<int>(t * src / dst);
        last[i] = static_cast<int>(std::min(src, ((t + 1) * src + dst - 1) / dst) - 1);
        axis.taps = std::max(axis.taps, last[i] - axis.first[i] + 1);
    }
    axis.weights.assign(static_cast<std::size_t>(target) * static_cast<std::size_t>(axis.taps), 0);
    for (std::int64_t t = 0; t < dst; ++t) {
        const std::size_t i = static_cast<std::size_t>(t);
        const int first = axis.first[i];
        // The taps start early enough to stay inside the source; the ones before `first` get 0.
        const int start = std::min(first, source - axis.taps);
        std::uint16_t* weights = axis.weights.data() + i * static_cast<std::size_t>(axis.taps);
        std::uint32_t sum = 0;
        int largest = first - start;
        for (int s = first; s <= last[i]; ++s) {
            const std::int64_t overlap =
                std::min((s + 1) * dst, (t + 1) * src) - std::max(s * dst, t * src);
            const auto weight = static_cast<std::uint16_t>((2 * overlap * kOne + src) / (2 * src));
            weights[s - start] = weight;
            sum += weight;
            if (weight > weights[largest])
                largest = s - start;
        }
        // Rounding may leave the sum a little off; the largest weight takes the difference.
        weights[largest] = static_cast<std::uint16_t>(weights[largest] + kOne - sum);
        axis.first[i] = start;
    }
    return axis;
}

AreaAverager::AreaAverager(PixelSize source, PixelSize target)
    : source_(source), target_(std::clamp(target.width, 1, source.width),
                               std::clamp(target.height, 1, source.height)) {
    columns_ = axisFor(source.width, target_.width);
    // Each source row goes to at most two target rows, as the target is no larger.
    const Axis rows = axisFor(source.height, target_.height);
    shares_.assign(2 * static_cast<std::size_t>(source.height), RowShare{0, 0});
    lastRow_.assign(static_cast<std::size_t>(target_.height), 0);
    for (int t = 0; t < target_.height; ++t) {
        const std::size_t i = static_cast<std::size_t>(t);
        for (int k = 0; k < rows.taps; ++k) {
            const std::uint16_t weight =
                rows.weights[i * static_cast<std::size_t>(rows.taps) + static_cast<std::size_t>(k)];
            if (weight == 0)
                continue;
            const int s = rows.first[i] + k;
            RowShare* share = &shares_[2 * static_cast<std::size_t>(s)];
            if (share->weight != 0)
                ++share;
            *share = {t, weight};
            lastRow_[i] = s;
        }
    }
    const std::size_t width = static_cast<std::size_t>(source.width) * 3;
    sums_[0].assign(width, 0);
    sums_[1].assign(width, 0);
    // Room for what reading taps in pairs reads past the end.
    column_.assign(width + 4, 0);
    // Each pair of taps' weights in one word, the first in the low half.
    const int pairs = (columns_.taps + 1) / 2;
    pairWeights_.assign(static_cast<std::size_t>(target_.width) * static_cast<std::size_t>(pairs),
                        0);
    for (std::size_t t = 0; t < static_cast<std::size_t>(target_.width); ++t)
        for (int k = 0; k < columns_.taps; ++k)
            pairWeights_[t * static_cast<std::size_t>(pairs) + static_cast<std::size_t>(k / 2)] |=
                static_cast<std::uint32_t>(
                    columns_.weights[t * static_cast<std::size_t>(columns_.taps) +
                                     static_cast<std::size_t>(k)])
                << (16 * (k % 2));
}

void AreaAverager::addRow(const std::uint8_t* rgb) {
    if (sourceRow_ >= source_.height)
        return;
    const std::size_t width = sums_[0].size();
    for (int j = 0; j < 2; ++j) {
        const RowShare share =
            shares_[2 * static_cast<std::size_t>(sourceRow_) + static_cast<std::size_t>(j)];
        if (share.weight == 0)
            continue;
        std::uint32_t* sums = sums_[share.target & 1].data();
        const std::uint16_t weight = share.weight;
        for (std::size_t i = 0; i < width; ++i)
            sums[i] += static_cast<std::uint32_t>(static_cast<std::uint16_t>(rgb[i]) * weight);
    }
    while (nextTargetRow_ < target_.height &&
           sourceRow_ >= lastRow_[static_cast<std::size_t>(nextTargetRow_)])
        emitRow();
    ++sourceRow_;
}

void AreaAverager::emitRow() {
    std::uint32_t* sums = sums_[nextTargetRow_ & 1].data();
    std::uint16_t* column = column_.data();
    for (std::size_t i = 0; i < sums_[0].size(); ++i) {
        column[i] =
            static_cast<std::uint16_t>((sums[i] + (1u << (kColumnShift - 1))) >> kColumnShift);
        sums[i] = 0;
    }
    std::uint8_t* out = target_.row(nextTargetRow_);
    reduceAcross(column, out);
    for (AreaAverager* next : next_)
        next->addRow(out);
    ++nextTargetRow_;
}

void AreaAverager::reduceAcross(const std::uint16_t* column, std::uint8_t* out) const {
    const int width = target_.width;
    const int* first = columns_.first.data();
    const std::uint16_t* weights = columns_.weights.data();
#if defined(__SSE2__)
    if (columns_.taps > 1) {
        reduceAcrossInPairs(column, out, width, first, pairWeights_.data(),
                            (columns_.taps + 1) / 2);
        return;
    }
#endif
    switch (columns_.taps) {
    case 1:
        reduceWithTaps<1>(column, out, width, first, weights, 1);
        break;
    case 2:
        reduceWithTaps<2>(column, out, width, first, weights, 2);
        break;
    case 3:
        reduceWithTaps<3>(column, out, width, first, weights, 3);
        break;
    case 4:
        reduceWithTaps<4>(column, out, width, first, weights, 4);
        break;
    default:
        reduceWithTaps<0>(column, out, width, first, weights, columns_.taps);
        break;
    }
}

} // namespace ombrel
