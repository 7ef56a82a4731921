/*
 * Lets libavformat demux a clip held in memory. openMemoryClip wraps a MemoryInput in a read-only
 * AVIOContext whose read and seek callbacks copy bytes from the input and move its position. It
 * then opens the context with only two demuxers allowed. The callbacks reach the MemoryInput
 * through the opaque pointer, so the input must outlive the context, and freeMemoryIo releases the
 * context and its buffer.
 */
#include "album/memory_io.h"

#include "platform/errors.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ombrel {

namespace {

constexpr int kIoBufferSize = 1 << 16;

int readMemoryInput(void* opaque, std::uint8_t* buffer, int wanted) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const std::int64_t left = in->size - in->at;
    if (left <= 0)
        return AVERROR_EOF;
    // Copies what is left, up to `wanted`: with 10 bytes left and 65536 wanted it returns 10, and
    // the next call returns AVERROR_EOF.
    const int count = static_cast<int>(std::min<std::int64_t>(left, wanted));
    std::memcpy(buffer, in->data + in->at, static_cast<std::size_t>(count));
    in->at += count;
    return count;
}

std::int64_t seekMemoryInput(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    return seekWithin(in->at, in->size, offset, whence);
}

} // namespace

std::int64_t seekWithin(std::int64_t& at, std::int64_t size, std::int64_t offset, int whence) {
    std::int64_t to = 0;
    // AVSEEK_FORCE is masked off, so a forced seek is handled like a plain one.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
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
    // A target equal to size is accepted: it is the end, where the next read reports EOF.
    if (to < 0 || to > size)
        return -1;
    at = to;
    return to;
}

AVFormatContext* openMemoryClip(MemoryInput& input, AVIOContext*& io) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    // A write flag of 0 and no write callback make the context read-only.
    io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, &input, readMemoryInput, nullptr,
                                     seekMemoryInput)
                : nullptr;
    if (!io) {
        av_free(buffer);
        throw EOutOfResources("Out of system resources");
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        throw EOutOfResources("Out of system resources");
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->format_whitelist = av_strdup("mov,matroska");
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0)
        return nullptr; // freed by the failed open
    return format;
}

void freeMemoryIo(AVIOContext*& io) {
    if (io)
        av_freep(&io->buffer);
    avio_context_free(&io);
}

} // namespace ombrel
