/*
 * Turns caption texts from sidecar files and picture metadata into one display line. captionText
 * is the base step: it repairs the encoding, collapses white space and drops control characters,
 * and firstParagraph, isCameraText and chooseCaption all build on it. CaptionFolder lists a folder
 * once and finds sidecar files in any letter case. It reads only files that resolve inside the
 * folder or the source tree, and at most kCaptionFileLimit bytes of each, recording a note for
 * whatever it skips or cuts. captionOf and captionFileOf build a throwaway CaptionFolder for a
 * single picture.
 */
#include "album/captions.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ombrel {

namespace {

bool isSpace(char c) {
    // NUL counts as white space here, so it separates words instead of vanishing like the other
    // control characters.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

// Upper-cased, single-spaced, for comparison with the table.
std::string comparable(std::string_view text) {
    // Normalising first means "  sony   dsc " compares as "SONY DSC". Only ASCII letters change
    // case.
    std::string out = captionText(text);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

// Texts cameras and phones are known to store on their own, compared without case.
constexpr std::array<std::string_view, 13> kCameraTexts = {
    "OLYMPUS DIGITAL CAMERA",
    "SONY DSC",
    "DIGITAL CAMERA",
    "KODAK DIGITAL STILL CAMERA",
    "KODAK CSC",
    "MINOLTA DIGITAL CAMERA",
    "SAMSUNG DIGITAL CAMERA",
    "SANYO DIGITAL CAMERA",
    "CASIO QV DIGITAL",
    "DIGITAL STILL CAMERA",
    "EXIF_JPEG_422",
    "DEFAULT",
    "<KENOX S630  / SAMSUNG S630>",
};

} // namespace

std::string captionText(std::string_view text) {
    std::string utf8;
    // The whole text is tested at once: one invalid byte makes every byte a Latin-1 code point. A
    // lone 0xE9, for example, becomes the two bytes C3 A9.
    if (isValidUtf8(text)) {
        utf8.assign(text);
    } else {
        for (const char c : text)
            appendUtf8(utf8, static_cast<unsigned char>(c));
    }
    std::string out;
    bool pendingSpace = false;
    for (const char c : utf8) {
        if (isSpace(c)) {
            // A space is only remembered once something has been written, and it is only written
            // before the next visible character. So "  a \n b  " becomes "a b", with nothing at
            // either end.
            pendingSpace = !out.empty();
            continue;
        }
        // Bytes of multi-byte UTF-8 characters are 0x80 or above and pass through untouched.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            continue; // other control characters show as nothing
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

bool isCameraText(std::string_view text) {
    const std::string key = comparable(text);
    return key.empty() ||
           std::find(kCameraTexts.begin(), kCameraTexts.end(), key) != kCameraTexts.end();
}

std::string firstParagraph(std::string_view fileText) {
    if (fileText.substr(0, 3) == "\xEF\xBB\xBF")
        fileText.remove_prefix(3); // a byte order mark some editors put first
    std::string paragraph;
    std::size_t at = 0;
    // A '\r' left by CRLF line ends is removed by captionText, so such lines still count as blank.
    // For "\n\nA\nB\n\nC" the result is "A B".
    while (at < fileText.size()) {
        std::size_t end = fileText.find('\n', at);
        if (end == std::string_view::npos)
            end = fileText.size();
        const std::string line = captionText(fileText.substr(at, end - at));
        at = end + 1;
        if (line.empty()) {
            if (!paragraph.empty())
                break;
            continue; // blank lines before the paragraph
        }
        if (!paragraph.empty())
            paragraph += ' ';
        paragraph += line;
    }
    return paragraph;
}

std::string chooseCaption(const std::optional<std::string>& sidecarText,
                          const CaptionCandidates& candidates) {
    if (sidecarText) {
        // A sidecar whose first paragraph is empty does not win; the metadata candidates are tried
        // next.
        const std::string text = firstParagraph(*sidecarText);
        if (!text.empty())
            return text;
    }
    // isCameraText is also true for blank text, so empty candidates are skipped in the same test.
    for (const std::string* candidate : {&candidates.xmpDescription, &candidates.iptcCaption,
                                         &candidates.imageDescription, &candidates.userComment})
        if (!isCameraText(*candidate))
            return captionText(*candidate);
    return {};
}

std::string sidecarPathOf(const std::string& picturePath) {
    const std::size_t slash = picturePath.find_last_of("\\/");
    const std::size_t dot = picturePath.rfind('.');
    // A dot counts only after the last separator, so "dir.v2/Beach" becomes "dir.v2/Beach.txt" and
    // "a/Beach.jpg" becomes "a/Beach.txt".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? picturePath.substr(0, dot) : picturePath) + ".txt";
}

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The text without a character that the end of what was read cut in two.
std::size_t wholeCharactersIn(std::string_view text) {
    std::size_t at = text.size();
    std::size_t continuations = 0;
    // It steps back over at most three trailing continuation bytes, then reads the lead byte
    // before them. If the text ends E2 80, the lead promises 3 bytes but only 2 are present, so
    // both are dropped; with E2 80 A6 the text is kept whole.
    while (at > 0 && continuations < 3 && isContinuationByte(text[at - 1])) {
        --at;
        ++continuations;
    }
    if (at == 0)
        return text.size();
    const auto lead = static_cast<unsigned char>(text[at - 1]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuations + 1 ? at - 1 : text.size();
}

bool isInside(const std::string& hostPath, const std::string& hostFolder) {
    if (hostFolder.empty())
        return false;
    const std::string prefix = hostFolder.back() == '/' ? hostFolder : hostFolder + "/";
    // The trailing slash keeps "/a/bc" from counting as inside "/a/b". Requiring a longer path
    // means the folder itself is not inside itself.
    return hostPath.size() > prefix.size() && hostPath.compare(0, prefix.size(), prefix) == 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string shortenedCaption(const std::string& caption) {
    // Characters are counted as bytes that are not continuation bytes. end marks where character
    // number kCaptionLength starts. For 2001 characters, the kept text is at most 1999 characters
    // plus the ellipsis, 2000 in all.
    std::size_t characters = 0;
    std::size_t end = caption.size(); // where the character that leaves no room starts
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (isContinuationByte(caption[i]))
            continue;
        if (characters == kCaptionLength - 1)
            end = i;
        ++characters;
    }
    // A caption of exactly kCaptionLength characters is returned unchanged.
    if (characters <= kCaptionLength)
        return caption;
    // A word longer than the whole caption is cut where the room ends.
    if (caption[end] != ' ') {
        // rfind from a non-space position finds the last space before the cut. A space only at
        // index 0 would leave nothing, so the cut then stays mid-word.
        const std::size_t space = caption.rfind(' ', end);
        if (space != std::string::npos && space > 0)
            end = space;
    }
    // Trailing spaces are trimmed so the ellipsis follows the last word directly.
    while (end > 0 && caption[end - 1] == ' ')
        --end;
    return caption.substr(0, end) + "\xE2\x80\xA6";
}

CaptionFolder::CaptionFolder(FileSystem& fileSystem, std::string folder, const std::string& source)
    : fileSystem_(fileSystem), folder_(std::move(folder)),
      resolvedFolder_(fileSystem.resolvedHostPath(folder_)),
      resolvedSource_(source.empty() ? std::string() : fileSystem.resolvedHostPath(source)) {
    // In the order the folder lists them: by upper-cased name.
    for (FolderEntry& entry : fileSystem.listFolder(folder_))
        if (!entry.isFolder) {
            // keys_ and names_ stay parallel, and fileNamed's equal_range relies on keys_ being in
            // the sorted order the listing gives.
            keys_.push_back(upperCaseKey(entry.name));
            names_.push_back(std::move(entry.name));
        }
}

std::optional<std::string> CaptionFolder::fileNamed(const std::string& name) const {
    // If both "beach.TXT" and "Beach.txt" exist, asking for "Beach.txt" finds that file exactly,
    // while "BEACH.TXT" finds none.
    const auto [first, last] = std::equal_range(keys_.begin(), keys_.end(), upperCaseKey(name));
    if (first == last)
        return std::nullopt;
    const auto at = [&](auto key) { return names_[static_cast<std::size_t>(key - keys_.begin())]; };
    if (last - first == 1)
        return joinPath(folder_, at(first));
    for (auto key = first; key != last; ++key)
        if (at(key) == name)
            return joinPath(folder_, name);
    return std::nullopt;
}

// A path that cannot be resolved is noted as Unreadable. A resolved path outside both roots is
// noted as LeadsOutside, together with its target.
std::optional<std::string> CaptionFolder::readText(const std::string& path, bool description) {
    const std::string resolved = fileSystem_.resolvedHostPath(path);
    // A folder linked into the tree from elsewhere keeps the captions it holds.
    if (!resolved.empty() && !isInside(resolved, resolvedFolder_) &&
        (resolvedSource_.empty() || !isInside(resolved, resolvedSource_))) {
        notes.push_back({CaptionNote::Kind::LeadsOutside, path, resolved, description});
        return std::nullopt;
    }
    // What was checked is what is read, whatever the link says by then.
    std::optional<std::string> text =
        resolved.empty() ? std::nullopt : fileSystem_.readHostHead(resolved, kCaptionFileLimit);
    if (!text) {
        notes.push_back({CaptionNote::Kind::Unreadable, path, {}, description});
        return std::nullopt;
    }
    // A read that fills the limit may have split a character. Trimming it keeps captionText from
    // treating the whole text as Latin-1.
    if (text->size() == kCaptionFileLimit)
        text->resize(wholeCharactersIn(*text));
    return text;
}

std::string CaptionFolder::shortened(const std::string& text, const std::string& path,
                                     bool description) {
    std::string out = shortenedCaption(text);
    if (out != text)
        notes.push_back({CaptionNote::Kind::Cut, path, {}, description});
    return out;
}

std::optional<std::string> CaptionFolder::captionFromFile(const std::string& pictureName) {
    const std::optional<std::string> file = fileNamed(sidecarPathOf(pictureName));
    if (!file)
        return std::nullopt;
    const std::optional<std::string> text = readText(*file, false);
    if (!text)
        return std::nullopt;
    const std::string paragraph = firstParagraph(*text);
    if (paragraph.empty())
        return std::nullopt;
    return shortened(paragraph, *file, false);
}

std::string CaptionFolder::captionFromMetadata(const CaptionCandidates& candidates,
                                               const std::string& pictureFile) {
    // Passing no sidecar text restricts the choice to metadata. Cut notes then carry the picture
    // file's path.
    return shortened(chooseCaption(std::nullopt, candidates), pictureFile, false);
}

std::string CaptionFolder::description() {
    const std::optional<std::string> file = fileNamed(kAlbumTextName);
    if (!file)
        return {};
    const std::optional<std::string> text = readText(*file, true);
    return text ? shortened(firstParagraph(*text), *file, true) : std::string();
}

std::string captionOf(FileSystem& fileSystem, const std::string& picturePath,
                      const std::string& readFrom) {
    // No source is given, so only links leading inside the picture's own folder are read. Any
    // notes are lost with the folder.
    CaptionFolder folder(fileSystem, folderOf(picturePath));
    if (std::optional<std::string> text = folder.captionFromFile(nameOf(picturePath)))
        return std::move(*text);
    return folder.captionFromMetadata(pictureMetadataOf(fileSystem, readFrom).captions, readFrom);
}

std::string captionFileOf(FileSystem& fileSystem, const std::string& picturePath) {
    const CaptionFolder folder(fileSystem, folderOf(picturePath));
    // When no file matches in any case, the sidecarPathOf path is returned even though it does not
    // exist.
    return folder.fileNamed(nameOf(sidecarPathOf(picturePath)))
        .value_or(sidecarPathOf(picturePath));
}

} // namespace ombrel
