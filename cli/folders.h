#pragma once

#include "album/settings.h"
#include "cli/options.h"
#include "platform/file_system.h"

namespace ombrel::cli {

// The settings with the source and album folders as platform paths, the album folder made
// (unless only checking), both looked at through `fileSystem`. Throws UsageError when a folder
// cannot be used.
AlbumSettings albumSettings(const Options& options, FileSystem& fileSystem);

} // namespace ombrel::cli
