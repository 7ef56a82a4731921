#pragma once

// Files and folders on the host, set up and read back by the tests themselves, beside the code
// under test: one temporary folder type and one way to read and write a whole file.
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel::test {

// A fresh folder under `parent` (the system's temporary folder by default), removed with
// everything in it.
class TempDir {
public:
    TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}
    explicit TempDir(const std::string& parent) {
        std::string pattern = parent + "/ombrel-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder in " + parent);
        path_ = pattern;
    }
    ~TempDir() {
        // A test may have taken the permissions away to see a run fail.
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::string file(const std::string& name) const { return *this / name; }

private:
    std::string path_;
};

// The whole file. One that is not there, or cannot be read, throws: a test that compares a file
// with what it held before, or looks for what must not be in it, must not pass on a file that
// is missing.
inline std::string readHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + hostPath);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates or replaces the file; a test whose setting-up fails stops there.
inline void writeHostFile(const std::string& hostPath, const std::string& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + hostPath);
}

inline bool hostExists(const std::string& hostPath) {
    std::error_code ec;
    return std::filesystem::exists(hostPath, ec);
}

// Gives the file this modification (and access) time, in whole seconds.
inline void setModifiedTime(const std::string& hostPath, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimensat(AT_FDCWD, hostPath.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + hostPath);
}

} // namespace ombrel::test
