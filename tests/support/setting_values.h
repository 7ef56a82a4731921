/*
 * Test helpers for album settings: describeSettings writes every member as a "name=value" line,
 * settingsDifference pairs the lines of two such descriptions to name the members that differ, and
 * awayFromDefault makes default settings with one table row's member changed, together with that
 * value as text. The pairing works because both descriptions list the members in the same fixed
 * order.
 */
#pragma once

#include "selection/settings_table.h"

#include <sstream>
#include <string>
#include <type_traits>
#include <variant>

namespace ombrel::test {

// Every member of the settings by name, one a line: two settings compare equal as text, and a
// difference names the member.
inline std::string describeSettings(const AlbumSettings& s) {
    const auto yes = [](bool on) { return std::string(on ? "yes" : "no"); };
    // Any style other than Modern is written as "classic".
    return "sourceFolder=" + s.sourceFolder + "\nalbumFolder=" + s.albumFolder +
           "\nalbumTitle=" + s.albumTitle + "\nshowTitle=" + yes(s.showTitle) +
           "\ncopyPictures=" + yes(s.copyPictures) + "\nimageSubfolder=" + s.imageSubfolder +
           "\nredirectPage=" + yes(s.redirectPage) + "\nconvertSpaces=" + yes(s.convertSpaces) +
           "\npicturesPerRow=" + std::to_string(s.picturesPerRow) + "\nfontFace=" + s.fontFace +
           "\nfontSize=" + s.fontSize + "\ntextColor=" + s.textColor +
           "\nbackgroundColor=" + s.backgroundColor +
           "\nstyle=" + (s.style == PageStyle::Modern ? "modern" : "classic") +
           "\ndisplaySize=" + std::to_string(s.displaySize) + "\nautoOrient=" + yes(s.autoOrient) +
           "\nshowCaptions=" + yes(s.showCaptions) + "\ndescription=" + s.description +
           "\nstripLocation=" + yes(s.stripLocation) + "\nzip=" + yes(s.zip) +
           "\nzipDisplayCopies=" + yes(s.zipDisplayCopies) + "\nbaseUrl=" + s.baseUrl +
           "\nshowDetails=" + yes(s.showDetails) + "\navif=" + yes(s.avif) + "\n";
}

// The members where `got` is not `expected`, one a line: "name=got, not expected"; empty when
// they agree.
inline std::string settingsDifference(const AlbumSettings& got, const AlbumSettings& expected) {
    std::istringstream gotLines(describeSettings(got));
    std::istringstream expectedLines(describeSettings(expected));
    std::string difference;
    // Lines pair by position, so a difference like got "zip=yes" and expected "zip=no" becomes
    // "zip=yes, not no".
    for (std::string a, b; std::getline(gotLines, a) && std::getline(expectedLines, b);)
        if (a != b)
            difference += a + ", not " + b.substr(b.find('=') + 1) + "\n";
    return difference;
}

// The default settings with `row`'s member away from its default, and that value as the
// command line (a switch takes none) and the remembered choices write it.
struct AwayValue {
    AlbumSettings settings;
    std::string text;
};

// Starts from default-constructed settings, so the member being changed always begins at its
// default.
inline AwayValue awayFromDefault(const SettingRow& row) {
    AwayValue away;
    // row.member holds one member pointer, and the lambda is instantiated for that member's type,
    // which picks one of the branches below.
    std::visit(
        [&](auto member) {
            auto& value = away.settings.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                value = !value;
                away.text = value ? "true" : "false";
            } else if constexpr (std::is_same_v<T, int>) {
                // Takes row.high, or row.low when the default already is high: with low 1, high 10
                // and default 10, the result is 1.
                value = value == row.high ? row.low : row.high;
                away.text = std::to_string(value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // An Entry takes the last entry, or the first when the default already equals the
                // last.
                if (row.kind == SettingKind::Entry)
                    away.text =
                        row.entries.back() == value ? row.entries.front() : row.entries.back();
                else if (row.kind == SettingKind::FolderPath)
                    away.text = "D:\\Pictures";
                else if (row.kind == SettingKind::FolderName)
                    away.text = "pictures";
                else if (row.member == SettingMember(&AlbumSettings::baseUrl))
                    away.text = "https://example.org/album/";
                else
                    away.text = "#123456, or so";
                // Each string kind stores exactly the text it reports.
                value = away.text;
            } else {
                const std::size_t last = row.entries.size() - 1;
                // The member's numeric value is read as an index into row.entries: with three
                // entries, 0 becomes 2, and 2 becomes 0.
                const std::size_t index = static_cast<std::size_t>(value) == last ? 0 : last;
                value = static_cast<T>(index);
                away.text = row.entries[index];
            }
        },
        row.member);
    return away;
}

} // namespace ombrel::test
