#pragma once

// A stand-in for the disk under the file system's host-path operations: what a test puts in it
// is what the code under test finds there, and what that code writes stays in it. A path it
// holds nothing for is missing, or, with `passThrough`, looked up on the real disk.
#include "platform/file_system.h"

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace ombrel::test {

class StandInDisk : public FileSystem {
public:
    explicit StandInDisk(DriveMap drives = {}, bool passThrough = false)
        : FileSystem(std::move(drives)), passThrough_(passThrough) {}

    std::map<std::string, std::string> files; // host path -> bytes
    std::set<std::string> folders;            // host paths
    // What hostStatus says of a path, over what `files` and `folders` make of it.
    std::map<std::string, FileStatus> statuses;
    // The errno hostAccessError gives for a path, whatever is asked; anything else there may
    // be done.
    std::map<std::string, int> refusals;

    // A folder at the path with this device and inode.
    static FileStatus folderStatus(std::uint64_t device, std::uint64_t inode) {
        FileStatus status;
        status.kind = FileStatus::Kind::Folder;
        status.identity.device = device;
        status.identity.inode = inode;
        return status;
    }

    FileStatus hostStatus(const std::string& hostPath, bool followLinks) override {
        const std::string path = withoutTrailingSlash(hostPath);
        if (const auto found = statuses.find(path); found != statuses.end())
            return found->second;
        FileStatus status;
        if (const auto file = files.find(path); file != files.end()) {
            status.kind = FileStatus::Kind::File;
            status.identity.size = static_cast<std::int64_t>(file->second.size());
        } else if (folders.count(path)) {
            status.kind = FileStatus::Kind::Folder;
        } else if (passThrough_) {
            return FileSystem::hostStatus(hostPath, followLinks);
        } else {
            status.error = ENOENT;
        }
        return status;
    }
    std::optional<std::string> readHostFile(const std::string& hostPath) override {
        if (const auto file = files.find(hostPath); file != files.end())
            return file->second;
        return passThrough_ ? FileSystem::readHostFile(hostPath) : std::nullopt;
    }
    bool replaceHostFile(const std::string& hostPath, std::string_view bytes) override {
        files[hostPath] = std::string(bytes);
        return true;
    }
    bool createHostFolders(const std::string& hostPath, bool) override {
        folders.insert(withoutTrailingSlash(hostPath));
        return true;
    }
    int removeHostFile(const std::string& hostPath) override {
        return files.erase(hostPath) ? 0 : ENOENT;
    }
    int hostAccessError(const std::string& hostPath, int modes) override {
        const std::string path = withoutTrailingSlash(hostPath);
        if (const auto refused = refusals.find(path); refused != refusals.end())
            return refused->second;
        if (files.count(path) || folders.count(path) || statuses.count(path))
            return 0;
        return passThrough_ ? FileSystem::hostAccessError(hostPath, modes) : ENOENT;
    }

private:
    static std::string withoutTrailingSlash(std::string path) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
    bool passThrough_;
};

} // namespace ombrel::test
