#include "album/thumbnail_pipeline.h"

#include "album/thumbnail.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <set>
#include <sys/stat.h>
#include <tuple>

namespace ombrel {

namespace {

// Identifies a place on disk by its folder's inode and its upper-cased name, so that two
// spellings of one place (links to the folder, a case-blind file system) compare equal.
struct PlaceKey {
    dev_t device = 0;
    ino_t inode = 0;
    std::string folder; // only when the folder does not exist
    std::u32string name;
    bool operator<(const PlaceKey& other) const {
        return std::tie(device, inode, folder, name) <
               std::tie(other.device, other.inode, other.folder, other.name);
    }
};

PlaceKey placeKeyOf(const FileSystem& fileSystem, const std::string& platformPath) {
    PlaceKey key;
    const std::string host = fileSystem.hostPath(platformPath);
    const auto slash = host.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    key.name = upperCaseKey(slash == std::string::npos ? host : host.substr(slash + 1));
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        key.device = st.st_dev;
        key.inode = st.st_ino;
    } else {
        key.folder = folder;
    }
    return key;
}

} // namespace

ThumbnailPipeline::ThumbnailPipeline(FileSystem& fileSystem, std::vector<ThumbnailTask> tasks,
                                     int jobs, bool autoOrient)
    : fileSystem_(fileSystem), tasks_(std::move(tasks)), autoOrient_(autoOrient),
      slots_(tasks_.size()) {
    if (jobs <= 1 || tasks_.empty())
        return;
    markAhead();
    window_ = static_cast<std::size_t>(jobs) * 2 + 2;
    for (int i = 0; i < jobs; ++i)
        workers_.emplace_back([this] { work(); });
}

ThumbnailPipeline::~ThumbnailPipeline() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void ThumbnailPipeline::markAhead() {
    // Places the run writes before each picture's thumbnail is read, and the files already there.
    std::set<PlaceKey> writtenPlaces;
    std::set<std::pair<dev_t, ino_t>> writtenFiles;
    const auto noteWritten = [&](const std::string& path) {
        writtenPlaces.insert(placeKeyOf(fileSystem_, path));
        struct stat st {};
        const std::string host = fileSystem_.hostPath(path);
        if (!host.empty() && ::stat(host.c_str(), &st) == 0)
            writtenFiles.insert({st.st_dev, st.st_ino});
    };
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        for (const std::string& path : tasks_[i].written)
            noteWritten(path);
        const std::string host = fileSystem_.hostPath(tasks_[i].input);
        struct stat st {};
        // An input that is not a file yet may become one through the run: render it in order.
        slots_[i].ahead = !tasks_[i].mayBeReused && !host.empty() &&
                          ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          !writtenPlaces.count(placeKeyOf(fileSystem_, tasks_[i].input)) &&
                          !writtenFiles.count({st.st_dev, st.st_ino});
        noteWritten(tasks_[i].thumbnailPath);
    }
}

ThumbnailResult ThumbnailPipeline::render(const std::string& input) {
    ThumbnailResult result;
    RgbImage canvas;
    result.input = fileSystem_.identityOf(input, true);
    try {
        result.bytes = renderThumbnail(fileSystem_, input, &canvas, autoOrient_, &result.inputHash);
    } catch (...) {
        result.error = std::current_exception();
    }
    if (canvas.width > 0)
        result.canvas = std::move(canvas);
    return result;
}

void ThumbnailPipeline::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (nextAhead_ < slots_.size() &&
               (!slots_[nextAhead_].ahead || slots_[nextAhead_].state != State::Pending))
            ++nextAhead_;
        if (stopping_ || nextAhead_ >= slots_.size())
            return;
        if (nextAhead_ >= consumed_ + window_) {
            changed_.wait(lock);
            continue;
        }
        const std::size_t index = nextAhead_++;
        slots_[index].state = State::Running;
        lock.unlock();
        ThumbnailResult result = render(tasks_[index].input);
        lock.lock();
        slots_[index].result = std::move(result);
        slots_[index].state = State::Done;
        changed_.notify_all();
    }
}

ThumbnailResult ThumbnailPipeline::take(std::size_t index) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[index];
    ThumbnailResult result;
    if (slot.state == State::Pending) {
        slot.state = State::Running;
        lock.unlock();
        result = render(tasks_[index].input);
        lock.lock();
    } else {
        changed_.wait(lock, [&] { return slot.state == State::Done; });
        result = std::move(slot.result);
    }
    slot.state = State::Taken;
    consumed_ = index + 1;
    changed_.notify_all();
    return result;
}

void ThumbnailPipeline::skip(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (slots_[index].state == State::Pending)
        slots_[index].state = State::Taken;
    consumed_ = index + 1;
    changed_.notify_all();
}

} // namespace ombrel
