#pragma once

// A fresh temporary folder as drive C:, for the tests that load pictures from files and make
// thumbnails of them, and the white canvas a thumbnail starts from.
#include "album/raster.h"
#include "host_files.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace ombrel::test {

// C: is a fresh temporary folder.
class PictureFolderTest : public ::testing::Test {
protected:
    static DriveMap drivesFor(const TempDir& folder) {
        DriveMap drives;
        drives.add('C', folder.path());
        return drives;
    }

    // Writes `bytes` at C:\<name> (backslashes in `name` are folders) and returns that path.
    std::string put(const std::string& name, const std::string& bytes) {
        const std::string host = hostOf(name);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        writeHostFile(host, bytes);
        return "C:\\" + name;
    }

    std::string hostOf(const std::string& name) const {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return folder_.file(relative);
    }

    TempDir folder_;
    FileSystem fileSystem_{drivesFor(folder_)};
};

inline const RgbImage& whiteCanvas() {
    static const RgbImage white(kThumbnailWidth, kThumbnailHeight);
    return white;
}

} // namespace ombrel::test
