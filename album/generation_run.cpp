#include "album/generation_run.h"

#include "album/album_tree.h"
#include "album/album_zip.h"
#include "album/captions.h"
#include "album/clip_remux.h"
#include "album/display_copy.h"
#include "album/output_mark.h"
#include "album/output_reuse.h"
#include "album/page_writer.h"
#include "album/picture_details.h"
#include "album/picture_metadata.h"
#include "album/run_verdicts.h"
#include "album/still_decoder.h"
#include "album/thumbnail.h"
#include "album/thumbnail_pipeline.h"
#include "album/video_poster.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace ombrel {

namespace {

// The picture as the album publishes it: as it is, or without where it was taken.
std::string publishedBytes(const PlannedOutput& output, std::string bytes) {
    if (!output.withoutLocation)
        return bytes;
    std::optional<std::string> stripped = withoutLocation(bytes);
    return stripped ? std::move(*stripped) : bytes;
}

// What the folders of one run share: the record, the count of pictures, the totals.
struct RunShared {
    OutputReuse& reuse;
    RunStatistics& statistics;
    int total = 0; // included pictures of the whole run
    const std::atomic<bool>* stopRequested = nullptr;
};

// The steps of one folder's plan, in the plan's order, reusing what an earlier run left. The
// thumbnails of every folder of a run come from one pipeline, where this folder's pictures start
// at `firstTask`.
class PlanRun {
public:
    PlanRun(const RunPlan& plan, const std::vector<PictureVerdicts>& verdicts,
            const std::vector<OutputVerdict>& albumVerdicts, FileSystem& fileSystem,
            RunObserver& observer, RunShared& shared)
        : plan_(plan), verdicts_(verdicts), albumVerdicts_(albumVerdicts), fileSystem_(fileSystem),
          observer_(observer), reuse_(shared.reuse), statistics_(shared.statistics),
          total_(shared.total), stopRequested_(shared.stopRequested) {}

    // The image subfolder and the redirect page, before any thumbnail is drawn.
    void prepare() {
        pages_ = makePageWriter(plan_.settings, fileSystem_);
        // A folder of sub-albums only gets none, unless the redirect page goes there.
        if (plan_.imageFolder && (!plan_.pictures.empty() || plan_.redirectPage))
            fileSystem_.createFolder(*plan_.imageFolder); // it may exist already
        if (plan_.redirectPage && !publishLast_) {
            pages_->writeRedirectPage(*plan_.redirectPage);
            reuse_.madePage(*plan_.redirectPage);
        }
    }

    // The workers render only what the verdicts say is to be written.
    void addTasks(std::vector<ThumbnailTask>& tasks) {
        firstTask_ = tasks.size();
        for (std::size_t p = 0; p < plan_.pictures.size(); ++p) {
            const PlannedPicture& picture = plan_.pictures[p];
            ThumbnailTask task;
            task.input = picture.thumbnail().source;
            task.thumbnailPath = picture.thumbnail().path;
            task.written = picture.changedBefore;
            task.mayBeReused = verdictOf(p, OutputKind::Thumbnail) != Verdict::Write;
            task.displaySize = plan_.displaySize;
            task.rowThumbnails = picture.output(OutputKind::Row) != nullptr;
            task.avif = picture.output(OutputKind::RowAvif) != nullptr;
            task.reducedWanted = reducedWanted(p);
            task.playMark = picture.output(OutputKind::Poster) != nullptr;
            if (verdicts_[p].facts.readable())
                task.orientation = verdicts_[p].facts.metadata.orientation;
            tasks.push_back(std::move(task));
        }
    }

    // `subAlbums`: the plan's, with what the run has found of their covers.
    void writeAlbum(ThumbnailPipeline& thumbnails, const std::vector<SubAlbumEntry>& subAlbums) {
        PageWriter& pages = *pages_;

        if (!plan_.above.empty())
            pages.setAbove(plan_.above);
        pages.startIndex();
        // Sub-albums take whole rows of their own, before the pictures'.
        const std::size_t perRow =
            static_cast<std::size_t>(std::max(1, plan_.settings.picturesPerRow));
        for (std::size_t k = 0; k < subAlbums.size(); k += perRow) {
            pages.openRow();
            for (std::size_t j = k; j < std::min(k + perRow, subAlbums.size()); ++j)
                pages.addSubAlbum(subAlbums[j]);
            pages.closeRow();
        }
        for (const std::vector<std::size_t>& row : plan_.rows) {
            pages.openRow();
            for (const std::size_t index : row)
                writePicture(index, pages, thumbnails);
            pages.closeRow();
        }
        for (std::size_t i = 0; i < plan_.albumOutputs.size(); ++i)
            albumOutput(plan_.albumOutputs[i], albumVerdicts_[i], pages);
        if (publishLast_)
            return;
        pages.finishIndex(plan_.indexPage);
        reuse_.madePage(plan_.indexPage);
    }

    // Pages held back until every output is written (publishLast): first those whose names are
    // new, which nothing published links to yet; then those that replace a published page, whose
    // new links now all lead somewhere.
    void publishPages(bool newNames) {
        if (plan_.redirectPage && newNames) {
            pages_->writeRedirectPage(*plan_.redirectPage);
            reuse_.madePage(*plan_.redirectPage);
        }
        for (HeldPage& held : heldPages_) {
            if (held.published || fileSystem_.exists(held.path) == newNames)
                continue;
            pages_->writePicturePage(held.page, held.path);
            reuse_.madePage(held.path);
            held.published = true;
        }
    }
    // The index last, as it is what makes the album's new pages reachable.
    void publishIndex() {
        pages_->finishIndex(plan_.indexPage);
        reuse_.madePage(plan_.indexPage);
    }

    // The picture pages this run rewrote that lead to a page or file that is not there (yet):
    // what a stop leaves linking ahead.
    std::vector<std::string> pagesLinkingAhead() {
        std::vector<std::string> ahead;
        for (const auto& [path, targets] : writtenLinks_)
            if (std::any_of(targets.begin(), targets.end(), [&](const std::string& target) {
                    return !fileSystem_.isRegularFile(target);
                }))
                ahead.push_back(path);
        return ahead;
    }

    // The first picture's cell as written, once it is: the cover of the albums above.
    const PageEntry* coverPage() const { return coverPage_ ? &*coverPage_ : nullptr; }

private:
    Verdict verdictOf(std::size_t index, OutputKind kind) const {
        const OutputVerdict* verdict = verdicts_[index].of(plan_.pictures[index], kind);
        return verdict ? verdict->verdict : Verdict::None;
    }

    void writePicture(std::size_t index, PageWriter& pages, ThumbnailPipeline& thumbnails) {
        const PlannedPicture& picture = plan_.pictures[index];
        const std::size_t task = firstTask_ + index;
        const int done = static_cast<int>(task);
        if (stopRequested_ && stopRequested_->load())
            throw RunStopped(done, total_);
        observer_.pictureStarted(done, total_, picture);

        if (const PlannedOutput* copyOutput = picture.output(OutputKind::Copy))
            copy(*copyOutput, *verdicts_[index].of(picture, OutputKind::Copy));
        else if (picture.transfer == PictureTransfer::Rename)
            fileSystem_.renameNoReplace(picture.names.sourcePath, picture.names.convertedPath);
        for (const OutputKind kind : {OutputKind::Rendition, OutputKind::Poster})
            if (const PlannedOutput* output = picture.output(kind))
                render(*output, *verdicts_[index].of(picture, kind));

        // The worker's render is taken before the page is written, as the picture's size tells
        // which reduced copies the page shows; the files are still written in the run's order.
        PageEntry page = picture.page;
        if (const PictureFacts& facts = verdicts_[index].facts;
            !page.videoReference.empty() && facts.video && !facts.clipUnreadable) {
            if (facts.seconds > 0)
                page.videoDuration = durationText(facts.seconds);
            page.videoPlays = facts.browsersPlay;
        }
        const PlannedOutput& thumbnailOutput = picture.thumbnail();
        const bool isFile = fileSystem_.isRegularFile(thumbnailOutput.source);
        const bool thumbnailReused =
            isFile && verdictOf(index, OutputKind::Thumbnail) == Verdict::Reuse;
        ThumbnailResult result;
        std::array<const PlannedOutput*, kReducedKinds> toWrite{};
        if (isFile) {
            const std::array<bool, kReducedKinds> wanted = reducedWanted(index);
            result = thumbnails.take(task, !thumbnailReused, wanted);
            toWrite = reducedCopies(index, page, result.reduced);
        } else {
            thumbnails.skip(task);
        }
        const OutputVerdict& pageVerdict = *verdicts_[index].of(picture, OutputKind::Page);
        if (pageVerdict.nameTooLong)
            throw EFCreateError("Cannot create file ", picture.pagePath(), ENAMETOOLONG);
        shownAs(index, page);
        displayed_[index] = !page.displayReference.empty();
        pages.addCell(page);
        if (index == 0)
            coverPage_ = page;
        if (publishLast_) {
            heldPages_.push_back({page, picture.pagePath()});
        } else {
            pages.writePicturePage(page, picture.pagePath());
            reuse_.madePage(picture.pagePath());
            writtenLinks_.emplace_back(picture.pagePath(), linksOf(page));
        }

        if (isFile)
            thumbnail(thumbnailOutput, *verdicts_[index].of(picture, OutputKind::Thumbnail),
                      result);
        if (result.reduced && result.reduced->error)
            std::rethrow_exception(result.reduced->error);
        for (const PlannedOutput* output : toWrite)
            if (output && verdicts_[index].of(picture, output->kind)->nameTooLong)
                throw EFCreateError("Cannot create file ", output->path, ENAMETOOLONG);
        // A user's own picture where a display copy goes is never replaced.
        for (const PlannedOutput* output : toWrite)
            if (output && traitsOf(output->kind).replace == ReplacePolicy::OwnMarked &&
                // Decided to be written, yet a file not the run's may have come since.
                (verdictOf(index, output->kind) == Verdict::Stop ||
                 foreignFileAt(fileSystem_, reuse_, *output)))
                throw OutputRefused(output->path, output->kind);
        for (std::size_t k = 0; k < kReducedKinds; ++k) {
            if (!toWrite[k])
                continue;
            const ReducedResult& reduced = *result.reduced;
            ++statistics_.outputs;
            reuse_.failed(toWrite[k]->path);
            const std::string bytes = withOutputMark(publishedBytes(*toWrite[k], reduced.bytes[k]));
            makeFolderOf(toWrite[k]->path);
            fileSystem_.writeFile(toWrite[k]->path, bytes);
            reuse_.made(*toWrite[k], reduced.input, reduced.inputHash, contentHash(bytes));
        }
        ++statistics_.pictures;
        observer_.pictureFinished(done, total_);
    }

    // A kind's own folder is made with its first file, so that no album gets an empty one.
    void makeFolderOf(const std::string& path) {
        const std::string folder = path.substr(0, path.rfind('\\'));
        if (madeFolders_.insert(folder).second)
            fileSystem_.createFolder(folder); // it may exist already
    }

    // The album's files a picture page leads to: the picture shown and its neighbours' pages.
    std::vector<std::string> linksOf(const PageEntry& page) const {
        const std::string& folder = plan_.settings.albumFolder;
        std::vector<std::string> links;
        for (const std::string* reference :
             {&page.imageReference, &page.displayReference, &page.display2xReference})
            if (!reference->empty())
                links.push_back(joinPath(folder, *reference));
        for (const std::optional<std::string>& stem : {page.previousStem, page.nextStem})
            if (stem)
                links.push_back(joinPath(folder, *stem + ".html"));
        return links;
    }

    // What the page tells of the picture beside showing it: the size it is shown at, for link
    // previews, and the camera's details.
    void shownAs(std::size_t index, PageEntry& page) const {
        const PictureFacts& facts = verdicts_[index].facts;
        if (!facts.readable())
            return;
        if (plan_.settings.showDetails && plan_.settings.style == PageStyle::Modern)
            page.details = pictureDetails(facts.metadata);
        PixelSize shown = facts.shownSize();
        if (!page.displayReference.empty())
            if (const std::optional<PixelSize> display = reducedSizesOf(
                    facts.size, facts.turned(), plan_.displaySize, false)[kDisplayCopy]) {
                shown = *display;
                if (facts.turned())
                    std::swap(shown.width, shown.height);
            }
        page.shownWidth = shown.width;
        page.shownHeight = shown.height;
    }

    // After the pictures, so the download holds their copies as this run leaves them.
    void albumOutput(const PlannedOutput& output, const OutputVerdict& verdict, PageWriter& pages) {
        if (verdict.verdict == Verdict::Stop)
            throw OutputRefused(output.path, output.kind);
        if (output.kind != OutputKind::Zip)
            return;
        const std::vector<ZipMember> members = zipMembersThere(fileSystem_, plan_, displayed_);
        ++statistics_.outputs;
        if (verdict.verdict == Verdict::Reuse) {
            ++statistics_.reused;
        } else if (members.empty()) {
            return; // every picture gone since it was listed: nothing to offer
        } else {
            // Decided to be written, yet a file not the run's may have come since.
            if (foreignFileAt(fileSystem_, reuse_, output) &&
                traitsOf(output.kind).replace == ReplacePolicy::OwnMarked)
                throw OutputRefused(output.path, output.kind);
            reuse_.failed(output.path);
            writeAlbumZip(fileSystem_, output.path, members);
            reuse_.madeWhole(output, albumOutputMadeOf(fileSystem_, plan_, output, displayed_));
        }
        pages.setDownload({output.reference, static_cast<int>(members.size()),
                           fileSystem_.fileSize(output.path)});
    }

    void copy(const PlannedOutput& output, const OutputVerdict& verdict) {
        if (verdict.verdict == Verdict::Stop)
            throw EFCreateError("Cannot create file ", output.path,
                                verdict.nameTooLong ? ENAMETOOLONG : 0);
        ++statistics_.outputs;
        if (verdict.verdict == Verdict::Reuse) {
            ++statistics_.reused;
            return;
        }
        const auto source = fileSystem_.identityOf(output.source, true);
        if (output.withoutLocation) {
            reuse_.failed(output.path);
            if (!fileSystem_.isRegularFile(output.source))
                return;
            const std::string input = fileSystem_.readFile(output.source);
            if (const std::optional<ClipContainer> clip = clipContainerOfName(output.source)) {
                writeClipWithoutMetadata(fileSystem_, output.path, input, *clip);
                statistics_.bytesCopied += fileSystem_.fileSize(output.path);
                const std::optional<std::uint64_t> written = fileSystem_.fileHash(output.path);
                reuse_.made(output, source, contentHash(input), written.value_or(0));
                return;
            }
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

    // A still's JPEG rendition or a clip's poster, made before the thumbnail is drawn from it. A
    // still that cannot be decoded stops the run, as a broken JPEG does; a clip that cannot be
    // read gets a plain poster, and the run goes on.
    void render(const PlannedOutput& output, const OutputVerdict& verdict) {
        if (verdict.verdict == Verdict::Stop ||
            (verdict.verdict == Verdict::Write && foreignFileAt(fileSystem_, reuse_, output)))
            throw OutputRefused(output.path, output.kind);
        if (verdict.verdict == Verdict::None || !fileSystem_.isRegularFile(output.source))
            return;
        ++statistics_.outputs;
        if (verdict.verdict == Verdict::Reuse) {
            ++statistics_.reused;
            return;
        }
        const auto source = fileSystem_.identityOf(output.source, true);
        const std::string input = fileSystem_.readFile(output.source);
        std::string bytes;
        try {
            bytes =
                output.kind == OutputKind::Poster ? videoPosterJpeg(input) : stillRendition(input);
        } catch (const EInvalidGraphic& error) {
            if (output.kind != OutputKind::Poster)
                throw EInvalidGraphic(std::string(error.what()) + ": ", output.source);
            bytes = plainPosterJpeg();
        }
        reuse_.failed(output.path);
        makeFolderOf(output.path);
        fileSystem_.writeFile(output.path, bytes);
        reuse_.made(output, source, contentHash(input), contentHash(bytes));
    }

    // The picture's reduced copies, by ReducedKind.
    std::array<const PlannedOutput*, kReducedKinds> reducedOutputsOf(std::size_t index) const {
        std::array<const PlannedOutput*, kReducedKinds> outputs{};
        for (const PlannedOutput& output : plan_.pictures[index].outputs)
            if (const int k = traitsOf(output.kind).reduced; k >= 0)
                outputs[static_cast<std::size_t>(k)] = &output;
        return outputs;
    }

    // Which reduced copies of the picture the workers make: those to be written, and those the
    // run will stop at once the page is written.
    std::array<bool, kReducedKinds> reducedWanted(std::size_t index) const {
        const std::array<const PlannedOutput*, kReducedKinds> outputs = reducedOutputsOf(index);
        std::array<bool, kReducedKinds> wanted{};
        for (std::size_t k = 0; k < kReducedKinds; ++k) {
            const Verdict verdict = outputs[k] ? verdictOf(index, outputs[k]->kind) : Verdict::None;
            wanted[k] = verdict == Verdict::Write || verdict == Verdict::Stop;
        }
        return wanted;
    }

    // The page shows a display copy only of a picture larger than the display size, whose copy
    // takes fewer bytes than the picture, and row thumbnails of a picture the library can read.
    // Sets the page's references to what will be there, and returns what is still to be written.
    std::array<const PlannedOutput*, kReducedKinds>
    reducedCopies(std::size_t index, PageEntry& page, const std::optional<ReducedResult>& reduced) {
        const PictureVerdicts& verdicts = verdicts_[index];
        const std::array<const PlannedOutput*, kReducedKinds> outputs = reducedOutputsOf(index);
        std::array<const PlannedOutput*, kReducedKinds> toWrite{};
        std::array<bool, kReducedKinds> there{};
        for (std::size_t k = 0; k < kReducedKinds; ++k) {
            if (!outputs[k])
                continue;
            const OutputVerdict& verdict = *verdicts.of(plan_.pictures[index], outputs[k]->kind);
            if (verdict.verdict == Verdict::None)
                continue;
            if (verdict.verdict == Verdict::Reuse) {
                there[k] = verdict.fileThere;
                if (verdict.fileThere) {
                    ++statistics_.outputs;
                    ++statistics_.reused;
                }
            } else if (reduced && reduced->sizes[k] && !reduced->bytes[k].empty()) {
                there[k] = true;
                toWrite[k] = outputs[k];
            } else if (reduced && !reduced->error) {
                reuse_.madeNothing(*outputs[k], reduced->input, reduced->inputHash);
            } else if (reduced && reduced->sizes[k]) {
                there[k] = true; // the run stops at its error once the page is written
            }
        }
        const PlannedPicture& picture = plan_.pictures[index];
        std::optional<PixelSize> shown;
        if (reduced && reduced->pictureSize) {
            shown = *reduced->pictureSize;
            if (reduced->turned)
                std::swap(shown->width, shown->height);
        } else if (!reduced && verdicts.facts.readable()) {
            shown = verdicts.facts.shownSize();
        }
        if (shown) {
            page.pictureWidth = shown->width;
            page.pictureHeight = shown->height;
        }
        if (there[kDisplayCopy]) {
            page.displayReference = outputs[kDisplayCopy]->reference;
            if (there[kDisplayCopy2x])
                page.display2xReference = outputs[kDisplayCopy2x]->reference;
            // AVIF in the same sizes, or none: the sources offer one set of widths.
            if (there[kDisplayAvif] && there[kDisplayCopy2x] == there[kDisplay2xAvif]) {
                page.displayAvifReference = outputs[kDisplayAvif]->reference;
                if (there[kDisplay2xAvif])
                    page.display2xAvifReference = outputs[kDisplay2xAvif]->reference;
            }
            if (shown) {
                const PixelSize oneX = displayCopySize(*shown, plan_.displaySize);
                page.displayWidth = oneX.width;
                page.displayHeight = oneX.height;
                page.display2xWidth = there[kDisplayCopy2x]
                                          ? displayCopySize(*shown, 2 * plan_.displaySize).width
                                          : shown->width;
            }
        }
        if (!picture.output(OutputKind::Row))
            return toWrite;
        if (reduced && reduced->pictureSize) {
            PixelSize shown = *reduced->pictureSize;
            if (reduced->turned)
                std::swap(shown.width, shown.height);
            setRowThumbnails(outputs, page, shown);
        } else if (!reduced && there[kRowThumbnail] && there[kRowThumbnail2x] &&
                   verdicts.facts.readable()) {
            // The picture's facts tell the sizes the earlier run gave its row thumbnails.
            setRowThumbnails(outputs, page, verdicts.facts.shownSize());
        }
        if (!page.rowThumbnailReference.empty() && there[kRowAvif] && there[kRow2xAvif]) {
            page.rowAvifReference = outputs[kRowAvif]->reference;
            if (!page.rowThumbnail2xReference.empty())
                page.row2xAvifReference = outputs[kRow2xAvif]->reference;
        }
        return toWrite;
    }

    static void setRowThumbnails(const std::array<const PlannedOutput*, kReducedKinds>& outputs,
                                 PageEntry& page, PixelSize shown) {
        const PixelSize oneX = rowThumbnailSize(shown, kRowHeight);
        page.rowThumbnailReference = outputs[kRowThumbnail]->reference;
        if (shown.height > kRowHeight)
            page.rowThumbnail2xReference = outputs[kRowThumbnail2x]->reference;
        page.rowThumbnailWidth = oneX.width;
        page.rowThumbnailHeight = oneX.height;
        page.rowThumbnail2xWidth = rowThumbnailSize(shown, 2 * kRowHeight).width;
    }

    void thumbnail(const PlannedOutput& output, const OutputVerdict& decided,
                   ThumbnailResult& result) {
        const Verdict verdict = decided.verdict;
        ++statistics_.outputs;
        if (verdict == Verdict::Reuse) {
            ++statistics_.reused;
            return;
        }
        if (result.canvas)
            observer_.canvasHeld(*result.canvas);
        if (result.error)
            std::rethrow_exception(result.error);
        if (decided.nameTooLong)
            throw EFCreateError("Cannot create file ", output.path, ENAMETOOLONG);
        if (verdict == Verdict::Stop || !mayWriteThumbnailAt(fileSystem_, output.path))
            throw OutputRefused(output.path, output.kind, decided.takenByCopyOf);
        reuse_.failed(output.path);
        fileSystem_.writeFile(output.path, result.bytes);
        reuse_.made(output, result.input, result.inputHash, contentHash(result.bytes));
        ++statistics_.thumbnails;
    }

    const RunPlan& plan_;
    const std::vector<PictureVerdicts>& verdicts_;
    const std::vector<OutputVerdict>& albumVerdicts_;
    FileSystem& fileSystem_;
    RunObserver& observer_;
    OutputReuse& reuse_;
    RunStatistics& statistics_;
    int total_;
    const std::atomic<bool>* stopRequested_;
    std::unique_ptr<PageWriter> pages_;
    std::size_t firstTask_ = 0;
    std::optional<PageEntry> coverPage_;
    std::set<std::string> madeFolders_;
    // The modern style writes every picture's files before any page that shows them, so a stop
    // leaves the published album as it was. The classic one writes each page as it goes, in the
    // order its users know, and remembers where each page leads.
    const bool publishLast_ = plan_.settings.style == PageStyle::Modern;
    struct HeldPage {
        PageEntry page;
        std::string path;
        bool published = false;
    };
    std::vector<HeldPage> heldPages_;
    std::vector<std::pair<std::string, std::vector<std::string>>> writtenLinks_;
    // By picture, whether its page shows a display copy: the download may hold it.
    std::vector<bool> displayed_ = std::vector<bool>(plan_.pictures.size());
};

// One run over the folders of a tree (a lone album is a tree of one): one lock on the album
// folder, one record, one pool of thumbnail workers and one count of pictures for all of them.
class TreeRun {
public:
    TreeRun(const AlbumTreePlan& tree, RunVerdicts verdicts, FileSystem& fileSystem,
            RunObserver& observer, const RunOptions& options)
        : tree_(tree), verdicts_(std::move(verdicts)), fileSystem_(fileSystem), observer_(observer),
          reuse_(*verdicts_.reuse), jobs_(options.jobs),
          recordFolder_(options.recordFolder), shared_{reuse_, statistics_, 0,
                                                       options.stopRequested} {
        for (const std::size_t f : tree_.runOrder)
            shared_.total += static_cast<int>(tree_.folders[f].plan.pictures.size());
    }

    RunStatistics run() {
        const FolderLock albumLock = fileSystem_.lockFolder(top().settings.albumFolder);
        // An album is published once its index is there; the pages a stopped run rewrote in
        // an album that already was may now lead ahead to what it never wrote.
        const bool published = fileSystem_.exists(top().indexPage);
        observer_.runStarted(shared_.total);
        try {
            writeTree();
            statistics_.removed = pruneEarlierOutputs();
            // Deepest first; one that holds something after all stays.
            for (const std::string& folder : verdicts_.emptiedFolders)
                fileSystem_.removeEmptyHostFolder(folder);
        } catch (...) {
            saveRecord(false);
            if (published)
                tellPagesLinkingAhead();
            throw;
        }
        saveRecord(true);
        observer_.runFinished();
        return statistics_;
    }

private:
    const RunPlan& top() const { return tree_.folders.front().plan; }

    void saveRecord(bool complete) {
        if (const int error = reuse_.save(complete))
            observer_.recordNotKept(recordFolder_, error);
    }

    // What earlier runs wrote and this one did not leaves the album, in every folder of the tree,
    // as decided before the run; never a listed picture.
    int pruneEarlierOutputs() {
        std::set<std::string> sources;
        for (const AlbumTreePlan::Folder& folder : tree_.folders)
            for (const std::string& path : plannedSourcePaths(folder.plan))
                sources.insert(fileSystem_.hostPath(path));
        return reuse_.prune(verdicts_.removals, verdicts_.temporaries, sources);
    }

    void tellPagesLinkingAhead() {
        std::vector<std::string> ahead;
        for (const std::unique_ptr<PlanRun>& run : runs_)
            if (run)
                for (std::string& page : run->pagesLinkingAhead())
                    ahead.push_back(std::move(page));
        if (!ahead.empty())
            observer_.pagesLinkAhead(ahead);
    }

    void writeTree() {
        std::vector<std::unique_ptr<PlanRun>>& runs = runs_;
        runs.resize(tree_.folders.size());
        // Every album folder and image subfolder is made, parents first, before the workers
        // look at where the thumbnails go.
        for (std::size_t f = 0; f < tree_.folders.size(); ++f) {
            const RunPlan& plan = tree_.folders[f].plan;
            if (tree_.folders[f].parent)
                fileSystem_.createFolder(plan.settings.albumFolder); // it may exist already
            runs[f] =
                std::make_unique<PlanRun>(plan, verdicts_.folders[f], verdicts_.albumOutputs[f],
                                          fileSystem_, observer_, shared_);
            runs[f]->prepare();
        }
        std::vector<ThumbnailTask> tasks;
        tasks.reserve(static_cast<std::size_t>(shared_.total));
        for (const std::size_t f : tree_.runOrder)
            runs[f]->addTasks(tasks);
        ThumbnailPipeline thumbnails(fileSystem_, std::move(tasks), jobs_, top().autoOrient);
        for (const std::size_t f : tree_.runOrder)
            runs[f]->writeAlbum(thumbnails, subAlbumsOf(f, runs));
        if (top().settings.style != PageStyle::Modern)
            return;
        // Every file a page shows is there: the pages follow, then the indexes, each album's
        // before the one above that leads to it.
        for (const bool newNames : {true, false})
            for (const std::size_t f : tree_.runOrder)
                runs[f]->publishPages(newNames);
        for (const std::size_t f : tree_.runOrder)
            runs[f]->publishIndex();
    }

    // A tile shows its cover's row thumbnails at the size the cover's own album found them
    // (every sub-album is written before the album above it), or, where the cover got none
    // (a picture gone since its folder was listed), the classic thumbnail.
    std::vector<SubAlbumEntry>
    subAlbumsOf(std::size_t f, const std::vector<std::unique_ptr<PlanRun>>& runs) const {
        const AlbumTreePlan::Folder& folder = tree_.folders[f];
        std::vector<SubAlbumEntry> albums = folder.plan.subAlbums;
        for (std::size_t j = 0; j < albums.size() && j < folder.children.size(); ++j) {
            SubAlbumEntry& album = albums[j];
            const std::optional<std::size_t> cover = tree_.folders[folder.children[j]].coverFolder;
            const PageEntry* page = cover ? runs[*cover]->coverPage() : nullptr;
            if (!page || page->rowThumbnailReference.empty() || album.coverRowReference.empty()) {
                album.coverRowReference.clear();
                album.coverRow2xReference.clear();
                album.coverRowAvifReference.clear();
                album.coverRow2xAvifReference.clear();
                continue;
            }
            album.coverRowWidth = page->rowThumbnailWidth;
            album.coverRowHeight = page->rowThumbnailHeight;
            album.coverRow2xWidth = page->rowThumbnail2xWidth;
            if (page->rowThumbnail2xReference.empty())
                album.coverRow2xReference.clear();
            if (page->rowAvifReference.empty())
                album.coverRowAvifReference.clear();
            if (page->row2xAvifReference.empty())
                album.coverRow2xAvifReference.clear();
        }
        return albums;
    }

    const AlbumTreePlan& tree_;
    RunVerdicts verdicts_;
    FileSystem& fileSystem_;
    RunObserver& observer_;
    RunStatistics statistics_;
    OutputReuse& reuse_;
    int jobs_;
    std::string recordFolder_;
    RunShared shared_;
    std::vector<std::unique_ptr<PlanRun>> runs_;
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
    // A lone album is a tree of one folder; its plan is copied once, which costs nothing next
    // to the run.
    return runTree(singleFolderTree(plan), fileSystem, observer, options);
}

RunStatistics runTree(const AlbumTreePlan& tree, FileSystem& fileSystem, RunObserver& observer,
                      const RunOptions& options) {
    if (tree.folders.empty())
        throw EPlatformError("There is no album to write");
    if (const std::optional<std::string> refusal =
            stripLocationRefusal(tree.folders.front().plan.settings))
        throw EPlatformError(*refusal);
    RunVerdicts verdicts =
        decideTree(tree, fileSystem, {options.recordFolder, options.ignoreRecord});
    return TreeRun(tree, std::move(verdicts), fileSystem, observer, options).run();
}

RunStatistics runTree(const AlbumTreePlan& tree, RunVerdicts verdicts, FileSystem& fileSystem,
                      RunObserver& observer, const RunOptions& options) {
    if (tree.folders.empty() || !verdicts.reuse || verdicts.folders.size() != tree.folders.size() ||
        verdicts.albumOutputs.size() != tree.folders.size())
        throw EPlatformError("There is no album to write");
    if (const std::optional<std::string> refusal =
            stripLocationRefusal(tree.folders.front().plan.settings))
        throw EPlatformError(*refusal);
    return TreeRun(tree, std::move(verdicts), fileSystem, observer, options).run();
}

RunStatistics runGeneration(const AlbumSettings& settings, const ImageList& images,
                            FileSystem& fileSystem, RunObserver& observer,
                            const RunOptions& options) {
    RunPlan plan = planRun(settings, images);
    readFacts(plan, fileSystem);
    return runPlan(plan, fileSystem, observer, options);
}

} // namespace ombrel
