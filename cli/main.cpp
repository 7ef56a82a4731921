#include "album/album_tree.h"
#include "album/generation_run.h"
#include "album/run_check.h"
#include "album/run_plan.h"
#include "cli/folders.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "selection/folder_scan.h"
#include "selection/folder_tree.h"
#include "selection/picture_list.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace ombrel;

void printMessage(const std::string& text) {
    std::cerr << cli::kMessagePrefix << text << "\n";
}

// Set by SIGINT or SIGTERM: the run ends before its next picture and keeps the record of what it
// finished. A second signal ends the program at once.
std::atomic<bool> stopRequested{false};
// The signal that asked, for the exit status a shell expects of it: 128 + its number.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "set in a signal handler");

extern "C" void requestStop(int signal) {
    stopSignal.store(signal);
    stopRequested.store(true);
}

void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Shows the run's progress on one terminal line and remembers the picture in hand, so that an
// error can name it.
class TerminalObserver : public RunObserver {
public:
    // `sourceFolder`: pictures below it are shown by their path from it.
    TerminalObserver(bool showProgress, std::string sourceFolder = {})
        : showProgress_(showProgress), sourcePrefix_(std::move(sourceFolder)) {
        if (!sourcePrefix_.empty() && sourcePrefix_.back() != '\\')
            sourcePrefix_ += '\\';
    }

    void pictureStarted(int done, int total, const PlannedPicture& picture) override {
        currentPicture_ = picture.pictureFile;
        if (!showProgress_)
            return;
        // A line longer than the terminal would wrap and leave one line a picture behind.
        struct winsize size {};
        const int columns =
            ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        std::string name = picture.names.listedName;
        const std::string& path = picture.names.sourcePath;
        if (!sourcePrefix_.empty() && path.compare(0, sourcePrefix_.size(), sourcePrefix_) == 0) {
            name = path.substr(sourcePrefix_.size());
            std::replace(name.begin(), name.end(), '\\', '/'); // a host path below SOURCE
        }
        const std::string line = cli::fittedToColumns(
            std::to_string(done + 1) + "/" + std::to_string(total) + " " + name, columns - 1);
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
        lineOpen_ = true;
    }
    void pictureFinished(int, int) override { currentPicture_.reset(); }
    void recordNotKept(const std::string& folder, int systemError) override {
        eraseLine();
        printMessage("warning: cannot keep the record of this run in " + folder + ": " +
                     systemReason(systemError) + "; the next run makes every file again");
    }

    void pagesLinkAhead(const std::vector<std::string>& pages) override { pagesAhead_ = pages; }
    // Pages of the published album that a stopped run left leading to what it did not write.
    const std::vector<std::string>& pagesAhead() const { return pagesAhead_; }

    // The platform path of the picture the run stopped on; empty between pictures.
    std::string currentPicturePath() const { return currentPicture_.value_or(std::string()); }
    // Clears the progress line, for a line that takes its place.
    void eraseLine() {
        if (lineOpen_)
            std::fputs("\r\033[K", stderr);
        lineOpen_ = false;
    }
    // Ends the progress line where it stands, so that it stays above what follows.
    void keepLine() {
        if (lineOpen_)
            std::fputs("\n", stderr);
        lineOpen_ = false;
    }

private:
    bool showProgress_;
    std::string sourcePrefix_;
    bool lineOpen_ = false;
    std::optional<std::string> currentPicture_;
    std::vector<std::string> pagesAhead_;
};

// A stopped run names the pages it rewrote that lead where it did not get to write.
void reportPagesAhead(const TerminalObserver& observer, const FileSystem& fileSystem) {
    if (observer.pagesAhead().empty())
        return;
    std::string pages;
    for (const std::string& page : observer.pagesAhead())
        pages += (pages.empty() ? "" : ", ") + cli::hostPathOr(page, fileSystem);
    printMessage("warning: these pages now lead to pages or files the stopped run did not write, "
                 "until a run of the same folder completes the album: " +
                 pages);
}

int usageError(const std::string& reason) {
    printMessage(reason);
    printMessage("try 'ombrel-album --help' for more information");
    return 2;
}

// The pictures of the source folder, those named by --exclude left out. Throws cli::UsageError
// for an excluded name that is not listed.
ImageList scanPictures(const cli::Options& options, FileSystem& fileSystem,
                       const AlbumSettings& settings) {
    PictureList pictures =
        PictureList::scan(fileSystem, settings.sourceFolder, options.order, settings.allMedia);
    const std::set<std::string> excluded(options.excluded.begin(), options.excluded.end());
    for (const std::string& name : excluded) {
        const std::optional<std::size_t> index = pictures.find(name);
        if (!index)
            throw cli::UsageError{"--exclude '" + name + "' is not a listed picture of SOURCE"};
        pictures.setIncluded(*index, false);
    }
    return pictures.images();
}

// The tree below SOURCE, the pictures and folders named by --exclude (paths below SOURCE) left
// out. Throws cli::UsageError for one that is not there.
PictureTree scanTree(const cli::Options& options, FileSystem& fileSystem,
                     const AlbumSettings& settings) {
    PictureTree tree = PictureTree::scan(fileSystem, settings.sourceFolder, options.order,
                                         folderTreeOptionsFor(settings));
    const std::set<std::string> excluded(options.excluded.begin(), options.excluded.end());
    for (const std::string& name : excluded) {
        const auto [folder, last] = splitRelativePath(name);
        const std::optional<std::size_t> whole =
            last.empty() ? std::nullopt : tree.findFolder(name);
        const std::optional<std::size_t> holder =
            last.empty() ? std::nullopt : tree.findFolder(folder);
        const std::optional<std::size_t> picture =
            holder ? tree.folders()[*holder].pictures.find(last) : std::nullopt;
        if (whole && *whole != 0)
            tree.leaveOut(*whole);
        else if (picture)
            tree.folders()[*holder].pictures.setIncluded(*picture, false);
        else
            throw cli::UsageError{"--exclude '" + name +
                                  "' is no listed picture or folder below SOURCE"};
    }
    return tree;
}

void printLeftOut(const std::vector<LeftOutFolder>& folders, FileSystem& fileSystem) {
    for (const LeftOutFolder& folder : folders)
        printMessage(
            "warning: skipped " +
            (folder.hostPath.empty() ? cli::hostPathOr(folder.path, fileSystem) : folder.hostPath) +
            ": it " + folder.reasonText([&](const std::string& path) {
                return cli::hostPathOr(path, fileSystem);
            }));
}

// A picture's name as an --exclude argument a shell takes back as it is.
std::string shellQuoted(const std::string& name) {
    std::string quoted = "'";
    for (const char c : name)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Prints what the check finds, one warning a line; returns how many. A check that finds nothing
// says so, with the number of pictures, when `pictures` is given.
std::size_t reportFindings(const std::vector<Finding>& findings, FileSystem& fileSystem,
                           std::optional<std::size_t> pictures);

// Every folder's findings; a picture of a folder below SOURCE is left out by its path below
// SOURCE.
std::size_t reportFindings(const AlbumTreePlan& tree, const RunVerdicts& verdicts,
                           FileSystem& fileSystem, bool sayNothingFound) {
    std::vector<Finding> findings = checkTree(tree, verdicts, fileSystem);
    for (Finding& finding : findings)
        std::replace(finding.leaveOut.begin(), finding.leaveOut.end(), '\\', '/');
    return reportFindings(findings, fileSystem,
                          sayNothingFound
                              ? std::optional(static_cast<std::size_t>(tree.pictureCount()))
                              : std::nullopt);
}

std::size_t reportFindings(const std::vector<Finding>& findings, FileSystem& fileSystem,
                           std::optional<std::size_t> pictures) {
    for (const Finding& finding : findings)
        printMessage("warning: " + finding.text([&](const std::string& path) {
            return cli::hostPathOr(path, fileSystem);
        }) +
                     (finding.leaveOut.empty()
                          ? std::string()
                          : "; --exclude " + shellQuoted(finding.leaveOut) + " leaves it out"));
    if (findings.empty() && pictures)
        printMessage(nothingToReportText(*pictures));
    if (std::any_of(findings.begin(), findings.end(), [](const Finding& finding) {
            return finding.kind == FindingKind::TurnedPicture;
        }))
        printMessage("warning: --auto-orient turns their thumbnails upright");
    return findings.size();
}

// Writes the album; on a stopped run the error box text goes to stderr, after the picture it
// stopped on. Returns the exit status.
int runAlbum(const cli::Options& options, const AlbumTreePlan& tree, RunVerdicts verdicts,
             FileSystem& fileSystem) {
    RunOptions runOptions;
    runOptions.jobs = options.jobs > 0 ? options.jobs : defaultJobCount();
    runOptions.recordFolder = cacheFolder();
    runOptions.ignoreRecord = options.full;
    runOptions.stopRequested = &stopRequested;
    const bool onTerminal = !options.quiet && ::isatty(STDERR_FILENO);
    TerminalObserver observer(onTerminal, tree.folders.size() > 1
                                              ? tree.folders.front().plan.settings.sourceFolder
                                              : std::string());
    const auto start = std::chrono::steady_clock::now();
    RunStatistics statistics;
    stopOnSignals();
    try {
        statistics = runTree(tree, std::move(verdicts), fileSystem, observer, runOptions);
    } catch (const RunStopped& stopped) {
        observer.keepLine();
        printMessage("stopped after " + std::to_string(stopped.done) + " of " +
                     std::to_string(stopped.total) +
                     " pictures; a run of the same folder goes on from there");
        reportPagesAhead(observer, fileSystem);
        return 128 + (stopSignal.load() != 0 ? stopSignal.load() : SIGINT);
    } catch (const std::exception& error) {
        observer.keepLine();
        printMessage(cli::runErrorText(error, observer.currentPicturePath(), fileSystem));
        reportPagesAhead(observer, fileSystem);
        return 1;
    }
    observer.eraseLine();
    // The summary is the run's result, wanted in a log as much as on a terminal.
    if (!options.quiet) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        printMessage(cli::summaryText(statistics, seconds.count()));
    }
    return 0;
}

void reportAlbum(const AlbumSettings& settings, const FileSystem& fileSystem) {
    std::cout << fileSystem.hostPath(joinPath(settings.albumFolder, "index.html")) << "\n";
}

// Opens the written album in the browser. Returns the exit status: 1, after saying that the
// album is fine, when the desktop could not open it.
int openAlbum(const AlbumSettings& settings, const FileSystem& fileSystem) {
    const std::string index = joinPath(settings.albumFolder, "index.html");
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> failure = answer->get_future();
    XdgShell shell(fileSystem.drives());
    shell.open(index, [answer](const std::string& text) { answer->set_value(text); });
    // An opener that is still running after a while has started the browser and stays with it.
    if (failure.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return 0;
    const std::string why = failure.get();
    if (why.empty())
        return 0;
    std::cerr << "ombrel-album: cannot open " << fileSystem.hostPath(index) << ": " << why << "\n"
              << "ombrel-album: the album itself is written and fine\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    ombrel::keepLargeBlocksForReuse();
    try {
        const cli::Options options =
            cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << cli::helpText();
            return 0;
        }
        if (options.version) {
            std::cout << "ombrel-album " << OMBREL_VERSION << "\n";
            return 0;
        }
        FileSystem fileSystem(DriveMap::fromConfigFolder(configFolder()));
        const AlbumSettings settings = cli::albumSettings(options, fileSystem);
        if (const std::optional<std::string> refusal = stripLocationRefusal(settings))
            throw cli::UsageError{*refusal};
        // Another run writing the album stops this one before the check reads a half-written
        // album; the run takes the lock for itself.
        if (!options.check) {
            try {
                const FolderLock probe = fileSystem.lockFolder(settings.albumFolder);
            } catch (const std::exception& error) {
                printMessage(cli::runErrorText(error, "", fileSystem));
                return 1;
            }
        }
        AlbumTreePlan tree;
        std::size_t leftOut = 0;
        if (options.recursive) {
            const PictureTree pictures = scanTree(options, fileSystem, settings);
            printLeftOut(pictures.skipped(), fileSystem);
            tree = planTree(settings, pictures.albumFolders());
            printLeftOut(tree.leftOut, fileSystem);
            leftOut = pictures.skipped().size() + tree.leftOut.size();
        } else {
            const ImageList images = scanPictures(options, fileSystem, settings);
            tree = singleFolderTree(planRun(settings, images));
        }
        readFacts(tree, fileSystem);
        // What the check says is what the run does: both read the same verdicts.
        RunVerdicts verdicts = decideTree(tree, fileSystem, {cacheFolder(), options.full});
        const std::size_t findings =
            reportFindings(tree, verdicts, fileSystem, options.check && leftOut == 0) + leftOut;
        if (options.check)
            return findings == 0 ? 0 : 1;
        const int status = runAlbum(options, tree, std::move(verdicts), fileSystem);
        if (status == 0 && !options.quiet)
            reportAlbum(settings, fileSystem);
        if (status == 0 && options.openAlbum)
            return openAlbum(settings, fileSystem);
        return status;
    } catch (const cli::UsageError& error) {
        return usageError(error.reason);
    }
}
