#include "album/jpeg_decoder.h"

#include "album/jpeg_codec.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/text.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

namespace ombrel {

namespace {

constexpr int kGreyLevels = 236;

// A header may claim up to 65500 x 65500 pixels. Baseline pictures stream row by row, but a
// multi-scan picture keeps all its coefficients (2 to 8 bytes a pixel) and each scan is a pass
// over them: past these bounds it fails as a picture that memory cannot hold, or as a broken
// one, instead of taking the machine's memory or minutes of time.
constexpr long kMaxDecoderMemory = 1L << 30;
constexpr int kMaxScans = 500;

// After the last "." of the file name; a "." in a folder name does not count.
std::string_view extensionOf(std::string_view path) {
    const std::size_t nameStart = path.find_last_of("\\:");
    const std::string_view name =
        nameStart == std::string_view::npos ? path : path.substr(nameStart + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

const unsigned char* bytesOf(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Plain data only: a longjmp may leave the step that fills it.
struct HeaderJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    const unsigned char* data;
    unsigned long size;
};

void readHeaderStep(HeaderJob& job) {
    jpeg_create_decompress(&job.cinfo);
    jpeg_mem_src(&job.cinfo, job.data, job.size);
    jpeg_read_header(&job.cinfo, TRUE);
}

enum class PixelLayout { Rgb, GreyIndex, InvertedCmyk };

// Everything the library steps touch; plain data only, as a longjmp may leave those steps.
struct DrawJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    jpeg_progress_mgr progress;
    const unsigned char* data;
    unsigned long size;
    PixelLayout layout;
    bool skipRows; // rows that no target row takes are skipped, not decoded
    JSAMPROW scanline;
    std::uint8_t greyMap[256];
    RgbImage* target;
    int left;
    int top;
    int width;
    int height;
    // The part of the rectangle that lies on the target, relative to the rectangle.
    int firstColumn;
    int endColumn;
    int firstRow;
    int endRow;
    // Byte offset in the scanline of the source pixel of each column in [firstColumn, endColumn).
    const std::size_t* sourceOffsets;
};

// libjpeg-turbo's jpeg_skip_scanlines gives the rows read after a skip exactly as a full decode
// does when every sampling factor is 1 or 2 (4:2:0, 4:2:2, 4:4:0, 4:4:4, baseline or
// progressive, YCbCr or CMYK); with a factor of 4 some rows come out different. Never for a grey
// picture: its dithering carries error from each row into the next, and skipped rows never
// reach it.
bool rowsMayBeSkipped(j_decompress_ptr cinfo, PixelLayout layout) {
    if (layout == PixelLayout::GreyIndex || cinfo->quantize_colors)
        return false;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info& component = cinfo->comp_info[i];
        if (component.h_samp_factor > 2 || component.v_samp_factor > 2)
            return false;
    }
    return true;
}

// The source pixel under the centre of target pixel `index` of `count`, for `sourceCount`.
std::uint64_t sourceIndex(std::uint64_t index, std::uint64_t count, std::uint64_t sourceCount) {
    return ((2 * index + 1) * sourceCount) / (2 * count);
}

// Called between the rows and scans that jpeg_start_decompress takes in.
void limitScans(j_common_ptr common) {
    const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > kMaxScans)
        ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, cinfo->input_scan_number);
}

void startDecodingStep(DrawJob& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxDecoderMemory;
    job.progress.progress_monitor = limitScans;
    cinfo->progress = &job.progress;
    jpeg_mem_src(cinfo, job.data, job.size);
    jpeg_read_header(cinfo, TRUE);
    cinfo->dct_method = JDCT_FLOAT;
    int components = 3;
    if (cinfo->out_color_space == JCS_GRAYSCALE) {
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = kGreyLevels;
        job.layout = PixelLayout::GreyIndex;
        components = 1;
    } else if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        cinfo->out_color_space = JCS_CMYK;
        job.layout = PixelLayout::InvertedCmyk;
        components = 4;
    } else {
        // Other component counts have no RGB conversion; the library refuses them here.
        cinfo->out_color_space = JCS_RGB;
        job.layout = PixelLayout::Rgb;
    }
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != components)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    job.skipRows = rowsMayBeSkipped(cinfo, job.layout);
    if (job.layout == PixelLayout::GreyIndex) {
        // jpeg_finish_decompress frees the map.
        for (int i = 0; i < cinfo->actual_number_of_colors && i < 256; ++i)
            job.greyMap[i] = cinfo->colormap[0][i];
    }
    job.scanline = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               cinfo->output_width * components, 1)[0];
}

void drawRow(DrawJob& job, int rectRow) {
    std::uint8_t* out = job.target->row(job.top + rectRow) + 3 * (job.left + job.firstColumn);
    const JSAMPLE* in = job.scanline;
    const std::size_t* offsets = job.sourceOffsets;
    const int count = job.endColumn - job.firstColumn;
    switch (job.layout) {
    case PixelLayout::Rgb:
        for (int i = 0; i < count; ++i, out += 3) {
            const JSAMPLE* pixel = in + offsets[i];
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
        break;
    case PixelLayout::GreyIndex:
        for (int i = 0; i < count; ++i, out += 3)
            out[0] = out[1] = out[2] = job.greyMap[in[offsets[i]]];
        break;
    case PixelLayout::InvertedCmyk:
        // Adobe writes CMYK inverted (255 = no ink), so R = C * K / 255, rounded to nearest.
        for (int i = 0; i < count; ++i, out += 3) {
            const JSAMPLE* pixel = in + offsets[i];
            const unsigned k = pixel[3];
            out[0] = static_cast<std::uint8_t>((pixel[0] * k + 127) / 255);
            out[1] = static_cast<std::uint8_t>((pixel[1] * k + 127) / 255);
            out[2] = static_cast<std::uint8_t>((pixel[2] * k + 127) / 255);
        }
        break;
    }
}

// One scanline at a time, so memory does not grow with the picture (progressive files aside,
// whose coefficients the library buffers itself). Several rectangle rows may take the same
// source row when the picture is enlarged.
void drawRowsStep(DrawJob& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    const std::uint64_t sourceHeight = cinfo->output_height;
    int rectRow = job.firstRow;
    while (cinfo->output_scanline < cinfo->output_height) {
        if (job.skipRows) {
            // Skipping still reads all the entropy-coded data. The last row is always read, so
            // that the library takes in what follows the picture's data as a full decode does
            // (a skip to the bottom would leave it unread, and its errors unraised).
            const std::uint64_t wanted =
                rectRow < job.endRow
                    ? sourceIndex(static_cast<std::uint64_t>(rectRow),
                                  static_cast<std::uint64_t>(job.height), sourceHeight)
                    : sourceHeight - 1;
            if (wanted > cinfo->output_scanline)
                jpeg_skip_scanlines(cinfo,
                                    static_cast<JDIMENSION>(wanted - cinfo->output_scanline));
        }
        if (jpeg_read_scanlines(cinfo, &job.scanline, 1) != 1)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        const std::uint64_t sourceRow = cinfo->output_scanline - 1;
        while (rectRow < job.endRow &&
               sourceIndex(static_cast<std::uint64_t>(rectRow),
                           static_cast<std::uint64_t>(job.height), sourceHeight) == sourceRow) {
            drawRow(job, rectRow);
            ++rectRow;
        }
    }
    jpeg_finish_decompress(cinfo);
}

[[noreturn]] void failDrawing(DrawJob& job) {
    const int code = job.errors.base.msg_code;
    jpeg_destroy_decompress(&job.cinfo);
    throwJpegError(code);
}

} // namespace

LoadedPicture loadPicture(FileSystem& fileSystem, const std::string& path) {
    const std::string_view extension = extensionOf(path);
    const std::string kind = upperAscii(extension);
    // JPEG is the one kind with a decoder: a metafile, icon or bitmap fails as an unknown
    // extension does (the scan never lists such names).
    if (kind != "JPG" && kind != "JPEG")
        throw EInvalidGraphic("Unknown picture file extension (." + std::string(extension) + ")");

    LoadedPicture picture;
    picture.path = path;
    picture.bytes = fileSystem.readFile(path);
    if (picture.bytes.empty())
        return picture;

    HeaderJob job{};
    job.cinfo.err = installJpegErrorManager(job.errors);
    job.data = bytesOf(picture.bytes);
    job.size = picture.bytes.size();
    const bool read = runJpegStep(job.errors, readHeaderStep, job);
    const int code = job.errors.base.msg_code;
    picture.width = job.cinfo.image_width;
    picture.height = job.cinfo.image_height;
    jpeg_destroy_decompress(&job.cinfo);
    if (!read)
        throwJpegError(code);
    return picture;
}

void drawPicture(const LoadedPicture& picture, RgbImage& target, int left, int top, int width,
                 int height) {
    DrawJob job{};
    job.cinfo.err = installJpegErrorManager(job.errors);
    job.data = bytesOf(picture.bytes);
    job.size = picture.bytes.size();
    job.target = &target;
    job.left = left;
    job.top = top;
    job.width = width;
    job.height = height;
    job.firstColumn = std::max(0, -left);
    job.endColumn = std::clamp(target.width - left, 0, std::max(width, 0));
    job.firstRow = std::max(0, -top);
    job.endRow = std::clamp(target.height - top, 0, std::max(height, 0));

    // Started even for an empty rectangle, so that an empty or broken file fails here.
    if (!runJpegStep(job.errors, startDecodingStep, job))
        failDrawing(job);
    if (job.firstColumn >= job.endColumn || job.firstRow >= job.endRow) {
        jpeg_destroy_decompress(&job.cinfo);
        return;
    }

    std::vector<std::size_t> offsets;
    try {
        offsets.resize(static_cast<std::size_t>(job.endColumn - job.firstColumn));
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&job.cinfo);
        throw EOutOfResources("Out of system resources");
    }
    const std::uint64_t sourceWidth = job.cinfo.output_width;
    const std::size_t components = static_cast<std::size_t>(job.cinfo.output_components);
    for (int column = job.firstColumn; column < job.endColumn; ++column) {
        const std::uint64_t source = sourceIndex(static_cast<std::uint64_t>(column),
                                                 static_cast<std::uint64_t>(width), sourceWidth);
        offsets[static_cast<std::size_t>(column - job.firstColumn)] =
            static_cast<std::size_t>(source) * components;
    }
    job.sourceOffsets = offsets.data();

    if (!runJpegStep(job.errors, drawRowsStep, job))
        failDrawing(job);
    jpeg_destroy_decompress(&job.cinfo);
}

} // namespace ombrel
