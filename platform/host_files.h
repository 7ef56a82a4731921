#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

// What tells one state of a file from another without reading it: a file replaced, edited in
// place or touched has another inode or change time, whatever its size and modification time say.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What the host says of a path without opening it.
struct FileStatus {
    enum class Kind { None, File, Folder, Other };
    Kind kind = Kind::None;
    int error = 0;         // for None: the errno that says why (ENOENT: nothing is there)
    FileIdentity identity; // device, inode, size and times of what is there
    bool isFile() const { return kind == Kind::File; }
    bool isFolder() const { return kind == Kind::Folder; }
};

// Files on the host by their host paths: what the program keeps for itself outside any album
// (the remembered choices, the run record) and reads to set itself up (the drives file, the
// registry export). The FileSystem is one of these, so a test that stands in for the disk
// stands in here too; what is read before any FileSystem exists uses realHostFiles().
class HostFiles {
public:
    HostFiles() = default;
    virtual ~HostFiles() = default;
    HostFiles(const HostFiles&) = delete;
    HostFiles& operator=(const HostFiles&) = delete;

    // A link is followed only with `followLinks`.
    virtual FileStatus hostStatus(const std::string& hostPath, bool followLinks);
    // The whole regular file, or nothing when it cannot be read.
    virtual std::optional<std::string> readHostFile(const std::string& hostPath);
    // Replaced whole through a hidden temporary file beside it, private to the user; false when
    // that fails (the old file then stays).
    virtual bool replaceHostFile(const std::string& hostPath, std::string_view bytes);
    // Makes the folder and its missing parents, new ones private to the user when asked; false
    // when there is no folder there afterwards.
    virtual bool createHostFolders(const std::string& hostPath, bool privateToUser);
    // 0, or the errno of the failure.
    virtual int removeHostFile(const std::string& hostPath);
    // 0 when this process may do with what is at the path all that `modes` asks (R_OK, W_OK
    // and X_OK of access(2)), after following links; else the errno that says why not.
    virtual int hostAccessError(const std::string& hostPath, int modes);
};

// The host's own files, straight on the disk.
HostFiles& realHostFiles();

} // namespace ombrel
