#pragma once

#include "album/run_plan.h"
#include "album/run_verdicts.h"
#include "album/settings.h"

#include <functional>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;
struct AlbumTreePlan;

// What a run would do that a user only finds out about too late.
enum class FindingKind {
    SharedPageName,    // two included pictures get one page, copy or thumbnail name
    PageRenamed,       // a picture's page would be the album's index: it gets a free name
    LinkLeadsOutside,  // a picture or folder reached through a link to a place outside the source
    RenamedInPlace,    // copying off and spaces converted: the picture gets a new name
    ListedThumbnail,   // a thumbnail of an earlier run is listed as a picture
    ThumbnailRefused,  // a file that is no thumbnail stands where a thumbnail goes
    TurnedPicture,     // the EXIF orientation turns the picture, the thumbnail does not
    UnlistedJpeg,      // a ".jpeg" file, never listed
    UnnamableFile,     // a JPEG file whose name no platform path can hold, never listed
    UnreadablePicture, // an included picture that cannot be read, or is no JPEG
    NothingIncluded,
    CarriesLocation,    // included pictures tell where they were taken or whose camera took them
    WillBeReplaced,     // a file no run of this program wrote, where the run writes
    DisplayCopyRefused, // a file that is no display copy (or download) stands where one goes
    WillBeRemoved,      // an earlier run's file the run no longer writes, or a killed run's
    AlbumUnwritable,    // a folder of the album where no file can be made
    CaptionOutside,     // a caption or description file is a link that leads outside the folder
    CaptionUnreadable,  // a caption or description file that cannot be read
    CaptionCut,         // a caption or description longer than the pages show
    AlbumFolderRenamed, // a sub-album's folder takes another name than its source folder's
    NameTooLong,        // an output whose name or path is longer than its file system takes
    NotEnoughSpace,     // a disk with less free space than the run's new files are expected to take
    OriginalLeftOut,    // a still or clip whose original cannot lose its place taken
    ClipUnreadable,     // a clip that cannot be read: it gets a plain poster
};

// A piece of a finding's line: text, or a platform path that each front end shows its own way.
struct FindingPart {
    std::string text;
    bool isPath = false;
};

struct Finding {
    FindingKind kind;
    std::vector<FindingPart> parts; // one line, no full stop
    // The listed name of a picture the run would stop at (in a tree, its folders below the
    // source folder before it, backslash-joined): each front end says how to leave it out.
    std::string leaveOut = {};

    // The platform paths the line names, in order.
    std::vector<std::string> paths() const;
    // The line with each path as `showPath` shows it; without, as the platform path.
    std::string text(const std::function<std::string(const std::string&)>& showPath = {}) const;
};

struct RunCheckOptions {
    // The host folder of the run records; empty: what earlier runs wrote is known only by what
    // the files themselves say.
    std::string recordFolder = {};
    // Whether to say what the run removes.
    bool removals = true;
};

// The line a front end shows when the check finds nothing.
std::string nothingToReportText(std::size_t pictures);

// How many pictures carry each of the LocationKinds; a picture may count under several.
struct LocationCounts {
    std::size_t gpsPositions = 0;
    std::size_t placeNames = 0;
    std::size_t serials = 0;
};

// The finding's text for pictures that carry these kinds of where they were taken.
std::string carriesLocationText(const LocationCounts& counts);

// What the verdicts decided for a tree say a user should know before the run carries them out,
// with what the source folders and album folders hold besides; changes nothing. Findings come
// folder by folder, kind by kind, each kind in list order; what the run removes, found over the
// whole tree, comes last (unless `withRemovals` is false).
std::vector<Finding> checkTree(const AlbumTreePlan& tree, const RunVerdicts& verdicts,
                               FileSystem& fileSystem, bool withRemovals = true);

// The same, deciding the verdicts from the record in options.recordFolder.
std::vector<Finding> checkRun(const RunPlan& plan, FileSystem& fileSystem,
                              const RunCheckOptions& options = {});
std::vector<Finding> checkTree(const AlbumTreePlan& tree, FileSystem& fileSystem,
                               const RunCheckOptions& options = {});
// The same for the plan of these settings and pictures, their facts and captions read.
std::vector<Finding> checkRun(const AlbumSettings& settings, const ImageList& images,
                              FileSystem& fileSystem, const RunCheckOptions& options = {});

} // namespace ombrel
