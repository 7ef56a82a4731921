#pragma once

#include <cstdint>

struct AVFormatContext;
struct AVIOContext;

namespace ombrel {

// A clip's bytes in memory, as libavformat reads them through its callbacks.
struct MemoryInput {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t at = 0;
};

// Moves `at` in a stream of `size` bytes as libavformat asks (AVSEEK_SIZE is answered with the
// size): the new position, or -1, `at` unchanged, past either end.
std::int64_t seekWithin(std::int64_t& at, std::int64_t size, std::int64_t offset, int whence);

// The clip in `input` opened with the two demuxers clips come in and no other: hostile bytes
// reach no other demuxer, and a picture under a clip's name is no clip. Its streams are not
// looked at yet. `io` is set even when the open
// fails, and is the caller's to free with freeMemoryIo once the context is closed. Nothing when
// neither demuxer takes the bytes; throws EOutOfResources when memory runs out.
AVFormatContext* openMemoryClip(MemoryInput& input, AVIOContext*& io);
// Frees a byte stream made for openMemoryClip or for writing, with its buffer.
void freeMemoryIo(AVIOContext*& io);

} // namespace ombrel
