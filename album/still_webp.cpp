/*
 * Reads WebP stills through libwebp. A demuxer over the caller's bytes checks the canvas size and
 * gives the first EXIF chunk. Decoding goes through the animation decoder for both stills and
 * animations and keeps only the first frame, an RGBA canvas that is laid over white into RGB.
 */
#include "album/still_codecs.h"

#include "platform/errors.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace ombrel::still {

namespace {

// `data` points into the caller's bytes without copying them, so a Demuxed must not outlive them.
// The canvas size is checked as soon as the demuxer exists.
struct Demuxed {
    WebPData data;
    std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer{nullptr, WebPDemuxDelete};
    explicit Demuxed(const std::string& bytes)
        : data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()} {
        demuxer.reset(WebPDemux(&data));
        if (!demuxer)
            failStill("WebP", "cannot be read");
        checkStillSize("WebP", WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH),
                       WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
    }
};

} // namespace

StillInfo webpInfo(const std::string& bytes) {
    Demuxed demuxed(bytes);
    StillInfo info;
    info.format = StillFormat::Webp;
    info.size = {static_cast<int>(WebPDemuxGetI(demuxed.demuxer.get(), WEBP_FF_CANVAS_WIDTH)),
                 static_cast<int>(WebPDemuxGetI(demuxed.demuxer.get(), WEBP_FF_CANVAS_HEIGHT))};
    WebPChunkIterator chunk;
    // Chunk number 1 is the first EXIF chunk. The iterator is released only when one was found.
    if (WebPDemuxGetChunk(demuxed.demuxer.get(), "EXIF", 1, &chunk)) {
        info.exif =
            tiffOf(std::string(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return info;
}

// The first frame of an animation, or the picture; transparency laid over white.
RgbImage decodeWebp(const std::string& bytes) {
    Demuxed demuxed(bytes);
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        failStill("WebP", "cannot be read");
    // RGBA is asked for so that transparency can be laid over white.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
        WebPAnimDecoderNew(&demuxed.data, &options), WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        failStill("WebP", "cannot be read");
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    // Only one frame is taken, so an animation gives its first frame.
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
        failStill("WebP", "cannot be decoded");
    RgbImage out(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
    const std::uint8_t* in = canvas;
    // The canvas is packed RGBA, four bytes in for each three bytes out, and it covers out's width
    // x height.
    for (std::size_t i = 0; i < out.pixels.size(); i += 3, in += 4) {
        out.pixels[i] = overWhite(in[0], in[3]);
        out.pixels[i + 1] = overWhite(in[1], in[3]);
        out.pixels[i + 2] = overWhite(in[2], in[3]);
    }
    return out;
}

} // namespace ombrel::still
