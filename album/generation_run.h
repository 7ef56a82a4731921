#pragma once

#include "album/raster.h"
#include "album/run_plan.h"
#include "album/settings.h"
#include "album/thumbnail.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ombrel {

class FileSystem;

// What the run tells its caller as it goes: the wizard shows it on its buttons, progress bar and
// hidden canvas holder; the CLI on its terminal.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Before anything is touched on disk; `total` pictures are included.
    virtual void runStarted(int /*total*/) {}
    // Picture `done` + 1 of `total` included pictures is being handled.
    virtual void pictureStarted(int /*done*/, int /*total*/, const PlannedPicture& /*picture*/) {}
    // Picture `done` + 1 is handled: copied or renamed, its page and thumbnail written.
    virtual void pictureFinished(int /*done*/, int /*total*/) {}
    // The thumbnail canvas last prepared or drawn.
    virtual void canvasHeld(const RgbImage& /*canvas*/) {}
    // The album is complete. A run that stops on a failure never reports this.
    virtual void runFinished() {}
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
};

// One worker a core, at least one when the core count is unknown.
int defaultJobCount();

// Why the settings cannot leave the places pictures were taken out of the album, when they ask
// to: the album would show the originals, which are never changed.
std::optional<std::string> stripLocationRefusal(const AlbumSettings& settings);

// Writes the album. On a failure that stops the run, throws the error after leaving on disk
// exactly what the steps before it wrote; runFinished is then never reported.
RunStatistics runPlan(const RunPlan& plan, FileSystem& fileSystem, RunObserver& observer,
                      const RunOptions& options = {});
// The same for the plan of these settings and pictures.
RunStatistics runGeneration(const AlbumSettings& settings, const ImageList& images,
                            FileSystem& fileSystem, RunObserver& observer,
                            const RunOptions& options = {});

} // namespace ombrel
