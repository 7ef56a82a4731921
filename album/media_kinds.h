#pragma once

#include <string>
#include <string_view>

namespace ombrel {

// What a listed file is, by its name's extension (from the last ".", A..Z lowered).
enum class MediaKind {
    None,
    Jpeg,  // .jpg, .jpeg: the page shows the picture itself
    Still, // .heic, .heif, .avif, .png, .webp: the page shows a JPEG rendition of it
    Video, // .mp4, .mov, .m4v, .webm: the page shows a player with a poster frame
};

MediaKind mediaKindOfName(std::string_view name);

// The extension, without its ".", as mediaKindOfName reads it (lowered); empty without one.
std::string mediaExtensionOf(std::string_view name);

// The folders beside the thumbnails that hold the JPEG renditions of stills and the posters of
// videos.
inline constexpr const char* kRenditionFolderName = "jpeg";
inline constexpr const char* kPosterFolderName = "poster";

// What the bytes of a still picture are, by their first bytes rather than the name.
enum class StillFormat { Unknown, Jpeg, Heif, Png, Webp };
StillFormat sniffStillFormat(std::string_view head);
// "JPEG", "HEIF", "PNG", "WebP", or "picture" for Unknown.
const char* stillFormatName(StillFormat format);

} // namespace ombrel
