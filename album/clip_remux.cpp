#include "album/clip_remux.h"

#include "album/media_kinds.h"
#include "album/memory_io.h"
#include "platform/errors.h"
#include "platform/file_system.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ombrel {

std::optional<ClipContainer> clipContainerOfName(std::string_view name) {
    const std::string extension = mediaExtensionOf(name);
    if (extension == "mp4" || extension == "m4v")
        return ClipContainer::Mp4;
    if (extension == "mov")
        return ClipContainer::Mov;
    if (extension == "webm")
        return ClipContainer::Webm;
    return std::nullopt;
}

namespace {

constexpr int kIoBufferSize = 1 << 16;

const char* muxerName(ClipContainer container) {
    switch (container) {
    case ClipContainer::Mov:
        return "mov";
    case ClipContainer::Webm:
        return "webm";
    case ClipContainer::Mp4:
        break;
    }
    return "mp4";
}

// What a stream carries beside its packets that playing it needs: how it is turned, how it is
// laid out for the eyes, the light it was mastered for. Nothing here can hold a text.
constexpr std::array<AVPacketSideDataType, 7> kPlaybackSideData = {
    AV_PKT_DATA_DISPLAYMATRIX,       AV_PKT_DATA_STEREO3D,
    AV_PKT_DATA_SPHERICAL,           AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
    AV_PKT_DATA_CONTENT_LIGHT_LEVEL, AV_PKT_DATA_DOVI_CONF,
    AV_PKT_DATA_AUDIO_SERVICE_TYPE,
};

// Where the muxer's bytes go. The MP4 muxer goes back to fill in sizes, so it seeks.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    int error = 0; // the errno of a write that failed
};

// Counts the bytes, keeps none: the trial that tells whether a clip can be rewritten.
class Nowhere : public Sink {
public:
    bool write(const std::uint8_t*, std::size_t size) override {
        at_ += static_cast<std::int64_t>(size);
        size_ = std::max(size_, at_);
        return true;
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        return seekWithin(at_, size_, offset, whence);
    }

private:
    std::int64_t at_ = 0;
    std::int64_t size_ = 0;
};

class Memory : public Sink {
public:
    bool write(const std::uint8_t* data, std::size_t size) override {
        const auto at = static_cast<std::size_t>(at_);
        if (bytes.size() < at + size)
            bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
        at_ += static_cast<std::int64_t>(size);
        return true;
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        return seekWithin(at_, static_cast<std::int64_t>(bytes.size()), offset, whence);
    }
    std::string bytes;

private:
    std::int64_t at_ = 0;
};

// The hidden file the file system renames into place, written through its own seam.
class Descriptor : public Sink {
public:
    Descriptor(FileSystem& fileSystem, int fd) : fileSystem_(fileSystem), fd_(fd) {}
    bool write(const std::uint8_t* data, std::size_t size) override {
        if (fileSystem_.writeAll(fd_, {reinterpret_cast<const char*>(data), size}))
            return true;
        error = errno ? errno : EIO;
        return false;
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
        }
        const off_t to = ::lseek(fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        if (to < 0)
            error = errno;
        return to;
    }

private:
    FileSystem& fileSystem_;
    int fd_;
};

int writeOutput(void* opaque, std::uint8_t* buffer, int size) {
    auto* sink = static_cast<Sink*>(opaque);
    if (size <= 0)
        return 0;
    return sink->write(buffer, static_cast<std::size_t>(size)) ? size : AVERROR(sink->error);
}

std::int64_t seekOutput(void* opaque, std::int64_t offset, int whence) {
    return static_cast<Sink*>(opaque)->seek(offset, whence);
}

void quietLibrary() {
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

// The codec tag is kept where the container takes it ("hvc1" rather than the muxer's own
// "hev1", which some players refuse), and left to the muxer where it does not.
unsigned int keptCodecTag(const AVOutputFormat& format, const AVCodecParameters& parameters) {
    unsigned int tag = 0;
    if (!format.codec_tag ||
        av_codec_get_id(format.codec_tag, parameters.codec_tag) == parameters.codec_id ||
        !av_codec_get_tag2(format.codec_tag, parameters.codec_id, &tag))
        return parameters.codec_tag;
    return 0;
}

// Only the time a clip was made is carried over: it orders clips and tells nothing of where.
void keepCreationTime(const AVDictionary* from, AVDictionary** to) {
    if (const AVDictionaryEntry* entry = av_dict_get(from, "creation_time", nullptr, 0))
        av_dict_set(to, "creation_time", entry->value, 0);
}

// One rewrite of a clip from memory into a sink; false when the clip cannot be rewritten or the
// sink fails (its error says which).
class Remux {
public:
    Remux(const std::string& bytes, ClipContainer container, Sink& sink)
        : input_{reinterpret_cast<const std::uint8_t*>(bytes.data()),
                 static_cast<std::int64_t>(bytes.size())},
          container_(container), sink_(sink) {}
    ~Remux() {
        // The contexts before the byte streams they use, which they do not own.
        avformat_close_input(&in_);
        avformat_free_context(out_);
        freeMemoryIo(inIo_);
        freeMemoryIo(outIo_);
        av_packet_free(&packet_);
    }
    Remux(const Remux&) = delete;
    Remux& operator=(const Remux&) = delete;

    bool run() {
        quietLibrary();
        return input_.size > 0 && open() && addStreams() && copyPackets();
    }

private:
    bool open() {
        in_ = openMemoryClip(input_, inIo_);
        if (!in_)
            return false;
        if (avformat_find_stream_info(in_, nullptr) < 0)
            return false;
        if (avformat_alloc_output_context2(&out_, nullptr, muxerName(container_), nullptr) < 0)
            return false;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
        outIo_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, &sink_, nullptr, writeOutput,
                                             seekOutput)
                        : nullptr;
        if (!outIo_) {
            av_free(buffer);
            throw EOutOfResources("Out of system resources");
        }
        out_->pb = outIo_;
        // No library version, no random identifiers: the same clip comes out the same.
        out_->flags |= AVFMT_FLAG_BITEXACT;
        keepCreationTime(in_->metadata, &out_->metadata);
        packet_ = av_packet_alloc();
        if (!packet_)
            throw EOutOfResources("Out of system resources");
        return true;
    }

    bool addStreams() {
        mapped_.assign(in_->nb_streams, -1);
        for (unsigned int i = 0; i < in_->nb_streams; ++i) {
            const AVStream* in = in_->streams[i];
            const AVCodecParameters& parameters = *in->codecpar;
            if ((parameters.codec_type != AVMEDIA_TYPE_VIDEO &&
                 parameters.codec_type != AVMEDIA_TYPE_AUDIO) ||
                (in->disposition & AV_DISPOSITION_ATTACHED_PIC))
                continue;
            if (avformat_query_codec(out_->oformat, parameters.codec_id, FF_COMPLIANCE_NORMAL) != 1)
                return false;
            AVStream* out = avformat_new_stream(out_, nullptr);
            if (!out || avcodec_parameters_copy(out->codecpar, &parameters) < 0)
                throw EOutOfResources("Out of system resources");
            out->codecpar->codec_tag = keptCodecTag(*out_->oformat, parameters);
            out->time_base = in->time_base;
            out->avg_frame_rate = in->avg_frame_rate;
            out->disposition = in->disposition;
            keepCreationTime(in->metadata, &out->metadata);
            for (const AVPacketSideDataType type : kPlaybackSideData) {
                std::size_t size = 0;
                const std::uint8_t* data = av_stream_get_side_data(in, type, &size);
                if (!data || size == 0)
                    continue;
                std::uint8_t* copy = av_stream_new_side_data(out, type, size);
                if (!copy)
                    throw EOutOfResources("Out of system resources");
                std::memcpy(copy, data, size);
            }
            mapped_[i] = out->index;
        }
        if (out_->nb_streams == 0)
            return false;
        return avformat_write_header(out_, nullptr) >= 0;
    }

    bool copyPackets() {
        for (;;) {
            const int read = av_read_frame(in_, packet_);
            if (read == AVERROR_EOF)
                break;
            if (read < 0)
                return false;
            const unsigned int from = static_cast<unsigned int>(packet_->stream_index);
            if (from >= mapped_.size() || mapped_[from] < 0) {
                av_packet_unref(packet_);
                continue;
            }
            const int to = mapped_[from];
            av_packet_rescale_ts(packet_, in_->streams[from]->time_base,
                                 out_->streams[to]->time_base);
            packet_->stream_index = to;
            packet_->pos = -1;
            if (av_interleaved_write_frame(out_, packet_) < 0)
                return false;
        }
        if (av_write_trailer(out_) < 0)
            return false;
        avio_flush(outIo_);
        return outIo_->error == 0 && sink_.error == 0;
    }

    MemoryInput input_;
    ClipContainer container_;
    Sink& sink_;
    AVIOContext* inIo_ = nullptr;
    AVIOContext* outIo_ = nullptr;
    AVFormatContext* in_ = nullptr;
    AVFormatContext* out_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<int> mapped_; // the output stream of each input stream, or -1
};

} // namespace

bool clipRewritable(const std::string& bytes, ClipContainer container) {
    Nowhere nowhere;
    return Remux(bytes, container, nowhere).run();
}

std::optional<std::string> clipWithoutMetadata(const std::string& bytes, ClipContainer container) {
    Memory memory;
    if (!Remux(bytes, container, memory).run())
        return std::nullopt;
    return std::move(memory.bytes);
}

void writeClipWithoutMetadata(FileSystem& fileSystem, const std::string& path,
                              const std::string& bytes, ClipContainer container) {
    bool unreadable = false;
    try {
        fileSystem.writeFileFrom(path, [&](int fd, int& error) {
            // Nothing may be thrown through here: the hidden file is removed only on false.
            try {
                Descriptor sink(fileSystem, fd);
                if (Remux(bytes, container, sink).run())
                    return true;
                unreadable = sink.error == 0;
                error = unreadable ? EINVAL : sink.error;
            } catch (const std::exception&) {
                error = ENOMEM;
            }
            return false;
        });
    } catch (const EWriteError&) {
        if (unreadable)
            throw EInvalidGraphic("The clip cannot be written again without its metadata: ", path);
        throw;
    }
}

} // namespace ombrel
