#pragma once

#include "album/picture_metadata.h"

#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

class FileSystem;

// A text as it goes under a picture: one line, runs of white space (line ends included) made one
// space, nothing at either end; text that is not UTF-8 is read as Latin-1, as older cameras and
// IPTC writers store it.
std::string captionText(std::string_view text);

// Words cameras write into every picture by themselves ("OLYMPUS DIGITAL CAMERA", "SONY DSC"),
// and text that is blank: no caption a person wrote.
bool isCameraText(std::string_view text);

// The first paragraph of a text file: its lines up to the first blank one, as one caption line.
std::string firstParagraph(std::string_view fileText);

// The caption the album shows: the text file beside the picture when it has one, then XMP
// dc:description, IPTC Caption-Abstract, EXIF ImageDescription, EXIF UserComment. Camera texts
// are passed over. Empty when none is left.
std::string chooseCaption(const std::optional<std::string>& sidecarText,
                          const CaptionCandidates& candidates);

// The text file beside a picture that holds its caption: the picture's name with ".txt" in place
// of its extension ("Beach.jpg" -> "Beach.txt"), in the same folder.
std::string sidecarPathOf(const std::string& picturePath);

// The folder's own text, the first paragraph of which describes the album.
inline constexpr const char* kAlbumTextName = "album.txt";

// The caption of the picture listed at `picturePath` (a platform path), from its text file and
// from the metadata of the file at `readFrom` (the picture, or its renamed self).
std::string captionOf(FileSystem& fileSystem, const std::string& picturePath,
                      const std::string& readFrom);

// The same, with the metadata's candidates as read before.
std::string captionOf(FileSystem& fileSystem, const std::string& picturePath,
                      const CaptionCandidates& candidates);

// The text file's contents, when it is a regular file that can be read.
std::optional<std::string> readTextFile(FileSystem& fileSystem, const std::string& path);

} // namespace ombrel
