// Bytes -> the still picture glue: the header read the facts take, then, for a picture of a
// modest size, the whole decode and the JPEG rendition the run writes.
#include "album/still_decoder.h"
#include "platform/errors.h"

#include <cstdint>
#include <string>

namespace {

// Decoding time grows with the size a header claims; the bounds themselves are tested apart.
constexpr long long kMaxDecodedPixels = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ombrel;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const StillInfo info = readStillInfo(bytes);
        if (static_cast<long long>(info.size.width) * info.size.height > kMaxDecodedPixels)
            return 0;
        const RgbImage image = decodeStill(bytes);
        if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
            __builtin_trap();
        stillRendition(bytes);
    } catch (const EPlatformError&) {
    }
    return 0;
}
