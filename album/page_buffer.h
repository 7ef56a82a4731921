#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// Lines of a page, written with CR LF after every line, the last one too.
class PageBuffer {
public:
    void clear() { lines_.clear(); }
    void append(std::string line) { lines_.push_back(std::move(line)); }
    // Before line `at` (at most the count of lines).
    void insert(std::size_t at, std::string line) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }
    const std::vector<std::string>& lines() const { return lines_; }

    // The bytes of the page on disk: ASCII, with character references for the rest.
    std::string fileBytes() const;
    // A page already on disk with exactly these bytes is left untouched, so its time stays and
    // a copy to a web server sends only what changed. Throws EFCreateError / EWriteError as
    // FileSystem::writeFile does.
    void write(FileSystem& fileSystem, const std::string& path) const;

private:
    std::vector<std::string> lines_;
};

} // namespace ombrel
