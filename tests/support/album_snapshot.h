#pragma once

// An album folder (or any folder) as its files' bytes, to compare before and after a run.
#include "host_files.h"
#include "platform/file_system.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrel::test {

// Each regular file by its path relative to the folder, with its bytes.
using Snapshot = std::map<std::string, std::string>;

struct SnapshotOptions {
    // A folder shows as "<folder>": to see that nothing was created at all.
    bool listFolders = false;
    // The hidden temporary file of a write in progress, as a killed run leaves it, is left out,
    // and its path put in `temporaries` when that is given.
    bool leaveOutTemporaries = false;
    std::vector<std::string>* temporaries = nullptr;
};

// Every file below `root`. A symbolic link is left out (a test plants links that a run must not
// follow), and so is whatever below `root` cannot be listed as the folder stands; a file that
// cannot be read shows as empty. A `root` that cannot be listed throws, so that two snapshots of
// a folder that is missing never pass for the same folder unchanged.
inline Snapshot snapshot(const std::string& root, const SnapshotOptions& options = {}) {
    namespace fs = std::filesystem;
    Snapshot files;
    std::error_code ec;
    auto it = fs::recursive_directory_iterator(root, ec);
    if (ec)
        throw std::runtime_error("cannot list " + root + ": " + ec.message());
    for (; it != fs::end(it); it.increment(ec)) {
        if (it->is_symlink(ec))
            continue;
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_directory(ec)) {
            if (options.listFolders)
                files[name] = "<folder>";
            continue;
        }
        if (!it->is_regular_file(ec))
            continue;
        const std::string leaf = it->path().filename().string();
        if (options.leaveOutTemporaries && leaf[0] == '.' &&
            leaf.find(kTemporaryMark) != std::string::npos) {
            if (options.temporaries)
                options.temporaries->push_back(name);
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[name] = bytes.str();
    }
    return files;
}

// The snapshot's paths, in order.
inline std::vector<std::string> names(const Snapshot& files) {
    std::vector<std::string> result;
    for (const auto& [name, bytes] : files)
        result.push_back(name);
    return result;
}

} // namespace ombrel::test
