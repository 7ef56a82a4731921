/*
 * Sorts media files: by the extension of their name into JPEG, other stills, videos or none, and
 * still pictures by their first bytes into JPEG, PNG, WebP, HEIF or unknown. mediaKindOfName reads
 * the extension through mediaExtensionOf; sniffStillFormat tries the fixed signatures first and
 * then the brands of an ISO base media ftyp box.
 */
#include "album/media_kinds.h"

#include <array>
#include <cstring>

namespace ombrel {

std::string mediaExtensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A dot followed by a backslash or colon lies in a folder or drive part, so "a.b\c" has no
    // extension; only ASCII A..Z are lowered.
    if (dot == std::string_view::npos || name.find_first_of("\\:", dot) != std::string_view::npos)
        return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

MediaKind mediaKindOfName(std::string_view name) {
    const std::string extension = mediaExtensionOf(name);
    if (extension == "jpg" || extension == "jpeg")
        return MediaKind::Jpeg;
    for (const char* still : {"heic", "heif", "avif", "png", "webp"})
        if (extension == still)
            return MediaKind::Still;
    for (const char* video : {"mp4", "mov", "m4v", "webm"})
        if (extension == video)
            return MediaKind::Video;
    return MediaKind::None;
}

namespace {

bool startsWith(std::string_view bytes, std::size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && bytes.substr(at, text.size()) == text;
}

// An ISO base media file whose brands name a HEIF still (HEIC, AVIF and their kin).
bool isHeif(std::string_view head) {
    // The first 16 bytes hold the box size, "ftyp", the major brand and the minor version.
    if (!startsWith(head, 4, "ftyp") || head.size() < 16)
        return false;
    const auto boxSize = static_cast<std::size_t>(static_cast<unsigned char>(head[0])) << 24 |
                         static_cast<std::size_t>(static_cast<unsigned char>(head[1])) << 16 |
                         static_cast<std::size_t>(static_cast<unsigned char>(head[2])) << 8 |
                         static_cast<std::size_t>(static_cast<unsigned char>(head[3]));
    // Brands are read only within both the box's declared size and the bytes given; a declared
    // size of 0 reads none.
    const std::size_t end = std::min(boxSize, head.size());
    // Brands are checked at 8 (major), then 16, 20, 24 and so on: the first step of 8 skips the
    // minor version at 12.
    static constexpr std::array<std::string_view, 10> kBrands = {
        "heic", "heix", "heim", "heis", "mif1", "msf1", "avif", "avis", "hevc", "hevx"};
    // The major brand, then the compatible brands after the minor version.
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)
        for (const std::string_view brand : kBrands)
            if (head.substr(at, 4) == brand)
                return true;
    return false;
}

} // namespace

StillFormat sniffStillFormat(std::string_view head) {
    if (startsWith(head, 0, "\xFF\xD8\xFF"))
        return StillFormat::Jpeg;
    if (startsWith(head, 0, "\x89PNG\r\n\x1A\n"))
        return StillFormat::Png;
    if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP"))
        return StillFormat::Webp;
    if (isHeif(head))
        return StillFormat::Heif;
    return StillFormat::Unknown;
}

const char* stillFormatName(StillFormat format) {
    switch (format) {
    case StillFormat::Jpeg:
        return "JPEG";
    case StillFormat::Heif:
        return "HEIF";
    case StillFormat::Png:
        return "PNG";
    case StillFormat::Webp:
        return "WebP";
    case StillFormat::Unknown:
        break;
    }
    // Unknown, and any value outside the enumeration, names the file only as a "picture".
    return "picture";
}

} // namespace ombrel
