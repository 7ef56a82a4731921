#pragma once

#include "album/raster.h"
#include "album/settings.h"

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
    virtual void pictureStarted(int /*done*/, int /*total*/, const std::string& /*listedName*/) {}
    // The thumbnail canvas last prepared or drawn.
    virtual void canvasHeld(const RgbImage& /*canvas*/) {}
    // How many of the copies, thumbnails and display copies the run would write were already on
    // disk as it would write them, and so were left alone; just before runFinished.
    virtual void outputsReused(int /*reused*/, int /*outputs*/) {}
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

// One worker a core, at least one when the core count is unknown.
int defaultJobCount();

// The bytes every thumbnail of this program begins with, up to its scan data: the JFIF header,
// the quality-90 tables, the 120 x 100 baseline frame, the Huffman tables and the scan header.
// They do not depend on the picture.
const std::string& thumbnailHeader();

// Whether a thumbnail may be written at `path`: nothing is there, or a thumbnail an earlier run
// wrote, known by its header. Anything else, a user's picture above all, is never replaced.
bool mayWriteThumbnailAt(FileSystem& fileSystem, const std::string& path);

// Writes the album. On a failure that stops the run, throws the error after leaving on disk
// exactly what the steps before it wrote; runFinished is then never reported.
void runGeneration(const AlbumSettings& settings, const ImageList& images, FileSystem& fileSystem,
                   RunObserver& observer, const RunOptions& options = {});

} // namespace ombrel
