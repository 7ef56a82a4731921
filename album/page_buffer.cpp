/*
 * Turns the buffered lines into page bytes and writes them through the file system, which leaves
 * an identical file alone.
 */
#include "album/page_buffer.h"

#include "platform/file_system.h"
#include "platform/text.h"

namespace ombrel {

std::string PageBuffer::fileBytes() const {
    std::string bytes;
    for (const std::string& line : lines_) {
        bytes += toPageBytes(line);
        bytes += "\r\n";
    }
    return bytes;
}

void PageBuffer::write(FileSystem& fileSystem, const std::string& path) const {
    fileSystem.writeFileUnlessSame(path, fileBytes());
}

} // namespace ombrel
