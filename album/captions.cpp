#include "album/captions.h"

#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ombrel {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

// Upper-cased, single-spaced, for comparison with the table.
std::string comparable(std::string_view text) {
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
            pendingSpace = !out.empty();
            continue;
        }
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
    return key.empty() || std::find(kCameraTexts.begin(), kCameraTexts.end(), key) !=
                              kCameraTexts.end();
}

std::string firstParagraph(std::string_view fileText) {
    if (fileText.substr(0, 3) == "\xEF\xBB\xBF")
        fileText.remove_prefix(3); // a byte order mark some editors put first
    std::string paragraph;
    std::size_t at = 0;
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
        const std::string text = firstParagraph(*sidecarText);
        if (!text.empty())
            return text;
    }
    for (const std::string* candidate :
         {&candidates.xmpDescription, &candidates.iptcCaption, &candidates.imageDescription,
          &candidates.userComment})
        if (!isCameraText(*candidate))
            return captionText(*candidate);
    return {};
}

std::string sidecarPathOf(const std::string& picturePath) {
    const std::size_t slash = picturePath.find_last_of("\\/");
    const std::size_t dot = picturePath.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? picturePath.substr(0, dot) : picturePath) + ".txt";
}

std::optional<std::string> readTextFile(FileSystem& fileSystem, const std::string& path) {
    if (!fileSystem.isRegularFile(path))
        return std::nullopt;
    try {
        return fileSystem.readFile(path);
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// The first paragraph of the picture's text file, when it has one that says something.
std::optional<std::string> sidecarCaption(FileSystem& fileSystem, const std::string& picturePath) {
    const std::optional<std::string> sidecar =
        readTextFile(fileSystem, sidecarPathOf(picturePath));
    if (sidecar) {
        std::string text = firstParagraph(*sidecar);
        if (!text.empty())
            return text;
    }
    return std::nullopt;
}

} // namespace

std::string captionOf(FileSystem& fileSystem, const std::string& picturePath,
                      const std::string& readFrom) {
    if (std::optional<std::string> text = sidecarCaption(fileSystem, picturePath))
        return std::move(*text);
    return chooseCaption(std::nullopt, pictureMetadataOf(fileSystem, readFrom).captions);
}

std::string captionOf(FileSystem& fileSystem, const std::string& picturePath,
                      const CaptionCandidates& candidates) {
    if (std::optional<std::string> text = sidecarCaption(fileSystem, picturePath))
        return std::move(*text);
    return chooseCaption(std::nullopt, candidates);
}

} // namespace ombrel
