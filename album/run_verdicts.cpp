#include "album/run_verdicts.h"

#include "album/album_tree.h"
#include "album/display_copy.h"
#include "album/output_mark.h"
#include "album/output_pruning.h"
#include "album/thumbnail.h"
#include "platform/file_system.h"

#include <map>
#include <set>

namespace ombrel {

const OutputVerdict* PictureVerdicts::of(const PlannedPicture& picture, OutputKind kind) const {
    for (std::size_t i = 0; i < picture.outputs.size() && i < outputs.size(); ++i)
        if (picture.outputs[i].kind == kind)
            return &outputs[i];
    return nullptr;
}

bool foreignFileAt(FileSystem& fileSystem, OutputReuse& reuse, const PlannedOutput& output) {
    if (!fileSystem.exists(output.path) || reuse.wroteEarlier(output.path))
        return false;
    if (!traitsOf(output.kind).carriesMark)
        return true;
    const std::optional<std::string> head = fileSystem.readHead(output.path, kOutputMarkHead);
    return !head || !carriesOutputMark(*head);
}

namespace {

class Decider {
public:
    Decider(const AlbumTreePlan& tree, FileSystem& fileSystem, OutputReuse& reuse)
        : fileSystem_(fileSystem), reuse_(reuse) {
        // A copy the run makes stands where a thumbnail of the same name would go.
        std::set<std::string> thumbnails;
        for (const AlbumTreePlan::Folder& folder : tree.folders)
            for (const PlannedPicture& picture : folder.plan.pictures)
                thumbnails.insert(picture.thumbnail().path);
        for (const AlbumTreePlan::Folder& folder : tree.folders)
            for (const PlannedPicture& picture : folder.plan.pictures)
                if (const PlannedOutput* copy = picture.output(OutputKind::Copy))
                    if (thumbnails.count(copy->path) &&
                        !isEarlierThumbnail(fileSystem_, copy->source))
                        copies_.emplace(copy->path, copy->source);
    }

    PictureVerdicts decide(const RunPlan& plan, const PlannedPicture& picture) {
        PictureVerdicts verdicts;
        verdicts.facts =
            picture.facts
                ? *picture.facts
                : readPictureFacts(fileSystem_, currentPictureFile(fileSystem_, picture.names));
        const PictureFacts& facts = verdicts.facts;
        // Files the run changes for the picture before its other outputs are made from them.
        std::set<std::string> rewritten;
        if (picture.transfer == PictureTransfer::Rename &&
            fileSystem_.isRegularFile(picture.names.sourcePath))
            rewritten.insert(picture.changedBefore.begin(), picture.changedBefore.end());
        const ReducedSizes reduced =
            facts.readable() ? reducedSizesOf(facts.size, facts.turned(), plan.displaySize,
                                              picture.output(OutputKind::Row) != nullptr,
                                              picture.output(OutputKind::RowAvif) != nullptr)
                             : ReducedSizes{};
        for (const PlannedOutput& output : picture.outputs) {
            const OutputKindTraits& traits = traitsOf(output.kind);
            OutputVerdict verdict;
            switch (output.kind) {
            case OutputKind::Copy:
                if (picture.copyOntoListedPicture && fileSystem_.exists(output.path)) {
                    verdict.verdict = Verdict::Stop;
                } else if (reuse_.reusable(output)) {
                    verdict.verdict = Verdict::Reuse;
                    verdict.fileThere = true;
                } else {
                    verdict.replacesForeign = !picture.copyOntoListedPicture && foreignAt(output) &&
                                              !holdsItsSource(output);
                    rewritten.insert(output.path);
                }
                break;
            case OutputKind::Page:
                verdict.replacesForeign = foreignAt(output);
                break;
            case OutputKind::Thumbnail:
                if (!rewritten.count(output.source) && !fileSystem_.isRegularFile(output.source)) {
                    verdict.verdict = Verdict::None;
                } else if (!rewritten.count(output.source) && reuse_.reusable(output)) {
                    verdict.verdict = Verdict::Reuse;
                    verdict.fileThere = true;
                } else if (const auto copy = copies_.find(output.path); copy != copies_.end()) {
                    verdict.verdict = Verdict::Stop;
                    verdict.takenByCopyOf = copy->second;
                } else if (!mayWriteThumbnailAt(fileSystem_, output.path)) {
                    verdict.verdict = Verdict::Stop;
                }
                break;
            default:
                if (traits.reduced < 0 || !reduced[static_cast<std::size_t>(traits.reduced)]) {
                    // Without a readable picture the thumbnail stops the run first.
                    verdict.verdict = facts.readable() ? Verdict::None : Verdict::Write;
                    break;
                }
                if (!rewritten.count(output.source)) {
                    if (const OutputRecord* earlier = reuse_.reusable(output)) {
                        verdict.verdict = Verdict::Reuse;
                        verdict.fileThere = earlier->output.has_value();
                        break;
                    }
                }
                if (foreignAt(output)) {
                    if (traits.replace == ReplacePolicy::OwnMarked)
                        verdict.verdict = Verdict::Stop;
                    else
                        verdict.replacesForeign = true;
                }
                break;
            }
            verdicts.outputs.push_back(std::move(verdict));
        }
        return verdicts;
    }

    bool foreignAt(const PlannedOutput& output) {
        return foreignFileAt(fileSystem_, reuse_, output);
    }

    // A copy already there with its source's bytes is the same picture: nothing is lost.
    bool holdsItsSource(const PlannedOutput& copy) {
        if (fileSystem_.sameFile(copy.source, copy.path))
            return true;
        if (copy.withoutLocation ||
            fileSystem_.fileSize(copy.source) != fileSystem_.fileSize(copy.path))
            return false;
        const std::optional<std::uint64_t> source = fileSystem_.fileHash(copy.source);
        return source && fileSystem_.fileHash(copy.path) == source;
    }

private:
    FileSystem& fileSystem_;
    OutputReuse& reuse_;
    std::map<std::string, std::string> copies_; // copy path -> its source
};

// Whether the output is on disk after a complete run.
bool leavesFile(const OutputVerdict& verdict) {
    switch (verdict.verdict) {
    case Verdict::Write:
    case Verdict::Stop:
        return true;
    case Verdict::Reuse:
        return verdict.fileThere;
    case Verdict::None:
        break;
    }
    return false;
}

} // namespace

RunVerdicts decideTree(const AlbumTreePlan& tree, FileSystem& fileSystem,
                       const DecideOptions& options) {
    RunVerdicts verdicts;
    if (tree.folders.empty())
        return verdicts;
    verdicts.reuse =
        std::make_unique<OutputReuse>(tree.folders.front().plan.settings.albumFolder, fileSystem,
                                      options.recordFolder, options.ignoreRecord);
    Decider decider(tree, fileSystem, *verdicts.reuse);
    std::set<std::string> kept;
    std::vector<std::string> planned;
    for (const AlbumTreePlan::Folder& folder : tree.folders) {
        const RunPlan& plan = folder.plan;
        std::vector<PictureVerdicts>& pictures = verdicts.folders.emplace_back();
        for (const PlannedPicture& picture : plan.pictures) {
            pictures.push_back(decider.decide(plan, picture));
            for (std::size_t i = 0; i < picture.outputs.size(); ++i)
                if (leavesFile(pictures.back().outputs[i]))
                    kept.insert(fileSystem.hostPath(picture.outputs[i].path));
        }
        for (const std::string& path : plannedSourcePaths(plan))
            kept.insert(fileSystem.hostPath(path));
        for (const std::string& path : plannedOutputPaths(plan))
            planned.push_back(fileSystem.hostPath(path));
        if (plan.redirectPage)
            kept.insert(fileSystem.hostPath(*plan.redirectPage));
        kept.insert(fileSystem.hostPath(plan.indexPage));
    }
    if (const RunRecord* record = verdicts.reuse->record()) {
        verdicts.removals = staleOutputs(fileSystem, *record,
                                         [&](const std::string& path) { return kept.count(path); });
        for (const auto& [path, earlier] : record->earlierOutputs())
            planned.push_back(path);
    }
    verdicts.temporaries = leftTemporaries(fileSystem, planned);
    return verdicts;
}

} // namespace ombrel
