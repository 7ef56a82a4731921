#pragma once

#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// Whether a listed name is taken as a picture: its extension, from the last "." on, lowered in
// A..Z only, is ".jpg".
bool isPictureName(const std::string& name);
// With all media: a JPEG (.jpg, .jpeg), a still shown as a JPEG, or a video.
bool isMediaName(const std::string& name);

// The names of the folder's pictures in listing order: plain files, neither hidden nor system,
// whose name passes isPictureName, less the "-small.jpg" files that are thumbnails this program
// wrote. A folder that cannot be read lists nothing. With `allMedia`, names that pass
// isMediaName instead.
std::vector<std::string> listPictures(FileSystem& fileSystem, const std::string& sourceFolder,
                                      bool allMedia = false);

// Everything after the last backslash before the path's last character, or the whole path
// ("C:\" stays "C:\").
std::string defaultTitle(const std::string& sourceFolder);

// "Number of images found: " + line feed + count.
std::string pictureCountText(std::size_t count);

} // namespace ombrel
