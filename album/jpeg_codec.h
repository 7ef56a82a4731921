#pragma once

// clang-format off
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace ombrel {

// Fatal library errors come back by longjmp with their message code; warnings and trace messages
// are dropped (the default would print the first warning on stderr).
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Sets up `manager` and returns the pointer to store in `cinfo.err` before jpeg_create_*.
jpeg_error_mgr* installJpegErrorManager(JpegErrorManager& manager);

// Calls step(context) with the longjmp target set. Returns false after a fatal library error,
// whose code is then in manager.base.msg_code. A longjmp skips destructors, so `step` and what it
// calls must own no C++ object that has one; callers destroy the libjpeg object before throwing.
bool runJpegStep(JpegErrorManager& manager, void (*step)(void*), void* context);

// The typed form: `step` takes the caller's job structure.
template <class Job> bool runJpegStep(JpegErrorManager& manager, void (*step)(Job&), Job& job) {
    struct Thunk {
        void (*step)(Job&);
        Job* job;
        static void call(void* self) {
            auto* thunk = static_cast<Thunk*>(self);
            thunk->step(*thunk->job);
        }
    };
    Thunk thunk{step, &job};
    return runJpegStep(manager, &Thunk::call, &thunk);
}

// EOutOfResources ("Out of system resources") for the library's out-of-memory errors (its memory
// limit included), EJPEG ("JPEG error #%d") for every other code.
[[noreturn]] void throwJpegError(int messageCode);

} // namespace ombrel
