/*
 * Builds and inspects JPEG fixtures with libjpeg. Synthetic RGB, grey, CMYK or two-component
 * samples are encoded, and pictures are decoded either with the thumbnail maker's settings or as
 * plain RGB. Each libjpeg stage runs through runJpegStep with a JpegErrorManager, and a failed
 * stage becomes a runtime_error naming the library's message code. Other helpers read the marker
 * layout, rewrite headers (claimed size, repeated scans, an Exif APP1 built by a small TIFF
 * writer), model drawing and Exif orientation, and turn pictures with jpegtran.
 */
#include "jpeg_fixtures.h"

#include "album/jpeg_codec.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace ombrel::fixtures {

namespace {

// ---- Encoding

struct EncodeJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    int width;
    int height;
    int components;
    J_COLOR_SPACE inSpace;
    J_COLOR_SPACE jpegSpace; // JCS_UNKNOWN: as jpeg_set_defaults chooses
    const JpegOptions* options;
    const std::uint8_t* samples;
    // The zero-initialising job{} in encode leaves buffer null and size 0, so jpeg_mem_dest
    // allocates the output itself; encode then copies it out and frees it with std::free.
    unsigned char* buffer;
    unsigned long size;
};

void encodeStep(EncodeJob& job) {
    j_compress_ptr cinfo = &job.cinfo;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &job.buffer, &job.size);
    cinfo->image_width = static_cast<JDIMENSION>(job.width);
    cinfo->image_height = static_cast<JDIMENSION>(job.height);
    cinfo->input_components = job.components;
    cinfo->in_color_space = job.inSpace;
    // Defaults come first because they reset the colour space and the sampling.
    // jpeg_set_colorspace also resets each component's sampling factors, so the luma factors below
    // are set only after both calls.
    jpeg_set_defaults(cinfo);
    if (job.jpegSpace != JCS_UNKNOWN)
        jpeg_set_colorspace(cinfo, job.jpegSpace);
    if (job.components == 3) {
        const Subsampling s = job.options->subsampling;
        const bool fullWidth = s == Subsampling::s444 || s == Subsampling::s440;
        // Only component 0 gets factors, so the pair sets the chroma's reduction: s420 gives 2x2,
        // s422 2x1, s440 1x2, s410 4x2 and s444 1x1.
        cinfo->comp_info[0].h_samp_factor = s == Subsampling::s410 ? 4 : fullWidth ? 1 : 2;
        cinfo->comp_info[0].v_samp_factor =
            s == Subsampling::s422 || s == Subsampling::s444 ? 1 : 2;
    }
    // force_baseline TRUE keeps every quantisation value within 1..255, even at low qualities.
    jpeg_set_quality(cinfo, job.options->quality, TRUE);
    cinfo->restart_in_rows = job.options->restartRows;
    if (job.options->progressive)
        jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(job.width) * job.components;
    while (cinfo->next_scanline < cinfo->image_height) {
        // Rows are packed at width times components bytes each; libjpeg's row type is not const,
        // but the samples are only read.
        JSAMPROW row = const_cast<JSAMPLE*>(job.samples + cinfo->next_scanline * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
}

std::string encode(int width, int height, int components, J_COLOR_SPACE inSpace,
                   J_COLOR_SPACE jpegSpace, const std::vector<std::uint8_t>& samples,
                   const JpegOptions& options) {
    // For example, a 4 by 2 RGB image needs exactly 24 samples; any other count is refused before
    // libjpeg sees the buffer.
    if (samples.size() != static_cast<std::size_t>(width) * height * components)
        throw std::invalid_argument("sample count does not match the size");
    EncodeJob job{};
    job.cinfo.err = installJpegErrorManager(job.errors);
    job.width = width;
    job.height = height;
    job.components = components;
    job.inSpace = inSpace;
    job.jpegSpace = jpegSpace;
    job.options = &options;
    job.samples = samples.data();
    const bool ok = runJpegStep(job.errors, encodeStep, job);
    // The code is read before jpeg_destroy_compress, which releases the state that the failure
    // left behind.
    const int code = job.errors.base.msg_code;
    jpeg_destroy_compress(&job.cinfo);
    // After a failure jpeg_mem_dest's buffer cannot be freed safely; a fixture that fails has
    // a broken test to report, and the leak does not matter then.
    if (!ok)
        throw std::runtime_error("fixture encoding failed: JPEG error #" + std::to_string(code));
    std::string bytes(reinterpret_cast<const char*>(job.buffer), job.size);
    std::free(job.buffer);
    return bytes;
}

// ---- Decoding

struct DecodeJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    const std::string* jpeg;
    bool asThumbnailMaker;
    JSAMPARRAY rows;
    // Grey levels of the quantised palette; they are filled only when quantisation is on, and only
    // mapSize entries are valid.
    std::uint8_t greyMap[256];
    int mapSize;
};

void startStep(DecodeJob& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(job.jpeg->data()), job.jpeg->size());
    jpeg_read_header(cinfo, TRUE);
    if (job.asThumbnailMaker) {
        // In this mode the DCT is float. Greyscale is quantised to at most 236 levels, so its
        // samples come out as palette indices. CMYK and YCCK are kept as four-channel CMYK rather
        // than converted.
        cinfo->dct_method = JDCT_FLOAT;
        if (cinfo->out_color_space == JCS_GRAYSCALE) {
            cinfo->quantize_colors = TRUE;
            cinfo->desired_number_of_colors = 236;
        } else if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
            cinfo->out_color_space = JCS_CMYK;
        }
    } else {
        cinfo->out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(cinfo);
    // With one grey component the colormap has a single row, colormap[0], and
    // actual_number_of_colors is at most the 236 requested, so it fits greyMap's 256 slots.
    if (cinfo->quantize_colors) {
        job.mapSize = cinfo->actual_number_of_colors;
        for (int i = 0; i < job.mapSize; ++i)
            job.greyMap[i] = cinfo->colormap[0][i];
    }
}

// Many rows per call, unlike the thumbnail maker, so the two read differently.
void readAllStep(DecodeJob& job) {
    j_decompress_ptr cinfo = &job.cinfo;
    // jpeg_read_scanlines may return fewer rows than asked for, so each call resumes at
    // output_scanline until every row has been read.
    while (cinfo->output_scanline < cinfo->output_height)
        jpeg_read_scanlines(cinfo, job.rows + cinfo->output_scanline,
                            cinfo->output_height - cinfo->output_scanline);
    jpeg_finish_decompress(cinfo);
}

FullDecode decode(const std::string& jpeg, bool asThumbnailMaker) {
    DecodeJob job{};
    job.cinfo.err = installJpegErrorManager(job.errors);
    job.jpeg = &jpeg;
    job.asThumbnailMaker = asThumbnailMaker;
    FullDecode result;
    bool ok = runJpegStep(job.errors, startStep, job);
    // Row pointers into result.samples; they must outlive readAllStep, which writes through
    // job.rows.
    std::vector<JSAMPROW> rows;
    if (ok) {
        result.width = static_cast<int>(job.cinfo.output_width);
        result.height = static_cast<int>(job.cinfo.output_height);
        result.components = job.cinfo.output_components;
        result.greyMap.assign(job.greyMap, job.greyMap + job.mapSize);
        const std::size_t stride = static_cast<std::size_t>(result.width) * result.components;
        result.samples.resize(stride * result.height);
        for (int y = 0; y < result.height; ++y)
            rows.push_back(result.samples.data() + y * stride);
        job.rows = rows.data();
        ok = runJpegStep(job.errors, readAllStep, job);
    }
    const int code = job.errors.base.msg_code;
    jpeg_destroy_decompress(&job.cinfo);
    if (!ok)
        throw std::runtime_error("fixture decoding failed: JPEG error #" + std::to_string(code));
    return result;
}

} // namespace

RgbImage patternImage(int width, int height) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x) {
            // Smooth ramps plus a checker of 4-pixel cells: enough detail that neighbours
            // differ, smooth enough that the decoded values are not all noise.
            const int checker = ((x / 4 + y / 4) % 2) * 60;
            // Red ramps from 0 to 255 across the image and green down it; max(1, ...) keeps a
            // one-pixel image from dividing by zero. Blue peaks at 40 + 60 + 63 = 163, so no
            // channel wraps.
            row[3 * x] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
            row[3 * x + 1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
            row[3 * x + 2] = static_cast<std::uint8_t>(40 + checker + ((x + 2 * y) % 64));
        }
    }
    return image;
}

RgbImage solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RgbImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

std::string encodeRgb(const RgbImage& image, const JpegOptions& options) {
    return encode(image.width, image.height, 3, JCS_RGB, JCS_UNKNOWN, image.pixels, options);
}

std::string encodeGrey(int width, int height, const std::vector<std::uint8_t>& samples,
                       const JpegOptions& options) {
    return encode(width, height, 1, JCS_GRAYSCALE, JCS_UNKNOWN, samples, options);
}

std::string encodeCmyk(int width, int height, const std::vector<std::uint8_t>& samples, bool ycck,
                       const JpegOptions& options) {
    return encode(width, height, 4, JCS_CMYK, ycck ? JCS_YCCK : JCS_CMYK, samples, options);
}

std::vector<std::uint8_t> invertedCmykOf(const RgbImage& image) {
    std::vector<std::uint8_t> samples;
    samples.reserve(image.pixels.size() / 3 * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        const std::uint8_t* rgb = &image.pixels[i];
        // K is the largest channel, and each channel is rescaled to K with rounding, so
        // multiplying back by K/255 as drawSampled does roughly restores the RGB. For example,
        // (100, 50, 0) becomes 255, 128, 0 with K 100, which draws as 100, 50, 0. Black stores
        // 255s with K 0.
        const int k = std::max({rgb[0], rgb[1], rgb[2]});
        for (int c = 0; c < 3; ++c)
            samples.push_back(k == 0 ? 255 : static_cast<std::uint8_t>((rgb[c] * 255 + k / 2) / k));
        samples.push_back(static_cast<std::uint8_t>(k));
    }
    return samples;
}

std::string encodeTwoComponents(int width, int height) {
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * 2);
    // The values wrap modulo 256; with both colour spaces JCS_UNKNOWN, libjpeg stores the two
    // components without conversion.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 7);
    return encode(width, height, 2, JCS_UNKNOWN, JCS_UNKNOWN, samples, {});
}

FullDecode decodeFull(const std::string& jpeg) {
    return decode(jpeg, true);
}

RgbImage decodeRgb(const std::string& jpeg) {
    FullDecode decoded = decode(jpeg, false);
    RgbImage image;
    image.width = decoded.width;
    image.height = decoded.height;
    image.pixels = std::move(decoded.samples);
    return image;
}

Layout parseLayout(const std::string& jpeg) {
    const auto byteAt = [&](std::size_t i) {
        if (i >= jpeg.size())
            throw std::runtime_error("JPEG ends inside its headers");
        return static_cast<std::uint8_t>(jpeg[i]);
    };
    Layout layout;
    // SOI has no length field, so it is recorded by hand as a segment with marker 0xD8, no data
    // and offset 0.
    if (byteAt(0) != 0xFF || byteAt(1) != 0xD8)
        throw std::runtime_error("no SOI");
    layout.segments.push_back({0xD8, {}, 0});
    std::size_t pos = 2;
    for (;;) {
        if (byteAt(pos) != 0xFF)
            throw std::runtime_error("no marker at " + std::to_string(pos));
        Segment segment;
        segment.offset = pos;
        segment.marker = byteAt(pos + 1);
        // The big-endian length counts its own two bytes but not the marker, so the data is length
        // - 2 bytes and the next marker is at pos + 2 + length.
        const std::size_t length = byteAt(pos + 2) * 256u + byteAt(pos + 3);
        for (std::size_t i = pos + 4; i < pos + 2 + length; ++i)
            segment.data.push_back(byteAt(i));
        layout.segments.push_back(segment);
        pos += 2 + length;
        // Stops after the first SOS header; everything after it is entropy-coded data.
        if (segment.marker == 0xDA)
            break;
    }
    layout.entropyStart = pos;
    for (std::size_t i = pos; i + 1 < jpeg.size(); ++i) {
        // In entropy data, FF 00 is a stuffed byte and FF FF is fill, so any other FF pair is a
        // marker: a restart marker, EOI, or the header of a later scan.
        if (byteAt(i) == 0xFF && byteAt(i + 1) != 0x00 && byteAt(i + 1) != 0xFF) {
            layout.markersInData.push_back(byteAt(i + 1));
            ++i;
        }
    }
    return layout;
}

std::string claimingSize(std::string jpeg, int width, int height) {
    for (const Segment& segment : parseLayout(jpeg).segments) {
        // Only SOF0..SOF3 and SOF9..SOF11 count as frame headers; the first one found is
        // rewritten.
        const bool frame = (segment.marker >= 0xC0 && segment.marker <= 0xC3) ||
                           (segment.marker >= 0xC9 && segment.marker <= 0xCB);
        if (!frame)
            continue;
        // Height comes first, then width, each big-endian; for example, a width of 300 is written
        // as 01 2C.
        const std::size_t at = segment.offset + 5; // FF Cn, length, precision
        jpeg[at] = static_cast<char>(height >> 8);
        jpeg[at + 1] = static_cast<char>(height & 0xFF);
        jpeg[at + 2] = static_cast<char>(width >> 8);
        jpeg[at + 3] = static_cast<char>(width & 0xFF);
        return jpeg;
    }
    throw std::runtime_error("no frame header");
}

std::string withRepeatedLastScan(std::string jpeg, int extra) {
    // Takes off the final two bytes, the EOI, which is put back at the very end.
    jpeg.resize(jpeg.size() - 2); // EOI
    const std::size_t sos = jpeg.rfind("\xFF\xDA");
    const std::size_t length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) |
                               static_cast<unsigned char>(jpeg[sos + 3]);
    // This is the last scan's header with its marker included, since its length covers the length
    // bytes and the selector data but not the two marker bytes. The copies are appended with no
    // entropy data between them.
    const std::string header = jpeg.substr(sos, 2 + length);
    for (int i = 0; i < extra; ++i)
        jpeg += header;
    return jpeg + "\xFF\xD9";
}

void drawSampled(const FullDecode& decoded, RgbImage& target, int left, int top, int width,
                 int height) {
    for (int dy = 0; dy < height; ++dy) {
        const int y = top + dy;
        if (y < 0 || y >= target.height)
            continue;
        // Picks the nearest sample at each target pixel's centre, floor((2·dy + 1)·H / (2·h)). For
        // example, drawing a 100-row decode into 10 rows picks rows 5, 15, ..., 95. The 64-bit
        // math keeps large sizes from overflowing.
        const std::int64_t sy = ((2 * dy + 1) * std::int64_t{decoded.height}) / (2 * height);
        for (int dx = 0; dx < width; ++dx) {
            const int x = left + dx;
            if (x < 0 || x >= target.width)
                continue;
            const std::int64_t sx = ((2 * dx + 1) * std::int64_t{decoded.width}) / (2 * width);
            const std::uint8_t* s = &decoded.samples[static_cast<std::size_t>(
                (sy * decoded.width + sx) * decoded.components)];
            std::uint8_t* out = target.row(y) + 3 * x;
            if (decoded.components == 1) {
                // Single-component samples are palette indices from a quantised decode, mapped to
                // grey through greyMap; at() throws on an index past the palette.
                out[0] = out[1] = out[2] = decoded.greyMap.at(s[0]);
            } else if (decoded.components == 4) {
                for (int i = 0; i < 3; ++i)
                    out[i] = static_cast<std::uint8_t>((s[i] * s[3] + 127) / 255);
            } else {
                std::copy(s, s + 3, out);
            }
        }
    }
}

FullDecode displayedAs(const FullDecode& stored, int orientation) {
    // Orientations 5 to 8 swap the axes; any value outside 2..8 falls to default and leaves the
    // picture as stored.
    const bool swapped = orientation >= 5;
    FullDecode shown = stored;
    shown.width = swapped ? stored.height : stored.width;
    shown.height = swapped ? stored.width : stored.height;
    const int lastX = stored.width - 1, lastY = stored.height - 1;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            // The stored pixel that shows at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = lastX - x;
                break; // mirrored left to right
            case 3:
                sx = lastX - x;
                sy = lastY - y;
                break; // half a turn
            case 4:
                sy = lastY - y;
                break; // mirrored top to bottom
            case 5:
                sx = y;
                sy = x;
                break; // about the main diagonal
            case 6:
                // For example, a stored picture 4 wide and 2 tall shows 2 wide and 4 tall, and
                // shown (0, 0) takes stored (0, 1), the stored bottom-left pixel.
                sx = y;
                sy = lastY - x;
                break; // a quarter clockwise
            case 7:
                sx = lastX - y;
                sy = lastY - x;
                break; // about the other diagonal
            case 8:
                sx = lastX - y;
                sy = x;
                break; // a quarter anticlockwise
            default:
                break;
            }
            const auto c = static_cast<std::size_t>(stored.components);
            std::copy_n(&stored.samples[(static_cast<std::size_t>(sy) * stored.width + sx) * c], c,
                        &shown.samples[(static_cast<std::size_t>(y) * shown.width + x) * c]);
        }
    }
    return shown;
}

namespace {

struct TiffWriter {
    bool bigEndian;
    std::string bytes;
    void u16(unsigned value) {
        const char hi = static_cast<char>((value >> 8) & 0xFF),
                   lo = static_cast<char>(value & 0xFF);
        // Little-endian (II) writes the low byte first, and big-endian (MM) writes the high byte
        // first.
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    void u32(std::uint32_t value) {
        // Two 16-bit halves in the same order as the bytes, so the whole value follows the chosen
        // byte order.
        if (bigEndian) {
            u16(value >> 16);
            u16(value & 0xFFFF);
        } else {
            u16(value & 0xFFFF);
            u16(value >> 16);
        }
    }
    // One 12-byte IFD entry whose value fits in its four bytes, or is at `value` as an offset.
    void entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        // A single SHORT sits in the first two bytes of the value field and is padded with zero,
        // which is where readers look for it in either byte order.
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
};

} // namespace

std::string exifTiff(int orientation, const std::string& taken, bool bigEndian) {
    // The eight-byte header holds the byte-order mark, 42, and the offset of IFD0, which starts at
    // 8, straight after the header.
    TiffWriter w{bigEndian, bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4)};
    w.u32(8);
    const unsigned ifd0Entries = (orientation ? 1 : 0) + (taken.empty() ? 0 : 1);
    // IFD0 is a 2-byte count, 12 bytes per entry and a 4-byte next-IFD offset, and the Exif IFD
    // follows it with one entry; the date follows that. With both entries present, the Exif IFD is
    // at 38 and the date at 56.
    const std::uint32_t exifIfd = 8 + 2 + 12 * ifd0Entries + 4;
    const std::uint32_t dateOffset = exifIfd + 2 + 12 + 4;
    w.u16(ifd0Entries);
    // Orientation 0 writes no Orientation tag, and an empty `taken` writes neither the Exif
    // pointer nor the Exif IFD.
    if (orientation)
        w.entry(0x0112, 3, 1, static_cast<std::uint32_t>(orientation));
    if (!taken.empty())
        w.entry(0x8769, 4, 1, exifIfd);
    w.u32(0);
    if (!taken.empty()) {
        w.u16(1);
        // DateTimeOriginal is written as ASCII, and its count includes the terminating NUL
        // appended below.
        w.entry(0x9003, 2, static_cast<std::uint32_t>(taken.size() + 1), dateOffset);
        w.u32(0);
        w.bytes += taken;
        w.bytes += '\0';
    }
    return w.bytes;
}

std::string withExif(const std::string& jpeg, const std::string& tiff) {
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The APP1 length covers the two length bytes and the payload, but not the marker; the segment
    // goes straight after SOI.
    const std::size_t length = payload.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>((length >> 8) & 0xFF);
    segment += static_cast<char>(length & 0xFF);
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

std::string turnedByJpegtran(const std::string& jpeg, const std::string& arguments) {
    TempDir folder;
    writeHostFile(folder.file("in.jpg"), jpeg);
    // The -perfect option makes jpegtran fail when the transform cannot be done losslessly, for
    // example on partial edge blocks.
    const std::string command = "jpegtran -perfect " + arguments + " -outfile '" +
                                folder.file("out.jpg") + "' '" + folder.file("in.jpg") +
                                "' 2>/dev/null";
    // Returns an empty string when jpegtran exits non-zero or writes no output.
    if (std::system(command.c_str()) != 0 || !hostExists(folder.file("out.jpg")))
        return {};
    return readHostFile(folder.file("out.jpg"));
}

} // namespace ombrel::fixtures
