#include "album/run_plan.h"

#include "album/captions.h"
#include "album/display_copy.h"
#include "album/raster.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <set>

namespace ombrel {

namespace {

// Up to and including the last backslash; empty without one.
std::string folderPartOf(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Display copies go into their own folder beside the thumbnails, under the picture's copy name.
struct DisplayCopyPlace {
    std::string folder;
    std::string path;
    std::string reference;
};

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

// Row thumbnails are named as display copies are, in their own folders.
DisplayCopyPlace rowThumbnailPlaceOf(const PictureNames& names, const char* folderName) {
    DisplayCopyPlace place = displayCopyPlaceOf(names);
    const auto rename = [&](std::string& path) {
        const std::string name = path.substr(path.rfind('\\'));
        const std::string folder = folderPartOf(path.substr(0, path.rfind('\\')));
        path = folder + folderName + name;
    };
    rename(place.path);
    rename(place.reference);
    place.folder = folderPartOf(place.folder) + folderName;
    return place;
}

bool makesDisplayCopies(const AlbumSettings& settings) {
    return settings.style == PageStyle::Modern && settings.displaySize > 0;
}

PictureTransfer transferOf(const AlbumSettings& settings, const PictureNames& names) {
    if (settings.copyPictures)
        return PictureTransfer::Copy;
    return renamesInPlace(settings, names) ? PictureTransfer::Rename : PictureTransfer::None;
}

// One separator for a run of backslashes, as the file system reads a path.
std::string collapsedPath(const std::string& path) {
    std::string out;
    for (const char c : path)
        if (c != '\\' || out.empty() || out.back() != '\\')
            out += c;
    return out;
}

const char* transferName(PictureTransfer transfer) {
    switch (transfer) {
    case PictureTransfer::Copy:
        return "copy";
    case PictureTransfer::Rename:
        return "rename";
    case PictureTransfer::None:
        break;
    }
    return "keep";
}

std::string outputLine(const char* kind, const PlannedOutput& output) {
    return std::string("  ") + kind + " " + output.source + " -> " + output.path + " [" +
           output.shape + "]\n";
}

} // namespace

// Every setting that changes a thumbnail's bytes belongs in its shape.
std::string thumbnailShapeOf(const AlbumSettings& settings) {
    return "thumbnail " + std::to_string(kThumbnailWidth) + "x" + std::to_string(kThumbnailHeight) +
           (settings.autoOrient ? " upright" : "");
}

// The display copies, 1x and 2x, and the row thumbnails of a picture come from one decode, each
// averaged from the next larger one: their bytes depend on the sizes of all of them.
std::string displayCopyShapeOf(const AlbumSettings& settings) {
    return "display " + std::to_string(settings.displaySize) + " beside 2x" +
           (settings.stripLocation ? " without location" : "");
}

std::string displayCopy2xShapeOf(const AlbumSettings& settings) {
    return "display " + std::to_string(2 * settings.displaySize) + " as 2x" +
           (settings.stripLocation ? " without location" : "");
}

std::string copyShapeOf(const AlbumSettings& settings) {
    return settings.stripLocation ? kCopyShape + " without location" : kCopyShape;
}

// Row thumbnails come from the decode the display copy needs too, which its size sets.
std::string rowThumbnailShapeOf(int height, int displaySize) {
    return "row " + std::to_string(height) + " beside display " + std::to_string(displaySize) +
           " and 2x";
}

RunPlan planRun(const AlbumSettings& settings, const ImageList& images) {
    RunPlan plan;
    plan.settings = settings;
    plan.autoOrient = settings.autoOrient;
    plan.displaySize = makesDisplayCopies(settings) ? settings.displaySize : 0;
    plan.stripLocation = settings.stripLocation;
    if (usesImageSubfolder(settings)) {
        plan.imageFolder = imageSubfolderPath(settings);
        if (settings.redirectPage)
            plan.redirectPage = joinPath(*plan.imageFolder, "index.html");
    }
    plan.indexPage = joinPath(settings.albumFolder, "index.html");

    std::set<std::string> listedPaths;
    for (const ImageEntry& image : images) {
        listedPaths.insert(collapsedPath(joinPath(settings.sourceFolder, image.listedName)));
        plan.listedPictures.push_back(joinPath(settings.sourceFolder, image.listedName));
    }

    const std::string thumbnailShape = thumbnailShapeOf(settings);
    const std::string displayShape = displayCopyShapeOf(settings);
    for (std::size_t k = 0; k < images.size(); ++k) {
        if (!images[k].included)
            continue;
        PlannedPicture picture;
        picture.position = static_cast<int>(k + 1);
        picture.names = formPictureNames(settings, images[k].listedName);
        const PictureNames& names = picture.names;
        picture.transfer = transferOf(settings, names);
        picture.pictureFile = names.sourcePath;
        if (picture.transfer == PictureTransfer::Copy) {
            picture.copy = PlannedOutput{names.sourcePath, names.copyTarget, copyShapeOf(settings),
                                         settings.stripLocation};
            const std::string target = collapsedPath(names.copyTarget);
            picture.copyOntoListedPicture =
                target != collapsedPath(names.sourcePath) && listedPaths.count(target) > 0;
            picture.changedBefore = {names.copyTarget};
        } else if (picture.transfer == PictureTransfer::Rename) {
            picture.pictureFile = names.convertedPath;
            picture.changedBefore = {names.sourcePath, names.convertedPath};
        }
        picture.page.listedName = names.listedName;
        picture.page.workingStem = names.workingStem;
        picture.page.thumbnailReference = names.thumbnailReference;
        picture.page.imageReference = names.imageReference;
        picture.pagePath = names.picturePagePath;
        picture.thumbnail =
            PlannedOutput{names.thumbnailInput, names.thumbnailPath, thumbnailShape};
        if (plan.displaySize > 0) {
            const DisplayCopyPlace place = displayCopyPlaceOf(names);
            picture.displayCopy = PlannedOutput{names.thumbnailInput, place.path, displayShape,
                                                settings.stripLocation};
            picture.displayReference = place.reference;
            if (!plan.displayFolder)
                plan.displayFolder = place.folder;
            const DisplayCopyPlace place2x = rowThumbnailPlaceOf(names, kDisplay2xFolderName);
            picture.displayCopy2x =
                PlannedOutput{names.thumbnailInput, place2x.path, displayCopy2xShapeOf(settings),
                              settings.stripLocation};
            picture.display2xReference = place2x.reference;
            if (!plan.display2xFolder)
                plan.display2xFolder = place2x.folder;
        }
        if (settings.style == PageStyle::Modern) {
            const char* folders[] = {kRowThumbnailFolderName, kRowThumbnail2xFolderName};
            for (int scale = 1; scale <= 2; ++scale) {
                const DisplayCopyPlace place = rowThumbnailPlaceOf(names, folders[scale - 1]);
                picture.rowThumbnails.push_back(
                    PlannedOutput{names.thumbnailInput, place.path,
                                  rowThumbnailShapeOf(scale * kRowHeight, plan.displaySize) +
                                      (settings.stripLocation ? " without location" : ""),
                                  settings.stripLocation});
                picture.rowThumbnailReferences.push_back(place.reference);
                if (plan.rowThumbnailFolders.size() < 2)
                    plan.rowThumbnailFolders.push_back(place.folder);
            }
        }
        plan.pictures.push_back(std::move(picture));
    }

    // Neighbours are the nearest included pictures, so no link leads to a page this run does not
    // write.
    const int count = static_cast<int>(plan.pictures.size());
    for (int i = 0; i < count; ++i) {
        PageEntry& page = plan.pictures[i].page;
        if (i > 0)
            page.previousStem = plan.pictures[i - 1].names.workingStem;
        if (i + 1 < count)
            page.nextStem = plan.pictures[i + 1].names.workingStem;
        page.number = i + 1;
        page.count = count;
    }

    // Rows follow the places in the whole list, excluded pictures taking theirs.
    const int listed = static_cast<int>(images.size());
    const int perRow = std::max(1, settings.picturesPerRow);
    std::size_t next = 0;
    for (int rowStart = 1; rowStart <= listed; rowStart += perRow) {
        const int rowEnd = std::min(rowStart + perRow - 1, listed);
        std::vector<std::size_t> row;
        for (; next < plan.pictures.size() && plan.pictures[next].position <= rowEnd; ++next)
            row.push_back(next);
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

void readCaptions(RunPlan& plan, FileSystem& fileSystem) {
    AlbumSettings& settings = plan.settings;
    if (!settings.showCaptions)
        return;
    if (!trim(settings.description).empty()) {
        settings.description = captionText(settings.description);
    } else {
        const std::optional<std::string> text =
            readTextFile(fileSystem, joinPath(settings.sourceFolder, kAlbumTextName));
        settings.description = text ? firstParagraph(*text) : std::string();
    }
    for (PlannedPicture& picture : plan.pictures) {
        // Before a rename the picture is under its listed name, after one under its working name.
        const PictureNames& names = picture.names;
        const std::string& file =
            fileSystem.isRegularFile(names.sourcePath) ? names.sourcePath : names.convertedPath;
        picture.page.caption = captionOf(fileSystem, names.sourcePath, file);
    }
}

std::string describePlan(const RunPlan& plan) {
    std::string text;
    if (plan.imageFolder)
        text += "folder " + *plan.imageFolder + "\n";
    if (plan.redirectPage)
        text += "redirect " + *plan.redirectPage + "\n";
    if (plan.displayFolder)
        text += "folder " + *plan.displayFolder + "\n";
    if (plan.display2xFolder)
        text += "folder " + *plan.display2xFolder + "\n";
    for (const std::string& folder : plan.rowThumbnailFolders)
        text += "folder " + folder + "\n";
    for (const AlbumAbove& album : plan.above)
        text += "above " + album.title + " " + album.indexReference + "\n";
    for (const SubAlbumEntry& album : plan.subAlbums)
        text += "album " + std::to_string(album.number) + " " + album.name + " (" +
                std::to_string(album.pictureCount) + ") " + album.indexReference + " cover " +
                album.coverReference +
                (album.coverRowReference.empty()
                     ? std::string()
                     : " rows " + album.coverRowReference + " " + album.coverRow2xReference) +
                "\n";
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        text += "row " + std::to_string(r + 1) + "\n";
        for (const std::size_t index : plan.rows[r]) {
            const PlannedPicture& picture = plan.pictures[index];
            const PageEntry& page = picture.page;
            text += std::to_string(page.number) + "/" + std::to_string(page.count) + " " +
                    picture.names.listedName + " (" + std::to_string(picture.position) + ") " +
                    transferName(picture.transfer) + " " + picture.pictureFile + "\n";
            if (picture.copy)
                text += outputLine(picture.copyOntoListedPicture ? "copy onto a listed picture"
                                                                 : "copy",
                                   *picture.copy);
            text += "  page " + picture.pagePath + " <" + page.previousStem.value_or("") + "|" +
                    page.nextStem.value_or("") + "> image " + page.imageReference + " thumbnail " +
                    page.thumbnailReference + "\n";
            if (!page.caption.empty())
                text += "  caption " + page.caption + "\n";
            text += outputLine("thumbnail", picture.thumbnail);
            if (picture.displayCopy)
                text += outputLine("display", *picture.displayCopy) + "    shown as " +
                        picture.displayReference + "\n";
            if (picture.displayCopy2x)
                text += outputLine("display 2x", *picture.displayCopy2x) + "    shown as " +
                        picture.display2xReference + "\n";
            for (std::size_t k = 0; k < picture.rowThumbnails.size(); ++k)
                text += outputLine("row", picture.rowThumbnails[k]) + "    shown as " +
                        picture.rowThumbnailReferences[k] + "\n";
        }
    }
    text += "index " + plan.indexPage + "\n";
    return text;
}

} // namespace ombrel

namespace ombrel {

std::vector<std::string> plannedOutputPaths(const RunPlan& plan) {
    std::vector<std::string> paths;
    if (plan.redirectPage)
        paths.push_back(*plan.redirectPage);
    for (const PlannedPicture& picture : plan.pictures) {
        if (picture.copy)
            paths.push_back(picture.copy->path);
        paths.push_back(picture.pagePath);
        paths.push_back(picture.thumbnail.path);
        if (picture.displayCopy)
            paths.push_back(picture.displayCopy->path);
        for (const PlannedOutput& row : picture.rowThumbnails)
            paths.push_back(row.path);
    }
    paths.push_back(plan.indexPage);
    return paths;
}

std::vector<std::string> plannedSourcePaths(const RunPlan& plan) {
    std::vector<std::string> paths = plan.listedPictures;
    for (const PlannedPicture& picture : plan.pictures) {
        paths.push_back(picture.names.sourcePath);
        if (picture.names.convertedPath != picture.names.sourcePath)
            paths.push_back(picture.names.convertedPath);
        paths.push_back(picture.thumbnail.source);
    }
    return paths;
}

} // namespace ombrel
