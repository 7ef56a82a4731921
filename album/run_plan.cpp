#include "album/run_plan.h"

#include "album/avif_encoder.h"
#include "album/captions.h"
#include "album/display_copy.h"
#include "album/media_kinds.h"
#include "album/raster.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <set>

namespace ombrel {

namespace {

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

// Outputs written without where the picture was taken. The words changed when place names and
// maker notes joined the GPS data left out, so that no output an earlier run left them in is
// reused.
const std::string kWithoutLocationShape = " without location, place names or maker note";

// The display copies, 1x and 2x, and the row thumbnails of a picture come from one decode, each
// averaged from the next larger one: their bytes depend on the sizes of all of them.
std::string displayCopyShapeOf(const AlbumSettings& settings) {
    return "display " + std::to_string(settings.displaySize) + " beside 2x" +
           (settings.stripLocation ? kWithoutLocationShape : "");
}

std::string displayCopy2xShapeOf(const AlbumSettings& settings) {
    return "display " + std::to_string(2 * settings.displaySize) + " as 2x" +
           (settings.stripLocation ? kWithoutLocationShape : "");
}

std::string copyShapeOf(const AlbumSettings& settings) {
    return settings.stripLocation ? kCopyShape + kWithoutLocationShape : kCopyShape;
}

const std::string kRewrittenClipShape =
    "copy rewritten packet for packet without metadata but creation time";

// A still's JPEG rendition: every setting that changes its bytes.
const std::string kRenditionShape = "rendition quality 90 upright without metadata";
const std::string kPosterShape = "poster quality 90 upright, first frame not near-black in 3 s";

// Row thumbnails come from the decode the display copy needs too, which its size sets.
std::string rowThumbnailShapeOf(int height, int displaySize) {
    return "row " + std::to_string(height) + " beside display " + std::to_string(displaySize) +
           " and 2x";
}

std::string zipShapeOf(const AlbumSettings& settings) {
    return std::string("zip stored") + (settings.zipDisplayCopies ? " of display copies" : "") +
           (settings.stripLocation ? kWithoutLocationShape : std::string());
}

std::vector<ZipMember> zipMembersOf(const RunPlan& plan, const std::vector<bool>& displayed) {
    std::vector<ZipMember> members;
    for (std::size_t p = 0; p < plan.pictures.size(); ++p) {
        const PlannedPicture& picture = plan.pictures[p];
        const PlannedOutput* copy = picture.output(OutputKind::Copy);
        const PlannedOutput* display = picture.output(OutputKind::Display);
        const bool shown =
            plan.settings.zipDisplayCopies && display && p < displayed.size() && displayed[p];
        std::string path = shown ? display->path : copy ? copy->path : picture.pictureFile;
        // An original the album leaves out for where it was taken stays out of the download
        // too: a still is offered as its JPEG, a clip not at all.
        if (picture.omittedOriginal && !shown) {
            const PlannedOutput* rendition = picture.output(OutputKind::Rendition);
            if (!rendition)
                continue;
            path = rendition->path;
        }
        const std::size_t slash = path.rfind('\\');
        members.push_back({slash == std::string::npos ? path : path.substr(slash + 1), path});
    }
    return members;
}

const PlannedOutput* RunPlan::albumOutput(OutputKind kind) const {
    for (const PlannedOutput& output : albumOutputs)
        if (output.kind == kind)
            return &output;
    return nullptr;
}

const PlannedOutput* PlannedPicture::output(OutputKind kind) const {
    for (const PlannedOutput& output : outputs)
        if (output.kind == kind)
            return &output;
    return nullptr;
}

namespace {

static_assert(static_cast<int>(OutputKind::DisplayAvif) - static_cast<int>(OutputKind::Display) ==
              kAvifOffset);

// The shape of a kind that lies beside the thumbnails, for these settings.
std::string shapeBesideThumbnails(OutputKind kind, const AlbumSettings& settings, int displaySize) {
    const std::string withoutLocation = settings.stripLocation ? kWithoutLocationShape : "";
    switch (kind) {
    case OutputKind::Display:
        return displayCopyShapeOf(settings);
    case OutputKind::Display2x:
        return displayCopy2xShapeOf(settings);
    case OutputKind::Row:
        return rowThumbnailShapeOf(kRowHeight, displaySize) + withoutLocation;
    case OutputKind::Row2x:
        return rowThumbnailShapeOf(2 * kRowHeight, displaySize) + withoutLocation;
    case OutputKind::DisplayAvif:
    case OutputKind::Display2xAvif:
    case OutputKind::RowAvif:
    case OutputKind::Row2xAvif: {
        // The pixels of the JPEG of its size; no metadata at all. The encoding's settings are
        // part of the shape, so a file made with other ones is made anew.
        const auto jpeg = static_cast<OutputKind>(static_cast<int>(kind) - kAvifOffset);
        return "avif " + avifEncodingShape({}) + " of " +
               shapeBesideThumbnails(jpeg, settings, displaySize);
    }
    default:
        return {};
    }
}

// Whether the settings make outputs of this kind at all.
bool makesKind(OutputKind kind, const AlbumSettings& settings, int displaySize) {
    switch (kind) {
    case OutputKind::Display:
    case OutputKind::Display2x:
        return displaySize > 0;
    case OutputKind::Row:
    case OutputKind::Row2x:
        return settings.style == PageStyle::Modern;
    case OutputKind::DisplayAvif:
    case OutputKind::Display2xAvif:
        return settings.avif && settings.style == PageStyle::Modern && displaySize > 0;
    case OutputKind::RowAvif:
    case OutputKind::Row2xAvif:
        return settings.avif && settings.style == PageStyle::Modern;
    default:
        return false;
    }
}

// A picture named "index.jpg" would get the album's own index page, which the index then
// replaces: its page takes the first free name "index_N" instead (letter case aside, as a
// server on a case-blind disk reads names).
void givePagesOfTheIndexNameAFreeName(RunPlan& plan) {
    std::set<std::string> stems;
    for (const PlannedPicture& picture : plan.pictures)
        stems.insert(upperAscii(picture.names.workingStem));
    for (PlannedPicture& picture : plan.pictures) {
        if (upperAscii(picture.names.workingStem) != "INDEX")
            continue;
        std::string stem;
        for (int n = 1; stem.empty() || stems.count(upperAscii(stem)); ++n)
            stem = picture.names.workingStem + "_" + std::to_string(n);
        stems.insert(upperAscii(stem));
        picture.page.pageStem = stem;
        picture.names.pageLink = stem + ".html";
        picture.names.picturePagePath = joinPath(plan.settings.albumFolder, picture.names.pageLink);
        for (PlannedOutput& output : picture.outputs)
            if (output.kind == OutputKind::Page)
                output.path = picture.names.picturePagePath;
    }
}

} // namespace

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
    std::array<bool, kOutputKindCount> folderNoted{};
    const std::vector<StemRule> stems = stemRulesOf(images);
    for (std::size_t k = 0; k < images.size(); ++k) {
        if (!images[k].included)
            continue;
        PlannedPicture picture;
        picture.position = static_cast<int>(k + 1);
        picture.names = formPictureNames(settings, images[k].listedName, stems[k]);
        const PictureNames& names = picture.names;
        picture.transfer = transferOf(settings, names);
        picture.pictureFile = names.sourcePath;
        const MediaKind kind = mediaKindOfName(names.listedName);
        const bool still = kind == MediaKind::Still;
        const bool video = kind == MediaKind::Video;
        // A still's original cannot lose where it was taken without losing its pixels: only
        // its rendition is published. A clip's is written again without its metadata, unless
        // its facts say it cannot be (readFacts).
        const bool copyOriginal = !(still && settings.stripLocation);
        if (picture.transfer == PictureTransfer::Copy && !copyOriginal) {
            picture.omittedOriginal = true;
        } else if (picture.transfer == PictureTransfer::Copy) {
            picture.outputs.push_back(
                {OutputKind::Copy, names.sourcePath, names.copyTarget,
                 video && settings.stripLocation ? kRewrittenClipShape : copyShapeOf(settings),
                 names.imageReference, settings.stripLocation});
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
        picture.page.pageStem = names.workingStem;
        picture.page.thumbnailReference = names.thumbnailReference;
        picture.page.imageReference = names.imageReference;
        // What the thumbnail and the reduced copies are drawn from: the picture, or the JPEG
        // rendition of a still, which the page shows in its place.
        std::string shownFile = names.thumbnailInput;
        if (still || video) {
            // Made from the picture's own file before its thumbnail, in a folder of its own.
            const OutputKind made = still ? OutputKind::Rendition : OutputKind::Poster;
            const PlaceBesideThumbnails place =
                placeBesideThumbnails(names, still ? kRenditionFolderName : kPosterFolderName);
            picture.outputs.push_back({made, picture.pictureFile, place.path,
                                       still ? kRenditionShape : kPosterShape, place.reference,
                                       false});
            if (!folderNoted[static_cast<std::size_t>(made)]) {
                folderNoted[static_cast<std::size_t>(made)] = true;
                plan.outputFolders.push_back(place.folder);
            }
            picture.changedBefore.push_back(place.path);
            if (video && !picture.omittedOriginal) {
                picture.page.videoReference = names.imageReference;
                picture.page.videoType =
                    mediaExtensionOf(names.listedName) == "webm" ? "video/webm" : "video/mp4";
            }
            picture.page.imageReference = place.reference;
            shownFile = place.path;
        }
        picture.outputs.push_back(
            {OutputKind::Page, {}, names.picturePagePath, kPageShape, {}, false});
        picture.outputs.push_back({OutputKind::Thumbnail, shownFile, names.thumbnailPath,
                                   video ? thumbnailShape + kPlayMarkShape : thumbnailShape,
                                   names.thumbnailReference, false});
        for (const OutputKindTraits& traits : outputKinds()) {
            if (!traits.folder || !makesKind(traits.kind, settings, plan.displaySize))
                continue;
            // A clip's page shows its player, not a display copy of its poster.
            if (video &&
                (traits.kind == OutputKind::Display || traits.kind == OutputKind::Display2x ||
                 traits.kind == OutputKind::DisplayAvif ||
                 traits.kind == OutputKind::Display2xAvif))
                continue;
            PlaceBesideThumbnails place = placeBesideThumbnails(names, traits.folder);
            const bool avif = traits.reduced >= kDisplayAvif;
            if (avif) {
                // "Beach.jpg" becomes "Beach.avif".
                for (std::string* name : {&place.path, &place.reference})
                    name->replace(name->size() - 4, 4, ".avif");
            }
            picture.outputs.push_back(
                {traits.kind, shownFile, place.path,
                 shapeBesideThumbnails(traits.kind, settings, plan.displaySize), place.reference,
                 settings.stripLocation && !avif});
            if (!folderNoted[static_cast<std::size_t>(traits.kind)]) {
                folderNoted[static_cast<std::size_t>(traits.kind)] = true;
                plan.outputFolders.push_back(place.folder);
            }
        }
        plan.pictures.push_back(std::move(picture));
    }

    givePagesOfTheIndexNameAFreeName(plan);

    // Neighbours are the nearest included pictures, so no link leads to a page this run does not
    // write.
    const int count = static_cast<int>(plan.pictures.size());
    for (int i = 0; i < count; ++i) {
        PageEntry& page = plan.pictures[i].page;
        if (i > 0)
            page.previousStem = plan.pictures[i - 1].page.pageStem;
        if (i + 1 < count)
            page.nextStem = plan.pictures[i + 1].page.pageStem;
        page.number = i + 1;
        page.count = count;
    }

    if (settings.zip && !plan.pictures.empty())
        plan.albumOutputs.push_back({OutputKind::Zip,
                                     {},
                                     joinPath(settings.albumFolder, kAlbumZipName),
                                     zipShapeOf(settings),
                                     kAlbumZipName,
                                     settings.stripLocation});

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

namespace {

// A clip that cannot be written again without where it was taken is not published: its page
// shows only its poster, as for a still.
void leaveOutIfNotRewritable(PlannedPicture& picture) {
    const auto copy =
        std::find_if(picture.outputs.begin(), picture.outputs.end(),
                     [](const PlannedOutput& output) { return output.kind == OutputKind::Copy; });
    if (copy == picture.outputs.end() || !copy->withoutLocation || !picture.facts ||
        !picture.facts->video || picture.facts->clipRewritable)
        return;
    std::erase(picture.changedBefore, copy->path);
    picture.outputs.erase(copy);
    picture.omittedOriginal = true;
    picture.copyOntoListedPicture = false;
    picture.page.videoReference.clear();
    picture.page.videoType.clear();
}

} // namespace

void readCaptions(RunPlan& plan, FileSystem& fileSystem, const std::string& source) {
    plan.captionNotes.clear();
    AlbumSettings& settings = plan.settings;
    if (!settings.showCaptions)
        return;
    CaptionFolder folder(fileSystem, settings.sourceFolder, source);
    if (!trim(settings.description).empty())
        settings.description = captionText(settings.description);
    else
        settings.description = folder.description();
    for (PlannedPicture& picture : plan.pictures) {
        const PictureNames& names = picture.names;
        if (std::optional<std::string> text = folder.captionFromFile(names.listedName)) {
            picture.page.caption = std::move(*text);
        } else if (picture.facts) {
            picture.page.caption =
                folder.captionFromMetadata(picture.facts->metadata.captions, picture.facts->file);
        } else {
            // Before a rename the picture is under its listed name, after one under its working
            // name.
            const std::string& file =
                fileSystem.isRegularFile(names.sourcePath) ? names.sourcePath : names.convertedPath;
            picture.page.caption =
                folder.captionFromMetadata(pictureMetadataOf(fileSystem, file).captions, file);
        }
    }
    plan.captionNotes = std::move(folder.notes);
}

void readFacts(RunPlan& plan, FileSystem& fileSystem, const std::string& source) {
    for (PlannedPicture& picture : plan.pictures) {
        picture.facts = readPictureFacts(fileSystem, currentPictureFile(fileSystem, picture.names),
                                         plan.stripLocation);
        leaveOutIfNotRewritable(picture);
    }
    readCaptions(plan, fileSystem, source);
}

std::string describePlan(const RunPlan& plan) {
    std::string text;
    if (plan.imageFolder)
        text += "folder " + *plan.imageFolder + "\n";
    if (plan.redirectPage)
        text += "redirect " + *plan.redirectPage + "\n";
    for (const std::string& folder : plan.outputFolders)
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
            for (const PlannedOutput& output : picture.outputs) {
                switch (output.kind) {
                case OutputKind::Copy:
                    text += outputLine(picture.copyOntoListedPicture ? "copy onto a listed picture"
                                                                     : "copy",
                                       output);
                    break;
                case OutputKind::Page:
                    text += "  page " + output.path + " <" + page.previousStem.value_or("") + "|" +
                            page.nextStem.value_or("") + "> image " + page.imageReference +
                            " thumbnail " + page.thumbnailReference + "\n";
                    if (!page.caption.empty())
                        text += "  caption " + page.caption + "\n";
                    break;
                case OutputKind::Thumbnail:
                    text += outputLine("thumbnail", output);
                    break;
                default:
                    text += outputLine(traitsOf(output.kind).name, output) + "    shown as " +
                            output.reference + "\n";
                    break;
                }
            }
        }
    }
    for (const PlannedOutput& output : plan.albumOutputs) {
        text += std::string(traitsOf(output.kind).name) + " " + output.path + " [" + output.shape +
                "]\n";
        if (output.kind == OutputKind::Zip)
            for (const ZipMember& member : zipMembersOf(plan))
                text += "  " + member.name + " <- " + member.path + "\n";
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
    for (const PlannedPicture& picture : plan.pictures)
        for (const PlannedOutput& output : picture.outputs)
            paths.push_back(output.path);
    for (const PlannedOutput& output : plan.albumOutputs)
        paths.push_back(output.path);
    paths.push_back(plan.indexPage);
    return paths;
}

std::vector<std::string> plannedSourcePaths(const RunPlan& plan) {
    std::vector<std::string> paths = plan.listedPictures;
    for (const PlannedPicture& picture : plan.pictures) {
        paths.push_back(picture.names.sourcePath);
        if (picture.names.convertedPath != picture.names.sourcePath)
            paths.push_back(picture.names.convertedPath);
        paths.push_back(picture.thumbnail().source);
    }
    return paths;
}

} // namespace ombrel
