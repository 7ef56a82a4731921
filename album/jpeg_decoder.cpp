#include "album/jpeg_decoder.h"

#include "album/jpeg_codec.h"
#include "album/picture_metadata.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/text.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cstring>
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

// The library's decoder, what bounds it and what it reads. Plain data only: a longjmp may leave
// the steps that touch it.
struct Decoder {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    jpeg_progress_mgr progress;
    const unsigned char* data;
    unsigned long size;
};

// Before the first step: the library's errors come back to the step, and it will read `jpeg`.
void prepareDecoder(Decoder& decoder, const std::string& jpeg) {
    decoder.cinfo.err = installJpegErrorManager(decoder.errors);
    decoder.data = bytesOf(jpeg);
    decoder.size = jpeg.size();
}

enum class PixelLayout { Rgb, GreyIndex, InvertedCmyk };

// One row or column of the rectangle, all of whose pixels come from one stored row.
struct DrawLine {
    std::uint64_t sourceRow;
    std::uint8_t* out; // the line's first pixel on the target
};

// Everything the library steps touch; plain data only, as a longjmp may leave those steps.
struct DrawJob : Decoder {
    PixelLayout layout;
    bool skipRows; // rows that no line takes are skipped, not decoded
    JSAMPROW scanline;
    std::uint8_t greyMap[256];
    // Sorted by stored row. A row of the rectangle for a picture drawn upright or mirrored, a
    // column for one turned a quarter or mirrored about a diagonal.
    const DrawLine* lines;
    std::size_t lineCount;
    // The pixels of every line: how many, the step between them on the target in bytes, and the
    // byte offset in the scanline of each one's source pixel.
    int lineLength;
    std::ptrdiff_t outStep;
    const std::size_t* sourceOffsets;
    DecodedRowSink* sink; // takes every row too; no row is skipped then
    JSAMPROW rgbRow;      // a CMYK scanline as RGB, for the sink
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

// Every decoder starts here, header reads included, so all of them keep to the same bounds:
// created with the limits on memory and scans, the Exif (APP1) and ICC (APP2) segments saved
// when asked, the header read, and the output set to scaleEighths / 8 of the stored size. At
// full size the float DCT: a picture's rows are then the same, whichever reader decodes them.
void startDecoder(Decoder& decoder, int scaleEighths, bool keepMetadata) {
    j_decompress_ptr cinfo = &decoder.cinfo;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxDecoderMemory;
    decoder.progress.progress_monitor = limitScans;
    cinfo->progress = &decoder.progress;
    if (keepMetadata) {
        jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    }
    jpeg_mem_src(cinfo, decoder.data, decoder.size);
    jpeg_read_header(cinfo, TRUE);
    cinfo->scale_num = static_cast<unsigned int>(scaleEighths);
    cinfo->scale_denom = 8;
    if (scaleEighths == 8)
        cinfo->dct_method = JDCT_FLOAT;
}

struct HeaderJob : Decoder {
    bool keepMetadata;
};

void readHeaderStep(HeaderJob& job) {
    startDecoder(job, 8, job.keepMetadata);
}

void startDecodingStep(DrawJob& job) {
    startDecoder(job, 8, false);
    j_decompress_ptr cinfo = &job.cinfo;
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
    if (job.layout == PixelLayout::GreyIndex)
        job.sink = nullptr;
    if (job.sink) {
        job.skipRows = false;
        job.rgbRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 cinfo->output_width * 3, 1)[0];
    }
}

// Adobe writes CMYK inverted (255 = no ink), so R = C * K / 255, rounded to nearest.
void invertedCmykToRgb(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned k = in[3];
        out[0] = static_cast<std::uint8_t>((in[0] * k + 127) / 255);
        out[1] = static_cast<std::uint8_t>((in[1] * k + 127) / 255);
        out[2] = static_cast<std::uint8_t>((in[2] * k + 127) / 255);
    }
}

void passRow(DrawJob& job) {
    if (job.layout == PixelLayout::InvertedCmyk) {
        invertedCmykToRgb(job.scanline, job.rgbRow, job.cinfo.output_width);
        job.sink->addRow(job.rgbRow);
    } else {
        job.sink->addRow(job.scanline);
    }
}

void drawLine(DrawJob& job, const DrawLine& line) {
    std::uint8_t* out = line.out;
    const std::ptrdiff_t step = job.outStep;
    const JSAMPLE* in = job.scanline;
    const std::size_t* offsets = job.sourceOffsets;
    const int count = job.lineLength;
    switch (job.layout) {
    case PixelLayout::Rgb:
        for (int i = 0; i < count; ++i, out += step) {
            const JSAMPLE* pixel = in + offsets[i];
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
        break;
    case PixelLayout::GreyIndex:
        for (int i = 0; i < count; ++i, out += step)
            out[0] = out[1] = out[2] = job.greyMap[in[offsets[i]]];
        break;
    case PixelLayout::InvertedCmyk:
        // Adobe writes CMYK inverted (255 = no ink), so R = C * K / 255, rounded to nearest.
        for (int i = 0; i < count; ++i, out += step) {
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
// whose coefficients the library buffers itself). Several lines may take the same stored row
// when the picture is enlarged.
void drawRowsStep(DrawJob& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    const std::uint64_t sourceHeight = cinfo->output_height;
    std::size_t next = 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        if (job.skipRows) {
            // Skipping still reads all the entropy-coded data. The last row is always read, so
            // that the library takes in what follows the picture's data as a full decode does
            // (a skip to the bottom would leave it unread, and its errors unraised).
            const std::uint64_t wanted =
                next < job.lineCount ? job.lines[next].sourceRow : sourceHeight - 1;
            if (wanted > cinfo->output_scanline)
                jpeg_skip_scanlines(cinfo,
                                    static_cast<JDIMENSION>(wanted - cinfo->output_scanline));
        }
        if (jpeg_read_scanlines(cinfo, &job.scanline, 1) != 1)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        const std::uint64_t sourceRow = cinfo->output_scanline - 1;
        if (job.sink)
            passRow(job);
        for (; next < job.lineCount && job.lines[next].sourceRow == sourceRow; ++next)
            drawLine(job, job.lines[next]);
    }
    jpeg_finish_decompress(cinfo);
}

// The stored pixel of displayed coordinate `displayed` along an axis of `count` pixels.
std::uint64_t storedIndex(std::uint64_t displayed, std::uint64_t count, bool mirrored) {
    return mirrored ? count - 1 - displayed : displayed;
}

// Which stored axis runs backwards for each orientation: its columns (along the displayed rows
// when upright, the displayed columns when turned) and its rows.
bool storedColumnsMirrored(int orientation) {
    return orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
}
bool storedRowsMirrored(int orientation) {
    return orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
}

[[noreturn]] void failDrawing(DrawJob& job) {
    const int code = job.errors.base.msg_code;
    jpeg_destroy_decompress(&job.cinfo);
    throwJpegError(code);
}

bool isCarriedSegment(const jpeg_saved_marker_ptr marker) {
    if (marker->marker == JPEG_APP0 + 1)
        return marker->data_length >= 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0;
    if (marker->marker == JPEG_APP0 + 2)
        return marker->data_length >= 12 && std::memcmp(marker->data, "ICC_PROFILE\0", 12) == 0;
    return false;
}

} // namespace

// Plain data only: a longjmp may leave the steps that touch it.
struct ScaledJpegReader::Job : Decoder {
    int scaleEighths;
    bool keepMetadata;
    bool grey;
    PixelLayout layout;
    JSAMPROW scanline;
    JSAMPROW rgbRow; // the scanline as RGB, for CMYK pictures
    const std::uint8_t* row;
};

namespace {

void startScaledStep(ScaledJpegReader::Job& job) {
    startDecoder(job, job.scaleEighths, job.keepMetadata);
    j_decompress_ptr cinfo = &job.cinfo;
    int components = 3;
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        cinfo->out_color_space = JCS_CMYK;
        job.layout = PixelLayout::InvertedCmyk;
        components = 4;
    } else {
        // Grey comes out as RGB too; other component counts are refused here by the library.
        job.grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
        job.layout = PixelLayout::Rgb;
        cinfo->out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != components)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    job.scanline = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               cinfo->output_width * components, 1)[0];
    job.rgbRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                             cinfo->output_width * 3, 1)[0];
}

void readScaledRowStep(ScaledJpegReader::Job& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    if (cinfo->output_scanline >= cinfo->output_height ||
        jpeg_read_scanlines(cinfo, &job.scanline, 1) != 1)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    if (job.layout != PixelLayout::InvertedCmyk) {
        job.row = job.scanline;
        return;
    }
    invertedCmykToRgb(job.scanline, job.rgbRow, cinfo->output_width);
    job.row = job.rgbRow;
}

} // namespace

ScaledJpegReader::ScaledJpegReader(const std::string& jpeg, int scaleEighths, bool keepMetadata)
    : job_(std::make_unique<Job>()) {
    Job& job = *job_;
    prepareDecoder(job, jpeg);
    job.scaleEighths = std::clamp(scaleEighths, 1, 8);
    job.keepMetadata = keepMetadata;
    if (!runJpegStep(job.errors, startScaledStep, job)) {
        const int code = job.errors.base.msg_code;
        jpeg_destroy_decompress(&job.cinfo);
        throwJpegError(code);
    }
}

ScaledJpegReader::~ScaledJpegReader() {
    // Never finished: the saved segments live in the decoder's image memory until it goes.
    jpeg_destroy_decompress(&job_->cinfo);
}

PixelSize ScaledJpegReader::size() const {
    return {static_cast<int>(job_->cinfo.output_width),
            static_cast<int>(job_->cinfo.output_height)};
}

bool ScaledJpegReader::grey() const {
    return job_->grey;
}

const std::uint8_t* ScaledJpegReader::readRow() {
    if (!runJpegStep(job_->errors, readScaledRowStep, *job_))
        throwJpegError(job_->errors.base.msg_code);
    return job_->row;
}

std::vector<JpegMarker> ScaledJpegReader::metadata() const {
    std::vector<JpegMarker> segments;
    for (jpeg_saved_marker_ptr m = job_->cinfo.marker_list; m; m = m->next)
        if (isCarriedSegment(m))
            segments.push_back({m->marker, m->data, m->data_length});
    return segments;
}

namespace {

// The frame header's size; 0 x 0 with the library's code when it cannot be read.
PixelSize frameSizeOf(const std::string& jpeg, int& code) {
    code = 0;
    if (jpeg.empty()) {
        code = JERR_INPUT_EMPTY;
        return {};
    }
    HeaderJob job{};
    prepareDecoder(job, jpeg);
    const bool read = runJpegStep(job.errors, readHeaderStep, job);
    const PixelSize size{static_cast<int>(job.cinfo.image_width),
                         static_cast<int>(job.cinfo.image_height)};
    if (!read)
        code = job.errors.base.msg_code;
    jpeg_destroy_decompress(&job.cinfo);
    return read ? size : PixelSize{};
}

} // namespace

JpegHeader readJpegHeader(const std::string& jpeg) {
    if (jpeg.empty())
        throwJpegError(JERR_INPUT_EMPTY);
    HeaderJob job{};
    prepareDecoder(job, jpeg);
    job.keepMetadata = true;
    if (!runJpegStep(job.errors, readHeaderStep, job)) {
        const int code = job.errors.base.msg_code;
        jpeg_destroy_decompress(&job.cinfo);
        throwJpegError(code);
    }
    JpegHeader header;
    header.size = {static_cast<int>(job.cinfo.image_width),
                   static_cast<int>(job.cinfo.image_height)};
    header.grey = job.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    try {
        for (jpeg_saved_marker_ptr m = job.cinfo.marker_list; m; m = m->next)
            if (isCarriedSegment(m))
                header.segments.emplace_back(
                    m->marker, std::string(reinterpret_cast<const char*>(m->data), m->data_length));
    } catch (...) {
        jpeg_destroy_decompress(&job.cinfo);
        throw EOutOfResources("Out of system resources");
    }
    jpeg_destroy_decompress(&job.cinfo);
    return header;
}

std::optional<PixelSize> jpegPictureSize(const std::string& jpeg) {
    int code = 0;
    const PixelSize size = frameSizeOf(jpeg, code);
    if (code != 0 || size.width <= 0 || size.height <= 0)
        return std::nullopt;
    return size;
}

PixelSize jpegFrameSize(const std::string& jpeg) {
    int code = 0;
    const PixelSize size = frameSizeOf(jpeg, code);
    if (code != 0)
        throwJpegError(code);
    return size;
}

LoadedPicture loadPicture(FileSystem& fileSystem, const std::string& path, bool autoOrient) {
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
    prepareDecoder(job, picture.bytes);
    const bool read = runJpegStep(job.errors, readHeaderStep, job);
    const int code = job.errors.base.msg_code;
    picture.width = job.cinfo.image_width;
    picture.height = job.cinfo.image_height;
    jpeg_destroy_decompress(&job.cinfo);
    if (!read)
        throwJpegError(code);
    if (autoOrient)
        picture.orientation = readPictureMetadata(picture.bytes).orientation;
    return picture;
}

bool drawPicture(const LoadedPicture& picture, RgbImage& target, int left, int top, int width,
                 int height, DecodedRowSink* alsoTo) {
    DrawJob job{};
    job.sink = alsoTo;
    prepareDecoder(job, picture.bytes);
    // The part of the rectangle that lies on the target, relative to the rectangle.
    const int firstColumn = std::max(0, -left);
    const int endColumn = std::clamp(target.width - left, 0, std::max(width, 0));
    const int firstRow = std::max(0, -top);
    const int endRow = std::clamp(target.height - top, 0, std::max(height, 0));

    // Started even for an empty rectangle, so that an empty or broken file fails here.
    if (!runJpegStep(job.errors, startDecodingStep, job))
        failDrawing(job);
    if (firstColumn >= endColumn || firstRow >= endRow) {
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }

    // Upright or mirrored, the rectangle's rows are the lines and its columns sample the stored
    // columns; turned a quarter or mirrored about a diagonal, the other way round.
    const int orientation = picture.orientation;
    const bool swapped = orientation >= 5;
    const std::uint64_t storedWidth = job.cinfo.output_width;
    const std::uint64_t storedHeight = job.cinfo.output_height;
    const int firstSample = swapped ? firstRow : firstColumn;
    const int endSample = swapped ? endRow : endColumn;
    const int sampleAxis = swapped ? height : width;
    const int firstLine = swapped ? firstColumn : firstRow;
    const int endLine = swapped ? endColumn : endRow;
    const int lineAxis = swapped ? width : height;
    const std::size_t rowBytes = static_cast<std::size_t>(target.width) * 3;

    std::vector<std::size_t> offsets;
    std::vector<DrawLine> lines;
    try {
        offsets.resize(static_cast<std::size_t>(endSample - firstSample));
        lines.resize(static_cast<std::size_t>(endLine - firstLine));
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&job.cinfo);
        throw EOutOfResources("Out of system resources");
    }
    const std::size_t components = static_cast<std::size_t>(job.cinfo.output_components);
    for (int i = firstSample; i < endSample; ++i) {
        const std::uint64_t displayed = sourceIndex(
            static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(sampleAxis), storedWidth);
        offsets[static_cast<std::size_t>(i - firstSample)] =
            static_cast<std::size_t>(
                storedIndex(displayed, storedWidth, storedColumnsMirrored(orientation))) *
            components;
    }
    for (int j = firstLine; j < endLine; ++j) {
        const std::uint64_t displayed = sourceIndex(
            static_cast<std::uint64_t>(j), static_cast<std::uint64_t>(lineAxis), storedHeight);
        const int x = swapped ? left + j : left + firstColumn;
        const int y = swapped ? top + firstRow : top + j;
        lines[static_cast<std::size_t>(j - firstLine)] = {
            storedIndex(displayed, storedHeight, storedRowsMirrored(orientation)),
            target.row(y) + 3 * static_cast<std::size_t>(x)};
    }
    std::stable_sort(lines.begin(), lines.end(), [](const DrawLine& a, const DrawLine& b) {
        return a.sourceRow < b.sourceRow;
    });
    job.lines = lines.data();
    job.lineCount = lines.size();
    job.lineLength = endSample - firstSample;
    job.outStep = swapped ? static_cast<std::ptrdiff_t>(rowBytes) : 3;
    job.sourceOffsets = offsets.data();

    if (!runJpegStep(job.errors, drawRowsStep, job))
        failDrawing(job);
    jpeg_destroy_decompress(&job.cinfo);
    return job.sink != nullptr;
}

} // namespace ombrel
