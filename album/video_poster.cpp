/*
 * Opens a clip held in memory with FFmpeg's libraries, reads its facts, and decodes frames to pick
 * a poster. Clip owns the I/O, format and decoder contexts, which it frees on destruction or when
 * its constructor fails. facts() only reads the container and stream parameters, while
 * posterFrame() creates the decoder and reads packets. The public functions first silence library
 * logging once, then build a Clip. readVideoPoster turns the chosen frame upright through the EXIF
 * orientation of the stream's turn, and the JPEG functions encode it at quality 90 with the output
 * mark.
 */
#include "album/video_poster.h"

#include "album/jpeg_encoder.h"
#include "album/memory_io.h"
#include "album/output_mark.h"
#include "album/still_decoder.h"
#include "platform/errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace ombrel {

namespace {

// A poster is looked for this far into the clip, and a frame darker than this on average is
// passed over.
constexpr double kPosterSearchSeconds = 3.0;
// Compared with the mean of all RGB channel bytes, and mapped onto luma levels in nearBlackByLuma.
constexpr int kNearBlack = 24;
// Packets read before giving up, so that a hostile clip cannot keep the decoder busy.
constexpr int kMaxPackets = 2000;

// The codecs cameras and phones record clips in.
bool isClipCodec(AVCodecID id) {
    // A stream whose codec is not listed is refused in open, even when the library could decode
    // it.
    switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_PRORES:
        return true;
    default:
        return false;
    }
}

// Every reason a clip cannot be read becomes one EInvalidGraphic, with the reason appended.
[[noreturn]] void failVideo(const std::string& why) {
    throw EInvalidGraphic("The clip cannot be read: " + why);
}

// The clip opened from memory, its video stream and a decoder for it.
class Clip {
public:
    explicit Clip(const std::string& bytes)
        : input_{reinterpret_cast<const std::uint8_t*>(bytes.data()),
                 static_cast<std::int64_t>(bytes.size())} {
        // Empty bytes are refused before any library call.
        if (bytes.empty())
            failVideo("the file is empty");
        // A constructor that throws runs no destructor: what it made is let go here.
        try {
            open();
        } catch (...) {
            release();
            throw;
        }
    }
    ~Clip() { release(); }
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    // Valid only after open succeeded, with stream_ at 0 or more.
    AVStream* stream() const { return format_->streams[stream_]; }

private:
    // In order: open the container, probe the streams so that codec parameters and duration are
    // filled, then pick the best video stream and its decoder. A negative index means there is
    // none.
    void open() {
        format_ = openMemoryClip(input_, io_);
        if (!format_)
            failVideo("no container the library knows");
        if (avformat_find_stream_info(format_, nullptr) < 0)
            failVideo("its streams cannot be read");
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec_, 0);
        if (stream_ < 0 || !codec_ || !isClipCodec(codec_->id))
            failVideo("it has no video stream the library can decode");
    }

    // avcodec_free_context and avformat_close_input accept null and reset the pointer, so release
    // works after a partial open.
    void release() {
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
        freeMemoryIo(io_);
    }

public:
    VideoFacts facts() const {
        VideoFacts facts;
        const AVCodecParameters* parameters = stream()->codecpar;
        facts.size = {parameters->width, parameters->height};
        // The duration is in AV_TIME_BASE units, and only a known, positive value is used;
        // otherwise seconds stays 0.
        if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
            facts.seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
        if (const std::uint8_t* matrix =
                av_stream_get_side_data(stream(), AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
            // The library gives the turn anticlockwise; the clip is shown turned the other way.
            const double angle =
                av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
            if (!std::isnan(angle)) {
                // The angle is negated to clockwise and rounded to quarter turns. For example, -90
                // gives quarter 1, so 90; +90 gives quarter -1, so ((-1 % 4) + 4) % 4 = 3, so 270.
                const int quarter = static_cast<int>(std::lround(-angle / 90.0));
                facts.turnedClockwise = ((quarter % 4) + 4) % 4 * 90;
            }
        }
        // A quarter or three-quarter turn shows the frame on its side, so width and height swap.
        if (facts.turnedClockwise == 90 || facts.turnedClockwise == 270)
            std::swap(facts.size.width, facts.size.height);
        facts.codec = codec_->name ? codec_->name : "";
        const std::string container = format_->iformat->name ? format_->iformat->name : "";
        const bool webm = container.find("webm") != std::string::npos ||
                          container.find("matroska") != std::string::npos;
        const AVCodecID id = parameters->codec_id;
        // In a WebM or Matroska container VP8, VP9 and AV1 count as playable; in any other
        // container only H.264 and AV1 do.
        facts.browsersPlay =
            webm ? (id == AV_CODEC_ID_VP8 || id == AV_CODEC_ID_VP9 || id == AV_CODEC_ID_AV1)
                 : (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_AV1);
        return facts;
    }

    // The poster frame as RGB, as stored.
    RgbImage posterFrame() {
        // The decoder is kept in decoder_ so that release frees it on every throw below.
        decoder_ = avcodec_alloc_context3(codec_);
        if (!decoder_ || avcodec_parameters_to_context(decoder_, stream()->codecpar) < 0)
            throw EOutOfResources("Out of system resources");
        // After a dark start many frames are decoded before the poster: every core takes part,
        // frame by frame and slice by slice (a run's other workers only share them).
        decoder_->thread_count = 0;
        decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(decoder_, codec_, nullptr) < 0)
            failVideo("its decoder cannot start");
        // The free functions run on every return and throw.
        const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), freePacket);
        const std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), freeFrame);
        if (!packet || !frame)
            throw EOutOfResources("Out of system resources");
        std::optional<RgbImage> first;
        bool draining = false;
        // Only packets actually read count toward kMaxPackets, those of other streams included.
        // Once input runs out, a null packet flushes the decoder and the loop only receives until
        // EOF.
        for (int packets = 0; packets < kMaxPackets;) {
            if (!draining) {
                const int read = av_read_frame(format_, packet.get());
                if (read < 0) {
                    draining = true;
                    avcodec_send_packet(decoder_, nullptr);
                } else {
                    ++packets;
                    const bool ours = packet->stream_index == stream_;
                    const int sent = ours ? avcodec_send_packet(decoder_, packet.get()) : 0;
                    av_packet_unref(packet.get());
                    // On any other error, receiving is skipped this round and the next packet is
                    // read.
                    if (sent < 0 && sent != AVERROR(EAGAIN))
                        continue; // a damaged packet: the next may decode
                }
            }
            for (;;) {
                const int received = avcodec_receive_frame(decoder_, frame.get());
                if (received == AVERROR_EOF) {
                    if (first)
                        return std::move(*first);
                    failVideo("no frame can be decoded");
                }
                // A negative result other than EOF, such as EAGAIN when the decoder wants more
                // input, goes back to reading.
                if (received < 0)
                    break;
                // Only the frames a poster may come from are turned into RGB: the first, and
                // one that is not near-black.
                const double at = secondsOf(*frame);
                const std::optional<bool> dark = nearBlackByLuma(*frame);
                // A frame is converted when luma cannot judge it, when luma says it is bright, or
                // when no first frame is held yet. A bright frame is returned at once, and a dark
                // one is kept only as the first. For example, a black opening frame is stored, and
                // a bright frame later is returned.
                if (!dark || !*dark || !first) {
                    RgbImage rgb = toRgb(*frame);
                    if (!(dark ? *dark : nearBlack(rgb)))
                        return rgb;
                    if (!first)
                        first = std::move(rgb);
                }
                av_frame_unref(frame.get());
                // By now first always holds a frame, because the first frame to reach this point
                // was either returned or stored.
                if (at > kPosterSearchSeconds)
                    return std::move(*first);
            }
        }
        // Reached only when the packet limit ends the loop.
        if (first)
            return std::move(*first);
        failVideo("no frame can be decoded");
    }

private:
    static void freePacket(AVPacket* packet) { av_packet_free(&packet); }
    static void freeFrame(AVFrame* frame) { av_frame_free(&frame); }

    // The best-effort timestamp minus the stream's start, in seconds. A missing timestamp counts
    // as 0, so such a frame never ends the search.
    double secondsOf(const AVFrame& frame) const {
        const std::int64_t pts = frame.best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return 0;
        const AVStream* s = stream();
        const std::int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        return static_cast<double>(pts - start) * av_q2d(s->time_base);
    }

    // The mean over every channel byte is below kNearBlack; an empty image counts as dark. For
    // example, 2 pixels are 6 bytes, and a sum of 100 is below 6 × 24 = 144, so they are dark.
    static bool nearBlack(const RgbImage& image) {
        std::uint64_t sum = 0;
        for (const std::uint8_t value : image.pixels)
            sum += value;
        return image.pixels.empty() || sum < static_cast<std::uint64_t>(kNearBlack) *
                                                 static_cast<std::uint64_t>(image.pixels.size());
    }

    // Whether a frame is near-black, told by its luma plane alone where it has an 8-bit one;
    // nothing for other layouts, which are told in RGB.
    static std::optional<bool> nearBlackByLuma(const AVFrame& frame) {
        // Accepts only layouts whose first component is 8-bit luma, one byte per sample in plane
        // 0; RGB and palette layouts go to the RGB test.
        const AVPixFmtDescriptor* layout =
            av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
        if (!layout || (layout->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) ||
            layout->nb_components < 1 || layout->comp[0].plane != 0 || layout->comp[0].step != 1 ||
            layout->comp[0].depth != 8 || !frame.data[0] || frame.width <= 0 || frame.height <= 0 ||
            frame.linesize[0] < frame.width)
            return std::nullopt;
        std::uint64_t sum = 0;
        for (int y = 0; y < frame.height; ++y) {
            const std::uint8_t* row =
                frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
            for (int x = 0; x < frame.width; ++x)
                sum += row[x];
        }
        // The RGB bound in luma: video range starts black at 16 and spans 219 levels.
        const bool fullRange =
            frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P ||
            frame.format == AV_PIX_FMT_YUVJ422P || frame.format == AV_PIX_FMT_YUVJ444P;
        // The division rounds up. In video range, 16 + (24 × 219 + 254) / 255 = 16 + 21 = 37
        // levels.
        const std::uint64_t bound = fullRange ? kNearBlack : 16 + (kNearBlack * 219 + 254) / 255;
        return sum < bound * static_cast<std::uint64_t>(frame.width) * frame.height;
    }

    // The size is checked against the still-picture bounds before anything is allocated. The
    // scaler keeps the size, so it only converts the pixel layout into tightly packed RGB24 rows,
    // and its context is freed after each frame.
    static RgbImage toRgb(const AVFrame& frame) {
        if (frame.width <= 0 || frame.height <= 0)
            failVideo("a frame has no size");
        if (frame.width > kMaxStillSide || frame.height > kMaxStillSide ||
            static_cast<long long>(frame.width) * frame.height > kMaxStillPixels)
            throw EOutOfResources("Out of system resources");
        SwsContext* scale = sws_getContext(
            frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
            frame.height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scale)
            failVideo("its frames cannot be converted");
        RgbImage out(frame.width, frame.height);
        std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {frame.width * 3, 0, 0, 0};
        sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
        sws_freeContext(scale);
        return out;
    }

    MemoryInput input_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    int stream_ = -1;
    const AVCodec* codec_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
};

void quietLibrary() {
    // A function-local static is initialized once, even when several threads call this at the same
    // time.
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

// Maps a clockwise turn to the EXIF orientation that undoes it: 90 to 6, 180 to 3, 270 to 8, and
// anything else to 1, upright.
int orientationOfTurn(int clockwise) {
    switch (clockwise) {
    case 90:
        return 6;
    case 180:
        return 3;
    case 270:
        return 8;
    default:
        return 1;
    }
}

} // namespace

VideoFacts readVideoFacts(const std::string& bytes) {
    quietLibrary();
    // The temporary Clip frees its contexts as soon as the facts are copied out.
    return Clip(bytes).facts();
}

VideoPoster readVideoPoster(const std::string& bytes) {
    quietLibrary();
    Clip clip(bytes);
    VideoPoster poster;
    // The facts are read before posterFrame starts reading packets, from the same opened clip.
    poster.facts = clip.facts();
    poster.frame =
        turnedRaster(clip.posterFrame(), orientationOfTurn(poster.facts.turnedClockwise));
    return poster;
}

std::string videoPosterJpeg(const std::string& bytes) {
    JpegEncoding encoding;
    encoding.quality = 90;
    return withOutputMark(encodeJpeg(readVideoPoster(bytes).frame, encoding));
}

// Built and encoded anew on every call.
std::string plainPosterJpeg() {
    JpegEncoding encoding;
    encoding.quality = 90;
    return withOutputMark(
        encodeJpeg(RgbImage(kPlainPosterSize.width, kPlainPosterSize.height, 64), encoding));
}

// Rounds to whole seconds and treats negatives as 0. For example, 3723.4 gives 1:02:03, 65 gives
// 1:05, and 59.6 rounds to 60, giving 1:00.
std::string durationText(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    const long hours = total / 3600;
    const long minutes = total / 60 % 60;
    const long rest = total % 60;
    const auto two = [](long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return hours > 0 ? std::to_string(hours) + ":" + two(minutes) + ":" + two(rest)
                     : std::to_string(minutes) + ":" + two(rest);
}

} // namespace ombrel
