#include "selection/remembered_choices.h"

#include "platform/file_system.h"
#include "platform/text.h"
#include "selection/settings_table.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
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

// "X:\..." as the folder lists give it.
bool isFolderPath(std::string_view text) {
    return text.size() >= 3 &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && text[2] == '\\' && isLineText(text);
}

struct Key {
    const char* name;
    int line; // where the key stands in the file
    // Nothing when there is no value to keep or it cannot be written on one line; the key is
    // then left out, and reads back as its default.
    std::function<std::optional<std::string>(const RememberedChoices&)> write;
    // False when the text is not a value this key takes; `choices` is then unchanged.
    std::function<bool(std::string_view, RememberedChoices&)> read;
};

bool readSetting(const SettingRow& row, std::string_view text, AlbumSettings& settings) {
    switch (row.kind) {
    case SettingKind::Switch: {
        const auto on = yesNo(text);
        if (on)
            setSwitch(row, settings, *on);
        return on.has_value();
    }
    case SettingKind::Number: {
        // Its default too, where that lies outside the range: a display size of 0 is none.
        const int byDefault = AlbumSettings{}.*std::get<int AlbumSettings::*>(row.member);
        const auto n =
            wholeNumber(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!n || (*n != byDefault && (*n < row.low || *n > row.high)))
            return false;
        setNumber(row, settings, *n);
        return true;
    }
    case SettingKind::Entry: {
        const int index = findEntry(row, text);
        if (index < 0 && !(row.noneAllowed && text.empty()))
            return false;
        setEntry(row, settings, index);
        return true;
    }
    case SettingKind::Text:
    case SettingKind::FolderName:
    case SettingKind::FolderPath:
        if (row.kind == SettingKind::FolderPath ? !isFolderPath(text) : !isLineText(text))
            return false;
        setText(row, settings, std::string(text));
        return true;
    }
    return false;
}

Key settingKey(const SettingRow& row) {
    return {row.key, row.keyLine,
            [&row](const RememberedChoices& c) -> std::optional<std::string> {
                std::string value = settingText(row, c.settings);
                // Text that would not read back is left out; any other value is written as it
                // is, and a bad one reads back as its default.
                if ((row.kind == SettingKind::Text || row.kind == SettingKind::FolderName) &&
                    !isLineText(value))
                    return std::nullopt;
                if (row.kind == SettingKind::FolderPath && !isFolderPath(value))
                    return std::nullopt;
                return value;
            },
            [&row](std::string_view text, RememberedChoices& c) {
                return readSetting(row, text, c.settings);
            }};
}

std::vector<Key> makeKeys() {
    using C = RememberedChoices;
    using V = std::optional<std::string>;
    // The picture order is the list's, not the album settings'.
    std::vector<Key> keys = {
        {"picture-order", 2, [](const C& c) -> V { return std::string(pictureOrderName(c.order)); },
         [](std::string_view t, C& c) {
             const auto order = pictureOrderNamed(t);
             if (order)
                 c.order = *order;
             return order.has_value();
         }},
    };
    for (const SettingRow& row : settingRows())
        if (row.key)
            keys.push_back(settingKey(row));
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.line < b.line; });
    return keys;
}

const std::vector<Key>& keys() {
    static const std::vector<Key> table = makeKeys();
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
