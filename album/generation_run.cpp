#include "album/generation_run.h"

#include "album/captions.h"
#include "album/display_copy.h"
#include "album/page_writer.h"
#include "album/picture_names.h"
#include "album/run_record.h"
#include "album/thumbnail.h"
#include "album/thumbnail_pipeline.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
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
std::string copyShape(const AlbumSettings& settings) {
    return settings.stripLocation ? "copy without location" : "copy";
}
std::string displayCopyShape(const AlbumSettings& settings) {
    return "display " + std::to_string(settings.displaySize) +
           (settings.stripLocation ? " without location" : "");
}

// The picture as the album publishes it: as it is, or without where it was taken.
std::string publishedBytes(const AlbumSettings& settings, std::string bytes) {
    if (!settings.stripLocation)
        return bytes;
    std::optional<std::string> stripped = withoutLocation(bytes);
    return stripped ? std::move(*stripped) : bytes;
}

// The settings the pages are written with: the description as the album shows it.
AlbumSettings pageSettingsOf(const AlbumSettings& settings, FileSystem& fileSystem) {
    AlbumSettings shown = settings;
    if (!settings.showCaptions)
        return shown;
    if (!trim(settings.description).empty()) {
        shown.description = captionText(settings.description);
    } else {
        const std::optional<std::string> text =
            readTextFile(fileSystem, joinPath(settings.sourceFolder, kAlbumTextName));
        shown.description = text ? firstParagraph(*text) : std::string();
    }
    return shown;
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
        const OutputRecord* earlier = record_->earlier(host);
        if (!earlier || earlier->shape != shape ||
            fileSystem_.identityOf(sourcePath, true) != earlier->source ||
            (earlier->output && fileSystem_.identityOf(outputPath, false) != earlier->output))
            return nullptr;
        record_->put(host, *earlier);
        return earlier;
    }

    // `outputPath` was just written from the source as `source` says it was before reading.
    void made(const std::string& shape, const std::optional<FileIdentity>& source,
              const std::string& outputPath) {
        if (!record_)
            return;
        const std::optional<FileIdentity> output = fileSystem_.identityOf(outputPath, false);
        if (source && output)
            record_->put(fileSystem_.hostPath(outputPath), {shape, *source, output});
        else
            record_->forget(fileSystem_.hostPath(outputPath));
    }
    // No file is needed at `outputPath` for this source.
    void madeNothing(const std::string& shape, const std::optional<FileIdentity>& source,
                     const std::string& outputPath) {
        if (record_ && source)
            record_->put(fileSystem_.hostPath(outputPath), {shape, *source, std::nullopt});
    }
    void failed(const std::string& outputPath) {
        if (record_)
            record_->forget(fileSystem_.hostPath(outputPath));
    }

    // A run that stopped keeps the earlier entries it did not reach: they are checked anyway.
    void save(bool complete) {
        if (!record_)
            return;
        if (!complete)
            record_->keepUnreached();
        record_->save();
    }

private:
    FileSystem& fileSystem_;
    std::optional<RunRecord> record_;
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

RunStatistics runGeneration(const AlbumSettings& settings, const ImageList& images,
                            FileSystem& fileSystem, RunObserver& observer,
                            const RunOptions& options) {
    if (const std::optional<std::string> refusal = stripLocationRefusal(settings))
        throw EPlatformError(*refusal);
    RunStatistics statistics;
    observer.runStarted(static_cast<int>(std::count_if(
        images.begin(), images.end(), [](const ImageEntry& image) { return image.included; })));

    OutputReuse reuse(settings, fileSystem, options);
    try {
        const AlbumSettings pageSettings = pageSettingsOf(settings, fileSystem);
        const std::unique_ptr<PageWriter> pages = makePageWriter(pageSettings, fileSystem);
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
                const PictureNames& names = plan[next].names;
                observer.pictureStarted(static_cast<int>(next), static_cast<int>(plan.size()),
                                        names.listedName);

                if (settings.copyPictures) {
                    ++statistics.outputs;
                    const std::string shape = copyShape(settings);
                    if (reuse.reusable(shape, names.sourcePath, names.copyTarget)) {
                        ++statistics.reused;
                    } else if (settings.stripLocation) {
                        const auto source = fileSystem.identityOf(names.sourcePath, true);
                        if (fileSystem.isRegularFile(names.sourcePath)) {
                            reuse.failed(names.copyTarget);
                            const std::string copy =
                                publishedBytes(settings, fileSystem.readFile(names.sourcePath));
                            fileSystem.writeFile(names.copyTarget, copy);
                            statistics.bytesCopied += copy.size();
                            reuse.made(shape, source, names.copyTarget);
                        } else {
                            reuse.failed(names.copyTarget);
                        }
                    } else {
                        const auto source = fileSystem.identityOf(names.sourcePath, true);
                        if (fileSystem.copyFile(names.sourcePath, names.copyTarget)) {
                            statistics.bytesCopied += fileSystem.fileSize(names.copyTarget);
                            reuse.made(shape, source, names.copyTarget);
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
                if (settings.showCaptions)
                    page.caption = captionOf(
                        fileSystem, names.sourcePath,
                        settings.copyPictures ? names.sourcePath : names.thumbnailInput);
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
                            reuse.madeNothing(shape, displaySource, place.path);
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
                        reuse.made(thumbnailShape(settings), result.input, names.thumbnailPath);
                        ++statistics.thumbnails;
                    }
                } else {
                    thumbnails.skip(next);
                }
                if (!displayInput.empty()) {
                    ++statistics.outputs;
                    const std::string path = displayCopyPlaceOf(names).path;
                    reuse.failed(path);
                    fileSystem.writeFile(
                        path, publishedBytes(settings,
                                             makeDisplayCopy(displayInput, settings.displaySize)));
                    reuse.made(displayCopyShape(settings), displaySource, path);
                }
                ++statistics.pictures;
                observer.pictureFinished(static_cast<int>(next), static_cast<int>(plan.size()));
            }
            pages->closeRow();
        }

        pages->finishIndex(joinPath(settings.albumFolder, "index.html"));
    } catch (...) {
        reuse.save(false);
        throw;
    }
    reuse.save(true);
    observer.runFinished();
    return statistics;
}

} // namespace ombrel
