#include "selection/remembered_choices.h"

#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace ombrel {

namespace {

// Far above any file the program writes; a bigger one is not read at all.
constexpr std::int64_t kMaxFileSize = 64 * 1024;

const char* const kHeader = "# Ombrel Photo Album: the choices of the last run, kept on request";

// A value as typed into a one-line box: UTF-8 without control characters.
bool isLineText(std::string_view text) {
    return isValidUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte < 0x20 || byte == 0x7F;
           });
}

std::optional<int> wholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<bool> yesNo(std::string_view text) {
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

const char* yesNoText(bool value) {
    return value ? "true" : "false";
}

template <typename Entries> bool isOneOf(std::string_view value, const Entries& entries) {
    return std::find(entries.begin(), entries.end(), value) != entries.end();
}

// "X:\..." as the folder lists give it.
bool isFolderPath(std::string_view text) {
    return text.size() >= 3 &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && text[2] == '\\' && isLineText(text);
}

struct Key {
    const char* name;
    // Nothing when there is no value to keep or it cannot be written on one line; the key is
    // then left out, and reads back as its default.
    std::function<std::optional<std::string>(const RememberedChoices&)> write;
    // False when the text is not a value this key takes; `choices` is then unchanged.
    std::function<bool(std::string_view, RememberedChoices&)> read;
};

// A text value that any one-line text is good for.
Key textKey(const char* name, std::string AlbumSettings::*member) {
    return {name,
            [member](const RememberedChoices& c) -> std::optional<std::string> {
                const std::string& value = c.settings.*member;
                if (!isLineText(value))
                    return std::nullopt;
                return value;
            },
            [member](std::string_view text, RememberedChoices& c) {
                if (!isLineText(text))
                    return false;
                c.settings.*member = std::string(text);
                return true;
            }};
}

Key yesNoKey(const char* name, bool AlbumSettings::*member) {
    return {name,
            [member](const RememberedChoices& c) -> std::optional<std::string> {
                return yesNoText(c.settings.*member);
            },
            [member](std::string_view text, RememberedChoices& c) {
                const auto value = yesNo(text);
                if (value)
                    c.settings.*member = *value;
                return value.has_value();
            }};
}

const std::vector<Key>& keys() {
    using C = RememberedChoices;
    using T = std::string_view;
    using V = std::optional<std::string>;
    static const std::vector<Key> table = {
        {"source-folder",
         [](const C& c) -> V {
             if (!isFolderPath(c.settings.sourceFolder))
                 return std::nullopt;
             return c.settings.sourceFolder;
         },
         [](T t, C& c) {
             if (!isFolderPath(t))
                 return false;
             c.settings.sourceFolder = std::string(t);
             return true;
         }},
        {"picture-order", [](const C& c) -> V { return std::string(pictureOrderName(c.order)); },
         [](T t, C& c) {
             const auto order = pictureOrderNamed(t);
             if (order)
                 c.order = *order;
             return order.has_value();
         }},
        yesNoKey("copy-pictures", &AlbumSettings::copyPictures),
        textKey("image-subfolder", &AlbumSettings::imageSubfolder),
        yesNoKey("redirect-page", &AlbumSettings::redirectPage),
        {"pictures-per-row",
         [](const C& c) -> V { return std::to_string(c.settings.picturesPerRow); },
         [](T t, C& c) {
             const auto n = wholeNumber(t, kMinPicturesPerRow, kMaxPicturesPerRow);
             if (n)
                 c.settings.picturesPerRow = *n;
             return n.has_value();
         }},
        textKey("background-color", &AlbumSettings::backgroundColor),
        {"font-face", [](const C& c) -> V { return c.settings.fontFace; },
         [](T t, C& c) {
             if (!isOneOf(t, kFontFaces))
                 return false;
             c.settings.fontFace = std::string(t);
             return true;
         }},
        // The size list's entries, or none selected.
        {"font-size", [](const C& c) -> V { return c.settings.fontSize; },
         [](T t, C& c) {
             if (!t.empty() && !isOneOf(t, kFontSizes))
                 return false;
             c.settings.fontSize = std::string(t);
             return true;
         }},
        textKey("text-color", &AlbumSettings::textColor),
        yesNoKey("convert-spaces", &AlbumSettings::convertSpaces),
        yesNoKey("auto-orient", &AlbumSettings::autoOrient),
        yesNoKey("show-captions", &AlbumSettings::showCaptions),
        yesNoKey("strip-location", &AlbumSettings::stripLocation),
        {"page-style",
         [](const C& c) -> V {
             return std::string(c.settings.style == PageStyle::Modern ? "modern" : "classic");
         },
         [](T t, C& c) {
             if (t != "classic" && t != "modern")
                 return false;
             c.settings.style = t == "modern" ? PageStyle::Modern : PageStyle::Classic;
             return true;
         }},
        // 0: the picture pages show the pictures themselves.
        {"display-size", [](const C& c) -> V { return std::to_string(c.settings.displaySize); },
         [](T t, C& c) {
             const auto n = wholeNumber(t, 0, kMaxDisplaySize);
             if (!n || (*n != 0 && *n < kMinDisplaySize))
                 return false;
             c.settings.displaySize = *n;
             return true;
         }},
    };
    return table;
}

const Key* findKey(std::string_view name) {
    for (const Key& key : keys())
        if (name == key.name)
            return &key;
    return nullptr;
}

} // namespace

std::string serialiseChoices(const RememberedChoices& choices) {
    std::string text = std::string(kHeader) + "\n";
    for (const Key& key : keys())
        if (const auto value = key.write(choices))
            text += std::string(key.name) + "=" + *value + "\n";
    return text;
}

ChoicesRead parseChoices(std::string_view text) {
    ChoicesRead result;
    std::set<std::string_view> seen;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (trim(line).empty() || line.front() == '#' || line.front() == ';')
            continue;
        const std::size_t equals = line.find('=');
        const Key* key =
            equals == std::string_view::npos ? nullptr : findKey(trim(line.substr(0, equals)));
        // A line that is no key of ours, a key given twice (the first holds), or a bad value.
        if (!key || !seen.insert(key->name).second ||
            !key->read(line.substr(equals + 1), result.choices))
            result.someUnreadable = true;
    }
    return result;
}

std::string choicesFilePath(const std::string& configFolder) {
    return configFolder + "/choices.ini";
}

std::optional<ChoicesRead> loadChoices(HostFiles& files, const std::string& path) {
    if (files.hostStatus(path, false).error == ENOENT)
        return std::nullopt;
    std::optional<std::string> text;
    const FileStatus status = files.hostStatus(path, true);
    if (status.isFile() && status.identity.size <= kMaxFileSize)
        text = files.readHostFile(path);
    if (!text)
        return ChoicesRead{RememberedChoices{}, true};
    return parseChoices(*text);
}

bool saveChoices(HostFiles& files, const std::string& path, const RememberedChoices& choices) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 &&
        !files.createHostFolders(path.substr(0, slash), true))
        return false;
    return files.replaceHostFile(path, serialiseChoices(choices));
}

bool forgetChoices(HostFiles& files, const std::string& path) {
    const int error = files.removeHostFile(path);
    return error == 0 || error == ENOENT;
}

} // namespace ombrel
