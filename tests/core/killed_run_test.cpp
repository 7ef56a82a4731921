// ombrel-album killed with SIGKILL at random moments: every file is its old or its new content,
// no picture is lost, and a run afterwards completes the album.
#include "album/generation_run.h"
#include "album/picture_names.h"
#include "platform/file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Snapshot = std::map<std::string, std::string>;

bool isTemporaryName(const std::string& relativePath) {
    const std::string name = fs::path(relativePath).filename().string();
    return name[0] == '.' && name.find(kTemporaryMark) != std::string::npos;
}

// Every file below `root`, temporary files apart.
Snapshot snapshot(const std::string& root, std::vector<std::string>* temporaries = nullptr) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = fs::relative(entry.path(), root).string();
        if (isTemporaryName(name)) {
            if (temporaries)
                temporaries->push_back(name);
            continue;
        }
        files[name] = test::readHostFile(entry.path());
    }
    return files;
}

void restore(const std::string& root, const Snapshot& files) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [name, bytes] : files) {
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        test::writeHostFile(root + "/" + name, bytes);
    }
}

class KilledRun : public ::testing::Test {
protected:
    KilledRun() {
        fs::create_directory(dir / "config"); // no drives file: C: is the root
        // Some names with spaces; each number comes first, so renaming keeps the order.
        const char* names[] = {"01 Beach day.jpg", "02.jpg", "03 Dog.jpg", "04.jpg",
                               "05 a b c.jpg",     "06.jpg", "07.jpg",     "08 Mum's cat.jpg",
                               "09.jpg",           "10.jpg", "11 x.jpg",   "12.jpg"};
        int i = 0;
        for (const char* name : names) {
            ++i;
            originals[name] =
                test::gradientJpeg(900 + 40 * i, 700 - 20 * i, 20 * i, 30, 250 - 15 * i);
            listed.push_back({name, true});
        }
    }

    // Starts the program; `killAfter` kills it with SIGKILL after that long unless it ended.
    // Returns the exit status, or -1 when it was killed.
    int album(bool copy, std::chrono::microseconds killAfter = std::chrono::hours(1)) {
        std::vector<std::string> args = {OMBREL_ALBUM_EXE, "--quiet", "--title", "Trip"};
        if (copy)
            args.insert(args.end(), {"--album", dir / "album"});
        else
            args.push_back("--no-copy");
        args.push_back(dir / "src");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const Clock::time_point until = Clock::now() + killAfter;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (WIFSIGNALED(status))
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    // Both folders the run touches, their files keyed by folder.
    Snapshot state(bool copy, std::vector<std::string>* temporaries = nullptr) {
        Snapshot all;
        for (const auto& [name, bytes] : snapshot(dir / "src", temporaries))
            all["src/" + name] = bytes;
        if (copy && fs::exists(dir / "album"))
            for (const auto& [name, bytes] : snapshot(dir / "album", temporaries))
                all["album/" + name] = bytes;
        return all;
    }

    void fresh(const Snapshot& album) {
        restore(dir / "src", originals);
        fs::remove_all(dir / "album");
        if (!album.empty())
            restore(dir / "album", album);
    }

    test::TempDir dir;
    Snapshot originals;
    ImageList listed;
};

TEST_F(KilledRun, EveryFileIsOldOrNewAndARunAfterwardsCompletesTheAlbum) {
    std::mt19937 random(20250601);
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copying" : "renaming in place");

        // An earlier album over which the copying run writes: every page of it differs.
        Snapshot earlierAlbum;
        if (copy) {
            fresh({});
            restore(dir / "album", {});
            ASSERT_EQ(album(true), 0);
            earlierAlbum = snapshot(dir / "album");
            for (auto& [name, bytes] : earlierAlbum)
                if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
                    bytes.insert(bytes.find("\r\n") + 2, "<!-- earlier -->");
        }

        fresh({});
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(album(copy), 0);
        const auto duration = Clock::now() - start;
        const Snapshot reference = state(copy);

        int killed = 0;
        const int kills = 30;
        for (int attempt = 0; attempt < kills; ++attempt) {
            const bool overEarlier = copy && attempt % 2 == 1;
            fresh(overEarlier ? earlierAlbum : Snapshot{});
            const Snapshot before = state(copy);
            const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
                duration * std::uniform_real_distribution<double>(0.0, 1.1)(random));
            SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " us" +
                         (overEarlier ? ", over an earlier album" : ""));
            if (album(copy, delay) == -1)
                ++killed;

            std::vector<std::string> temporaries;
            const Snapshot after = state(copy, &temporaries);
            EXPECT_LE(temporaries.size(), 1u) << "only the file being written may leave one";
            for (const auto& [name, bytes] : after) {
                const auto now = reference.find(name);
                const auto old = before.find(name);
                EXPECT_TRUE((now != reference.end() && now->second == bytes) ||
                            (old != before.end() && old->second == bytes))
                    << name << " is neither its old nor its new content";
            }
            for (const auto& [name, bytes] : originals) {
                const std::string renamed = "src/" + workingNameOf(name);
                const bool there = after.count("src/" + name) || after.count(renamed);
                EXPECT_TRUE(there) << name << " is lost";
                for (const std::string& place : {"src/" + name, renamed}) {
                    if (after.count(place)) {
                        EXPECT_EQ(after.at(place), bytes) << place << " was changed";
                    }
                }
            }

            // A run afterwards completes the album. Without copying it keeps the list the first
            // run was given, as the wizard does: a fresh scan would list the thumbnails too.
            if (copy) {
                ASSERT_EQ(album(true), 0);
            } else {
                DriveMap drives;
                drives.add('C', dir.path());
                FileSystem fileSystem(std::move(drives));
                AlbumSettings settings;
                settings.sourceFolder = settings.albumFolder = "C:\\src";
                settings.albumTitle = "Trip";
                settings.copyPictures = false;
                struct : RunObserver {
                    void setNextButton(bool, const std::string&) override {}
                } quiet;
                runGeneration(settings, listed, fileSystem, quiet);
            }
            EXPECT_EQ(state(copy), reference) << "a run afterwards completes the album";
        }
        // Most kills must land inside the run for the test to mean anything.
        EXPECT_GE(killed, kills / 2) << "the run took " << duration.count() << " ns";
        std::cout << (copy ? "copying" : "renaming") << ": " << killed << " of " << kills
                  << " runs killed; a whole run takes "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()
                  << " ms\n";
    }
}

} // namespace
} // namespace ombrel
