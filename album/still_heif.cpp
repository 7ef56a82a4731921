/*
 * Reads HEIF stills through libheif. It opens a context over the caller's bytes without copying
 * them and takes the primary image handle. The size that handle reports, after the container's
 * turns and cuts, is checked against the still bounds. heifInfo then pulls out the first Exif
 * metadata block. decodeHeif decodes to interleaved 8-bit RGB or RGBA and lays any transparency
 * over white. Each call opens its own Heif, so the caller's bytes must outlive that call.
 */
#include "album/still_codecs.h"

#include "platform/errors.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ombrel::still {

namespace {

// Members are destroyed in reverse order, so the handle is released before its context. The
// context is null if allocation failed, and open checks for that.
struct Heif {
    std::unique_ptr<heif_context, void (*)(heif_context*)> context{heif_context_alloc(),
                                                                   heif_context_free};
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle{
        nullptr, heif_image_handle_release};
};

// A libheif error becomes EInvalidGraphic carrying libheif's own message, or a general one when
// there is none.
void check(const heif_error& error) {
    if (error.code != heif_error_Ok)
        failStill("HEIF", error.message ? error.message : "cannot be read");
}

// The primary picture's handle. libheif reads from the caller's bytes, which outlive it.
void open(Heif& heif, const std::string& bytes) {
    if (!heif.context)
        throw EOutOfResources("Out of system resources");
    // Gives libheif the same side bound, so it can refuse an oversized picture while reading.
    heif_context_set_maximum_image_size_limit(heif.context.get(), kMaxStillSide);
    check(heif_context_read_from_memory_without_copy(heif.context.get(), bytes.data(), bytes.size(),
                                                     nullptr));
    heif_image_handle* handle = nullptr;
    check(heif_context_get_primary_image_handle(heif.context.get(), &handle));
    heif.handle.reset(handle);
    // The size after the container's turns and cuts: as the picture is shown.
    checkStillSize("HEIF", heif_image_handle_get_width(handle),
                   heif_image_handle_get_height(handle));
}

} // namespace

StillInfo heifInfo(const std::string& bytes) {
    Heif heif;
    open(heif, bytes);
    StillInfo info;
    info.format = StillFormat::Heif;
    info.size = {heif_image_handle_get_width(heif.handle.get()),
                 heif_image_handle_get_height(heif.handle.get())};
    heif_item_id id = 0;
    // Only the first Exif block is asked for; a result other than 1 leaves the EXIF empty.
    if (heif_image_handle_get_list_of_metadata_block_IDs(heif.handle.get(), "Exif", &id, 1) == 1) {
        std::string block(heif_image_handle_get_metadata_size(heif.handle.get(), id), '\0');
        if (heif_image_handle_get_metadata(heif.handle.get(), id, block.data()).code ==
                heif_error_Ok &&
            block.size() >= 4) {
            // A big-endian offset from the end of its four bytes to the TIFF header.
            const std::uint32_t offset = static_cast<std::uint32_t>(
                static_cast<unsigned char>(block[0]) << 24 |
                static_cast<unsigned char>(block[1]) << 16 |
                static_cast<unsigned char>(block[2]) << 8 | static_cast<unsigned char>(block[3]));
            // The bound keeps the cut inside the block; an offset equal to size - 4 gives an empty
            // result. Example: an offset of 0 followed by "Exif\0\0" and TIFF bytes: substr(4)
            // starts at "Exif", which tiffOf removes.
            if (offset <= block.size() - 4)
                info.exif = tiffOf(block.substr(4 + offset));
        }
    }
    return info;
}

RgbImage decodeHeif(const std::string& bytes) {
    Heif heif;
    open(heif, bytes);
    heif_image* decoded = nullptr;
    // RGBA is asked for only when the handle has an alpha channel.
    check(heif_decode_image(heif.handle.get(), &decoded, heif_colorspace_RGB,
                            heif_image_handle_has_alpha_channel(heif.handle.get())
                                ? heif_chroma_interleaved_RGBA
                                : heif_chroma_interleaved_RGB,
                            nullptr));
    // The decoded image is freed on every throw that follows.
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(decoded,
                                                                         heif_image_release);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    // Only 8-bit pictures are accepted.
    if (!plane || width <= 0 || height <= 0 || bits != 8)
        failStill("HEIF", "has no 8-bit picture");
    // The decoded size is checked again before the output is allocated.
    checkStillSize("HEIF", width, height);
    // Whether to composite is decided by the chroma that was actually decoded, not by what was
    // asked for.
    const bool alpha = heif_image_get_chroma_format(decoded) == heif_chroma_interleaved_RGBA;
    RgbImage out(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are addressed by libheif's stride, which can be wider than the pixels themselves.
        const std::uint8_t* in = plane + static_cast<std::size_t>(y) * stride;
        std::uint8_t* row = out.row(y);
        if (!alpha) {
            std::memcpy(row, in, static_cast<std::size_t>(width) * 3);
            continue;
        }
        for (int x = 0; x < width; ++x, in += 4, row += 3) {
            row[0] = overWhite(in[0], in[3]);
            row[1] = overWhite(in[1], in[3]);
            row[2] = overWhite(in[2], in[3]);
        }
    }
    return out;
}

} // namespace ombrel::still
