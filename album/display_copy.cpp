#include "album/display_copy.h"

#include "album/jpeg_codec.h"
#include "album/jpeg_encoder.h"
#include "album/picture_metadata.h"
#include "platform/errors.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace ombrel {

namespace {

constexpr long kMaxDecoderMemory = 1L << 30;
constexpr int kMaxCopiedMarkers = 32;

const unsigned char* bytesOf(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// ---- Size

struct SizeJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    const unsigned char* data;
    unsigned long size;
};

void readSizeStep(SizeJob& job) {
    jpeg_create_decompress(&job.cinfo);
    jpeg_mem_src(&job.cinfo, job.data, job.size);
    jpeg_read_header(&job.cinfo, TRUE);
}

// ---- Decoding

bool isCopiedMarker(const jpeg_saved_marker_ptr marker) {
    if (marker->marker == JPEG_APP0 + 1)
        return marker->data_length >= 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0;
    if (marker->marker == JPEG_APP0 + 2)
        return marker->data_length >= 12 && std::memcmp(marker->data, "ICC_PROFILE\0", 12) == 0;
    return false;
}

enum class PixelLayout { Rgb, InvertedCmyk };

// Plain data only: a longjmp may leave the steps that touch it.
struct DecodeJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    const unsigned char* data;
    unsigned long size;
    int scaleEighths;
    PixelLayout layout;
    JSAMPROW scanline;
    std::uint8_t* rgbRow;           // the scanline as RGB, for CMYK pictures
    AreaAverager* const* averagers; // every copy is reduced from the one decode
    int averagerCount;
    JpegMarker markers[kMaxCopiedMarkers]; // in the decoder's memory, valid until it is destroyed
    int markerCount;
};

void startDecodingStep(DecodeJob& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_mem_src(cinfo, job.data, job.size);
    jpeg_read_header(cinfo, TRUE);
    cinfo->scale_num = static_cast<unsigned int>(job.scaleEighths);
    cinfo->scale_denom = 8;
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        cinfo->out_color_space = JCS_CMYK;
        job.layout = PixelLayout::InvertedCmyk;
    } else {
        // Grey comes out as RGB too; other component counts are refused here by the library.
        cinfo->out_color_space = JCS_RGB;
        job.layout = PixelLayout::Rgb;
    }
    jpeg_start_decompress(cinfo);
    const int components = job.layout == PixelLayout::Rgb ? 3 : 4;
    if (cinfo->output_components != components)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    job.scanline = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               cinfo->output_width * components, 1)[0];
    job.rgbRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                             cinfo->output_width * 3, 1)[0];
}

void decodeRowsStep(DecodeJob& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    while (cinfo->output_scanline < cinfo->output_height) {
        if (jpeg_read_scanlines(cinfo, &job.scanline, 1) != 1)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        if (job.layout == PixelLayout::Rgb) {
            for (int i = 0; i < job.averagerCount; ++i)
                job.averagers[i]->addRow(job.scanline);
            continue;
        }
        // Adobe writes CMYK inverted (255 = no ink), so R = C * K / 255.
        const JSAMPLE* in = job.scanline;
        std::uint8_t* out = job.rgbRow;
        for (JDIMENSION x = 0; x < cinfo->output_width; ++x, in += 4, out += 3) {
            const unsigned k = in[3];
            out[0] = static_cast<std::uint8_t>((in[0] * k + 127) / 255);
            out[1] = static_cast<std::uint8_t>((in[1] * k + 127) / 255);
            out[2] = static_cast<std::uint8_t>((in[2] * k + 127) / 255);
        }
        for (int i = 0; i < job.averagerCount; ++i)
            job.averagers[i]->addRow(job.rgbRow);
    }
    // The saved markers live in the decoder's image memory, which finishing would free: the
    // decoder is destroyed only after the copy is encoded, unfinished (the rows are all read).
    job.markerCount = 0;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m && job.markerCount < kMaxCopiedMarkers;
         m = m->next)
        if (isCopiedMarker(m))
            job.markers[job.markerCount++] = {m->marker, m->data, m->data_length};
}

} // namespace

std::optional<PixelSize> jpegPictureSize(const std::string& jpeg) {
    if (jpeg.empty())
        return std::nullopt;
    SizeJob job{};
    job.cinfo.err = installJpegErrorManager(job.errors);
    job.data = bytesOf(jpeg);
    job.size = jpeg.size();
    const bool read = runJpegStep(job.errors, readSizeStep, job);
    const PixelSize size{static_cast<int>(job.cinfo.image_width),
                         static_cast<int>(job.cinfo.image_height)};
    jpeg_destroy_decompress(&job.cinfo);
    if (!read || size.width <= 0 || size.height <= 0)
        return std::nullopt;
    return size;
}

bool needsDisplayCopy(PixelSize picture, int longSide) {
    return longSide > 0 && std::max(picture.width, picture.height) > longSide;
}

PixelSize displayCopySize(PixelSize picture, int longSide) {
    const bool landscape = picture.width >= picture.height;
    const std::int64_t longer = landscape ? picture.width : picture.height;
    const std::int64_t shorter = landscape ? picture.height : picture.width;
    const int scaledShort = static_cast<int>(
        std::max<std::int64_t>(1, (2 * shorter * longSide + longer) / (2 * longer)));
    return landscape ? PixelSize{longSide, scaledShort} : PixelSize{scaledShort, longSide};
}

int dctScaleEighths(PixelSize picture, int longSide) {
    const std::int64_t longer = std::max(picture.width, picture.height);
    // The decoder gives ceil(size * M / 8) pixels.
    for (int m = 1; m < 8; ++m)
        if ((longer * m + 7) / 8 >= longSide)
            return m;
    return 8;
}

// ---- Area averaging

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
    ++nextTargetRow_;
}

std::string makeDisplayCopy(const std::string& jpeg, int longSide) {
    const std::optional<PixelSize> picture = jpegPictureSize(jpeg);
    if (!picture)
        throw EJPEG("JPEG error #" + std::to_string(JERR_NO_SOI));
    return makeReducedCopies(jpeg, {displayCopySize(*picture, longSide)}).front();
}

std::optional<PixelSize> shownPictureSize(const std::string& jpeg) {
    std::optional<PixelSize> size = jpegPictureSize(jpeg);
    if (size && readPictureMetadata(jpeg).orientation >= 5)
        std::swap(size->width, size->height);
    return size;
}

PixelSize rowThumbnailSize(PixelSize shown, int rowHeight) {
    if (shown.height <= rowHeight)
        return shown;
    const std::int64_t width =
        (2 * static_cast<std::int64_t>(shown.width) * rowHeight + shown.height) /
        (2 * static_cast<std::int64_t>(shown.height));
    return {static_cast<int>(std::max<std::int64_t>(1, width)), rowHeight};
}

std::vector<std::string> makeReducedCopies(const std::string& jpeg,
                                           const std::vector<PixelSize>& targets,
                                           int decodeLongSide) {
    const std::optional<PixelSize> picture = jpegPictureSize(jpeg);
    if (!picture)
        throw EJPEG("JPEG error #" + std::to_string(JERR_NO_SOI));

    // The decode covers the long side of the largest copy.
    int scale = decodeLongSide > 0 ? dctScaleEighths(*picture, decodeLongSide) : 1;
    for (const PixelSize target : targets)
        scale = std::max(scale, dctScaleEighths(*picture, std::max(target.width, target.height)));

    DecodeJob job{};
    job.cinfo.err = installJpegErrorManager(job.errors);
    job.data = bytesOf(jpeg);
    job.size = jpeg.size();
    job.scaleEighths = scale;
    const auto fail = [&job]() {
        const int code = job.errors.base.msg_code;
        jpeg_destroy_decompress(&job.cinfo);
        throwJpegError(code);
    };
    if (!runJpegStep(job.errors, startDecodingStep, job))
        fail();
    const PixelSize decoded{static_cast<int>(job.cinfo.output_width),
                            static_cast<int>(job.cinfo.output_height)};
    std::vector<std::unique_ptr<AreaAverager>> averagers;
    std::vector<AreaAverager*> rows;
    try {
        for (const PixelSize target : targets) {
            averagers.push_back(std::make_unique<AreaAverager>(decoded, target));
            rows.push_back(averagers.back().get());
        }
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&job.cinfo);
        throw EOutOfResources("Out of system resources");
    }
    job.averagers = rows.data();
    job.averagerCount = static_cast<int>(rows.size());
    if (!runJpegStep(job.errors, decodeRowsStep, job))
        fail();
    try {
        JpegEncoding encoding;
        encoding.quality = kDisplayCopyQuality;
        encoding.optimizeCoding = true;
        encoding.markers = job.markers;
        encoding.markerCount = job.markerCount;
        std::vector<std::string> copies;
        for (const auto& averager : averagers)
            copies.push_back(encodeJpeg(averager->result(), encoding));
        jpeg_destroy_decompress(&job.cinfo);
        return copies;
    } catch (...) {
        jpeg_destroy_decompress(&job.cinfo);
        throw;
    }
}

} // namespace ombrel
