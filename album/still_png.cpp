/*
 * Reads PNG stills through libpng's simplified API. It checks the size when the header is read,
 * and the decode asks for packed RGB with white as the background colour. EXIF is found by walking
 * the file's chunks directly, without libpng.
 */
#include "album/still_codecs.h"

#include "platform/errors.h"

#include <png.h>

#include <cstring>

namespace ombrel::still {

namespace {

// The caller makes sure four bytes exist at `at`.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// The eXIf chunk before the picture data, walked chunk by chunk within the bytes.
std::string exifChunkOf(const std::string& bytes) {
    // Starts past the 8-byte signature. Each chunk has a 4-byte length, a 4-byte type, its data
    // and a 4-byte CRC, which makes 12 bytes around the data. Example: after a 13-byte IHDR, the
    // next chunk starts at 8 + 12 + 13 = 33.
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = bigEndian32(bytes, at);
        // Written this way so the sum cannot overflow. A chunk cut short ends the walk.
        if (length > bytes.size() - at - 12)
            break;
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "eXIf")
            return tiffOf(bytes.substr(at + 8, length));
        // An eXIf chunk that comes after the picture data is not looked for.
        if (type == "IDAT" || type == "IEND")
            break;
        at += 12 + length;
    }
    return {};
}

// The simplified reader keeps libpng's longjmp to itself and reports by its return value.
struct PngReader {
    png_image image{};
    explicit PngReader(const std::string& bytes) {
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            failStill("PNG", image.message);
        checkStillSize("PNG", image.width, image.height);
    }
    ~PngReader() { png_image_free(&image); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

} // namespace

StillInfo pngInfo(const std::string& bytes) {
    PngReader reader(bytes);
    StillInfo info;
    info.format = StillFormat::Png;
    info.size = {static_cast<int>(reader.image.width), static_cast<int>(reader.image.height)};
    info.exif = exifChunkOf(bytes);
    return info;
}

RgbImage decodePng(const std::string& bytes) {
    PngReader reader(bytes);
    // Asking for RGB makes libpng write three bytes per pixel into out's buffer. A row stride of 0
    // means packed rows.
    reader.image.format = PNG_FORMAT_RGB;
    RgbImage out(static_cast<int>(reader.image.width), static_cast<int>(reader.image.height));
    // Transparency is laid over white.
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&reader.image, &white, out.pixels.data(), 0, nullptr))
        failStill("PNG", reader.image.message);
    return out;
}

} // namespace ombrel::still
