#include "platform/memory.h"

// Any C library header defines __GLIBC__ where glibc is the library.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ombrel {

// Each picture's copies take tens of megabytes (the rasters, the encoder's coefficients), freed
// when it is done. glibc gives blocks that large back to the system, and the next picture faults
// them in again page by page, which costs about as much as averaging; kept, they serve the next
// picture as they are.
void keepLargeBlocksForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

} // namespace ombrel
