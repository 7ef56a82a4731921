#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// The album as one download, in the album folder beside its index.
inline constexpr const char* kAlbumZipName = "album.zip";

// One file of the download: its name there (UTF-8) and the platform path it is read from.
struct ZipMember {
    std::string name;
    std::string path;
};

// Where the plain 32-bit and 16-bit fields end and ZIP64 records take over; tests lower them.
struct ZipLimits {
    std::uint64_t largestPlain = 0xFFFFFFFE;
    std::uint64_t mostEntries = 0xFFFE;
};

// Writes the members, stored as they are (pictures do not compress), into a ZIP at `path`,
// whole or not at all, as FileSystem::writeFile writes (and throws). Names are flagged as UTF-8
// where they are not ASCII, and the archive takes ZIP64 records where it needs them.
void writeAlbumZip(FileSystem& fileSystem, const std::string& path,
                   const std::vector<ZipMember>& members, const ZipLimits& limits = {});

// A download's size as the index names it: whole kilobytes under a megabyte, else whole
// megabytes (decimal), never 0.
std::string downloadSizeText(std::uint64_t bytes);
// The index's link text: "Download all 40 pictures (312 MB)".
std::string downloadLinkText(int pictures, std::uint64_t bytes);

} // namespace ombrel
