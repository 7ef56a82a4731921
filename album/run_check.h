#pragma once

#include "album/exif_metadata.h"
#include "album/run_plan.h"
#include "album/settings.h"

#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// What a run would do that a user only finds out about too late.
enum class FindingKind {
    SharedPageName,    // two included pictures get one page, copy or thumbnail name
    RenamedInPlace,    // copying off and spaces converted: the picture gets a new name
    ListedThumbnail,   // a thumbnail of an earlier run is listed as a picture
    ThumbnailRefused,  // a file that is no thumbnail stands where a thumbnail goes
    TurnedPicture,     // the EXIF orientation turns the picture, the thumbnail does not
    UnlistedJpeg,      // a ".jpeg" file, never listed
    UnnamableFile,     // a JPEG file whose name no platform path can hold, never listed
    UnreadablePicture, // an included picture that cannot be read, or is no JPEG
    NothingIncluded,
};

struct Finding {
    FindingKind kind;
    std::vector<std::string> paths; // the platform paths that `text` names, as written there
    std::string text;               // one line, no full stop
};

// The EXIF orientation of a host file, 1..8, and 1 when it is missing or unreadable.
using OrientationReader = int (*)(const std::string& hostPath);

struct RunCheckOptions {
    // Not set, or settings that turn thumbnails upright: orientations are not looked at.
    OrientationReader orientationOf = exifOrientation;
};

// Looks at the source folder, the album folder and the planned outputs as the run of this plan
// would meet them, and changes nothing. Findings come kind by kind, each kind in list order.
std::vector<Finding> checkRun(const RunPlan& plan, FileSystem& fileSystem,
                              const RunCheckOptions& options = {});
// The same for the plan of these settings and pictures.
std::vector<Finding> checkRun(const AlbumSettings& settings, const ImageList& images,
                              FileSystem& fileSystem, const RunCheckOptions& options = {});

} // namespace ombrel
