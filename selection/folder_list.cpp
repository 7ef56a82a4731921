/*
 * Keeps the current folder of each drive and builds the rows of the folder list: the chain from
 * the drive root down to the current folder, then that folder's visible subfolders sorted by
 * upper-cased name.
 */
#include "selection/folder_list.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>

namespace ombrel {

std::string DriveFolders::currentOf(char drive) const {
    const auto it = folders_.find(drive);
    // A drive never entered yields its root, so 'E' gives "E:\".
    return it != folders_.end() ? it->second : std::string{drive, ':', '\\'};
}

void DriveFolders::remember(const std::string& folder) {
    // Keyed by the path's first character as written; a path without a drive root is ignored.
    if (!driveRootOf(folder).empty())
        folders_[folder[0]] = folder;
}

std::string normaliseFolderPath(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c == '\\' && !out.empty() && out.back() == '\\')
            continue;
        out += c;
    }
    // For example "c:\Photos\\2020\" becomes "C:\Photos\2020", and "c:" becomes "C:\"; the
    // trailing trim below stops at three characters, so a root keeps its backslash.
    if (!driveRootOf(out).empty()) {
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
        if (out.size() == 2)
            out += '\\';
    }
    while (out.size() > 3 && out.back() == '\\')
        out.pop_back();
    return out;
}

std::vector<FolderListEntry> folderListEntries(FileSystem& fileSystem, const std::string& folder) {
    std::vector<FolderListEntry> entries;
    if (folder.empty())
        return entries;
    const std::string root = folder.substr(0, 3);
    entries.push_back({root, root, 0, true});
    std::size_t start = 3;
    while (start < folder.size()) {
        std::size_t end = folder.find('\\', start);
        if (end == std::string::npos)
            end = folder.size();
        entries.push_back({folder.substr(start, end - start), folder.substr(0, end),
                           static_cast<int>(entries.size()), true});
        start = end + 1;
    }
    const int depth = static_cast<int>(entries.size());
    std::vector<FolderEntry> subfolders;
    for (FolderEntry& entry : fileSystem.listFolder(folder))
        if (entry.isFolder && !entry.hidden && !entry.system)
            subfolders.push_back(std::move(entry));
    std::stable_sort(subfolders.begin(), subfolders.end(), [](const auto& a, const auto& b) {
        return upperCaseKey(a.name) < upperCaseKey(b.name);
    });
    for (const FolderEntry& entry : subfolders)
        entries.push_back({entry.name, joinPath(folder, entry.name), depth, false});
    return entries;
}

} // namespace ombrel
