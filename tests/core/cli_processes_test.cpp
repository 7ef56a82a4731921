// The command as real processes meet it: two runs on one album, a signal in the middle of a run,
// a cache folder it cannot write, a narrow terminal, re-runs without copies.
#include "cli_runner.h"
#include "small_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using test::Result;
using test::runAlbum;
using test::runOnTerminal;
using test::TerminalResult;

// A run started in the background, its stdout and stderr in one file.
class BackgroundRun {
public:
    BackgroundRun(const test::TempDir& config, const std::vector<std::string>& arguments)
        : outputPath_(config / "background-output") {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            execAlbum(config, arguments);
        }
    }
    ~BackgroundRun() {
        if (!waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The raw wait status.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }
    std::string output() const { return test::readHostFile(outputPath_); }

private:
    std::string outputPath_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

// Whether the kernel lists a whole-file lock held by `pid` on the folder.
bool folderLockedBy(const std::string& folder, pid_t pid) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    char key[64];
    std::snprintf(key, sizeof key, " %d %02x:%02x:%llu ", static_cast<int>(pid), major(st.st_dev),
                  minor(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
        if (line.find(key) != std::string::npos)
            return true;
    return false;
}

template <typename Condition> bool waitFor(Condition condition, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

int countThumbnails(const std::string& folder) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 10 && name.compare(name.size() - 10, 10, "-small.jpg") == 0)
            ++count;
    }
    return count;
}

class CliProcesses : public ::testing::Test {
protected:
    CliProcesses() {
        fs::create_directories(config / "ombrel-photo-album");
        test::writeHostFile(config / "ombrel-photo-album/drives", "D: " + photos.path() + "\n");
    }
    // Enough pictures that a run lasts a while on a busy machine.
    void manyPictures(int count) {
        const std::string bytes = test::gradientJpeg(1200, 900);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "P%03d.jpg", i);
            test::writeHostFile(photos / name, bytes);
        }
    }
    test::TempDir config;
    test::TempDir photos;
};

// A second run stops at once, naming the run that holds the album; the first one goes on. A
// run that died holds nothing.
TEST_F(CliProcesses, OneRunAtATimeOnAnAlbum) {
    manyPictures(40);
    const std::string album = photos / "album";
    fs::create_directory(album);
    {
        BackgroundRun first(config, {"--jobs", "1", "--album", album, photos.path()});
        ASSERT_TRUE(waitFor([&] { return folderLockedBy(album, first.pid()); })) << first.output();
        ::kill(first.pid(), SIGSTOP);
        const Result second = runAlbum(config, "--album '" + album + "' '" + photos.path() + "'");
        ::kill(first.pid(), SIGCONT);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.output, "ombrel-album: " + album +
                                     " is being written by another run (pid " +
                                     std::to_string(first.pid()) + ").\n");
        const int status = first.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << first.output();
        EXPECT_TRUE(test::hostExists(album + "/index.html"));
    }
    fs::remove(album + "/index.html");
    {
        BackgroundRun killed(config, {"--jobs", "1", "--full", "--album", album, photos.path()});
        ASSERT_TRUE(waitFor([&] { return folderLockedBy(album, killed.pid()); }));
        ::kill(killed.pid(), SIGKILL);
        killed.wait();
    }
    const Result after =
        runAlbum(config, "--quiet --album '" + album + "' '" + photos.path() + "'");
    EXPECT_EQ(after.status, 0) << after.output;
    EXPECT_TRUE(test::hostExists(album + "/index.html"));
}

// Ctrl-C or a TERM ends the run before its next picture with the status a shell gives a program
// the signal ended (128 + its number), and the next run reuses everything the stopped one
// finished.
TEST_F(CliProcesses, ASignalStopsAtAPictureAndKeepsWhatIsDone) {
    manyPictures(40);
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signal, exitStatus] : cases) {
        SCOPED_TRACE(signal);
        fs::remove_all(photos / "images");
        fs::remove(photos / "index.html");
        BackgroundRun run(config, {"--jobs", "1", "--full", photos.path()});
        ASSERT_TRUE(waitFor([&] { return countThumbnails(photos / "images") >= 3; }))
            << run.output();
        ::kill(run.pid(), signal);
        const int status = run.wait();
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal: " << run.output();
        EXPECT_EQ(WEXITSTATUS(status), exitStatus);
        EXPECT_TRUE(std::regex_search(
            run.output(), std::regex("ombrel-album: stopped after [0-9]+ of 40 pictures")))
            << run.output();
        EXPECT_FALSE(test::hostExists(photos / "index.html"));
        const int finished = countThumbnails(photos / "images");
        ASSERT_LT(finished, 40) << "the run ended before the signal came";

        const TerminalResult again = runOnTerminal(config, {photos.path()});
        EXPECT_EQ(again.status, 0);
        std::smatch reused;
        ASSERT_TRUE(
            std::regex_search(again.terminal, reused, std::regex("([0-9]+) of 80 outputs reused")))
            << again.terminal;
        // A copy and a thumbnail for each finished picture.
        EXPECT_GE(std::stoi(reused[1]), 2 * finished - 2) << again.terminal;
    }
}

// Ctrl-C in a run over a tree written beside its pictures stops it with the count of the whole
// tree, makes no folder beside the user's, and the next run finishes the tree from there.
TEST_F(CliProcesses, ASignalStopsATreeRunAndTheNextRunFinishesIt) {
    const std::string bytes = test::gradientJpeg(1200, 900);
    for (const char* folder : {"Trip/Day 1", "Trip/Day 2"}) {
        fs::create_directories(photos / folder);
        for (int i = 0; i < 25; ++i)
            test::writeHostFile(photos / (std::string(folder) + "/P" + std::to_string(i) + ".jpg"),
                                bytes);
    }
    BackgroundRun run(config, {"--recursive", "--jobs", "1", "--full", photos.path()});
    ASSERT_TRUE(waitFor([&] { return countThumbnails(photos / "Trip/Day 1/images") >= 3; }))
        << run.output();
    ::kill(run.pid(), SIGINT);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal: " << run.output();
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(std::regex_search(run.output(),
                                  std::regex("ombrel-album: stopped after [0-9]+ of 50 pictures")))
        << run.output();
    ASSERT_LT(countThumbnails(photos / "Trip/Day 2/images"), 25)
        << "the run ended before the signal came";
    const auto folders = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(photos.path()))
            if (entry.is_directory())
                found.insert(fs::relative(entry.path(), photos.path()).string());
        return found;
    };
    const std::set<std::string> own = {"Trip",   "Trip/Day 1",  "Trip/Day 1/images", "Trip/Day 2",
                                       "images", "Trip/images", "Trip/Day 2/images"};
    for (const std::string& folder : folders())
        EXPECT_TRUE(own.count(folder)) << folder;

    const Result again = runAlbum(config, "--recursive --quiet '" + photos.path() + "'");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(folders(), own);
    for (const char* page : {"index.html", "Trip/index.html", "Trip/Day 1/P24.html",
                             "Trip/Day 2/index.html", "Trip/Day 2/P24.html"})
        EXPECT_TRUE(test::hostExists(photos / page)) << page;
}

// The record only saves work: a cache folder that cannot be written is said once, and the album
// is written all the same.
TEST_F(CliProcesses, ACacheFolderThatCannotBeWrittenIsSaidOnce) {
    test::writeHostFile(photos / "Beach.jpg", test::gradientJpeg(200, 150));
    test::writeHostFile(photos / "Dog.jpg", test::gradientJpeg(150, 200));
    const std::string notAFolder = config / "cache-file";
    test::writeHostFile(notAFolder, "a file where the cache folder goes");
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CACHE_HOME", notAFolder.c_str(), 1);
    const Result result = runAlbum(config, "'" + photos.path() + "'");
    if (kept)
        ::setenv("XDG_CACHE_HOME", kept->c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::timeless(result.output),
              "ombrel-album: warning: cannot keep the record of this run in " + notAFolder +
                  "/ombrel-photo-album: not a directory; the next run makes every file again\n"
                  "ombrel-album: 2 pictures, 2 thumbnails, 0.0 MB copied, T s, 0 of 4 outputs "
                  "reused\n" +
                  photos.path() + "/index.html\n");
    EXPECT_TRUE(test::hostExists(photos / "images/Dog-small.jpg"));
}

// Each progress line fits the terminal, so none wraps and leaves a line behind.
TEST_F(CliProcesses, ProgressFitsANarrowTerminal) {
    const std::string longName =
        "A very long name of a picture taken on the first day of the trip \xC3\xA9t\xC3\xA9.jpg";
    test::writeHostFile(photos / longName, test::gradientJpeg(60, 40));
    test::writeHostFile(photos / "Short.jpg", test::gradientJpeg(60, 40));
    const TerminalResult result = runOnTerminal(config, {"--jobs", "1", photos.path()}, 40);
    EXPECT_EQ(result.status, 0);
    const std::regex progress("\r\x1b\\[K([0-9]+/[0-9]+ [^\r]*)");
    int lines = 0;
    for (auto it = std::sregex_iterator(result.terminal.begin(), result.terminal.end(), progress);
         it != std::sregex_iterator(); ++it) {
        const std::string line = (*it)[1];
        ++lines;
        // ASCII here: bytes are columns.
        EXPECT_LE(line.size(), 39u) << line;
    }
    EXPECT_EQ(lines, 2) << result.terminal;
    EXPECT_NE(result.terminal.find("1/2 A very long name of a picture"), std::string::npos)
        << result.terminal;
}

// A copy that runs out of space stops the run, naming the file and the reason; no index page
// points at a picture that is not there. The check foresaw it, for the disk the copy goes to.
TEST_F(CliProcesses, AFullDiskStopsTheRun) {
    test::writeHostFile(photos / "Big.jpg",
                        test::gradientJpeg(200, 150) + std::string(3 << 20, '\0'));
    const test::SmallDisk disk(photos / "images");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs: " << disk.why();
    const Result result = runAlbum(config, "'" + photos.path() + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "ombrel-album: warning: " + photos.path() +
                  "/images is on a disk with 2.0 MB free, and the run's new files are expected "
                  "to take about 3.0 MB: the run will stop when the disk is full; free some space "
                  "there or choose an album folder on another disk\n"
                  "ombrel-album: " +
                  photos.path() + "/Big.jpg: Stream write error on " + photos.path() +
                  "/images/Big.jpg: no space left on device.\n");
    EXPECT_FALSE(test::hostExists(photos / "index.html"));
    EXPECT_FALSE(test::hostExists(photos / "images/Big.jpg"));
}

// Without copies the thumbnails stand beside the pictures; a re-run must not take them for
// pictures.
TEST_F(CliProcesses, ReRunsWithoutCopiesListNoThumbnails) {
    test::writeHostFile(photos / "Beach.jpg", test::gradientJpeg(200, 150));
    test::writeHostFile(photos / "Mine-small.jpg", test::gradientJpeg(120, 100));
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(runAlbum(config, "--no-copy --quiet '" + photos.path() + "'").status, 0);
    const std::string index = test::readHostFile(photos / "index.html");
    EXPECT_NE(index.find("Beach.html"), std::string::npos);
    EXPECT_NE(index.find("Mine-small.html"), std::string::npos) << "a user's picture stays";
    EXPECT_EQ(index.find("Beach-small.html"), std::string::npos) << index;
    EXPECT_FALSE(test::hostExists(photos / "Beach-small-small.jpg"));
}

} // namespace
} // namespace ombrel
