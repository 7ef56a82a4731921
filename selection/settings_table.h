#pragma once

#include "album/settings.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ombrel {

// How a setting's value is read from text and shown.
enum class SettingKind {
    Switch,     // on or off; its command-line option turns it away from its default
    Number,     // a whole number from `low` to `high`; remembered as its default too
    Text,       // one line of text, as typed
    FolderName, // text; on the command line, the name of one folder
    Entry,      // one of `entries`, or none (the empty text) where `noneAllowed`
    FolderPath, // a platform folder path, "X:\..."
};

using SettingMember = std::variant<bool AlbumSettings::*, int AlbumSettings::*,
                                   std::string AlbumSettings::*, PageStyle AlbumSettings::*>;

// The page styles by name, in the order of the enum.
inline constexpr std::array<const char*, 2> kPageStyleNames = {"classic", "modern"};

// One setting of AlbumSettings: what the command line, --help, the remembered choices and the
// wizard's controls know of it. The album folder and title have no row: the command line takes
// them as a host folder and a title that may be left to the scan, and nothing remembers them.
struct SettingRow {
    SettingMember member;
    SettingKind kind;
    // The command-line option and what it takes in --help ("N", "TEXT"); nullptr: no option,
    // or (valueName) an option that takes no value.
    const char* flag = nullptr;
    const char* valueName = nullptr;
    std::string help = {}; // its text in --help
    // The remembered-choices key and its line in that file (the file keeps the order it has
    // always had); nullptr: never remembered.
    const char* key = nullptr;
    int keyLine = 0;
    int low = 0; // Number
    int high = 0;
    std::span<const char* const> entries = {}; // Entry
    bool noneAllowed = false;                  // Entry
};

// Every setting, in the order --help lists them; the command line's own options (cli/options.cpp)
// are placed among them. A new setting is its member in AlbumSettings and one row here, and,
// where the wizard offers it, a control bound to it in TForm1::settingControls.
const std::vector<SettingRow>& settingRows();
// The row of `member`; throws std::out_of_range when it has none.
const SettingRow& settingRow(SettingMember member);

// The value as the remembered choices write it: "true" or "false", the number, the text, the
// entry's name.
std::string settingText(const SettingRow& row, const AlbumSettings& settings);
void setSwitch(const SettingRow& row, AlbumSettings& settings, bool on);
bool switchOf(const SettingRow& row, const AlbumSettings& settings);
void setText(const SettingRow& row, AlbumSettings& settings, std::string text);
void setNumber(const SettingRow& row, AlbumSettings& settings, int value);

// The position of `text` among an Entry setting's entries, -1 when it is none of them.
int findEntry(const SettingRow& row, std::string_view text);
// An Entry or Number setting as a list, as a list box shows it: the entries in order, or the
// numbers from low to high. The position of the settings' value in it; -1 for none.
int entryIndex(const SettingRow& row, const AlbumSettings& settings);
// Sets the value at `index`; for an entry of text, -1 is none, the empty text.
void setEntry(const SettingRow& row, AlbumSettings& settings, int index);

} // namespace ombrel
