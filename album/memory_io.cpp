#include "album/memory_io.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ombrel {

int readMemoryInput(void* opaque, std::uint8_t* buffer, int wanted) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const std::int64_t left = in->size - in->at;
    if (left <= 0)
        return AVERROR_EOF;
    const int count = static_cast<int>(std::min<std::int64_t>(left, wanted));
    std::memcpy(buffer, in->data + in->at, static_cast<std::size_t>(count));
    in->at += count;
    return count;
}

std::int64_t seekMemoryInput(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE)
        return in->size;
    const std::int64_t to = seekPosition(in->at, in->size, offset, whence);
    if (to >= 0)
        in->at = to;
    return to;
}

std::int64_t seekPosition(std::int64_t at, std::int64_t size, std::int64_t offset, int whence) {
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = at + offset;
        break;
    case SEEK_END:
        to = size + offset;
        break;
    default:
        return -1;
    }
    return to < 0 || to > size ? -1 : to;
}

} // namespace ombrel
