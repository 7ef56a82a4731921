#pragma once

#include "platform/file_system.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace ombrel {

// One output of an earlier run (a copy, a thumbnail, a display copy): what it was made from,
// how, and the file it became. It may be reused only while all three still hold.
struct OutputRecord {
    std::string shape;   // the kind of output and every setting that changes its bytes
    FileIdentity source; // the file it was made from, as it was before it was read
    // The file written, just after writing; nothing when the run found no file was needed.
    std::optional<FileIdentity> output;
    // contentHash of the source as it was read and of the output as it was written; 0 when not
    // known (a copy is compared with its source instead). They decide when only a change time
    // moved, as a hard link made to the file does.
    std::uint64_t sourceHash = 0;
    std::uint64_t outputHash = 0;
    bool operator==(const OutputRecord&) const = default;
};

// The outputs of the last run into one album folder, kept in the cache folder (never in the
// album, which must hold nothing but the album). It only saves work: a record that is missing,
// damaged, of another version or for another album reads as empty, so the run makes everything.
class RunRecord {
public:
    // The record of the album folder at `albumHostPath`, kept in `recordFolder` and read and
    // written through `files`.
    RunRecord(HostFiles& files, std::string recordFolder, std::string albumHostPath);

    // Reads the record; any fault leaves it empty.
    void load();
    // Writes what was put since, whole or not at all. Returns 0, or the errno that kept it from
    // being written: the run goes on all the same, as the record is only a saving.
    int save() const;
    // The file that holds the record.
    std::string path() const;

    // What an earlier run recorded for the output at this host path.
    const OutputRecord* earlier(const std::string& outputHostPath) const;
    // What this run made at this host path; forget drops what an earlier run made there.
    void put(const std::string& outputHostPath, const OutputRecord& record);
    void forget(const std::string& outputHostPath);
    // Keeps the earlier entries of outputs this run did not reach, for a run that stopped.
    void keepUnreached();
    // Every earlier entry, by host path; what this run has put at a host path, if anything.
    const std::map<std::string, OutputRecord>& earlierOutputs() const { return earlier_; }
    const OutputRecord* now(const std::string& outputHostPath) const;

    // The record as bytes, and back; parse returns false (and holds nothing) for any fault.
    std::string serialize() const;
    bool parse(const std::string& bytes);

private:
    HostFiles* files_;
    std::string recordFolder_;
    std::string albumHostPath_;
    std::map<std::string, OutputRecord> earlier_;
    std::map<std::string, OutputRecord> current_;
    std::set<std::string> reached_;
};

} // namespace ombrel
