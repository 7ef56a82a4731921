#pragma once

#include "album/run_plan.h"
#include "album/run_record.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// Which planned outputs an earlier run left exactly as this run would make them, and the record
// of what this run makes. An output is reused only when its source is the same file, unchanged,
// its shape is the same, and the file the earlier run wrote is still there untouched: any change
// to any of them changes an inode or a change time. Where only change times moved (a hard link
// made to the files does that), the contents decide.
class OutputReuse {
public:
    // No record folder, or an album folder on no host path: nothing is reused or recorded.
    OutputReuse(const std::string& albumFolder, FileSystem& fileSystem,
                const std::string& recordFolder, bool ignoreRecord);

    // The earlier record of the output when it may be reused now; it is kept for the next run.
    const OutputRecord* reusable(const PlannedOutput& output);

    // The output was just written from its source as `source` says it was before reading; the
    // hashes are the contentHash of the bytes read and written, 0 when not at hand.
    void made(const PlannedOutput& output, const std::optional<FileIdentity>& source,
              std::uint64_t sourceHash = 0, std::uint64_t outputHash = 0);
    // No file is needed at the output's path for this source.
    void madeNothing(const PlannedOutput& output, const std::optional<FileIdentity>& source,
                     std::uint64_t sourceHash = 0);
    // The file at `path` is about to change, or failed to: no record holds it.
    void failed(const std::string& path);
    // The record says an earlier run wrote the file at `path`, and it is still as written.
    bool wroteEarlier(const std::string& path);
    // An output made of many files (the album's download): reusable when the record holds it
    // as made of `madeOf` (its files as they are now) and it is still as written, and then kept
    // for the next run.
    bool reusableWhole(const PlannedOutput& output, const std::string& madeOf);
    // It was just written from the files `madeOf` tells.
    void madeWhole(const PlannedOutput& output, const std::string& madeOf);
    // A page was just written at `path` (pages are always written, never reused).
    void madePage(const std::string& path);

    // After a complete run: removes the files decided on before it (`removals`, host paths of
    // earlier runs' files still as written), and those of outputs this run found it did not need
    // after all, that are still as written and none of `sources` (host paths the run read from);
    // then `temporaries`, the files killed runs left. A file that cannot be removed stays in the
    // record for the next run. Returns how many files were removed.
    int prune(const std::vector<std::string>& removals, const std::vector<std::string>& temporaries,
              const std::set<std::string>& sources);

    // The record as loaded, with what this run has put so far; none without a record folder.
    const RunRecord* record() const { return record_ ? &*record_ : nullptr; }

    // A run that stopped keeps the earlier entries it did not reach: they are checked anyway.
    // Returns 0, or the errno that kept the record from being written.
    int save(bool complete);

private:
    bool sameContents(const OutputRecord& earlier, const PlannedOutput& output);

    FileSystem& fileSystem_;
    std::optional<RunRecord> record_;
    // The record is read all the same, for what earlier runs wrote, but nothing is reused.
    bool ignoreRecord_;
    // Earlier records whose files were found the same by their contents, with their new times.
    std::map<std::string, OutputRecord> refreshed_;
};

} // namespace ombrel
