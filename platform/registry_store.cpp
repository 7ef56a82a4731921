/*
 * Reads an exported registry file of the current user into an in-memory store keyed by upper-cased
 * key path and value name, and answers case-insensitive lookups from it. parse decodes the file to
 * UTF-8 text, then walks it line by line: a bracketed line opens or removes a key, a name=data
 * line sets or removes a value under the open key, and any line it cannot read is skipped. load
 * takes the export from the config folder when it can be read, and otherwise userDefault builds a
 * store holding only the pictures folder, taken from the XDG user-dirs file. Names are upper-cased
 * both when stored and when looked up.
 */
#include "platform/registry_store.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace ombrel {

namespace {

// UTF-16LE code units to UTF-8; unpaired surrogates become U+FFFD. Stops at a NUL when asked,
// since string values in hex form carry their terminator.
std::string utf16leToUtf8(std::string_view bytes, bool stopAtNul) {
    std::string out;
    // An odd trailing byte is ignored.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (u == 0 && stopAtNul)
            break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            // A high and low surrogate combine into one code point: D83D then DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            appendUtf8(out, c);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) {
        if (b == 0)
            break;
        // Each byte is taken as the code point of the same number, so 0xE9 becomes two UTF-8
        // bytes; the first NUL ends the string as its terminator.
        appendUtf8(out, static_cast<unsigned char>(b));
    }
    return out;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           upperAscii(s.substr(0, prefix.size())) == upperAscii(prefix);
}

// A quoted string at the start of `s` with \\ and \" escapes; a backslash before any other
// character is kept, so a hand-written "D:\Photos" still reads as meant. Advances `s`.
std::optional<std::string> readQuoted(std::string_view& s) {
    // On failure `s` is left untouched; it advances past the closing quote only on success, and a
    // string with no closing quote fails whole.
    if (s.empty() || s.front() != '"')
        return std::nullopt;
    std::string out;
    std::size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> readHexBytes(std::string_view s) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    // One or two hex digits between separators make one byte, so "0a,b" gives 0x0A and 0x0B; three
    // digits in a row, or any character other than a separator, fails the whole value, while empty
    // input gives no bytes.
    auto flush = [&]() {
        if (digits.empty())
            return true;
        if (digits.size() > 2)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
        digits.clear();
        return true;
    };
    for (const char c : s) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\r' || c == '\n') {
            if (!flush())
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!flush())
        return std::nullopt;
    return bytes;
}

std::optional<RegistryValue> readData(std::string_view data, bool unicodeFile) {
    RegistryValue value;
    data = trim(data);
    // A quoted value must end the data; anything after its closing quote makes the value
    // unreadable.
    if (!data.empty() && data.front() == '"') {
        auto text = readQuoted(data);
        if (!text || !trim(data).empty())
            return std::nullopt;
        value.kind = RegistryValue::Kind::Text;
        value.text = *text;
        return value;
    }
    if (startsWithNoCase(data, "dword:")) {
        const std::string_view digits = trim(data.substr(6));
        // At most eight hex digits, so "dword:0000001f" gives 31 and the value fits 32 bits.
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        for (const char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        value.kind = RegistryValue::Kind::DWord;
        value.dword = static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16));
        return value;
    }
    if (!startsWithNoCase(data, "hex"))
        return std::nullopt;
    data.remove_prefix(3);
    int type = 3; // REG_BINARY
    if (!data.empty() && data.front() == '(') {
        const auto close = data.find(')');
        // close == 1 rejects empty parentheses and close > 9 rejects more than eight type digits.
        if (close == std::string_view::npos || close == 1 || close > 9)
            return std::nullopt;
        const std::string digits(data.substr(1, close - 1));
        for (const char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        type = static_cast<int>(std::stoul(digits, nullptr, 16));
        data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':')
        return std::nullopt;
    auto bytes = readHexBytes(data.substr(1));
    if (!bytes)
        return std::nullopt;
    const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Types 1 and 2 become text decoded by the file's encoding; type 3 and any other type keep
    // their raw bytes, told apart by kind.
    switch (type) {
    case 1: // REG_SZ
    case 2: // REG_EXPAND_SZ
        value.kind = type == 1 ? RegistryValue::Kind::Text : RegistryValue::Kind::ExpandText;
        value.text = unicodeFile ? utf16leToUtf8(raw, true) : latin1ToUtf8(raw);
        return value;
    case 3:
        value.kind = RegistryValue::Kind::Binary;
        value.bytes = std::move(*bytes);
        return value;
    default:
        value.kind = RegistryValue::Kind::Other;
        value.bytes = std::move(*bytes);
        return value;
    }
}

} // namespace

RegistryStore RegistryStore::parse(std::string_view fileBytes) {
    std::string text;
    if (fileBytes.size() >= 2 && static_cast<unsigned char>(fileBytes[0]) == 0xFF &&
        static_cast<unsigned char>(fileBytes[1]) == 0xFE) {
        text = utf16leToUtf8(fileBytes.substr(2), false);
    } else {
        if (fileBytes.size() >= 3 && fileBytes.substr(0, 3) == "\xEF\xBB\xBF")
            fileBytes.remove_prefix(3);
        text = std::string(fileBytes);
    }

    RegistryStore store;
    std::optional<std::string> currentKey;
    // A REGEDIT4 header turns this off for the lines after it.
    bool unicodeFile = true; // REGEDIT4 files hold hex(2) strings in single bytes
    std::istringstream in(text);
    std::string physical;
    while (std::getline(in, physical)) {
        std::string line(trim(physical));
        // Long hex values continue on the next line after a trailing backslash.
        while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
               std::getline(in, physical)) {
            line.pop_back();
            line += trim(physical);
        }
        if (line.empty() || line.front() == ';')
            continue;
        if (line == "REGEDIT4") {
            unicodeFile = false;
            continue;
        }
        if (line.front() == '[') {
            // Every bracketed line closes the open key first, so values under a malformed or
            // foreign header are dropped rather than added to the key before it.
            currentKey.reset();
            if (line.back() != ']')
                continue;
            std::string_view path(line);
            path = path.substr(1, path.size() - 2);
            // A leading '-' removes the key and every key below it: removing "SOFTWARE\A" takes
            // "SOFTWARE\A\B" but not "SOFTWARE\AB", and an empty path clears the store.
            const bool remove = !path.empty() && path.front() == '-';
            if (remove)
                path.remove_prefix(1);
            constexpr std::string_view root = "HKEY_CURRENT_USER";
            if (!startsWithNoCase(path, root))
                continue;
            path.remove_prefix(root.size());
            // Rejects a root followed directly by other letters, such as "HKEY_CURRENT_USERX".
            if (!path.empty() && path.front() != '\\')
                continue;
            while (!path.empty() && path.front() == '\\')
                path.remove_prefix(1);
            const std::string upper = upperAscii(path);
            if (remove) {
                std::erase_if(store.keys_, [&](const auto& entry) {
                    return entry.first == upper || upper.empty() ||
                           entry.first.rfind(upper + "\\", 0) == 0;
                });
                continue;
            }
            // The key is created even with no values, so hasKey finds it.
            store.keys_[upper];
            currentKey = upper;
            continue;
        }
        if (!currentKey)
            continue;
        std::string_view rest(line);
        std::string name;
        // '@' names the default value, stored under the empty name.
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else {
            auto quoted = readQuoted(rest);
            if (!quoted)
                continue;
            name = *quoted;
        }
        rest = trim(rest);
        if (rest.empty() || rest.front() != '=')
            continue;
        rest.remove_prefix(1);
        Values& values = store.keys_[*currentKey];
        // "name"=- removes the value; data that cannot be read is skipped, leaving any earlier
        // value in place.
        if (trim(rest) == "-") {
            values.erase(upperAscii(name));
            continue;
        }
        if (auto value = readData(rest, unicodeFile))
            values[upperAscii(name)] = std::move(*value);
    }
    return store;
}

std::optional<std::string> xdgPicturesDir(std::string_view userDirsText, const std::string& home) {
    std::istringstream in{std::string(userDirsText)};
    std::string line;
    std::optional<std::string> result;
    // The last valid line wins; the key must start the trimmed line with no space before '='.
    while (std::getline(in, line)) {
        std::string_view s = trim(line);
        constexpr std::string_view key = "XDG_PICTURES_DIR=";
        if (s.rfind(key, 0) != 0)
            continue;
        s.remove_prefix(key.size());
        auto quoted = readQuoted(s);
        if (!quoted)
            continue;
        std::string path = *quoted;
        // "$HOME/Pictures" becomes home + "/Pictures"; with HOME unset, home is empty and this
        // gives "/Pictures".
        if (path.rfind("$HOME", 0) == 0)
            path = home + path.substr(5);
        if (!path.empty() && path.front() == '/')
            result = path;
    }
    return result;
}

RegistryStore RegistryStore::userDefault(const DriveMap& drives, HostFiles& files) {
    RegistryStore store;
    const char* home = std::getenv("HOME");
    const std::string homeDir = home ? home : "";
    const std::string userDirs =
        files.readHostFile(configHome() + "/user-dirs.dirs").value_or(std::string());
    const auto pictures = xdgPicturesDir(userDirs, homeDir);
    // The folder must exist, after following links, and a drive must hold it with names a drive
    // path can carry; otherwise the store stays empty.
    if (!pictures || !files.hostStatus(*pictures, true).isFolder())
        return store;
    const auto platformPath = drives.toPlatform(*pictures);
    if (!platformPath)
        return store;
    RegistryValue value;
    value.text = *platformPath;
    store.set(kShellFoldersKey, kMyPicturesValue, std::move(value));
    return store;
}

RegistryStore RegistryStore::load(const std::string& configFolder, const DriveMap& drives,
                                  HostFiles& files) {
    const std::optional<std::string> bytes = files.readHostFile(configFolder + "/HKCU.reg");
    // A readable export is used alone; the user-dirs default applies only without one.
    return bytes ? parse(*bytes) : userDefault(drives, files);
}

void RegistryStore::set(const std::string& keyPath, const std::string& name, RegistryValue value) {
    keys_[upperAscii(keyPath)][upperAscii(name)] = std::move(value);
}

bool RegistryStore::hasKey(const std::string& keyPath) const {
    std::string upper = upperAscii(keyPath);
    // Trailing backslashes are dropped, so "Software\" asks the same as "Software".
    while (!upper.empty() && upper.back() == '\\')
        upper.pop_back();
    if (keys_.count(upper))
        return true;
    // A key exists when any key below it does.
    const auto it = keys_.lower_bound(upper + "\\");
    return it != keys_.end() && it->first.rfind(upper + "\\", 0) == 0;
}

const RegistryValue* RegistryStore::value(const std::string& keyPath,
                                          const std::string& name) const {
    const auto key = keys_.find(upperAscii(keyPath));
    if (key == keys_.end())
        return nullptr;
    const auto it = key->second.find(upperAscii(name));
    return it == key->second.end() ? nullptr : &it->second;
}

std::optional<std::string> RegistryStore::readText(const std::string& keyPath,
                                                   const std::string& name) const {
    const RegistryValue* v = value(keyPath, name);
    if (!v)
        return std::nullopt;
    // A missing value gives nothing, but one of another kind throws, so callers can tell absent
    // from mistyped.
    if (!v->isText())
        throw ERegistryException("Invalid data type for '" + name + "'");
    return v->text;
}

} // namespace ombrel
