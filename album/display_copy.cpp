/*
 * Works out which reduced copies a picture gets (display copies, row thumbnails and their AVIF
 * twins) and makes all of them from one JPEG decode. ReducedCopies reads the header, picks the
 * smallest DCT scale that still covers the largest wanted size, and chains area averagers so that
 * each size is fed by a larger averager or by the decode. Rows then come in through decode() or
 * through addRow from another decode, and encode() runs once they are all in. makeReducedCopies
 * runs the three steps in that order.
 */
#include "album/display_copy.h"

#include "album/avif_encoder.h"
#include "album/jpeg_codec.h"
#include "album/jpeg_decoder.h"
#include "album/jpeg_encoder.h"
#include "album/picture_metadata.h"
#include "platform/errors.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace ombrel {

// A limit of zero or less means no copy. A long side equal to the limit also gets none.
bool needsDisplayCopy(PixelSize picture, int longSide) {
    return longSide > 0 && std::max(picture.width, picture.height) > longSide;
}

// A square picture counts as landscape. The short side is rounded to nearest in 64-bit integers:
// 4000x3000 to 2048 gives (2*3000*2048+4000)/8000 = 1536.
PixelSize displayCopySize(PixelSize picture, int longSide) {
    const bool landscape = picture.width >= picture.height;
    const std::int64_t longer = landscape ? picture.width : picture.height;
    const std::int64_t shorter = landscape ? picture.height : picture.width;
    const int scaledShort = static_cast<int>(
        std::max<std::int64_t>(1, (2 * shorter * longSide + longer) / (2 * longer)));
    return landscape ? PixelSize{longSide, scaledShort} : PixelSize{scaledShort, longSide};
}

// For a 4000 px long side and 1024 wanted, m=1 gives 500 and m=2 gives 1000, so 4 is chosen
// (2000). It returns 8 when even half falls short.
int dctScaleEighths(PixelSize picture, int longSide) {
    const std::int64_t longer = std::max(picture.width, picture.height);
    // The decoder gives ceil(size * M / 8) pixels.
    for (int m = 1; m < 8; m *= 2)
        if ((longer * m + 7) / 8 >= longSide)
            return m;
    return 8;
}

// Uses the frame size, not the shown size, so the copy stays as stored and its copied EXIF turns
// it.
std::string makeDisplayCopy(const std::string& jpeg, int longSide) {
    return makeReducedCopies(jpeg, {displayCopySize(jpegFrameSize(jpeg), longSide)}).front();
}

// Orientations 5 to 8 swap the sides.
std::optional<PixelSize> shownPictureSize(const std::string& jpeg) {
    std::optional<PixelSize> size = jpegPictureSize(jpeg);
    if (size && readPictureMetadata(jpeg).orientation >= 5)
        std::swap(size->width, size->height);
    return size;
}

// For 3000x2000 at 200: (2*3000*200+2000)/4000 = 300, giving 300x200.
PixelSize rowThumbnailSize(PixelSize shown, int rowHeight) {
    if (shown.height <= rowHeight)
        return shown;
    const std::int64_t width =
        (2 * static_cast<std::int64_t>(shown.width) * rowHeight + shown.height) /
        (2 * static_cast<std::int64_t>(shown.height));
    return {static_cast<int>(std::max<std::int64_t>(1, width)), rowHeight};
}

ReducedSizes reducedSizesOf(PixelSize stored, bool turned, int displaySize, bool rowThumbnails,
                            bool avif) {
    ReducedSizes sizes;
    if (needsDisplayCopy(stored, displaySize))
        sizes[kDisplayCopy] = displayCopySize(stored, displaySize);
    if (needsDisplayCopy(stored, 2 * displaySize))
        sizes[kDisplayCopy2x] = displayCopySize(stored, 2 * displaySize);
    if (rowThumbnails) {
        // Row thumbnails are sized on the shown picture so that rows line up on screen, then
        // swapped back to stored sides.
        const PixelSize shown = turned ? PixelSize{stored.height, stored.width} : stored;
        for (const int k : {kRowThumbnail, kRowThumbnail2x}) {
            // The factor is 1 and then 2, so the heights are kRowHeight and twice it.
            PixelSize size = rowThumbnailSize(shown, (k - kRowThumbnail + 1) * kRowHeight);
            if (turned)
                std::swap(size.width, size.height);
            sizes[static_cast<std::size_t>(k)] = size;
        }
    }
    if (avif)
        for (int k = kDisplayCopy; k < kDisplayAvif; ++k)
            sizes[static_cast<std::size_t>(k + kAvifOffset)] = sizes[static_cast<std::size_t>(k)];
    return sizes;
}

ReducedCopies::ReducedCopies(const std::string& jpeg, const std::vector<PixelSize>& sizes,
                             const std::vector<bool>& avif)
    : jpeg_(jpeg), header_(readJpegHeader(jpeg)) {
    avif_ = avif;
    // A shorter avif list is padded with false.
    avif_.resize(sizes.size(), false);
    sameAs_.resize(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        sameAs_[k] = k;
        // An AVIF size points at the first JPEG size equal to it and shares its averager. Every
        // other size points at itself.
        for (std::size_t j = 0; j < sizes.size() && avif_[k]; ++j)
            if (!avif_[j] && sizes[j] == sizes[k]) {
                sameAs_[k] = j;
                break;
            }
    }
    const PixelSize picture = header_.size;
    // Starting at 1 means that with no sizes the decode is at 1/8.
    int scale = 1;
    for (const PixelSize size : sizes)
        scale = std::max(scale, dctScaleEighths(picture, std::max(size.width, size.height)));
    scaleEighths_ = scale;
    // The decoder gives ceil(size * M / 8) pixels.
    const auto scaled = [scale](int n) {
        return static_cast<int>((static_cast<std::int64_t>(n) * scale + 7) / 8);
    };
    decoded_ = {scaled(picture.width), scaled(picture.height)};
    // A decode of zero pixels on either side cannot feed an averager.
    if (decoded_.width <= 0 || decoded_.height <= 0)
        throwJpegError(JERR_EMPTY_IMAGE);

    // Largest first; each size is averaged from the smallest larger one that covers it, or from
    // the decode: far less work than each from the decode, and the same for any choice of
    // wanted sizes.
    std::vector<std::size_t> order(sizes.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    const auto area = [](PixelSize s) { return static_cast<std::int64_t>(s.width) * s.height; };
    // The stable sort keeps the given order among equal areas, so the choice of sources does not
    // vary from run to run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return area(sizes[a]) > area(sizes[b]); });
    // Clamps each side to the decode, so no averager enlarges and none is empty.
    const auto covered = [&](PixelSize size) {
        return PixelSize{std::clamp(size.width, 1, decoded_.width),
                         std::clamp(size.height, 1, decoded_.height)};
    };
    averagers_.resize(sizes.size());
    try {
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::size_t k = order[i];
            // A shared size gets no averager; its entry stays null.
            if (sameAs_[k] != k)
                continue;
            const PixelSize to = covered(sizes[k]);
            AreaAverager* source = nullptr;
            // All larger sizes come earlier in the order, so every candidate is already built. The
            // one of least area that covers both sides wins; with `<=`, the later one wins a tie.
            for (std::size_t j = 0; j < i; ++j) {
                // An AVIF's own averaging feeds no JPEG: their bytes never depend on it.
                AreaAverager* larger = averagers_[order[j]].get();
                if (!larger || avif_[order[j]])
                    continue;
                const PixelSize from = larger->targetSize();
                if (from.width >= to.width && from.height >= to.height &&
                    (!source || area(from) <= area(source->targetSize())))
                    source = larger;
            }
            averagers_[k] =
                std::make_unique<AreaAverager>(source ? source->targetSize() : decoded_, to);
            // The chosen source hands its rows on to the new averager. Without a source, the new
            // averager is fed by addRow.
            if (source)
                source->passRowsTo(averagers_[k].get());
            else
                fromDecode_.push_back(averagers_[k].get());
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure is turned into the errors the header promises.
        throw EOutOfResources("Out of system resources");
    }
}

ReducedCopies::~ReducedCopies() = default;

bool ReducedCopies::fullSizeRows() const {
    // A scaled decode or a grey picture gives rows that differ from a full-size colour decode.
    return scaleEighths_ == 8 && !header_.grey;
}

void ReducedCopies::addRow(const std::uint8_t* rgb) {
    // rowsIn_ is counted for complete(). Only the averagers fed by the decode get the row here;
    // the others get their rows from their source.
    ++rowsIn_;
    for (AreaAverager* averager : fromDecode_)
        averager->addRow(rgb);
}

void ReducedCopies::decode() {
    ScaledJpegReader reader(jpeg_, scaleEighths_, false);
    // A size other than the one the averagers were built for would feed them wrong rows.
    if (reader.size() != decoded_)
        throwJpegError(JERR_BAD_DCTSIZE);
    for (int y = 0; y < decoded_.height; ++y)
        addRow(reader.readRow());
}

std::vector<std::string> ReducedCopies::encode(const std::vector<bool>& wanted) {
    std::vector<JpegMarker> markers;
    // The markers point into header_'s payloads, which must live until the encodes below are done.
    for (const auto& [marker, payload] : header_.segments)
        markers.push_back({marker, reinterpret_cast<const unsigned char*>(payload.data()),
                           static_cast<unsigned int>(payload.size())});
    JpegEncoding encoding;
    encoding.quality = kDisplayCopyQuality;
    encoding.optimizeCoding = true;
    encoding.grey = header_.grey;
    encoding.markers = markers.data();
    encoding.markerCount = static_cast<int>(markers.size());
    std::vector<std::string> copies(averagers_.size());
    AvifEncoding avif;
    avif.grey = header_.grey;
    for (std::size_t k = 0; k < averagers_.size(); ++k) {
        if (!wanted.empty() && !wanted[k])
            continue;
        // Through sameAs_, an AVIF of a JPEG size encodes exactly that JPEG's pixels.
        const RgbImage& pixels = averagers_[sameAs_[k]]->result();
        copies[k] = avif_[k] ? encodeAvif(pixels, avif) : encodeJpeg(pixels, encoding);
    }
    return copies;
}

std::vector<std::string> makeReducedCopies(const std::string& jpeg,
                                           const std::vector<PixelSize>& sizes,
                                           const std::vector<bool>& wanted,
                                           const std::vector<bool>& avif) {
    // Construction, decode and encode must come in this order: encode reads results that need
    // every row.
    ReducedCopies copies(jpeg, sizes, avif);
    copies.decode();
    return copies.encode(wanted);
}

} // namespace ombrel
