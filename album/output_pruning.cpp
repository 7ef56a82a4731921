/*
 * Decides which files that earlier runs wrote may now be deleted. stillAsWritten is the shared
 * test: a recorded output counts only if its file identity still matches, or if only its change
 * time moved and its content hash agrees. staleOutputs applies that test to each earlier record
 * that the caller's keep predicate rejects, leftTemporaries lists temporary files in the folders
 * of the given outputs, and emptiedFolders works out which folders under the album are left empty
 * once files go, deepest first.
 */
#include "album/output_pruning.h"

#include "platform/file_system.h"

#include <algorithm>
#include <set>

namespace ombrel {

bool stillAsWritten(FileSystem& fileSystem, const std::string& hostPath,
                    const OutputRecord& record) {
    // A record with no output, from a source that needed no file, never counts as written.
    if (!record.output)
        return false;
    const std::optional<FileIdentity> now = fileSystem.hostIdentityOf(hostPath);
    if (!now)
        return false;
    if (*now == *record.output)
        return true;
    const FileIdentity& then = *record.output;
    // Same device, inode, size and modification time: only the change time differs, as when a hard
    // link is made.
    const bool onlyChangeTimeMoved = now->device == then.device && now->inode == then.inode &&
                                     now->size == then.size && now->modifiedNs == then.modifiedNs;
    // A stored hash of 0 means none was taken, so the file is then not taken as the run's own;
    // otherwise the whole file is hashed again.
    return onlyChangeTimeMoved && record.outputHash != 0 &&
           fileSystem.hostFileHash(hostPath) == record.outputHash;
}

std::vector<std::string> staleOutputs(FileSystem& fileSystem, const RunRecord& record,
                                      const std::function<bool(const std::string&)>& keep) {
    std::vector<std::string> stale;
    // Records with no output are skipped before keep is asked, and stillAsWritten runs last
    // because it may hash the file.
    for (const auto& [path, earlier] : record.earlierOutputs())
        if (earlier.output && !keep(path) && stillAsWritten(fileSystem, path, earlier))
            stale.push_back(path);
    return stale;
}

std::vector<std::string> leftTemporaries(FileSystem& fileSystem,
                                         const std::vector<std::string>& outputHostPaths) {
    // A set, so each folder is listed once, in sorted order, however many outputs it holds.
    std::set<std::string> folders;
    for (const std::string& path : outputHostPaths) {
        // The folder is everything before the last slash; slash > 0 skips a file directly under
        // the root, such as "/x.jpg".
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

std::vector<std::string> emptiedFolders(FileSystem& fileSystem, const std::string& albumHost,
                                        const std::vector<std::string>& removed,
                                        const std::function<bool(const std::string&)>& mayRemove) {
    // The trailing slash keeps a sibling such as "/album2" from passing as below "/album"; the
    // root is already "/".
    const std::string prefix = albumHost == "/" ? albumHost : albumHost + "/";
    std::set<std::string> candidates;
    // Walks up each removed file's ancestors and keeps those strictly below the album: with
    // albumHost "/a", "/a/b/c/x.jpg" yields "/a/b/c" and "/a/b", then stops at "/a".
    for (const std::string& path : removed)
        for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            const std::string folder = path.substr(0, slash);
            if (folder.size() <= prefix.size() || folder.compare(0, prefix.size(), prefix) != 0)
                break;
            candidates.insert(folder);
        }
    std::vector<std::string> order(candidates.begin(), candidates.end());
    const auto depth = [](const std::string& path) {
        return std::count(path.begin(), path.end(), '/');
    };
    // Deeper folders come first, by slash count; the stable sort keeps the set's alphabetical
    // order within one depth.
    std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        return depth(a) > depth(b);
    });
    // Holds the removed files and, as the loop goes on, the folders found emptied, so a parent
    // whose only entries are emptied folders counts as empty too.
    std::set<std::string> gone(removed.begin(), removed.end());
    std::vector<std::string> emptied;
    for (const std::string& folder : order) {
        if (!mayRemove(folder))
            continue;
        const std::optional<std::vector<std::string>> names = fileSystem.hostFolderNames(folder);
        // A folder that cannot be listed is skipped; one that lists no names at all counts as
        // emptied, since all_of is true on an empty range.
        if (!names || !std::all_of(names->begin(), names->end(), [&](const std::string& name) {
                return gone.count(folder + "/" + name) > 0;
            }))
            continue;
        gone.insert(folder);
        emptied.push_back(folder);
    }
    return emptied;
}

} // namespace ombrel
