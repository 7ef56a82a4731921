// Bytes -> the clip glue: the container's facts the pages take, the poster frame the run
// writes (a clip that cannot be read gets a plain poster instead), and the clip written again
// without its metadata, into the kind of container the input's size picks.
#include "album/clip_remux.h"
#include "album/still_decoder.h"
#include "album/video_poster.h"
#include "platform/errors.h"

#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ombrel;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto container = static_cast<ClipContainer>(size % 3);
        if (const std::optional<std::string> copy = clipWithoutMetadata(bytes, container))
            if (copy->empty())
                __builtin_trap();
    } catch (const EPlatformError&) {
    }
    try {
        const VideoFacts facts = readVideoFacts(bytes);
        // Decoding time grows with the frame size; the bounds themselves are tested apart.
        if (static_cast<long long>(facts.size.width) * facts.size.height > (1 << 20))
            return 0;
        const VideoPoster poster = readVideoPoster(bytes);
        if (poster.frame.pixels.size() !=
            static_cast<std::size_t>(poster.frame.width) * poster.frame.height * 3)
            __builtin_trap();
    } catch (const EPlatformError&) {
    }
    return 0;
}
