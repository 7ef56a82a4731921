/*
 * Picks the picture or media files of one folder by name and listing flags. Also derives an
 * album's default title and the found-count text.
 */
#include "selection/folder_scan.h"

#include "album/media_kinds.h"
#include "album/thumbnail.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace ombrel {

bool isPictureName(const std::string& name) {
    const auto dot = name.rfind('.');
    // A backslash or colon after the last dot means that dot lies in a folder or drive part, as in
    // "a.b\c", so the name has no extension.
    if (dot == std::string::npos || name.find_first_of("\\:", dot) != std::string::npos)
        return false;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == ".jpg";
}

bool isMediaName(const std::string& name) {
    return mediaKindOfName(name) != MediaKind::None;
}

namespace {

bool isThumbnailName(const std::string& name) {
    static const std::string suffix = "-small.jpg";
    if (name.size() < suffix.size())
        return false;
    // Compares the last ten characters with A..Z lowered, so "IMG-SMALL.JPG" matches.
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = name[name.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> listPictures(FileSystem& fileSystem, const std::string& sourceFolder,
                                      bool allMedia) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : fileSystem.listFolder(sourceFolder)) {
        if (entry.isFolder || entry.hidden || entry.system ||
            !(allMedia ? isMediaName(entry.name) : isPictureName(entry.name)))
            continue;
        // Thumbnails a run wrote beside the pictures would otherwise get thumbnails of their
        // own on every re-run.
        if (isThumbnailName(entry.name) &&
            isEarlierThumbnail(fileSystem, joinPath(sourceFolder, entry.name)))
            continue;
        names.push_back(entry.name);
    }
    return names;
}

// Traced: "C:\Photos\2020" gives "2020"; "C:\Photos\" gives "Photos\" because the final backslash
// is skipped; "C:\" has no backslash before its last character and is returned whole, as is any
// path shorter than two characters.
std::string defaultTitle(const std::string& sourceFolder) {
    // The last character is never looked at, so a drive root keeps its whole path.
    for (std::size_t i = sourceFolder.size() >= 2 ? sourceFolder.size() - 1 : 0; i-- > 0;)
        if (sourceFolder[i] == '\\')
            return sourceFolder.substr(i + 1);
    return sourceFolder;
}

std::string pictureCountText(std::size_t count) {
    return "Number of images found: \n" + std::to_string(count);
}

} // namespace ombrel
