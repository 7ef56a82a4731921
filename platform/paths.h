#pragma once

#include "platform/host_files.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

// Drive letters over host folders. A platform path "X:\a\b" names "<root of X>/a/b"; a run of
// backslashes is one separator, so the doubled backslash of a drive-root join names the same
// place as a single one.
class DriveMap {
public:
    // Only C: = "/".
    static DriveMap hostDefault();
    // The `drives` file of the config folder ("D: /media/usb" lines, blank lines and # comments);
    // without that file, hostDefault(). Read through host files, not a FileSystem: the map is
    // what a FileSystem is made from.
    static DriveMap fromConfigFolder(const std::string& configFolder,
                                     HostFiles& files = realHostFiles());
    static DriveMap parse(const std::string& text);

    void add(char letter, std::string hostRoot);
    std::vector<char> letters() const; // upper-case, sorted
    std::optional<std::string> hostRoot(char letter) const;

    // Empty when the path names no known drive or is not a drive path.
    std::optional<std::string> toHost(const std::string& platformPath) const;
    // Through the longest matching drive root; empty when no drive holds the host path or a
    // folder name on the way cannot be written in a platform path.
    std::optional<std::string> toPlatform(const std::string& hostPath) const;

private:
    std::map<char, std::string> roots_;
};

// folder + "\" + name: below a drive root this gives two backslashes in a row, by design.
std::string joinPath(const std::string& folder, const std::string& name);

// The drive root of a platform path ("C:\"), or empty.
std::string driveRootOf(const std::string& platformPath);

// ${XDG_CONFIG_HOME:-$HOME/.config}: the user's configuration, shared with other programs.
std::string configHome();

// configHome() + "/ombrel-photo-album"
std::string configFolder();

// ${XDG_CACHE_HOME:-$HOME/.cache}/ombrel-photo-album: what the program keeps between runs to
// save work, never needed for a right result.
std::string cacheFolder();

// Whether a name can be held by a platform path: valid UTF-8, no control character and none of
// \ / : * ? " < > |.
bool isRepresentableName(const std::string& name);

// Makes a host path absolute and lexically normal (no ".", "..", doubled or trailing slashes).
std::string normalHostPath(const std::string& hostPath);

} // namespace ombrel
