// ombrel-album killed with SIGKILL at random moments: every file is its old or its new content,
// no picture is lost, and a run afterwards completes the album.
#include "album/generation_run.h"
#include "album/picture_names.h"
#include "album_snapshot.h"
#include "platform/file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using test::snapshot;
using test::Snapshot;
using Clock = std::chrono::steady_clock;
void restore(const std::string& root, const Snapshot& files) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [name, bytes] : files) {
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        test::writeHostFile(root + "/" + name, bytes);
    }
}

// The exit status of a child that may not be traced, and what the tracer then returns.
constexpr int kTracingRefused = 125;
constexpr long kRefused = -2;
// What the tracer returns for a run that ended other than with status 0.
constexpr long kFailed = -3;

// The lines of a run's stderr that are not the program's own messages: a sanitizer's report,
// an abort's words. The program starts each line it writes with its name.
std::string foreignLines(const std::string& stderrText) {
    std::string foreign;
    std::size_t at = 0;
    while (at < stderrText.size()) {
        const std::size_t end = std::min(stderrText.find('\n', at), stderrText.size());
        const std::string line = stderrText.substr(at, end - at);
        if (line.rfind("ombrel-album: ", 0) != 0)
            foreign += line + "\n";
        at = end + 1;
    }
    return foreign;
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

    pid_t start(bool copy, bool traced) {
        std::vector<std::string> args = {OMBREL_ALBUM_EXE, "--quiet", "--title", "Trip"};
        if (copy)
            args.insert(args.end(), {"--album", dir / "album"});
        else
            args.push_back("--no-copy");
        if (traced)
            args.insert(args.end(), {"--jobs", "1"}); // one thread: the same calls every run
        args.push_back(dir / "src");
        // A process that is killed or traced cannot be searched for leaks (the leak checker
        // stops under ptrace, and at threads killed while it runs); every other report of a
        // sanitizer still reaches stderr, and the runs of the other tests are searched whole.
        const char* sanitizer = ::getenv("ASAN_OPTIONS");
        const std::string sanitizerOptions =
            (sanitizer && *sanitizer ? std::string(sanitizer) + ":" : std::string()) +
            "detect_leaks=0";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            ::setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            const int errors = ::open(stderrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(null, 1);
            ::dup2(errors, 2);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            if (traced) {
                if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                    ::_exit(kTracingRefused);
                ::raise(SIGSTOP);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Where a run's stderr goes: a sanitizer reports there, in the child the test starts.
    std::string stderrPath() const { return dir / "stderr"; }

    // What the run just ended said on stderr holds nothing but the program's own messages.
    void expectOnlyOwnMessages() {
        const std::string errors = test::readHostFile(stderrPath());
        EXPECT_EQ(foreignLines(errors), "") << "the run's stderr:\n" << errors;
    }

    // Runs the program and kills it with SIGKILL as it enters its system call number `killAt`
    // (counted from 1), so every call before it is complete. Returns the number of calls of a
    // run that ended with status 0, each call's number in `calls`; -1 when it was killed;
    // kFailed when it ended otherwise; or kRefused when this machine does not let a test trace
    // its child (a container, a security module).
    long albumKilledAtCall(bool copy, long killAt, std::vector<long>* calls = nullptr) {
        const long outcome = tracedAlbum(copy, killAt, calls);
        if (outcome != kRefused)
            expectOnlyOwnMessages();
        return outcome;
    }

    long tracedAlbum(bool copy, long killAt, std::vector<long>* calls) {
        const pid_t pid = start(copy, true);
        int status = 0;
        ::waitpid(pid, &status, 0); // stopped before exec
        if (WIFEXITED(status) && WEXITSTATUS(status) == kTracingRefused)
            return kRefused;
        if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) !=
            0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return kRefused;
        }
        long count = 0;
        bool entering = true;
        int signal = 0;
        for (;;) {
            ::ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
            signal = 0;
            if (::waitpid(pid, &status, 0) != pid)
                return kFailed;
            if (WIFEXITED(status) || WIFSIGNALED(status))
                return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? count : kFailed;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status); // exec's own trap
                continue;
            }
            if (entering) {
                if (++count == killAt) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    return -1;
                }
                if (calls) {
                    __ptrace_syscall_info info{};
                    ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
                    // An open for reading changes nothing: noted as a call of its own kind.
                    const bool reads = info.entry.nr == SYS_openat &&
                                       (info.entry.args[2] & (O_WRONLY | O_RDWR | O_CREAT)) == 0;
                    calls->push_back(reads ? -1 : static_cast<long>(info.entry.nr));
                }
            }
            entering = !entering;
        }
    }

    // Starts the program; `killAfter` kills it with SIGKILL after that long unless it ended.
    // Returns the exit status, -1 when the test killed it, or 128 and the signal that ended it
    // otherwise (a sanitizer's abort, a crash).
    int album(bool copy, std::chrono::microseconds killAfter = std::chrono::hours(1)) {
        const pid_t pid = start(copy, false);
        const Clock::time_point until = Clock::now() + killAfter;
        int status = 0;
        bool killed = false;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        expectOnlyOwnMessages();
        if (WIFSIGNALED(status))
            return killed && WTERMSIG(status) == SIGKILL ? -1 : 128 + WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    // Both folders the run touches, their files keyed by folder.
    Snapshot state(bool copy, std::vector<std::string>* temporaries = nullptr) {
        Snapshot all;
        const test::SnapshotOptions options{.leaveOutTemporaries = true,
                                            .temporaries = temporaries};
        for (const auto& [name, bytes] : snapshot(dir / "src", options))
            all["src/" + name] = bytes;
        if (copy && fs::exists(dir / "album"))
            for (const auto& [name, bytes] : snapshot(dir / "album", options))
                all["album/" + name] = bytes;
        return all;
    }

    void fresh(const Snapshot& album) {
        restore(dir / "src", originals);
        fs::remove_all(dir / "album");
        if (!album.empty())
            restore(dir / "album", album);
    }

    // What a killed run left: each file its old or its new content, every picture there whole,
    // under its old or its new name.
    void expectOldOrNew(bool copy, const Snapshot& before, const Snapshot& reference) {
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
            EXPECT_TRUE(after.count("src/" + name) || after.count(renamed)) << name << " is lost";
            for (const std::string& place : {"src/" + name, renamed}) {
                if (after.count(place)) {
                    EXPECT_EQ(after.at(place), bytes) << place << " was changed";
                }
            }
        }
    }

    // A run afterwards completes the album. Without copying it keeps the list the first run was
    // given, as the wizard does: a fresh scan would list the thumbnails as pictures too.
    void expectRunCompletes(bool copy, const Snapshot& reference) {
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
            RunObserver quiet;
            runGeneration(settings, listed, fileSystem, quiet);
        }
        EXPECT_EQ(state(copy), reference) << "a run afterwards completes the album";
    }

    // An earlier album over which the copying run writes: every page of it differs.
    Snapshot earlierAlbum() {
        fresh({});
        EXPECT_EQ(album(true), 0);
        Snapshot earlier = snapshot(dir / "album");
        for (auto& [name, bytes] : earlier)
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
                bytes.insert(bytes.find("\r\n") + 2, "<!-- earlier -->");
        return earlier;
    }

    test::TempDir dir;
    Snapshot originals;
    ImageList listed;
};

TEST_F(KilledRun, AtRandomMomentsEveryFileIsOldOrNewAndARunAfterwardsCompletesTheAlbum) {
    std::mt19937 random(20250601);
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copying" : "renaming in place");
        const Snapshot earlier = copy ? earlierAlbum() : Snapshot{};

        fresh({});
        const Clock::time_point started = Clock::now();
        ASSERT_EQ(album(copy), 0);
        const auto duration = Clock::now() - started;
        const Snapshot reference = state(copy);

        // Delays are drawn over the fastest whole run seen so far, so that most kills land inside
        // a run however busy the machine is while the test goes on.
        Clock::duration fastest = duration;
        int killed = 0;
        int attempts = 0;
        const int kills = 24;
        for (; killed < kills && attempts < 3 * kills; ++attempts) {
            const bool overEarlier = copy && attempts % 2 == 1;
            fresh(overEarlier ? earlier : Snapshot{});
            const Snapshot before = state(copy);
            const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
                fastest * std::uniform_real_distribution<double>(0.0, 1.0)(random));
            SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " us" +
                         (overEarlier ? ", over an earlier album" : ""));
            const Clock::time_point start = Clock::now();
            if (album(copy, delay) == -1)
                ++killed;
            else
                fastest = std::min(fastest, Clock::now() - start);
            expectOldOrNew(copy, before, reference);
            expectRunCompletes(copy, reference);
        }
        // The kills must land inside runs for the test to mean anything.
        EXPECT_EQ(killed, kills) << "the fastest run took " << fastest.count() << " ns";
        std::cout << (copy ? "copying" : "renaming") << ": " << killed << " of " << attempts
                  << " runs killed; a whole run takes "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()
                  << " ms\n";
    }
}

// A kill at a random moment seldom lands between the calls that write one file, so the run is
// also killed right after calls that change a file, as it enters its next system call.
TEST_F(KilledRun, RightAfterFileOperationsEveryFileIsOldOrNew) {
    // The calls that change a file. Some architectures have only the *at forms.
    const std::set<long> fileCalls = {
        SYS_openat,    SYS_write,    SYS_ftruncate, SYS_copy_file_range, SYS_ioctl,
        SYS_renameat2, SYS_unlinkat, SYS_linkat,    SYS_mkdirat,
#ifdef SYS_renameat
        SYS_renameat,
#endif
#ifdef SYS_rename
        SYS_rename,
#endif
#ifdef SYS_unlink
        SYS_unlink,
#endif
#ifdef SYS_link
        SYS_link,
#endif
#ifdef SYS_mkdir
        SYS_mkdir,
#endif
    };
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copying" : "renaming in place");
        const Snapshot earlier = copy ? earlierAlbum() : Snapshot{};
        fresh({});
        std::vector<long> calls;
        const long traced = albumKilledAtCall(copy, 0, &calls);
        if (traced == kRefused)
            GTEST_SKIP() << "this machine does not let a test trace its child";
        ASSERT_GT(traced, 0);
        const Snapshot reference = state(copy);
        if (reference.size() <= originals.size())
            GTEST_SKIP() << "the run cannot be traced here";

        // From the listing of the source folder on: before it the program only starts up.
        std::vector<long> points;
        const auto listing = std::find(calls.begin(), calls.end(), SYS_getdents64);
        ASSERT_NE(listing, calls.end());
        for (std::size_t i = listing - calls.begin(); i < calls.size(); ++i)
            if (fileCalls.count(calls[i]))
                points.push_back(static_cast<long>(i) + 2); // the call after it, counted from 1
        const std::size_t wanted = 36;
        for (std::size_t k = 0; k < std::min(wanted, points.size()); ++k) {
            const long at = points[k * points.size() / std::min(wanted, points.size())];
            const bool overEarlier = copy && k % 2 == 1;
            SCOPED_TRACE("killed at call " + std::to_string(at) + " of " +
                         std::to_string(calls.size()) +
                         (overEarlier ? ", over an earlier album" : ""));
            fresh(overEarlier ? earlier : Snapshot{});
            const Snapshot before = state(copy);
            EXPECT_EQ(albumKilledAtCall(copy, at), -1);
            expectOldOrNew(copy, before, reference);
            expectRunCompletes(copy, reference);
        }
        std::cout << (copy ? "copying" : "renaming") << ": " << calls.size() << " calls, "
                  << points.size() << " after a file operation\n";
    }
}

} // namespace
} // namespace ombrel
