/*
 * Turns the command line's source and album folders into platform paths for the album settings,
 * after checking through the file system that the source is a folder it can enter, and makes the
 * album folder unless only checking.
 */
#include "cli/folders.h"

#include "platform/errors.h"
#include "selection/folder_scan.h"

namespace ombrel::cli {

AlbumSettings albumSettings(const Options& options, FileSystem& fileSystem) {
    const auto sourceFolder = fileSystem.drives().toPlatform(options.source);
    // The folder test runs before the drive test, so a missing source is reported as not a folder.
    if (!fileSystem.hostStatus(options.source, true).isFolder())
        throw UsageError{"SOURCE '" + options.source + "' is not a folder"};
    if (!sourceFolder)
        throw UsageError{"SOURCE '" + options.source +
                         "' lies on no drive, or its name cannot be written as a drive path"};
    try {
        // A failure to enter the source becomes a usage error that carries the system's reason.
        fileSystem.checkFolderEnterable(*sourceFolder);
    } catch (const EInOutError& error) {
        throw UsageError{"cannot read SOURCE '" + options.source + "': " + error.what()};
    }

    // With no album folder given, the album goes into the source folder.
    const std::string albumHost = options.album.empty() ? options.source : options.album;
    if (!options.check)
        fileSystem.createHostFolders(albumHost,
                                     false); // one it cannot make shows at the first write
    const auto albumFolder = fileSystem.drives().toPlatform(albumHost);
    if (!albumFolder)
        throw UsageError{"album folder '" + albumHost +
                         "' lies on no drive, or its name cannot be written as a drive path"};

    AlbumSettings settings = options.settings;
    settings.sourceFolder = *sourceFolder;
    settings.albumFolder = *albumFolder;
    settings.albumTitle = options.title ? *options.title : defaultTitle(*sourceFolder);
    return settings;
}

} // namespace ombrel::cli
