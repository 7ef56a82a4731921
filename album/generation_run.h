#pragma once

#include "album/raster.h"
#include "album/run_plan.h"
#include "album/run_verdicts.h"
#include "album/settings.h"
#include "album/thumbnail.h"
#include "platform/errors.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {

class FileSystem;
struct AlbumTreePlan;

// What the run tells its caller as it goes: the wizard shows it on its buttons, progress bar and
// hidden canvas holder; the CLI on its terminal.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Before anything is touched on disk; `total` pictures are included.
    virtual void runStarted(int /*total*/) {}
    // Picture `done` + 1 of `total` included pictures is being handled.
    virtual void pictureStarted(int /*done*/, int /*total*/, const PlannedPicture& /*picture*/) {}
    // Picture `done` + 1 is handled: copied or renamed, its page and thumbnail written (the
    // modern style holds its pages back until every picture is handled).
    virtual void pictureFinished(int /*done*/, int /*total*/) {}
    // The thumbnail canvas last prepared or drawn.
    virtual void canvasHeld(const RgbImage& /*canvas*/) {}
    // The album is complete. A run that stops on a failure never reports this.
    virtual void runFinished() {}
    // The record of this run could not be kept in `recordFolder` (a host folder) for the reason
    // `systemError`, an errno; the next run will make everything again. Told once a run, at its
    // end, whether it completed or stopped.
    virtual void recordNotKept(const std::string& /*recordFolder*/, int /*systemError*/) {}
    // A run that stopped in an album that was already published had rewritten these pages
    // (platform paths), which now lead to pages or files it did not get to write. Told once,
    // before the failure reaches the caller.
    virtual void pagesLinkAhead(const std::vector<std::string>& /*pages*/) {}
};

struct RunOptions {
    RunOptions(int jobCount = 1) : jobs(jobCount) {}
    int jobs; // worker threads for thumbnails; the album comes out the same for any number
    // Host folder that keeps, for each album folder, a record of the outputs its last run made,
    // so that a later run leaves alone what it would make again byte for byte. Empty: nothing is
    // recorded and everything is made.
    std::string recordFolder;
    // Makes everything whatever the record says, and records it anew.
    bool ignoreRecord = false;
    // Set from outside (a signal handler) to end the run before the next picture; what is
    // finished by then stays on disk and in the record.
    const std::atomic<bool>* stopRequested = nullptr;
};

// Thrown by a run that stopped because it was asked to; `done` pictures were finished.
class RunStopped : public std::runtime_error {
public:
    RunStopped(int done, int total) : std::runtime_error("stopped"), done(done), total(total) {}
    int done;
    int total;
};

// A file that is not the run's own stands where a thumbnail or display copy goes, which the run
// replaces only when an earlier run wrote it: the run stops before touching it. Its text is the
// error box's; `kind` and `takenByCopyOf` let a front end say why and what to do.
class OutputRefused : public EFCreateError {
public:
    OutputRefused(const std::string& path, OutputKind kind, std::string takenByCopyOf = {})
        : EFCreateError("Cannot create file ", path), kind(kind),
          takenByCopyOf(std::move(takenByCopyOf)) {}
    OutputKind kind;
    // Not empty: the platform path of a listed picture whose copy the run puts in that place.
    std::string takenByCopyOf;
};

// What a complete run did.
struct RunStatistics {
    int pictures = 0;              // included pictures handled
    int thumbnails = 0;            // thumbnails written
    std::uint64_t bytesCopied = 0; // sizes of the copies made
    // Copies, thumbnails and display copies the run stands for, and how many of them an earlier
    // run had already left on disk as this one would make them, so they were left alone.
    int outputs = 0;
    int reused = 0;
    // Files earlier runs wrote that this run no longer does, and temporary files killed runs
    // left, removed once the album was complete.
    int removed = 0;
};

// One worker a core, at least one when the core count is unknown.
int defaultJobCount();

// Why the settings cannot leave the places pictures were taken out of the album, when they ask
// to: the album would show the originals, which are never changed.
std::optional<std::string> stripLocationRefusal(const AlbumSettings& settings);

// Writes the album, holding the album folder against other runs meanwhile (EFolderInUse when
// another holds it, before anything is touched). On a failure that stops the run, throws the
// error after leaving on disk exactly what the steps before it wrote; runFinished is then never
// reported.
RunStatistics runPlan(const RunPlan& plan, FileSystem& fileSystem, RunObserver& observer,
                      const RunOptions& options = {});
// The same for every folder of a tree, as one run: one hold on the top album folder, one record
// of outputs, one pool of thumbnail workers, the pictures of all folders counted as one.
RunStatistics runTree(const AlbumTreePlan& tree, FileSystem& fileSystem, RunObserver& observer,
                      const RunOptions& options = {});
// The same, carrying out verdicts decided for this tree before (the ones its check printed);
// options.recordFolder and ignoreRecord were given when deciding them.
RunStatistics runTree(const AlbumTreePlan& tree, RunVerdicts verdicts, FileSystem& fileSystem,
                      RunObserver& observer, const RunOptions& options = {});
// The same for the plan of these settings and pictures.
RunStatistics runGeneration(const AlbumSettings& settings, const ImageList& images,
                            FileSystem& fileSystem, RunObserver& observer,
                            const RunOptions& options = {});

} // namespace ombrel
