#pragma once

#include <cstdint>

namespace ombrel {

// A clip's bytes in memory, as libavformat reads them through its callbacks.
struct MemoryInput {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t at = 0;
};

// The read and seek callbacks of an AVIOContext over a MemoryInput (its opaque pointer).
int readMemoryInput(void* opaque, std::uint8_t* buffer, int wanted);
std::int64_t seekMemoryInput(void* opaque, std::int64_t offset, int whence);

// The position `offset` and `whence` lead to from `at` in a stream of `size` bytes, or -1 past
// either end; `whence` as libavformat gives it (AVSEEK_SIZE is the caller's to answer).
std::int64_t seekPosition(std::int64_t at, std::int64_t size, std::int64_t offset, int whence);

} // namespace ombrel
