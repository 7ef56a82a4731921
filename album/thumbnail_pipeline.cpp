/*
 * Renders thumbnails and reduced copies ahead of a run on worker threads, while the run collects
 * each result strictly in index order through take or skip. The constructor first marks which
 * tasks may be rendered early, then starts the workers. Each worker claims the next early, still
 * pending slot, but only within a window past the run's position. take either waits for a worker's
 * result or renders on the caller's thread, then makes whatever the worker was not asked for. Slot
 * states, consumed_, nextAhead_ and stopping_ are shared under mutex_, changed_ is notified on
 * every change, and rendering runs with the lock released.
 */
#include "album/thumbnail_pipeline.h"

#include "album/picture_metadata.h"
#include "album/thumbnail.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>

namespace ombrel {

namespace {

// Identifies a place on disk by its folder's inode and its upper-cased name, so that two
// spellings of one place (links to the folder, a case-blind file system) compare equal.
struct PlaceKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string folder; // only when the folder does not exist
    std::u32string name;
    // Orders by all four fields in turn, so std::set merges keys equal in device, inode, folder
    // and name; when the folder exists, folder stays empty and only its identity and the name
    // decide.
    bool operator<(const PlaceKey& other) const {
        return std::tie(device, inode, folder, name) <
               std::tie(other.device, other.inode, other.folder, other.name);
    }
};

// Splits the host path at its last slash. For "/a/B.jpg" the folder is "/a/" and the name is
// upperCaseKey("B.jpg"); with no slash the folder is "." and the whole path is the name. When the
// folder has no status, its text is kept and device and inode stay 0.
PlaceKey placeKeyOf(FileSystem& fileSystem, const std::string& platformPath) {
    PlaceKey key;
    const std::string host = fileSystem.hostPath(platformPath);
    const auto slash = host.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    key.name = upperCaseKey(slash == std::string::npos ? host : host.substr(slash + 1));
    const FileStatus status = fileSystem.hostStatus(folder, true);
    if (status.kind != FileStatus::Kind::None) {
        key.device = status.identity.device;
        key.inode = status.identity.inode;
    } else {
        key.folder = folder;
    }
    return key;
}

} // namespace

// With jobs of 1 or less, or no tasks, no slot is marked ahead and no worker starts, so every take
// renders on the caller's thread.
ThumbnailPipeline::ThumbnailPipeline(FileSystem& fileSystem, std::vector<ThumbnailTask> tasks,
                                     int jobs, bool autoOrient)
    : fileSystem_(fileSystem), tasks_(std::move(tasks)), autoOrient_(autoOrient),
      slots_(tasks_.size()) {
    if (jobs <= 1 || tasks_.empty())
        return;
    // Must finish before any worker starts: workers read the ahead flags, and these are written
    // here without the lock.
    markAhead();
    // For example, 4 jobs give a window of 10, so workers may start slot i only while i <
    // consumed_ + 10.
    window_ = static_cast<std::size_t>(jobs) * 2 + 2;
    for (int i = 0; i < jobs; ++i)
        workers_.emplace_back([this] { work(); });
}

// Workers waiting on the window wake, see stopping_ and return; a worker in the middle of a render
// finishes it before joining.
ThumbnailPipeline::~ThumbnailPipeline() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

// Walks the tasks in list order. A task's own written paths are noted before its input is checked,
// so they block it. Its thumbnailPath is noted after, so it blocks only later inputs. A task goes
// ahead only when it would render something now, its input is a file already, and neither the
// input's place nor its file identity is among those written at or before it.
void ThumbnailPipeline::markAhead() {
    // Places the run writes before each picture's thumbnail is read, and the files already there.
    std::set<PlaceKey> writtenPlaces;
    // Catches the same file reached under another path: an input sharing device and inode with a
    // file that sits at a written path.
    std::set<std::pair<std::uint64_t, std::uint64_t>> writtenFiles;
    const auto noteWritten = [&](const std::string& path) {
        writtenPlaces.insert(placeKeyOf(fileSystem_, path));
        const FileStatus status = fileSystem_.status(path, true);
        if (status.kind != FileStatus::Kind::None)
            writtenFiles.insert({status.identity.device, status.identity.inode});
    };
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        for (const std::string& path : tasks_[i].written)
            noteWritten(path);
        const FileStatus input = fileSystem_.status(tasks_[i].input, true);
        // An input that is not a file yet may become one through the run: render it in order.
        const bool reducedWanted =
            std::find(tasks_[i].reducedWanted.begin(), tasks_[i].reducedWanted.end(), true) !=
            tasks_[i].reducedWanted.end();
        slots_[i].ahead = (!tasks_[i].mayBeReused || reducedWanted) && input.isFile() &&
                          !writtenPlaces.count(placeKeyOf(fileSystem_, tasks_[i].input)) &&
                          !writtenFiles.count({input.identity.device, input.identity.inode});
        noteWritten(tasks_[i].thumbnailPath);
    }
}

// The input's identity is taken before the read. Any exception is kept in result.error instead of
// escaping. The canvas is kept whenever it got a width, even if drawing or encoding failed later.
// thumbnailRendered is set on failure too, so neither render nor take draws it again.
void ThumbnailPipeline::renderThumbnailInto(const ThumbnailTask& task, ThumbnailResult& result,
                                            DecodedRowSink* alsoTo) {
    const std::string& input = task.input;
    RgbImage canvas;
    result.input = fileSystem_.identityOf(input, true);
    try {
        result.bytes =
            renderThumbnail(fileSystem_, input, &canvas, autoOrient_, &result.inputHash, alsoTo);
        // The play mark is drawn on the decoded canvas, so the bytes renderThumbnail encoded are
        // replaced by a fresh encode.
        if (task.playMark) {
            drawPlayMark(canvas);
            result.bytes = encodeThumbnail(canvas);
        }
    } catch (...) {
        result.error = std::current_exception();
    }
    if (canvas.width > 0)
        result.canvas = std::move(canvas);
    result.thumbnailRendered = true;
}

// Returns nothing when no kind is wanted. Otherwise the whole file is read once and hashed.
// Without a readable picture size, the partial result comes back with no error set. Orientations 5
// to 8 transpose the picture, hence turned.
std::optional<ReducedResult>
ThumbnailPipeline::renderReduced(const ThumbnailTask& task,
                                 const std::array<bool, kReducedKinds>& wanted,
                                 ThumbnailResult* thumbnail) {
    if (std::find(wanted.begin(), wanted.end(), true) == wanted.end())
        return std::nullopt;
    ReducedResult reduced;
    reduced.wanted = wanted;
    try {
        reduced.input = fileSystem_.identityOf(task.input, true);
        const std::string input = fileSystem_.readFile(task.input);
        reduced.inputHash = contentHash(input);
        reduced.pictureSize = jpegPictureSize(input);
        if (!reduced.pictureSize)
            return reduced; // the thumbnail tells what is wrong with it
        const int orientation =
            task.orientation > 0 ? task.orientation : readPictureMetadata(input).orientation;
        reduced.turned = orientation >= 5;
        reduced.sizes = reducedSizesOf(*reduced.pictureSize, reduced.turned, task.displaySize,
                                       task.rowThumbnails, task.avif);
        // Every size the picture has sets the decode and the averaging, made now or not.
        std::vector<PixelSize> sizes;
        std::vector<bool> encoded;
        std::vector<bool> avif;
        std::vector<std::size_t> kinds;
        // Collects only the kinds the picture has, in kind order, so copies[i] below belongs to
        // kinds[i]; kinds from kDisplayAvif on are encoded as AVIF.
        for (std::size_t k = 0; k < kReducedKinds; ++k)
            if (reduced.sizes[k]) {
                sizes.push_back(*reduced.sizes[k]);
                encoded.push_back(wanted[k]);
                avif.push_back(k >= kDisplayAvif);
                kinds.push_back(k);
            }
        std::optional<ReducedCopies> maker(std::in_place, input, sizes, avif);
        // The shared decode may not fill the copies, or the thumbnail may have read different
        // bytes (a hash of 0 when loading failed). Either way, a fresh maker decodes the bytes
        // read here, so the copies match reduced.inputHash.
        if (thumbnail && maker->fullSizeRows()) {
            // The thumbnail's decode gives the copies their rows: the file is decoded once.
            renderThumbnailInto(task, *thumbnail, &*maker);
            if (!maker->complete() || thumbnail->inputHash != reduced.inputHash) {
                maker.emplace(input, sizes, avif);
                maker->decode();
            }
        } else {
            maker->decode();
        }
        std::vector<std::string> copies = maker->encode(encoded);
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const bool display = kinds[i] == kDisplayCopy || kinds[i] == kDisplayCopy2x ||
                                 kinds[i] == kDisplayAvif || kinds[i] == kDisplay2xAvif;
            // For example, a 95 000-byte display copy of an 80 000-byte picture is dropped and its
            // bytes stay empty.
            if (display && copies[i].size() >= input.size())
                continue; // the picture itself is smaller
            reduced.bytes[kinds[i]] = std::move(copies[i]);
        }
    } catch (...) {
        reduced.error = std::current_exception();
    }
    return reduced;
}

// The reduced copies go first so the thumbnail can share their decode. If renderReduced did not
// draw it, because nothing was wanted, rows could not be shared, or it stopped early, it is drawn
// on its own.
ThumbnailResult ThumbnailPipeline::render(const ThumbnailTask& task, bool thumbnail,
                                          const std::array<bool, kReducedKinds>& reducedWanted) {
    ThumbnailResult result;
    result.reduced = renderReduced(task, reducedWanted, thumbnail ? &result : nullptr);
    if (thumbnail && !result.thumbnailRendered)
        renderThumbnailInto(task, result);
    return result;
}

void ThumbnailPipeline::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // nextAhead_ is shared by all workers, so each slot is claimed once. Slots not ahead, or
        // already started or passed by the run, are stepped over.
        while (nextAhead_ < slots_.size() &&
               (!slots_[nextAhead_].ahead || slots_[nextAhead_].state != State::Pending))
            ++nextAhead_;
        // A worker returns for good once no ahead slot is left.
        if (stopping_ || nextAhead_ >= slots_.size())
            return;
        // For example, with consumed_ 3 and window 10, a worker sleeps at slot 13 until take or
        // skip advances consumed_.
        if (nextAhead_ >= consumed_ + window_) {
            changed_.wait(lock);
            continue;
        }
        const std::size_t index = nextAhead_++;
        slots_[index].state = State::Running;
        lock.unlock();
        ThumbnailResult result =
            render(tasks_[index], !tasks_[index].mayBeReused, tasks_[index].reducedWanted);
        lock.lock();
        slots_[index].result = std::move(result);
        slots_[index].state = State::Done;
        changed_.notify_all();
    }
}

// The run must call take or skip once for each index in order, since consumed_ is set to index +
// 1. A pending slot is marked Running so workers step over it, and it is rendered on this thread.
ThumbnailResult
ThumbnailPipeline::take(std::size_t index, bool thumbnailNeeded,
                        const std::optional<std::array<bool, kReducedKinds>>& reducedWanted) {
    const std::array<bool, kReducedKinds> wanted =
        reducedWanted.value_or(tasks_[index].reducedWanted);
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[index];
    ThumbnailResult result;
    if (slot.state == State::Pending) {
        slot.state = State::Running;
        lock.unlock();
        result = render(tasks_[index], thumbnailNeeded, wanted);
        lock.lock();
    } else {
        changed_.wait(lock, [&] { return slot.state == State::Done; });
        result = std::move(slot.result);
    }
    slot.state = State::Taken;
    // Moving consumed_ widens the workers' window, so they are woken.
    consumed_ = index + 1;
    changed_.notify_all();
    lock.unlock();
    // Outputs thought reusable when the workers started, and not reusable now.
    if (thumbnailNeeded && !result.thumbnailRendered)
        renderThumbnailInto(tasks_[index], result);
    // If any kind wanted now was not asked of the worker, all reduced copies are made again with
    // the new list. For example, a worker asked for {A} and a run now wanting {A, B} redoes both.
    for (std::size_t k = 0; k < kReducedKinds; ++k)
        if (wanted[k] && !(result.reduced && result.reduced->wanted[k])) {
            result.reduced = renderReduced(tasks_[index], wanted);
            break;
        }
    return result;
}

// Only a pending slot is closed; a slot a worker is rendering or has finished keeps its state, and
// its result is never read.
void ThumbnailPipeline::skip(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (slots_[index].state == State::Pending)
        slots_[index].state = State::Taken;
    consumed_ = index + 1;
    changed_.notify_all();
}

} // namespace ombrel
