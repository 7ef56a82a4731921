#pragma once

#include "platform/paths.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

inline constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kMyPicturesValue = "My Pictures";

struct RegistryValue {
    enum class Kind { Text, ExpandText, DWord, Binary, Other };
    Kind kind = Kind::Text;
    std::string text;                // Text and ExpandText, UTF-8
    std::uint32_t dword = 0;         // DWord
    std::vector<std::uint8_t> bytes; // Binary and Other, as stored
    bool operator==(const RegistryValue&) const = default;

    bool isText() const { return kind == Kind::Text || kind == Kind::ExpandText; }
};

// The HKEY_CURRENT_USER store, read-only. Key paths are relative to that root ("Software\...");
// key and value names compare without regard to ASCII letter case, as the registry does.
class RegistryStore {
public:
    // The text that registry editors export: UTF-16LE after an FF FE byte-order mark, UTF-8
    // otherwise. Never throws: lines it cannot read are skipped, keys outside
    // HKEY_CURRENT_USER are ignored.
    static RegistryStore parse(std::string_view fileBytes);

    // HKCU.reg in the config folder; without that file, the store holding only "My Pictures" =
    // the user's XDG pictures folder in drive form, when that folder exists and a drive holds it.
    // Both files and the folder are looked at through `files`.
    static RegistryStore load(const std::string& configFolder, const DriveMap& drives,
                              HostFiles& files);
    static RegistryStore userDefault(const DriveMap& drives, HostFiles& files);

    void set(const std::string& keyPath, const std::string& name, RegistryValue value);

    bool hasKey(const std::string& keyPath) const;
    // Null when the key or the value is missing.
    const RegistryValue* value(const std::string& keyPath, const std::string& name) const;

    // Missing key or value: nullopt. A value that is not text throws ERegistryException
    // "Invalid data type for '<name>'".
    std::optional<std::string> readText(const std::string& keyPath, const std::string& name) const;

private:
    using Values = std::map<std::string, RegistryValue>; // by upper-cased name
    std::map<std::string, Values> keys_;                 // by upper-cased path
};

// XDG_PICTURES_DIR from the text of user-dirs.dirs, with $HOME expanded; nullopt when unset.
std::optional<std::string> xdgPicturesDir(std::string_view userDirsText, const std::string& home);

} // namespace ombrel
