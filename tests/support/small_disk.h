#pragma once

// A 2 MB tmpfs mounted over a folder for one test, as a nearly full disk. Mounting needs root
// (or CAP_SYS_ADMIN); a test skips when it is refused.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace ombrel::test {

class SmallDisk {
public:
    explicit SmallDisk(std::string folder) : folder_(std::move(folder)) {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=2m") == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    // Why the mount was refused.
    const std::string& why() const { return why_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace ombrel::test
