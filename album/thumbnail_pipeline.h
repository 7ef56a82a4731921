#pragma once

#include "album/display_copy.h"
#include "album/raster.h"
#include "platform/file_system.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrel {

struct ThumbnailTask {
    std::string input;                // the picture the thumbnail is made from
    std::string thumbnailPath;        // written after the picture's page
    std::vector<std::string> written; // what the picture's copy or rename changes, before its page
    // An earlier run's thumbnail may still serve: rendered only if the run asks for it, since
    // it is most likely skipped.
    bool mayBeReused = false;
    // The modern style's reduced copies of the picture, made on the same worker from one decode:
    // which kinds are still to be made (the others an earlier run left), and their settings.
    std::array<bool, kReducedKinds> reducedWanted{};
    int displaySize = 0;
    bool rowThumbnails = false;
    bool avif = false; // each reduced copy also as AVIF
    // The picture's EXIF orientation as its facts told it while planning; 0: read it from the
    // file.
    int orientation = 0;
    // A clip's: a play mark is drawn over the thumbnail.
    bool playMark = false;
};

// A picture's reduced copies as a worker made them.
struct ReducedResult {
    std::optional<FileIdentity> input; // the input as it was just before it was read
    std::uint64_t inputHash = 0;       // contentHash of the bytes read
    // The picture's stored size and turn; no size when its header cannot be read.
    std::optional<PixelSize> pictureSize;
    bool turned = false;
    ReducedSizes sizes; // the sizes of the copies the picture has, made now or not
    // Encoded, of each wanted kind that the picture has. A display copy that would take more
    // bytes than the picture is not made and stays empty.
    std::array<std::string, kReducedKinds> bytes;
    std::exception_ptr error;                 // what decoding or encoding threw
    std::array<bool, kReducedKinds> wanted{}; // the kinds it was asked for
};

struct ThumbnailResult {
    std::string bytes;                 // the encoded thumbnail
    std::optional<RgbImage> canvas;    // the canvas once the picture has loaded
    std::exception_ptr error;          // what loading, drawing or encoding threw
    std::optional<FileIdentity> input; // the input as it was just before it was read
    std::uint64_t inputHash = 0;       // contentHash of the bytes read; 0 before loading
    bool thumbnailRendered = false;
    std::optional<ReducedResult> reduced; // when some reduced copy was wanted
};

// Renders thumbnails ahead of the run on worker threads, while the run itself takes every step
// in list order. A picture whose input an earlier step of the run writes or moves is rendered
// only when the run reaches it, so every result is what the one-at-a-time run would make.
class ThumbnailPipeline {
public:
    // `autoOrient`: thumbnails show the pictures as their EXIF orientation displays them.
    ThumbnailPipeline(FileSystem& fileSystem, std::vector<ThumbnailTask> tasks, int jobs,
                      bool autoOrient = false);
    ~ThumbnailPipeline();
    ThumbnailPipeline(const ThumbnailPipeline&) = delete;
    ThumbnailPipeline& operator=(const ThumbnailPipeline&) = delete;

    // The render of picture `index`, waited for or made now: its thumbnail when
    // `thumbnailNeeded`, and the reduced copies of the kinds `reducedWanted` names (by default
    // those its task names). What the workers did not make is made now.
    ThumbnailResult take(std::size_t index, bool thumbnailNeeded = true,
                         const std::optional<std::array<bool, kReducedKinds>>& reducedWanted = {});
    // Picture `index` gets no thumbnail.
    void skip(std::size_t index);

private:
    enum class State { Pending, Running, Done, Taken };
    struct Slot {
        bool ahead = false; // may be rendered before the run reaches it
        State state = State::Pending;
        ThumbnailResult result;
    };

    void markAhead();
    void work();
    ThumbnailResult render(const ThumbnailTask& task, bool thumbnail,
                           const std::array<bool, kReducedKinds>& reducedWanted);
    void renderThumbnailInto(const ThumbnailTask& task, ThumbnailResult& result,
                             DecodedRowSink* alsoTo = nullptr);
    // With `thumbnail`, its thumbnail is drawn too, from the same decode where the copies take
    // the rows it decodes (thumbnailRendered says whether it was).
    std::optional<ReducedResult> renderReduced(const ThumbnailTask& task,
                                               const std::array<bool, kReducedKinds>& wanted,
                                               ThumbnailResult* thumbnail = nullptr);

    FileSystem& fileSystem_;
    std::vector<ThumbnailTask> tasks_;
    bool autoOrient_ = false;
    std::vector<Slot> slots_;
    std::size_t window_ = 0;   // how far ahead of the run workers may go
    std::size_t consumed_ = 0; // pictures the run has passed
    std::size_t nextAhead_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> workers_;
};

} // namespace ombrel
