#include "album/generation_run.h"

#include "album/display_copy.h"
#include "album/page_writer.h"
#include "album/picture_names.h"
#include "album/run_record.h"
#include "album/thumbnail.h"
#include "album/thumbnail_pipeline.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace ombrel {

namespace {

// What the picture's own steps and its thumbnail touch on disk.
ThumbnailTask thumbnailTaskOf(const AlbumSettings& settings, const PictureNames& names) {
    ThumbnailTask task;
    task.input = names.thumbnailInput;
    task.thumbnailPath = names.thumbnailPath;
    if (settings.copyPictures) {
        task.written = {names.copyTarget};
    } else if (renamesInPlace(settings, names)) {
        task.written = {names.sourcePath, names.convertedPath};
    }
    return task;
}

// Display copies go into their own folder beside the thumbnails, under the picture's copy name.
struct DisplayCopyPlace {
    std::string folder;
    std::string path;
    std::string reference;
};

// Up to and including the last backslash; empty without one.
std::string folderPartOf(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

DisplayCopyPlace displayCopyPlaceOf(const PictureNames& names) {
    const std::string thumbnailFolder = folderPartOf(names.thumbnailPath);
    const std::string thumbnailFile = names.thumbnailPath.substr(thumbnailFolder.size());
    const std::string suffix = "-small.jpg";
    const std::string name = thumbnailFile.substr(0, thumbnailFile.size() - suffix.size()) + ".jpg";
    DisplayCopyPlace place;
    place.folder = thumbnailFolder + kDisplayFolderName;
    place.path = place.folder + "\\" + name;
    place.reference = folderPartOf(names.thumbnailReference) + kDisplayFolderName + "\\" + name;
    return place;
}

bool makesDisplayCopies(const AlbumSettings& settings) {
    return settings.style == PageStyle::Modern && settings.displaySize > 0;
}

// Every setting that changes a thumbnail's bytes belongs in its shape; the picture's own bytes
// are told by its identity.
std::string thumbnailShape(const AlbumSettings& settings) {
    return "thumbnail " + std::to_string(kThumbnailWidth) + "x" + std::to_string(kThumbnailHeight) +
           (settings.autoOrient ? " upright" : "");
}
const std::string kCopyShape = "copy";
std::string displayCopyShape(const AlbumSettings& settings) {
    return "display " + std::to_string(settings.displaySize);
}

// Which outputs an earlier run left exactly as this run would make them, and the record of what
// this run makes. An output is reused only when its source is the same file, unchanged, its shape
// is the same, and the file the earlier run wrote is still there untouched: any change to any of
// them changes an inode or a change time.
class OutputReuse {
public:
    OutputReuse(const AlbumSettings& settings, FileSystem& fileSystem, const RunOptions& options)
        : fileSystem_(fileSystem) {
        const std::string album = fileSystem.hostPath(settings.albumFolder);
        if (options.recordFolder.empty() || album.empty())
            return;
        record_.emplace(options.recordFolder, album);
        if (!options.ignoreRecord)
            record_->load();
    }

    // The earlier record of `outputPath` when it may be reused now; it is kept for the next run.
    const OutputRecord* reusable(const std::string& shape, const std::string& sourcePath,
                                 const std::string& outputPath) {
        if (!record_)
            return nullptr;
        const std::string host = fileSystem_.hostPath(outputPath);
        const auto refreshed = refreshed_.find(host);
        const OutputRecord* earlier =
            refreshed != refreshed_.end() ? &refreshed->second : record_->earlier(host);
        if (!earlier || earlier->shape != shape)
            return nullptr;
        const std::optional<FileIdentity> source = fileSystem_.identityOf(sourcePath, true);
        const std::optional<FileIdentity> output =
            earlier->output ? fileSystem_.identityOf(outputPath, false) : std::nullopt;
        if (!source || (earlier->output && !output))
            return nullptr;
        if (*source == earlier->source && output == earlier->output) {
            record_->put(host, *earlier);
            return earlier;
        }
        // Only change times moved, as a hard link made to the files moves them: the contents
        // decide, and the record takes the new times so the next run need not read again.
        if (!onlyChangeTimeMoved(*source, earlier->source) ||
            (earlier->output && !onlyChangeTimeMoved(*output, *earlier->output)) ||
            !sameContents(*earlier, sourcePath, outputPath))
            return nullptr;
        OutputRecord now = *earlier;
        now.source = *source;
        now.output = output;
        const OutputRecord& kept = refreshed_[host] = now;
        record_->put(host, kept);
        return &kept;
    }

    // `outputPath` was just written from the source as `source` says it was before reading;
    // the hashes are of the bytes read and written, 0 when not at hand.
    void made(const std::string& shape, const std::optional<FileIdentity>& source,
              const std::string& outputPath, std::uint64_t sourceHash = 0,
              std::uint64_t outputHash = 0) {
        if (!record_)
            return;
        const std::optional<FileIdentity> output = fileSystem_.identityOf(outputPath, false);
        if (source && output)
            record_->put(fileSystem_.hostPath(outputPath),
                         {shape, *source, output, sourceHash, outputHash});
        else
            record_->forget(fileSystem_.hostPath(outputPath));
    }
    // No file is needed at `outputPath` for this source.
    void madeNothing(const std::string& shape, const std::optional<FileIdentity>& source,
                     const std::string& outputPath, std::uint64_t sourceHash) {
        if (record_ && source)
            record_->put(fileSystem_.hostPath(outputPath),
                         {shape, *source, std::nullopt, sourceHash, 0});
    }
    void failed(const std::string& outputPath) {
        if (record_)
            record_->forget(fileSystem_.hostPath(outputPath));
    }

    // A run that stopped keeps the earlier entries it did not reach: they are checked anyway.
    // Returns 0, or the errno that kept the record from being written.
    int save(bool complete) {
        if (!record_)
            return 0;
        if (!complete)
            record_->keepUnreached();
        return record_->save();
    }

private:
    static bool onlyChangeTimeMoved(const FileIdentity& now, const FileIdentity& then) {
        return now.device == then.device && now.inode == then.inode && now.size == then.size &&
               now.modifiedNs == then.modifiedNs;
    }

    // A copy holds its source's bytes; any other output is what it was when written, made from
    // a source that reads as it did then.
    bool sameContents(const OutputRecord& earlier, const std::string& sourcePath,
                      const std::string& outputPath) {
        const std::optional<std::uint64_t> source = fileSystem_.fileHash(sourcePath);
        if (!source)
            return false;
        if (earlier.shape == kCopyShape)
            return fileSystem_.fileHash(outputPath) == source;
        if (earlier.sourceHash == 0 || *source != earlier.sourceHash)
            return false;
        return !earlier.output ||
               (earlier.outputHash != 0 && fileSystem_.fileHash(outputPath) == earlier.outputHash);
    }

    FileSystem& fileSystem_;
    std::optional<RunRecord> record_;
    // Earlier records whose files were found the same by their contents, with their new times.
    std::map<std::string, OutputRecord> refreshed_;
};

struct PlannedPicture {
    int position = 0; // 1-based place in the image list
    PictureNames names;
};

} // namespace

int defaultJobCount() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

const std::string& thumbnailHeader() {
    static const std::string header = [] {
        const std::string white = encodeThumbnail(RgbImage(kThumbnailWidth, kThumbnailHeight));
        // Segments from the start of image up to and including the start of scan.
        std::size_t at = 2;
        while (at + 4 <= white.size() && static_cast<unsigned char>(white[at]) == 0xFF) {
            const unsigned char marker = static_cast<unsigned char>(white[at + 1]);
            at += 2 + (static_cast<unsigned char>(white[at + 2]) << 8 |
                       static_cast<unsigned char>(white[at + 3]));
            if (marker == 0xDA)
                break;
        }
        return white.substr(0, at);
    }();
    return header;
}

bool isEarlierThumbnail(FileSystem& fileSystem, const std::string& path) {
    const std::string& header = thumbnailHeader();
    const std::optional<std::string> head = fileSystem.readHead(path, header.size());
    return head && *head == header;
}

bool mayWriteThumbnailAt(FileSystem& fileSystem, const std::string& path) {
    return !fileSystem.exists(path) || isEarlierThumbnail(fileSystem, path);
}

RunStatistics runGeneration(const AlbumSettings& settings, const ImageList& images,
                            FileSystem& fileSystem, RunObserver& observer,
                            const RunOptions& options) {
    RunStatistics statistics;
    const FolderLock albumLock = fileSystem.lockFolder(settings.albumFolder);
    observer.runStarted(static_cast<int>(std::count_if(
        images.begin(), images.end(), [](const ImageEntry& image) { return image.included; })));

    OutputReuse reuse(settings, fileSystem, options);
    try {
        const std::unique_ptr<PageWriter> pages = makePageWriter(settings, fileSystem);
        if (usesImageSubfolder(settings)) {
            const std::string subfolderPath = imageSubfolderPath(settings);
            fileSystem.createFolder(subfolderPath); // it may exist already
            if (settings.redirectPage)
                pages->writeRedirectPage(joinPath(subfolderPath, "index.html"));
        }

        std::vector<PlannedPicture> plan;
        for (std::size_t k = 0; k < images.size(); ++k)
            if (images[k].included)
                plan.push_back(
                    {static_cast<int>(k + 1), formPictureNames(settings, images[k].listedName)});

        // Thumbnails that may be reused are planned before the workers start, so none of them is
        // decoded in vain; whether each really is reused is decided when the run reaches it.
        std::vector<ThumbnailTask> tasks;
        tasks.reserve(plan.size());
        for (const PlannedPicture& picture : plan) {
            tasks.push_back(thumbnailTaskOf(settings, picture.names));
            tasks.back().mayBeReused =
                reuse.reusable(thumbnailShape(settings), picture.names.thumbnailInput,
                               picture.names.thumbnailPath) != nullptr;
        }
        ThumbnailPipeline thumbnails(fileSystem, tasks, options.jobs, settings.autoOrient);

        if (makesDisplayCopies(settings) && !plan.empty())
            fileSystem.createFolder(displayCopyPlaceOf(plan.front().names).folder); // may exist

        pages->startIndex();

        const int count = static_cast<int>(images.size());
        const int perRow = std::max(1, settings.picturesPerRow);
        std::size_t next = 0; // the next planned picture
        for (int rowStart = 1; rowStart <= count; rowStart += perRow) {
            pages->openRow();
            const int rowEnd = std::min(rowStart + perRow - 1, count);
            for (; next < plan.size() && plan[next].position <= rowEnd; ++next) {
                if (options.stopRequested && options.stopRequested->load())
                    throw RunStopped(static_cast<int>(next), static_cast<int>(plan.size()));
                const PictureNames& names = plan[next].names;
                observer.pictureStarted(static_cast<int>(next), static_cast<int>(plan.size()),
                                        names.listedName);

                if (settings.copyPictures) {
                    ++statistics.outputs;
                    if (reuse.reusable(kCopyShape, names.sourcePath, names.copyTarget)) {
                        ++statistics.reused;
                    } else {
                        const auto source = fileSystem.identityOf(names.sourcePath, true);
                        if (fileSystem.copyFile(names.sourcePath, names.copyTarget)) {
                            statistics.bytesCopied += fileSystem.fileSize(names.copyTarget);
                            reuse.made(kCopyShape, source, names.copyTarget);
                        } else {
                            reuse.failed(names.copyTarget);
                        }
                    }
                } else if (renamesInPlace(settings, names)) {
                    fileSystem.renameNoReplace(names.sourcePath, names.convertedPath);
                }

                PageEntry page;
                page.listedName = names.listedName;
                page.workingStem = names.workingStem;
                page.thumbnailReference = names.thumbnailReference;
                page.imageReference = names.imageReference;
                // Neighbours are the nearest included pictures, so no link leads to a page this
                // run does not write.
                if (next > 0)
                    page.previousStem = plan[next - 1].names.workingStem;
                if (next + 1 < plan.size())
                    page.nextStem = plan[next + 1].names.workingStem;
                page.number = static_cast<int>(next) + 1;
                page.count = static_cast<int>(plan.size());
                pages->addCell(page);

                // The page shows a display copy only of a picture larger than the display size.
                std::string displayInput;
                std::optional<FileIdentity> displaySource;
                if (makesDisplayCopies(settings) &&
                    fileSystem.isRegularFile(names.thumbnailInput)) {
                    const DisplayCopyPlace place = displayCopyPlaceOf(names);
                    const std::string shape = displayCopyShape(settings);
                    if (const OutputRecord* earlier =
                            reuse.reusable(shape, names.thumbnailInput, place.path)) {
                        if (earlier->output) {
                            page.displayReference = place.reference;
                            ++statistics.outputs;
                            ++statistics.reused;
                        }
                    } else {
                        displaySource = fileSystem.identityOf(names.thumbnailInput, true);
                        displayInput = fileSystem.readFile(names.thumbnailInput);
                        const auto size = jpegPictureSize(displayInput);
                        if (size && needsDisplayCopy(*size, settings.displaySize)) {
                            page.displayReference = place.reference;
                        } else {
                            displayInput.clear();
                            reuse.madeNothing(shape, displaySource, place.path,
                                              contentHash(displayInput));
                        }
                    }
                }
                pages->writePicturePage(page, names.picturePagePath);

                if (fileSystem.isRegularFile(names.thumbnailInput)) {
                    ++statistics.outputs;
                    if (reuse.reusable(thumbnailShape(settings), names.thumbnailInput,
                                       names.thumbnailPath)) {
                        thumbnails.skip(next);
                        ++statistics.reused;
                    } else {
                        ThumbnailResult result = thumbnails.take(next);
                        if (result.canvas)
                            observer.canvasHeld(*result.canvas);
                        if (result.error)
                            std::rethrow_exception(result.error);
                        if (!mayWriteThumbnailAt(fileSystem, names.thumbnailPath))
                            throw EFCreateError("Cannot create file " + names.thumbnailPath,
                                                names.thumbnailPath);
                        reuse.failed(names.thumbnailPath);
                        fileSystem.writeFile(names.thumbnailPath, result.bytes);
                        reuse.made(thumbnailShape(settings), result.input, names.thumbnailPath,
                                   result.inputHash, contentHash(result.bytes));
                        ++statistics.thumbnails;
                    }
                } else {
                    thumbnails.skip(next);
                }
                if (!displayInput.empty()) {
                    ++statistics.outputs;
                    const std::string path = displayCopyPlaceOf(names).path;
                    reuse.failed(path);
                    const std::string displayBytes =
                        makeDisplayCopy(displayInput, settings.displaySize);
                    fileSystem.writeFile(path, displayBytes);
                    reuse.made(displayCopyShape(settings), displaySource, path,
                               contentHash(displayInput), contentHash(displayBytes));
                }
                ++statistics.pictures;
                observer.pictureFinished(static_cast<int>(next), static_cast<int>(plan.size()));
            }
            pages->closeRow();
        }

        pages->finishIndex(joinPath(settings.albumFolder, "index.html"));
    } catch (...) {
        if (const int error = reuse.save(false))
            observer.recordNotKept(options.recordFolder, error);
        throw;
    }
    if (const int error = reuse.save(true))
        observer.recordNotKept(options.recordFolder, error);
    observer.runFinished();
    return statistics;
}

} // namespace ombrel
