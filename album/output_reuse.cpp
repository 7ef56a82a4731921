/*
 * Decides, output by output, whether a file from an earlier run may stand, and records what this
 * run makes, in a RunRecord that exists only when a record folder and a host path for the album
 * are both given. reusable compares the source and output identities with the record and falls
 * back to content hashes when only change times moved. The made, madeNothing, madeWhole and
 * madePage calls put fresh entries, and failed forgets one. prune removes files no longer needed
 * after a complete run, and save writes the record.
 */
#include "album/output_reuse.h"

#include "album/output_pruning.h"
#include "platform/file_system.h"

namespace ombrel {

OutputReuse::OutputReuse(const std::string& albumFolder, FileSystem& fileSystem,
                         const std::string& recordFolder, bool ignoreRecord)
    : fileSystem_(fileSystem), ignoreRecord_(ignoreRecord) {
    const std::string album = fileSystem.hostPath(albumFolder);
    // With no record folder or no host path for the album, record_ stays empty: the reuse checks
    // answer no, the recording calls do nothing, and prune still removes temporaries.
    if (recordFolder.empty() || album.empty())
        return;
    record_.emplace(fileSystem, recordFolder, album);
    record_->load();
}

namespace {

bool onlyChangeTimeMoved(const FileIdentity& now, const FileIdentity& then) {
    return now.device == then.device && now.inode == then.inode && now.size == then.size &&
           now.modifiedNs == then.modifiedNs;
}

} // namespace

const OutputRecord* OutputReuse::reusable(const PlannedOutput& output) {
    if (!record_ || ignoreRecord_)
        return nullptr;
    const std::string host = fileSystem_.hostPath(output.path);
    // An entry refreshed earlier in this run is looked up first, so a second call for the same
    // path compares against the new times rather than the old ones.
    const auto refreshed = refreshed_.find(host);
    const OutputRecord* earlier =
        refreshed != refreshed_.end() ? &refreshed->second : record_->earlier(host);
    // A different shape means the earlier file was made differently, so it is never reused.
    if (!earlier || earlier->shape != output.shape)
        return nullptr;
    const std::optional<FileIdentity> source = fileSystem_.identityOf(output.source, true);
    const std::optional<FileIdentity> written =
        earlier->output ? fileSystem_.identityOf(output.path, false) : std::nullopt;
    // The source must exist, and an output that the record says was written must still be there.
    // When the record holds no output, written stays empty and matches the empty recorded output
    // below.
    if (!source || (earlier->output && !written))
        return nullptr;
    // Exact identities: the entry is put for this run unchanged and returned as is.
    if (*source == earlier->source && written == earlier->output) {
        record_->put(host, *earlier);
        return earlier;
    }
    // The record takes the new times, so the next run need not read the files again.
    if (!onlyChangeTimeMoved(*source, earlier->source) ||
        (earlier->output && !onlyChangeTimeMoved(*written, *earlier->output)) ||
        !sameContents(*earlier, output))
        return nullptr;
    // Reached only when the source and the output differ from the record in change time alone and
    // their contents still agree; the copy takes the new identities.
    OutputRecord now = *earlier;
    now.source = *source;
    now.output = written;
    // Stored in refreshed_, whose std::map nodes stay put, so the returned pointer stays valid
    // after later insertions.
    const OutputRecord& kept = refreshed_[host] = now;
    record_->put(host, kept);
    return &kept;
}

// A copy holds its source's bytes; any other output is what it was when written, made from a
// source that reads as it did then.
bool OutputReuse::sameContents(const OutputRecord& earlier, const PlannedOutput& output) {
    // The source is hashed afresh; if it cannot be read, nothing matches.
    const std::optional<std::uint64_t> source = fileSystem_.fileHash(output.source);
    if (!source)
        return false;
    // A copy is compared with its own source, so no stored hash is needed.
    if (earlier.shape == kCopyShape)
        return fileSystem_.fileHash(output.path) == source;
    // A stored source hash of 0 means none was taken: nothing can be proved, so there is no reuse.
    if (earlier.sourceHash == 0 || *source != earlier.sourceHash)
        return false;
    // With no output recorded, the matching source suffices; otherwise the output must hash to a
    // nonzero recorded value.
    return !earlier.output ||
           (earlier.outputHash != 0 && fileSystem_.fileHash(output.path) == earlier.outputHash);
}

void OutputReuse::made(const PlannedOutput& output, const std::optional<FileIdentity>& source,
                       std::uint64_t sourceHash, std::uint64_t outputHash) {
    if (!record_)
        return;
    const std::optional<FileIdentity> written = fileSystem_.identityOf(output.path, false);
    // Without a known source or a file now at the path, the entry is forgotten rather than left
    // describing an older file.
    if (source && written)
        record_->put(fileSystem_.hostPath(output.path),
                     {output.shape, *source, written, sourceHash, outputHash});
    else
        record_->forget(fileSystem_.hostPath(output.path));
}

void OutputReuse::madeNothing(const PlannedOutput& output,
                              const std::optional<FileIdentity>& source, std::uint64_t sourceHash) {
    // Records the source with no output and an output hash of 0; without a source identity nothing
    // is put.
    if (record_ && source)
        record_->put(fileSystem_.hostPath(output.path),
                     {output.shape, *source, std::nullopt, sourceHash, 0});
}

void OutputReuse::failed(const std::string& path) {
    if (record_)
        record_->forget(fileSystem_.hostPath(path));
}

bool OutputReuse::wroteEarlier(const std::string& path) {
    if (!record_)
        return false;
    const std::string host = fileSystem_.hostPath(path);
    const OutputRecord* earlier = record_->earlier(host);
    // Unlike reusable, this ignores ignoreRecord_ and the source: only the file's own state
    // counts.
    return earlier && stillAsWritten(fileSystem_, host, *earlier);
}

bool OutputReuse::reusableWhole(const PlannedOutput& output, const std::string& madeOf) {
    if (!record_ || ignoreRecord_)
        return false;
    const std::string host = fileSystem_.hostPath(output.path);
    const OutputRecord* earlier = record_->earlier(host);
    // For a whole output the shape field holds the madeOf text, so any change in the files it is
    // made of makes the strings differ.
    if (!earlier || earlier->shape != madeOf || !stillAsWritten(fileSystem_, host, *earlier))
        return false;
    record_->put(host, *earlier);
    return true;
}

void OutputReuse::madeWhole(const PlannedOutput& output, const std::string& madeOf) {
    if (!record_)
        return;
    // Hashed, so that a download whose change time alone moved (a hard link, a backup tool) is
    // still known as the run's own.
    const std::optional<FileIdentity> written = fileSystem_.identityOf(output.path, false);
    const std::optional<std::uint64_t> hash = fileSystem_.fileHash(output.path);
    if (written && hash)
        record_->put(fileSystem_.hostPath(output.path), {madeOf, {}, written, 0, *hash});
    else
        record_->forget(fileSystem_.hostPath(output.path));
}

void OutputReuse::madePage(const std::string& path) {
    if (!record_)
        return;
    const std::optional<FileIdentity> written = fileSystem_.identityOf(path, false);
    const std::optional<std::uint64_t> hash = fileSystem_.fileHash(path);
    // As in madeWhole, with kPageShape as the shape.
    if (written && hash)
        record_->put(fileSystem_.hostPath(path), {kPageShape, {}, written, 0, *hash});
    else
        record_->forget(fileSystem_.hostPath(path));
}

int OutputReuse::prune(const std::vector<std::string>& removals,
                       const std::vector<std::string>& temporaries,
                       const std::set<std::string>& sources) {
    int removed = 0;
    // removeHostFile returns 0 on success; on failure the earlier entry is put again, so the file
    // stays in the record for the next run.
    const auto remove = [&](const std::string& path) {
        if (fileSystem_.removeHostFile(path) == 0)
            ++removed;
        else if (record_ && record_->earlier(path))
            record_->put(path, *record_->earlier(path));
    };
    if (record_) {
        // Each removal decided earlier is checked again, so a file that changed since the decision
        // is left alone.
        for (const std::string& path : removals)
            if (const OutputRecord* earlier = record_->earlier(path);
                earlier && stillAsWritten(fileSystem_, path, *earlier))
                remove(path);
        // The keep predicate for staleOutputs: a path is given up only if this run recorded it
        // with no output and did not read it as a source.
        const auto madeNothingNow = [&](const std::string& path) {
            const OutputRecord* now = record_->now(path);
            return !(now && !now->output) || sources.count(path) > 0;
        };
        for (const std::string& path : staleOutputs(fileSystem_, *record_, madeNothingNow))
            remove(path);
    }
    // Temporaries are removed whether or not there is a record.
    for (const std::string& path : temporaries)
        if (fileSystem_.removeHostFile(path) == 0)
            ++removed;
    return removed;
}

int OutputReuse::save(bool complete) {
    if (!record_)
        return 0;
    // An incomplete run keeps the earlier entries it did not reach, so they are checked next time.
    if (!complete)
        record_->keepUnreached();
    return record_->save();
}

} // namespace ombrel
