#include "album/generation_run.h"

#include "album/page_formats.h"
#include "album/picture_names.h"
#include "album/thumbnail_pipeline.h"
#include "platform/file_system.h"
#include "platform/paths.h"

#include <algorithm>
#include <thread>

namespace ombrel {

namespace {

// Only a name with a space differs from its working name, and then not just in letter case.
bool renamesInPlace(const AlbumSettings& settings, const PictureNames& names) {
    return !settings.copyPictures && settings.convertSpaces &&
           names.convertedPath != names.sourcePath;
}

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

struct PlannedPicture {
    int position = 0; // 1-based place in the image list
    PictureNames names;
};

} // namespace

int defaultJobCount() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void runGeneration(const AlbumSettings& settings, const ImageList& images, FileSystem& fileSystem,
                   RunObserver& observer, const RunOptions& options) {
    observer.setNextButton(false, kCaptionWorking);

    PageBuffer indexPage;
    if (usesImageSubfolder(settings)) {
        const std::string subfolderPath = imageSubfolderPath(settings);
        fileSystem.createFolder(subfolderPath); // it may exist already
        if (settings.redirectPage) {
            buildRedirectPage(indexPage);
            indexPage.write(fileSystem, joinPath(subfolderPath, "index.html"));
        }
    }

    std::vector<PlannedPicture> plan;
    for (std::size_t k = 0; k < images.size(); ++k)
        if (images[k].included)
            plan.push_back({static_cast<int>(k + 1), formPictureNames(settings, images[k].listedName)});

    std::vector<ThumbnailTask> tasks;
    tasks.reserve(plan.size());
    for (const PlannedPicture& picture : plan)
        tasks.push_back(thumbnailTaskOf(settings, picture.names));
    ThumbnailPipeline thumbnails(fileSystem, tasks, options.jobs, settings.autoOrient);

    startIndexPage(indexPage, {settings.albumTitle, settings.backgroundColor, settings.showTitle,
                               settings.picturesPerRow, settings.fontFace, settings.fontSize,
                               settings.textColor});

    const int count = static_cast<int>(images.size());
    const int perRow = std::max(1, settings.picturesPerRow);
    PageBuffer picturePage;
    std::size_t next = 0; // the next planned picture
    for (int rowStart = 1; rowStart <= count; rowStart += perRow) {
        openIndexRow(indexPage);
        const int rowEnd = std::min(rowStart + perRow - 1, count);
        for (; next < plan.size() && plan[next].position <= rowEnd; ++next) {
            const PictureNames& names = plan[next].names;
            const int k = plan[next].position;
            observer.pictureStarted(static_cast<int>(next), static_cast<int>(plan.size()),
                                    names.listedName);

            if (settings.copyPictures)
                fileSystem.copyFile(names.sourcePath, names.copyTarget);
            else if (renamesInPlace(settings, names))
                fileSystem.renameNoReplace(names.sourcePath, names.convertedPath);

            addPictureCell(indexPage, names.workingStem, names.thumbnailReference);

            PicturePage page;
            page.workingStem = names.workingStem;
            page.imageReference = names.imageReference;
            page.backgroundColor = settings.backgroundColor;
            page.fontFace = settings.fontFace;
            page.textColor = settings.textColor;
            if (k > 1)
                page.previousStem = workingStemOf(images[k - 2].listedName);
            if (k < count)
                page.nextStem = workingStemOf(images[k].listedName);
            buildPicturePage(picturePage, page);
            picturePage.write(fileSystem, names.picturePagePath);

            if (fileSystem.isRegularFile(names.thumbnailInput)) {
                ThumbnailResult result = thumbnails.take(next);
                if (result.canvas)
                    observer.canvasHeld(*result.canvas);
                if (result.error)
                    std::rethrow_exception(result.error);
                fileSystem.writeFile(names.thumbnailPath, result.bytes);
            } else {
                thumbnails.skip(next);
            }
        }
        closeIndexRow(indexPage);
    }

    finishIndexPage(indexPage);
    indexPage.write(fileSystem, joinPath(settings.albumFolder, "index.html"));
    observer.setNextButton(true, kCaptionExit);
}

} // namespace ombrel
