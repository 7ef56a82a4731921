#pragma once

#include "host_files.h"
#include "jpeg_fixtures.h"
#include "platform/file_system.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace ombrel::test {

// C: is the temporary folder.
inline DriveMap driveCOn(const TempDir& dir) {
    DriveMap drives;
    drives.add('C', dir.path());
    return drives;
}

// A baseline colour JPEG of a gradient from (r, g, b), so that sampling errors show.
inline std::string gradientJpeg(int width, int height, int r = 200, int g = 40, int b = 40) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.row(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(r);
            pixel[1] = static_cast<std::uint8_t>(g + (x * 150) / (width > 1 ? width : 1));
            pixel[2] = static_cast<std::uint8_t>(b + (y * 150) / height);
        }
    }
    return fixtures::encodeRgb(image, {fixtures::Subsampling::s420, 75});
}

// Fails every write or copy after `limit` bytes, as a full disk does.
class FullDiskFileSystem : public FileSystem {
public:
    FullDiskFileSystem(DriveMap drives, std::size_t limit)
        : FileSystem(std::move(drives)), left_(limit) {}

protected:
    long writeSome(int fd, const char* data, std::size_t size) override {
        if (left_ == 0)
            return -1;
        return counted(FileSystem::writeSome(fd, data, std::min(size, left_)));
    }
    long copySome(int from, int to, std::size_t size) override {
        if (left_ == 0)
            return -1;
        return counted(FileSystem::copySome(from, to, std::min(size, left_)));
    }

private:
    long counted(long n) {
        if (n > 0)
            left_ -= static_cast<std::size_t>(n);
        return n;
    }
    std::size_t left_;
};

} // namespace ombrel::test
