#include "album/generation_run.h"

#include "album/captions.h"
#include "album/display_copy.h"
#include "album/output_reuse.h"
#include "album/page_writer.h"
#include "album/picture_metadata.h"
#include "album/thumbnail.h"
#include "album/thumbnail_pipeline.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

namespace ombrel {

namespace {

// The picture as the album publishes it: as it is, or without where it was taken.
std::string publishedBytes(const PlannedOutput& output, std::string bytes) {
    if (!output.withoutLocation)
        return bytes;
    std::optional<std::string> stripped = withoutLocation(bytes);
    return stripped ? std::move(*stripped) : bytes;
}

// One run of one plan: each step in the plan's order, reusing what an earlier run left.
class PlanRun {
public:
    PlanRun(const RunPlan& plan, FileSystem& fileSystem, RunObserver& observer,
            const RunOptions& options)
        : plan_(plan), fileSystem_(fileSystem), observer_(observer),
          reuse_(plan.settings.albumFolder, fileSystem, options.recordFolder, options.ignoreRecord),
          jobs_(options.jobs), recordFolder_(options.recordFolder),
          stopRequested_(options.stopRequested) {}

    RunStatistics run() {
        const FolderLock albumLock = fileSystem_.lockFolder(plan_.settings.albumFolder);
        observer_.runStarted(static_cast<int>(plan_.pictures.size()));
        try {
            writeAlbum();
        } catch (...) {
            saveRecord(false);
            throw;
        }
        saveRecord(true);
        observer_.runFinished();
        return statistics_;
    }

private:
    void saveRecord(bool complete) {
        if (const int error = reuse_.save(complete))
            observer_.recordNotKept(recordFolder_, error);
    }

    void writeAlbum() {
        const std::unique_ptr<PageWriter> pages = makePageWriter(plan_.settings, fileSystem_);
        if (plan_.imageFolder)
            fileSystem_.createFolder(*plan_.imageFolder); // it may exist already
        if (plan_.redirectPage)
            pages->writeRedirectPage(*plan_.redirectPage);

        // Thumbnails that may be reused are planned before the workers start, so none of them is
        // decoded in vain; whether each really is reused is decided when the run reaches it.
        std::vector<ThumbnailTask> tasks;
        tasks.reserve(plan_.pictures.size());
        for (const PlannedPicture& picture : plan_.pictures) {
            ThumbnailTask task;
            task.input = picture.thumbnail.source;
            task.thumbnailPath = picture.thumbnail.path;
            task.written = picture.changedBefore;
            task.mayBeReused = reuse_.reusable(picture.thumbnail) != nullptr;
            tasks.push_back(std::move(task));
        }
        ThumbnailPipeline thumbnails(fileSystem_, std::move(tasks), jobs_, plan_.autoOrient);

        if (plan_.displayFolder)
            fileSystem_.createFolder(*plan_.displayFolder); // it may exist already

        pages->startIndex();
        for (const std::vector<std::size_t>& row : plan_.rows) {
            pages->openRow();
            for (const std::size_t index : row)
                writePicture(index, *pages, thumbnails);
            pages->closeRow();
        }
        pages->finishIndex(plan_.indexPage);
    }

    void writePicture(std::size_t index, PageWriter& pages, ThumbnailPipeline& thumbnails) {
        const PlannedPicture& picture = plan_.pictures[index];
        const int total = static_cast<int>(plan_.pictures.size());
        if (stopRequested_ && stopRequested_->load())
            throw RunStopped(static_cast<int>(index), total);
        observer_.pictureStarted(static_cast<int>(index), total, picture);

        if (picture.copyOntoListedPicture && fileSystem_.exists(picture.copy->path))
            throw EFCreateError("Cannot create file ", picture.copy->path);
        if (picture.copy)
            copy(*picture.copy);
        else if (picture.transfer == PictureTransfer::Rename)
            fileSystem_.renameNoReplace(picture.names.sourcePath, picture.names.convertedPath);

        PageEntry page = picture.page;
        pages.addCell(page);
        std::string displayInput;
        std::optional<FileIdentity> displaySource;
        if (picture.displayCopy && fileSystem_.isRegularFile(picture.displayCopy->source))
            displayInput = displayCopyInput(picture, page, displaySource);
        pages.writePicturePage(page, picture.pagePath);

        if (fileSystem_.isRegularFile(picture.thumbnail.source))
            thumbnail(index, picture.thumbnail, thumbnails);
        else
            thumbnails.skip(index);

        if (!displayInput.empty()) {
            ++statistics_.outputs;
            const PlannedOutput& output = *picture.displayCopy;
            reuse_.failed(output.path);
            const std::string bytes =
                publishedBytes(output, makeDisplayCopy(displayInput, plan_.displaySize));
            fileSystem_.writeFile(output.path, bytes);
            reuse_.made(output, displaySource, contentHash(displayInput), contentHash(bytes));
        }
        ++statistics_.pictures;
        observer_.pictureFinished(static_cast<int>(index), total);
    }

    void copy(const PlannedOutput& output) {
        ++statistics_.outputs;
        if (reuse_.reusable(output)) {
            ++statistics_.reused;
            return;
        }
        const auto source = fileSystem_.identityOf(output.source, true);
        if (output.withoutLocation) {
            reuse_.failed(output.path);
            if (!fileSystem_.isRegularFile(output.source))
                return;
            const std::string input = fileSystem_.readFile(output.source);
            const std::string bytes = publishedBytes(output, input);
            fileSystem_.writeFile(output.path, bytes);
            statistics_.bytesCopied += bytes.size();
            reuse_.made(output, source, contentHash(input), contentHash(bytes));
            return;
        }
        int targetError = 0;
        if (fileSystem_.copyFile(output.source, output.path, &targetError)) {
            statistics_.bytesCopied += fileSystem_.fileSize(output.path);
            reuse_.made(output, source);
            return;
        }
        reuse_.failed(output.path);
        // A picture that is gone (renamed since the list was made) has no copy, and the run goes
        // on; a copy that could not be written is a write error like any other.
        if (targetError != 0)
            throw EWriteError("Stream write error", EPlatformError::FileBeside{output.path},
                              targetError);
    }

    // The page shows a display copy only of a picture larger than the display size. Returns the
    // picture's bytes when a display copy is to be made of them, and sets the page's reference.
    std::string displayCopyInput(const PlannedPicture& picture, PageEntry& page,
                                 std::optional<FileIdentity>& source) {
        const PlannedOutput& output = *picture.displayCopy;
        if (const OutputRecord* earlier = reuse_.reusable(output)) {
            if (earlier->output) {
                page.displayReference = picture.displayReference;
                ++statistics_.outputs;
                ++statistics_.reused;
            }
            return {};
        }
        source = fileSystem_.identityOf(output.source, true);
        std::string input = fileSystem_.readFile(output.source);
        const auto size = jpegPictureSize(input);
        if (size && needsDisplayCopy(*size, plan_.displaySize)) {
            page.displayReference = picture.displayReference;
            return input;
        }
        reuse_.madeNothing(output, source, contentHash(input));
        return {};
    }

    void thumbnail(std::size_t index, const PlannedOutput& output, ThumbnailPipeline& thumbnails) {
        ++statistics_.outputs;
        if (reuse_.reusable(output)) {
            thumbnails.skip(index);
            ++statistics_.reused;
            return;
        }
        ThumbnailResult result = thumbnails.take(index);
        if (result.canvas)
            observer_.canvasHeld(*result.canvas);
        if (result.error)
            std::rethrow_exception(result.error);
        if (!mayWriteThumbnailAt(fileSystem_, output.path))
            throw EFCreateError("Cannot create file ", output.path);
        reuse_.failed(output.path);
        fileSystem_.writeFile(output.path, result.bytes);
        reuse_.made(output, result.input, result.inputHash, contentHash(result.bytes));
        ++statistics_.thumbnails;
    }

    const RunPlan& plan_;
    FileSystem& fileSystem_;
    RunObserver& observer_;
    OutputReuse reuse_;
    int jobs_;
    std::string recordFolder_;
    const std::atomic<bool>* stopRequested_;
    RunStatistics statistics_;
};

} // namespace

int defaultJobCount() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::optional<std::string> stripLocationRefusal(const AlbumSettings& settings) {
    if (!settings.stripLocation)
        return std::nullopt;
    if (!settings.copyPictures)
        return std::string("Leaving out the places pictures were taken needs copies of the "
                           "pictures: with copying off the album shows the originals, which "
                           "are never changed");
    if (!usesImageSubfolder(settings) &&
        upperAscii(settings.albumFolder) == upperAscii(settings.sourceFolder))
        return std::string("Leaving out the places pictures were taken needs copies of the "
                           "pictures beside the originals: name an image subfolder or another "
                           "album folder");
    return std::nullopt;
}

RunStatistics runPlan(const RunPlan& plan, FileSystem& fileSystem, RunObserver& observer,
                      const RunOptions& options) {
    if (const std::optional<std::string> refusal = stripLocationRefusal(plan.settings))
        throw EPlatformError(*refusal);
    return PlanRun(plan, fileSystem, observer, options).run();
}

RunStatistics runGeneration(const AlbumSettings& settings, const ImageList& images,
                            FileSystem& fileSystem, RunObserver& observer,
                            const RunOptions& options) {
    RunPlan plan = planRun(settings, images);
    readCaptions(plan, fileSystem);
    return runPlan(plan, fileSystem, observer, options);
}

} // namespace ombrel
