#include "album/jpeg_codec.h"

#include "platform/errors.h"

// clang-format off
#include <jerror.h>
// clang-format on

#include <string>

namespace ombrel {

namespace {

[[noreturn]] void exitToStep(j_common_ptr cinfo) {
    // `base` is the first member, so the library's pointer is also the manager's.
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

void dropMessage(j_common_ptr, int) {}

void dropOutput(j_common_ptr) {}

} // namespace

jpeg_error_mgr* installJpegErrorManager(JpegErrorManager& manager) {
    jpeg_error_mgr* base = jpeg_std_error(&manager.base);
    base->error_exit = exitToStep;
    base->emit_message = dropMessage;
    base->output_message = dropOutput;
    return base;
}

bool runJpegStep(JpegErrorManager& manager, void (*step)(void*), void* context) {
    if (setjmp(manager.jump) != 0)
        return false;
    step(context);
    return true;
}

void throwJpegError(int messageCode) {
    // Without a backing store, a coefficient buffer over the decoder's memory limit fails so.
    if (messageCode == JERR_OUT_OF_MEMORY || messageCode == JERR_NO_BACKING_STORE)
        throw EOutOfResources("Out of system resources");
    throw EJPEG("JPEG error #" + std::to_string(messageCode));
}

} // namespace ombrel
