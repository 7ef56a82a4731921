#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

class FileSystem;

// The kind of container a clip is written back into: the one its name says.
enum class ClipContainer { Mp4, Mov, Webm };

// By the name's extension (.mp4 and .m4v are MP4); nothing for a name that is no clip's.
std::optional<ClipContainer> clipContainerOfName(std::string_view name);

// A clip written again, packet for packet and without decoding, into its own kind of container
// with none of what its container, streams and chapters tell besides the creation time: a place,
// a name, a maker's note has nowhere left to hide. Its audio and video streams are kept with what
// playing them needs (the turn it is shown at, codec tags, timing); any other stream (timed
// metadata, data, subtitles, cover pictures) and the chapters are left out.

// Whether the clip can be written so: every audio and video stream is one the container takes,
// and every packet reads. Tried in full into nowhere, so that what it says is what the write does.
bool clipRewritable(const std::string& bytes, ClipContainer container);

// The rewritten clip in memory; nothing when it cannot be rewritten.
std::optional<std::string> clipWithoutMetadata(const std::string& bytes, ClipContainer container);

// The rewritten clip written at `path` (a platform path), whole or not at all, as every output is.
// Throws EInvalidGraphic when the clip cannot be rewritten, and the file system's errors when it
// cannot be written.
void writeClipWithoutMetadata(FileSystem& fileSystem, const std::string& path,
                              const std::string& bytes, ClipContainer container);

} // namespace ombrel
