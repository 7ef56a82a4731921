#include "album/generation_run.h"
#include "cli/options.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "selection/folder_scan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using namespace ombrel;

class TerminalObserver : public RunObserver {
public:
    explicit TerminalObserver(bool showProgress) : showProgress_(showProgress) {}
    ~TerminalObserver() override { endLine(); }

    void setNextButton(bool, const std::string&) override {}
    void pictureStarted(int done, int total, const std::string& listedName) override {
        if (!showProgress_)
            return;
        std::fprintf(stderr, "\r\033[K%d/%d %s", done + 1, total, listedName.c_str());
        std::fflush(stderr);
        lineOpen_ = true;
    }
    void endLine() {
        if (lineOpen_)
            std::fputs("\r\033[K", stderr);
        lineOpen_ = false;
    }

private:
    bool showProgress_;
    bool lineOpen_ = false;
};

int usageError(const std::string& reason) {
    std::cerr << "ombrel-album: " << reason << "\n"
              << "Try 'ombrel-album --help' for more information.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    cli::Options options;
    try {
        options = cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const cli::UsageError& error) {
        return usageError(error.reason);
    }
    if (options.help) {
        std::cout << cli::helpText();
        return 0;
    }
    if (options.version) {
        std::cout << "ombrel-album " << OMBREL_VERSION << "\n";
        return 0;
    }

    FileSystem fileSystem(DriveMap::fromConfigFolder(configFolder()));
    const auto sourceFolder = fileSystem.drives().toPlatform(options.source);
    std::error_code ec;
    if (!std::filesystem::is_directory(options.source, ec))
        return usageError("SOURCE '" + options.source + "' is not a folder");
    if (!sourceFolder)
        return usageError("SOURCE '" + options.source +
                          "' lies on no drive, or its name cannot be written as a drive path");
    try {
        fileSystem.checkFolderEnterable(*sourceFolder);
    } catch (const EInOutError& error) {
        return usageError("cannot read SOURCE '" + options.source + "': " + error.what());
    }

    std::string albumHost = options.album.empty() ? options.source : options.album;
    std::filesystem::create_directories(albumHost, ec);
    const auto albumFolder = fileSystem.drives().toPlatform(albumHost);
    if (!albumFolder)
        return usageError("album folder '" + albumHost +
                          "' lies on no drive, or its name cannot be written as a drive path");

    AlbumSettings settings;
    settings.sourceFolder = *sourceFolder;
    settings.albumFolder = *albumFolder;
    settings.albumTitle = options.haveTitle ? options.title : defaultTitle(*sourceFolder);
    settings.showTitle = !options.hideTitle;
    settings.copyPictures = !options.noCopy;
    settings.imageSubfolder = options.subfolder;
    settings.redirectPage = !options.noRedirect;
    settings.convertSpaces = !options.keepSpaces;
    settings.picturesPerRow = options.perRow;
    settings.fontFace = options.fontFace;
    settings.fontSize = options.fontSize;
    settings.textColor = options.textColor;
    settings.backgroundColor = options.background;
    settings.style = options.modern ? PageStyle::Modern : PageStyle::Classic;
    settings.displaySize = options.displaySize;

    ImageList images;
    for (const std::string& name : listPictures(fileSystem, *sourceFolder))
        images.push_back({name, true});
    const std::set<std::string> excluded(options.excluded.begin(), options.excluded.end());
    std::set<std::string> unknown = excluded;
    for (ImageEntry& entry : images) {
        if (excluded.count(entry.listedName)) {
            entry.included = false;
            unknown.erase(entry.listedName);
        }
    }
    if (!unknown.empty())
        return usageError("--exclude '" + *unknown.begin() + "' is not a listed picture of SOURCE");

    RunOptions runOptions;
    runOptions.jobs = options.jobs > 0
                          ? options.jobs
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    TerminalObserver observer(!options.quiet && ::isatty(STDERR_FILENO));
    try {
        runGeneration(settings, images, fileSystem, observer, runOptions);
    } catch (const EPlatformError& error) {
        observer.endLine();
        std::cerr << errorBoxText(error.what()) << "\n";
        return 1;
    } catch (const std::exception& error) {
        observer.endLine();
        std::cerr << errorBoxText(error.what()) << "\n";
        return 1;
    }
    observer.endLine();
    if (!options.quiet)
        std::cout << fileSystem.hostPath(joinPath(settings.albumFolder, "index.html")) << "\n";
    return 0;
}
