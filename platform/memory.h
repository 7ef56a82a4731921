#pragma once

namespace ombrel {

// Tells the allocator to keep large freed blocks for the next request rather than give them back
// to the system. A program that makes pictures calls it once at start, before any thread.
void keepLargeBlocksForReuse();

} // namespace ombrel
