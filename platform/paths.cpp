/*
 * Translates between drive paths of the form "X:\a\b" and host paths through a map from drive
 * letters to host folder roots, and gives the host folders for settings and cached data. A
 * DriveMap is filled from a drives file by parse, or falls back to C: over "/"; add normalizes
 * each root, so toHost and toPlatform can treat roots as plain strings. toHost appends the
 * backslash-separated parts of a path to its drive's root, and toPlatform picks the longest root
 * holding a host path and rebuilds the drive path from the rest.
 */
#include "platform/paths.h"

#include "platform/text.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace ombrel {

namespace {

// Only a letter followed by a colon counts; the letter comes back upper-cased, and 0 tells callers
// the text is not a drive path.
char driveLetterOf(const std::string& platformPath) {
    if (platformPath.size() >= 2 && platformPath[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(platformPath[0])))
        return upperAscii(platformPath[0]);
    return 0;
}

} // namespace

DriveMap DriveMap::hostDefault() {
    DriveMap map;
    map.add('C', "/");
    return map;
}

DriveMap DriveMap::parse(const std::string& text) {
    DriveMap map;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Each line is trimmed first, so indented lines and lines with stray spaces around the
        // root still read.
        line = std::string(trim(line));
        if (line.empty() || line[0] == '#')
            continue;
        const char letter = driveLetterOf(line);
        if (!letter)
            continue;
        // Everything after "X:" is trimmed, so "D: /media/usb" and "D:/media/usb" both give the
        // root "/media/usb"; a root that is not absolute drops the line, and a later line for the
        // same letter replaces an earlier one.
        const std::string root(trim(std::string_view(line).substr(2)));
        if (!root.empty() && root[0] == '/')
            map.add(letter, root);
    }
    return map;
}

DriveMap DriveMap::fromConfigFolder(const std::string& configFolder, HostFiles& files) {
    const std::optional<std::string> text = files.readHostFile(configFolder + "/drives");
    // A file that is read but holds no valid line gives an empty map, under which no path maps;
    // only an unreadable file falls back to C: over "/".
    return text ? parse(*text) : hostDefault();
}

void DriveMap::add(char letter, std::string hostRoot) {
    // Normalizing here strips trailing slashes and makes relative roots absolute against the
    // current folder, which the prefix test in toPlatform relies on.
    roots_[upperAscii(letter)] = normalHostPath(hostRoot);
}

std::vector<char> DriveMap::letters() const {
    std::vector<char> result;
    for (const auto& [letter, root] : roots_)
        result.push_back(letter);
    return result;
}

std::optional<std::string> DriveMap::hostRoot(char letter) const {
    const auto it = roots_.find(upperAscii(letter));
    if (it == roots_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> DriveMap::toHost(const std::string& platformPath) const {
    const char letter = driveLetterOf(platformPath);
    if (!letter)
        return std::nullopt;
    const auto root = hostRoot(letter);
    if (!root)
        return std::nullopt;
    std::string host = *root;
    // Parts are taken from just after "X:", skipping each run of backslashes: with C: over "/",
    // "C:\\Photos\a.jpg" gives "/Photos/a.jpg", and "C:\" alone gives the root itself.
    std::size_t i = 2;
    while (i < platformPath.size()) {
        while (i < platformPath.size() && platformPath[i] == '\\')
            ++i;
        const std::size_t end = platformPath.find('\\', i);
        const std::string part =
            platformPath.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (!part.empty()) {
            // Needed only for the root "/", which already ends in a slash; other roots never do
            // after normalization.
            if (host.back() != '/')
                host += '/';
            host += part;
        }
        if (end == std::string::npos)
            break;
        i = end;
    }
    return host;
}

std::optional<std::string> DriveMap::toPlatform(const std::string& hostPath) const {
    const std::string host = normalHostPath(hostPath);
    const std::pair<const char, std::string>* best = nullptr;
    for (const auto& entry : roots_) {
        const std::string& root = entry.second;
        // A root holds the path when it is "/", equal to it, or a prefix followed by '/', so
        // "/media/usb2" is not inside "/media/usb".
        const bool inside = root == "/" || host == root ||
                            (host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
                             host[root.size()] == '/');
        // The longest root wins: with C: over "/" and D: over "/media/usb", "/media/usb/x" becomes
        // "D:\x"; two letters over one root go to the lower letter.
        if (inside && (!best || root.size() > best->second.size()))
            best = &entry;
    }
    if (!best)
        return std::nullopt;
    std::string rest = host.substr(best->second == "/" ? 0 : best->second.size());
    std::string platform{best->first, ':', '\\'};
    std::size_t i = 0;
    bool first = true;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == '/')
            ++i;
        if (i >= rest.size())
            break;
        std::size_t end = rest.find('/', i);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(i, end - i);
        // One part a drive path cannot hold makes the whole path unmappable rather than changed.
        if (!isRepresentableName(part))
            return std::nullopt;
        if (!first)
            platform += '\\';
        platform += part;
        first = false;
        i = end;
    }
    return platform;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
}

std::string driveRootOf(const std::string& platformPath) {
    const char letter = driveLetterOf(platformPath);
    if (!letter)
        return {};
    return std::string{letter, ':', '\\'};
}

std::string configHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A value that is not absolute is ignored; HOME unset or empty gives "/.config".
    if (xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/.config";
}

std::string configFolder() {
    return configHome() + "/ombrel-photo-album";
}

std::string cacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/ombrel-photo-album";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/.cache/ombrel-photo-album";
}

bool isRepresentableName(const std::string& name) {
    if (name.empty() || !isValidUtf8(name))
        return false;
    for (const unsigned char c : name) {
        // Rejects every control byte below 0x20 and DEL.
        if (c < 0x20 || c == 0x7F)
            return false;
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

std::string normalHostPath(const std::string& hostPath) {
    std::filesystem::path p(hostPath);
    if (p.is_relative())
        p = std::filesystem::current_path() / p;
    // lexically_normal resolves "." and ".." without consulting the disk, so links are not
    // followed.
    std::string s = p.lexically_normal().string();
    // The size check keeps "/" itself from being emptied.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace ombrel
