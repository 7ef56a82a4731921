#pragma once

#include "album/output_reuse.h"
#include "album/picture_facts.h"
#include "album/run_plan.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;
struct AlbumTreePlan;

// What the run will do with one planned output, decided before anything is touched.
enum class Verdict {
    Write, // made now (a display copy no smaller than its picture then turns out not needed)
    Reuse, // an earlier run left it exactly as this run would make it, or found none was needed
    Stop,  // what stands at its path is not the run's to replace: the run stops there untouched
    None,  // the picture gets no such file (a display copy of a picture no larger than the size)
};

struct OutputVerdict {
    Verdict verdict = Verdict::Write;
    // Reuse: whether the earlier run left a file there (it may have found none was needed).
    bool fileThere = false;
    // Write: a file is there that no run of this program wrote (the check names it).
    bool replacesForeign = false;
    // Stop: the run's own copy of this picture (the platform path it is copied from) takes the
    // place, rather than a file already there.
    std::string takenByCopyOf;
    // Stop: the file system cannot hold its name, or its path, while it is written.
    bool nameTooLong = false;
};

// A file system that the run is expected to fill past what it has free.
struct SpaceShortfall {
    std::string folder;       // platform path: the first album folder the run writes there
    std::uint64_t needed = 0; // bytes the run's new files are expected to take, in whole blocks
    std::uint64_t available = 0;
};

struct PictureVerdicts {
    PictureFacts facts;
    std::vector<OutputVerdict> outputs; // one for each of the picture's planned outputs

    const OutputVerdict* of(const PlannedPicture& picture, OutputKind kind) const;
};

// Every verdict of one run, from one load of the record: the check prints them and the run
// carries them out, so the two cannot disagree.
struct RunVerdicts {
    // By tree folder (a lone album is a tree of one), then by planned picture.
    std::vector<std::vector<PictureVerdicts>> folders;
    // By tree folder, then one for each of its plan's album outputs.
    std::vector<std::vector<OutputVerdict>> albumOutputs;
    // What a complete run removes: earlier runs' files that it no longer writes and that are
    // still as written, and the temporary files stopped runs left beside the album's files.
    // Host paths, sorted.
    std::vector<std::string> removals;
    std::vector<std::string> temporaries;
    // The run's own folders that hold nothing once those are gone, deepest first: removed after
    // them. Host paths.
    std::vector<std::string> emptiedFolders;
    // The file systems too small for what the run writes there, in the order it first writes.
    std::vector<SpaceShortfall> shortOfSpace;
    // The record they were decided from; the run records what it makes into it.
    std::unique_ptr<OutputReuse> reuse;
};

// A file is at the output's path that no run of this program wrote: the record does not know
// it, and it carries no mark where its kind would.
bool foreignFileAt(FileSystem& fileSystem, OutputReuse& reuse, const PlannedOutput& output);

// What the album output is made of, as the record keeps it: its planned shape, and the name
// and identity of each file it holds that is there now (members gone are left out). Changes
// when any of them is written anew.
std::string albumOutputMadeOf(FileSystem& fileSystem, const RunPlan& plan,
                              const PlannedOutput& output, const std::vector<bool>& displayed);
// The members of the album's download that are there now.
// `displayed`: the pictures that have display copies (zipMembersOf).
std::vector<ZipMember> zipMembersThere(FileSystem& fileSystem, const RunPlan& plan,
                                       const std::vector<bool>& displayed);

struct DecideOptions {
    // Host folder of the run records; empty: nothing is reused, and what earlier runs wrote is
    // known only by what the files themselves say.
    std::string recordFolder;
    // Reuses nothing, but still knows what earlier runs wrote.
    bool ignoreRecord = false;
};

// Reads each picture's facts where the plan does not hold them yet, and decides every output
// of every folder of the tree. Changes nothing on disk.
RunVerdicts decideTree(const AlbumTreePlan& tree, FileSystem& fileSystem,
                       const DecideOptions& options);

} // namespace ombrel
