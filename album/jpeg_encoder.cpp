/*
 * Encodes an RGB raster to JPEG in memory with libjpeg. encodeJpeg fills a plain-data EncodeJob,
 * installs the shared error manager and runs encodeStep through runJpegStep, which reports whether
 * the step finished. The step wires a GrowingDestination whose three callbacks allocate, double
 * and finally measure one malloc'd buffer. Afterwards encodeJpeg reads the error code, destroys
 * the compressor, frees the buffer on every exit, and either throws or copies the written bytes
 * into a string. encodeThumbnail is encodeJpeg at quality 90 with the float DCT.
 */
#include "album/jpeg_encoder.h"

#include "album/jpeg_codec.h"
#include "platform/errors.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <cstdlib>
#include <new>

namespace ombrel {

namespace {

// A destination that grows one malloc'd buffer. jpeg_mem_dest is not used because after a
// failure it leaves no safe way to free what it allocated.
struct GrowingDestination {
    jpeg_destination_mgr base;
    unsigned char* buffer;
    std::size_t capacity;
    std::size_t size;
};

constexpr std::size_t kInitialEncodeBuffer = 16384;

GrowingDestination& destinationOf(j_compress_ptr cinfo) {
    return *reinterpret_cast<GrowingDestination*>(cinfo->dest);
}

void initDestination(j_compress_ptr cinfo) {
    GrowingDestination& dest = destinationOf(cinfo);
    // jpeg_start_compress calls this through dest->init_destination; ERREXIT1 hands an allocation
    // failure to the installed error manager rather than returning.
    dest.buffer = static_cast<unsigned char*>(std::malloc(kInitialEncodeBuffer));
    if (!dest.buffer)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest.capacity = kInitialEncodeBuffer;
    dest.base.next_output_byte = dest.buffer;
    dest.base.free_in_buffer = dest.capacity;
}

// Called when the whole buffer is full.
boolean growDestination(j_compress_ptr cinfo) {
    GrowingDestination& dest = destinationOf(cinfo);
    // Doubles the buffer: a full 16384-byte buffer grows to 32768, writing resumes at offset 16384
    // with 16384 free. If realloc fails, dest.buffer still holds the old block, so encodeJpeg
    // still frees it.
    const std::size_t capacity = dest.capacity * 2;
    auto* grown = static_cast<unsigned char*>(std::realloc(dest.buffer, capacity));
    if (!grown)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest.buffer = grown;
    dest.base.next_output_byte = grown + dest.capacity;
    dest.base.free_in_buffer = capacity - dest.capacity;
    dest.capacity = capacity;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    GrowingDestination& dest = destinationOf(cinfo);
    // Bytes written are the capacity less what is still free: capacity 32768 with 1000 free gives
    // size 31768.
    dest.size = dest.capacity - dest.base.free_in_buffer;
}

// Everything the library step touches; plain data only, as a longjmp may leave that step.
struct EncodeJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    GrowingDestination destination;
    const RgbImage* image;
    const JpegEncoding* encoding;
};

void encodeStep(EncodeJob& job) {
    j_compress_ptr cinfo = &job.cinfo;
    // The destination is set after create and before jpeg_start_compress, which is what calls
    // init_destination.
    jpeg_create_compress(cinfo);
    job.destination.base.init_destination = initDestination;
    job.destination.base.empty_output_buffer = growDestination;
    job.destination.base.term_destination = termDestination;
    cinfo->dest = &job.destination.base;
    const JpegEncoding& encoding = *job.encoding;
    cinfo->image_width = static_cast<JDIMENSION>(job.image->width);
    cinfo->image_height = static_cast<JDIMENSION>(job.image->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    // jpeg_set_defaults derives its settings from in_color_space, so that field is set first;
    // jpeg_set_colorspace then narrows the output to one component.
    jpeg_set_defaults(cinfo);
    if (encoding.grey)
        jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
    if (encoding.floatDct)
        cinfo->dct_method = JDCT_FLOAT;
    // TRUE forces baseline: quantisation table entries are limited to 8-bit values.
    jpeg_set_quality(cinfo, encoding.quality, TRUE);
    cinfo->optimize_coding = encoding.optimizeCoding ? TRUE : FALSE;
    // An APP1 marker among them turns off the JFIF APP0 segment, so the Exif segment follows the
    // start of image directly.
    for (int i = 0; i < encoding.markerCount; ++i)
        if (encoding.markers[i].marker == JPEG_APP0 + 1)
            cinfo->write_JFIF_header = FALSE;
    jpeg_start_compress(cinfo, TRUE);
    // Markers can only be written between jpeg_start_compress and the first scanline.
    for (int i = 0; i < encoding.markerCount; ++i)
        jpeg_write_marker(cinfo, encoding.markers[i].marker, encoding.markers[i].data,
                          encoding.markers[i].length);
    while (cinfo->next_scanline < cinfo->image_height) {
        // The library only reads the rows it is given.
        JSAMPROW row = const_cast<JSAMPLE*>(job.image->row(static_cast<int>(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
}

} // namespace

std::string encodeJpeg(const RgbImage& image, const JpegEncoding& encoding) {
    // Zero-initialised so destination.buffer is null when the step fails before initDestination;
    // freeing null does nothing.
    EncodeJob job{};
    job.cinfo.err = installJpegErrorManager(job.errors);
    job.image = &image;
    job.encoding = &encoding;
    const bool encoded = runJpegStep(job.errors, encodeStep, job);
    // The message code is read before jpeg_destroy_compress tears the compressor down.
    const int code = job.errors.base.msg_code;
    jpeg_destroy_compress(&job.cinfo);
    // Frees the buffer on every exit below, including the throws.
    struct FreeBuffer {
        unsigned char* buffer;
        ~FreeBuffer() { std::free(buffer); }
    } freeBuffer{job.destination.buffer};
    if (!encoded)
        throwJpegError(code);
    try {
        // Copying the buffer may throw bad_alloc, which is reported as EOutOfResources like the
        // library's own memory failures.
        return std::string(reinterpret_cast<const char*>(job.destination.buffer),
                           job.destination.size);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of system resources");
    }
}

std::string encodeThumbnail(const RgbImage& canvas) {
    // Everything else keeps JpegEncoding's defaults: no Huffman optimisation, colour output, no
    // markers.
    JpegEncoding encoding;
    encoding.quality = 90;
    encoding.floatDct = true;
    return encodeJpeg(canvas, encoding);
}

} // namespace ombrel
