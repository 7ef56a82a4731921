#pragma once

#include "album/picture_metadata.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What is read of a caption or description file at most: a caption is one paragraph, and a
// huge file must not make a huge page.
inline constexpr std::size_t kCaptionFileLimit = 64 * 1024;
// The longest caption or description the pages show, in characters.
inline constexpr std::size_t kCaptionLength = 2000;

// The caption as the pages show it: one longer than kCaptionLength characters is cut at the last
// word boundary that leaves room for an ellipsis, which ends it.
std::string shortenedCaption(const std::string& caption);

// Why a caption or description was left out, or that it was cut.
struct CaptionNote {
    enum class Kind {
        LeadsOutside, // the file is a link that leads outside the folders it may be read from
        Unreadable,   // the file cannot be read
        Cut,          // the text is longer than kCaptionLength characters
    };
    Kind kind = Kind::Cut;
    std::string path;         // platform path of the file (for Cut, perhaps the picture)
    std::string target;       // LeadsOutside: the host path the link leads to
    bool description = false; // the folder's album.txt, not a picture's caption
};

// The caption and description files of one folder of pictures, listed once. A file is read only
// when it is a regular file in the folder or a link that leads to one inside it or inside
// `source` (the folder a tree of albums is made from), and only its first kCaptionFileLimit
// bytes; what is left out or cut is noted.
class CaptionFolder {
public:
    CaptionFolder(FileSystem& fileSystem, std::string folder, const std::string& source = {});

    // The folder's file named `name` in any letter case: the only one so named, else the one
    // named exactly so (which the program writes and has always read), else none.
    std::optional<std::string> fileNamed(const std::string& name) const;
    // The first paragraph of the text file of the picture named `pictureName` in the folder;
    // nothing when it has none that says something.
    std::optional<std::string> captionFromFile(const std::string& pictureName);
    // The first of the metadata's `candidates` (read from `pictureFile`) that says something.
    std::string captionFromMetadata(const CaptionCandidates& candidates,
                                    const std::string& pictureFile);
    // The first paragraph of the folder's album.txt.
    std::string description();

    std::vector<CaptionNote> notes;

private:
    // The file's first kCaptionFileLimit bytes, when it may and can be read.
    std::optional<std::string> readText(const std::string& path, bool description);
    std::string shortened(const std::string& text, const std::string& path, bool description);

    FileSystem& fileSystem_;
    std::string folder_;
    std::string resolvedFolder_;
    std::string resolvedSource_;
    // The folder's files as it lists them, and their upper-cased names, in order.
    std::vector<std::string> names_;
    std::vector<std::u32string> keys_;
};

// The caption of the picture at `picturePath` (a platform path), from its text file and from
// the metadata of the file at `readFrom` (the picture, or its renamed self).
std::string captionOf(FileSystem& fileSystem, const std::string& picturePath,
                      const std::string& readFrom);

// The text file that holds the picture's caption: the one found beside it, else sidecarPathOf.
std::string captionFileOf(FileSystem& fileSystem, const std::string& picturePath);

} // namespace ombrel
