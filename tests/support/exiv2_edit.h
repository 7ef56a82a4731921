#pragma once

// A picture's metadata changed by the metadata library itself, as tools write it.
#include <exiv2/exiv2.hpp>

#include <functional>
#include <string>

namespace ombrel::test {

// The picture with its metadata changed by `edit`, written by the library.
inline std::string editedByExiv2(const std::string& jpeg,
                                 const std::function<void(Exiv2::Image&)>& edit) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(jpeg.data()), static_cast<long>(jpeg.size()));
    image->readMetadata();
    edit(*image);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf bytes = io.read(static_cast<long>(io.size()));
    io.close();
    return std::string(reinterpret_cast<const char*>(bytes.pData_),
                       static_cast<std::size_t>(bytes.size_));
}

} // namespace ombrel::test
