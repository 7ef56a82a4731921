#pragma once

#include "album/settings.h"
#include "platform/host_files.h"
#include "selection/picture_order.h"

#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

// What the wizard keeps from one run to the next when the user asks it to: the source folder,
// the picture order, and the choices of the folder and layout pages. The album folder, the title
// and the pictures' check flags belong to each folder and are never kept.
struct RememberedChoices {
    // The settings that have a remembered-choices key in the settings table, among them the
    // source folder (a platform path, empty when none is kept); the other members stay at their
    // defaults.
    AlbumSettings settings;
    PictureOrder order = PictureOrder::Name;
};

struct ChoicesRead {
    // Each value that was missing or could not be read is at its default.
    RememberedChoices choices;
    // Some line or value could not be read (a damaged or foreign file).
    bool someUnreadable = false;
};

// The file's text: a comment line, then one `key=value` line per choice.
std::string serialiseChoices(const RememberedChoices& choices);
// Never fails: what it cannot read falls back to the default and is flagged.
ChoicesRead parseChoices(std::string_view text);

// `configFolder` + "/choices.ini". The file is read, written and removed through `files`.
std::string choicesFilePath(const std::string& configFolder);
// Nothing when there is no file; a file that cannot be read is read as an unreadable one.
std::optional<ChoicesRead> loadChoices(HostFiles& files, const std::string& path);
// Replaces the file whole (the old one stays when that fails), making its folder first.
bool saveChoices(HostFiles& files, const std::string& path, const RememberedChoices& choices);
// True when no file is left.
bool forgetChoices(HostFiles& files, const std::string& path);

} // namespace ombrel
