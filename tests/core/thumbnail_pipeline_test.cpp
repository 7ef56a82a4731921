#include "album/thumbnail_pipeline.h"

#include "stand_in_disk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ombrel {
namespace {

// The real disk under a few stand-in answers of what is at a path, noting which thread first
// read each picture's identity: a worker when the picture was rendered ahead of the run.
class WatchedDisk : public test::StandInDisk {
public:
    using StandInDisk::StandInDisk;
    std::optional<FileIdentity> identityOf(const std::string& path, bool followLinks) override {
        {
            std::lock_guard lock(mutex_);
            readers_.emplace(path, std::this_thread::get_id());
        }
        read_.notify_all();
        return StandInDisk::identityOf(path, followLinks);
    }
    // The thread that read the picture first; waits a while for it to be read at all.
    std::optional<std::thread::id> readerOf(const std::string& path) {
        std::unique_lock lock(mutex_);
        read_.wait_for(lock, std::chrono::seconds(20), [&] { return readers_.count(path) > 0; });
        const auto found = readers_.find(path);
        return found == readers_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::mutex mutex_;
    std::condition_variable read_;
    std::map<std::string, std::thread::id> readers_;
};

// What is at a path is asked through the file system, so a stand-in for the disk decides which
// pictures the workers may render before the run reaches them: none that an earlier step of the
// run writes, through another name of its folder or of the file.
TEST(ThumbnailPipeline, DecidesWhatToRenderAheadFromWhatTheFileSystemSays) {
    test::TempDir dir;
    for (const char* folder : {"Photos", "Here", "There"})
        std::filesystem::create_directory(dir / folder);
    for (const char* picture : {"Photos/a.jpg", "Photos/last.jpg", "Here/b.jpg", "There/copy.jpg"})
        test::writeHostFile(dir / picture, test::gradientJpeg(40, 30));
    struct Case {
        const char* name;
        const char* candidate; // the second picture
        std::function<void(WatchedDisk&)> standIn;
        bool ahead;
    };
    const Case cases[] = {
        {"a picture the disk says is a file, though nothing is there", "C:\\Here\\ghost.jpg",
         [&](WatchedDisk& disk) {
             FileStatus file;
             file.kind = FileStatus::Kind::File;
             file.identity.inode = 1;
             disk.statuses[dir / "Here/ghost.jpg"] = file;
         },
         true},
        {"a picture in a folder the disk says the run writes into", "C:\\Here\\b.jpg",
         [&](WatchedDisk& disk) {
             disk.statuses[dir / "There"] = disk.hostStatus(dir / "Here", true);
         },
         false},
        {"a picture the disk says is the file the run writes", "C:\\Here\\b.jpg",
         [&](WatchedDisk& disk) {
             // Two names of one file, which the real disk does not know of.
             FileStatus linked;
             linked.kind = FileStatus::Kind::File;
             linked.identity = {7, 99, 100, 0, 0};
             disk.statuses[dir / "Here/b.jpg"] = linked;
             disk.statuses[dir / "There/copy.jpg"] = linked;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedDisk disk(test::driveCOn(dir), true);
        c.standIn(disk);
        std::vector<ThumbnailTask> tasks(3);
        tasks[0].input = "C:\\Photos\\a.jpg";
        tasks[0].written = {"C:\\There\\B.JPG", "C:\\There\\copy.jpg"};
        tasks[1].input = c.candidate;
        tasks[2].input = "C:\\Photos\\last.jpg";
        for (std::size_t i = 0; i < tasks.size(); ++i)
            tasks[i].thumbnailPath = "C:\\Album\\" + std::to_string(i) + "-small.jpg";
        ThumbnailPipeline pipeline(disk, tasks, 2);
        // Once a worker has reached the last picture, it has passed the candidate.
        ASSERT_TRUE(disk.readerOf(tasks[2].input).has_value());
        for (std::size_t i = 0; i < tasks.size(); ++i)
            pipeline.take(i);
        EXPECT_EQ(disk.readerOf(c.candidate) != std::this_thread::get_id(), c.ahead);
    }
}

} // namespace
} // namespace ombrel
