#include "album/output_pruning.h"

#include "platform/file_system.h"

#include <set>

namespace ombrel {

bool stillAsWritten(FileSystem& fileSystem, const std::string& hostPath,
                    const OutputRecord& record) {
    if (!record.output)
        return false;
    const std::optional<FileIdentity> now = fileSystem.hostIdentityOf(hostPath);
    if (!now)
        return false;
    if (*now == *record.output)
        return true;
    const FileIdentity& then = *record.output;
    const bool onlyChangeTimeMoved = now->device == then.device && now->inode == then.inode &&
                                     now->size == then.size && now->modifiedNs == then.modifiedNs;
    return onlyChangeTimeMoved && record.outputHash != 0 &&
           fileSystem.hostFileHash(hostPath) == record.outputHash;
}

std::vector<std::string> staleOutputs(FileSystem& fileSystem, const RunRecord& record,
                                      const std::function<bool(const std::string&)>& keep) {
    std::vector<std::string> stale;
    for (const auto& [path, earlier] : record.earlierOutputs())
        if (earlier.output && !keep(path) && stillAsWritten(fileSystem, path, earlier))
            stale.push_back(path);
    return stale;
}

std::vector<std::string> leftTemporaries(FileSystem& fileSystem,
                                         const std::vector<std::string>& outputHostPaths) {
    std::set<std::string> folders;
    for (const std::string& path : outputHostPaths) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            folders.insert(path.substr(0, slash));
    }
    std::vector<std::string> temporaries;
    for (const std::string& folder : folders)
        for (const std::string& name : fileSystem.temporaryFilesIn(folder))
            temporaries.push_back(folder + "/" + name);
    return temporaries;
}

} // namespace ombrel
