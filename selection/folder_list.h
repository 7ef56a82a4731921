#pragma once

#include <map>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// The last folder entered on each drive, for the life of the process: changing to a drive
// returns there, and to its root the first time.
class DriveFolders {
public:
    std::string currentOf(char drive) const;
    void remember(const std::string& folder);

private:
    std::map<char, std::string> folders_;
};

// The form of `path` a folder list keeps: drive letter upper-cased, runs of backslashes as one,
// no trailing backslash but at a drive root.
std::string normaliseFolderPath(const std::string& path);

struct FolderListEntry {
    std::string name;
    std::string path;  // the folder it enters
    int depth = 0;     // its indent in the list
    bool open = false; // the current folder or one on the way down to it
};

// What the folder list shows for `folder` (normalised): the drive root, each folder on the way
// down, the folder itself, then its visible subfolders by upper-cased name. The current folder
// is the last open entry.
std::vector<FolderListEntry> folderListEntries(FileSystem& fileSystem, const std::string& folder);

} // namespace ombrel
