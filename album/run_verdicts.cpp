/*
 * Decides, before anything on disk changes, what the run does with every planned output of every
 * folder in an album tree. decideTree opens one OutputReuse from the record and builds one Decider
 * for the tree. For each folder it decides each picture's outputs with decide, then the folder's
 * album outputs with decideAlbum, which reads those picture verdicts. Host paths of files a
 * complete run leaves, the kept set, are gathered along the way. After all folders, that set
 * chooses the stale files to remove and the folders left empty. The space each Write is expected
 * to take is summed per file system during the decisions and read back last by shortOfSpace.
 */
#include "album/run_verdicts.h"

#include "album/album_tree.h"
#include "album/display_copy.h"
#include "album/output_kinds.h"
#include "album/output_mark.h"
#include "album/output_pruning.h"
#include "album/picture_names.h"
#include "album/thumbnail.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace ombrel {

// Pairs picture.outputs with outputs by index, stopping at the shorter of the two, and returns the
// verdict of the first output of that kind, or nullptr when the picture plans none.
const OutputVerdict* PictureVerdicts::of(const PlannedPicture& picture, OutputKind kind) const {
    for (std::size_t i = 0; i < picture.outputs.size() && i < outputs.size(); ++i)
        if (picture.outputs[i].kind == kind)
            return &outputs[i];
    return nullptr;
}

// Nothing at the path, or a path the record says an earlier run wrote, is never foreign. For kinds
// that carry no mark, any other file is foreign. Otherwise the first kOutputMarkHead bytes are
// read, and a head that cannot be read or lacks the mark counts as foreign.
bool foreignFileAt(FileSystem& fileSystem, OutputReuse& reuse, const PlannedOutput& output) {
    if (!fileSystem.exists(output.path) || reuse.wroteEarlier(output.path))
        return false;
    if (!traitsOf(output.kind).carriesMark)
        return true;
    const std::optional<std::string> head = fileSystem.readHead(output.path, kOutputMarkHead);
    return !head || !carriesOutputMark(*head);
}

// Keeps only the members of zipMembersOf that are regular files right now, in the same order.
std::vector<ZipMember> zipMembersThere(FileSystem& fileSystem, const RunPlan& plan,
                                       const std::vector<bool>& displayed) {
    std::vector<ZipMember> members;
    for (ZipMember& member : zipMembersOf(plan, displayed))
        if (fileSystem.isRegularFile(member.path))
            members.push_back(std::move(member));
    return members;
}

// One line per member whose identity can be read: name, NUL, then device, inode, size and
// modification time. A member written anew gets a new identity, so the string changes and the
// stored one no longer matches. Members gone are skipped and do not fail the listing.
std::string albumOutputMadeOf(FileSystem& fileSystem, const RunPlan& plan,
                              const PlannedOutput& output, const std::vector<bool>& displayed) {
    std::string listing;
    for (const ZipMember& member : zipMembersOf(plan, displayed)) {
        const std::optional<FileIdentity> identity = fileSystem.identityOf(member.path, true);
        if (!identity)
            continue;
        listing += member.name + '\0' + std::to_string(identity->device) + ' ' +
                   std::to_string(identity->inode) + ' ' + std::to_string(identity->size) + ' ' +
                   std::to_string(identity->modifiedNs) + '\n';
    }
    // Sixteen hex digits plus the terminator; %016llx pads with zeros, so the suffix is always 16
    // characters.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(contentHash(listing)));
    return output.shape + " of " + hash;
}

namespace {

// Bytes a JPEG of this many pixels is expected to take. Photographs at the qualities the run
// writes come to well under half a byte a pixel, so half a byte is a fair estimate that leans
// to the safe side; the header and tables add a little.
std::uint64_t expectedJpegBytes(PixelSize size) {
    // For example, 320 by 240 pixels is 76800 pixels, so 38400 bytes, plus 1024 gives 39424.
    return 1024 +
           static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) / 2;
}

// The hidden temporary file a file is written to first: a dot, at most kTemporaryNameKept bytes
// of the name, the mark and six letters.
constexpr std::size_t kTemporaryNameExtra = 1 + std::string_view(kTemporaryMark).size() + 6;

// Holds state that spans a whole tree. copies_ is filled once by the constructor. spaces_ caches
// each folder's disk. targets_ grows with each Write that decide or decideAlbum counts, and
// shortOfSpace reads it only after every folder is decided.
class Decider {
public:
    Decider(const AlbumTreePlan& tree, FileSystem& fileSystem, OutputReuse& reuse)
        : fileSystem_(fileSystem), reuse_(reuse) {
        // A copy the run makes stands where a thumbnail of the same name would go.
        std::set<std::string> thumbnails;
        // The first pass gathers thumbnail paths from all folders, so a copy in one folder can be
        // found to collide with a thumbnail planned in another. A copy is held only when
        // isEarlierThumbnail does not hold for its source.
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
        // Facts the plan already holds are used as they are; otherwise they are read from the
        // picture file the names now point to.
        verdicts.facts =
            picture.facts
                ? *picture.facts
                : readPictureFacts(fileSystem_, currentPictureFile(fileSystem_, picture.names),
                                   plan.stripLocation);
        const PictureFacts& facts = verdicts.facts;
        // Files the run changes for the picture before its other outputs are made from them.
        std::set<std::string> rewritten;
        // A rename still pending, because the source is still a regular file, marks changedBefore
        // as rewritten, so nothing made from those files is reused.
        if (picture.transfer == PictureTransfer::Rename &&
            fileSystem_.isRegularFile(picture.names.sourcePath))
            rewritten.insert(picture.changedBefore.begin(), picture.changedBefore.end());
        // Without readable facts every reduced size is empty, so each reduced kind falls to the
        // first test in the default branch.
        const ReducedSizes reduced =
            facts.readable() ? reducedSizesOf(facts.size, facts.turned(), plan.displaySize,
                                              picture.output(OutputKind::Row) != nullptr,
                                              picture.output(OutputKind::RowAvif) != nullptr)
                             : ReducedSizes{};
        // Outputs are decided in planned order and rewritten grows as they go. An output made from
        // a file written earlier in this loop is therefore never reused, but only if that file's
        // output comes first in picture.outputs.
        for (const PlannedOutput& output : picture.outputs) {
            const OutputKindTraits& traits = traitsOf(output.kind);
            OutputVerdict verdict;
            switch (output.kind) {
            case OutputKind::Copy:
                // A copy onto a listed picture never overwrites what is there. Otherwise reuse it,
                // or write it, flagging replacement only when the file is foreign and does not
                // already hold the source's bytes.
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
            case OutputKind::Rendition:
            case OutputKind::Poster:
                // Made from the picture as the run finds it, once copied or renamed; never over a
                // file that is not the run's own.
                if (!rewritten.count(output.source) && !fileSystem_.isRegularFile(output.source)) {
                    verdict.verdict = Verdict::None;
                } else if (!rewritten.count(output.source) && reuse_.reusable(output)) {
                    verdict.verdict = Verdict::Reuse;
                    verdict.fileThere = true;
                } else {
                    if (foreignAt(output))
                        verdict.verdict = Verdict::Stop;
                    rewritten.insert(output.path);
                }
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
                // traits.reduced below zero, or an empty size for that slot, means no reduced
                // output. An unreadable picture keeps Write, but its expected bytes come to 0, so
                // no space is counted.
                if (traits.reduced < 0 || !reduced[static_cast<std::size_t>(traits.reduced)]) {
                    // Without a readable picture the thumbnail stops the run first.
                    verdict.verdict = facts.readable() ? Verdict::None : Verdict::Write;
                    break;
                }
                if (!rewritten.count(output.source)) {
                    if (const OutputRecord* earlier = reuse_.reusable(output)) {
                        verdict.verdict = Verdict::Reuse;
                        // The record may say the earlier run found no file needed, so Reuse does
                        // not always mean a file is there.
                        verdict.fileThere = earlier->output.has_value();
                        break;
                    }
                }
                if (foreignAt(output)) {
                    // Kinds limited to replacing their own marked files stop at a foreign one; the
                    // rest replace it and flag that.
                    if (traits.replace == ReplacePolicy::OwnMarked)
                        verdict.verdict = Verdict::Stop;
                    else
                        verdict.replacesForeign = true;
                }
                break;
            }
            // Applied after the switch so it covers every kind. It only turns a Write into a Stop.
            if (verdict.verdict == Verdict::Write && nameTooLong(output)) {
                verdict.verdict = Verdict::Stop;
                verdict.nameTooLong = true;
            }
            // Only outputs still to be written count toward space; reused and stopped ones add
            // nothing.
            if (verdict.verdict == Verdict::Write)
                addNeeded(output.path, expectedBytes(output, picture, reduced));
            verdicts.outputs.push_back(std::move(verdict));
        }
        return verdicts;
    }

    // The file systems that would be filled past their free space, in the order first written.
    std::vector<SpaceShortfall> shortOfSpace() const {
        std::vector<SpaceShortfall> short_;
        for (const auto& [fileSystem, target] : targets_)
            if (target.needed > target.available)
                short_.push_back(target);
        return short_;
    }

    // The album's outputs, once its pictures' verdicts are decided: the download is kept when
    // none of its pictures is written anew and the files it holds are those it was made of.
    std::vector<OutputVerdict> decideAlbum(const RunPlan& plan,
                                           const std::vector<PictureVerdicts>& pictures) {
        // The download is kept only if every member stays as it was. Any display copy written
        // anew, when display copies are zipped, any copy not reused, or a rename still pending
        // clears membersKept.
        bool membersKept = true;
        std::vector<bool> displayed(plan.pictures.size());
        for (std::size_t p = 0; p < plan.pictures.size(); ++p) {
            const PlannedPicture& picture = plan.pictures[p];
            const OutputVerdict* copy = pictures[p].of(picture, OutputKind::Copy);
            const OutputVerdict* display = pictures[p].of(picture, OutputKind::Display);
            if (plan.settings.zipDisplayCopies && display) {
                // A display copy counts as a member only when it is reused and a file is actually
                // there.
                displayed[p] = display->verdict == Verdict::Reuse && display->fileThere;
                if (display->verdict == Verdict::Write)
                    membersKept = false;
            }
            if ((copy && copy->verdict != Verdict::Reuse) ||
                (picture.transfer == PictureTransfer::Rename &&
                 fileSystem_.isRegularFile(picture.names.sourcePath)))
                membersKept = false;
        }
        std::vector<OutputVerdict> verdicts;
        for (const PlannedOutput& output : plan.albumOutputs) {
            OutputVerdict verdict;
            // Short-circuit: the member listing is built, with its file reads, only when the
            // members are kept.
            if (membersKept && reuse_.reusableWhole(output, albumOutputMadeOf(fileSystem_, plan,
                                                                              output, displayed))) {
                verdict.verdict = Verdict::Reuse;
                verdict.fileThere = true;
            } else if (foreignAt(output)) {
                if (traitsOf(output.kind).replace == ReplacePolicy::OwnMarked)
                    verdict.verdict = Verdict::Stop;
                else
                    verdict.replacesForeign = true;
            }
            // The expected size is counted only for a download that is written.
            if (verdict.verdict == Verdict::Write)
                addNeeded(output.path, expectedZipBytes(plan));
            verdicts.push_back(verdict);
        }
        return verdicts;
    }

    bool foreignAt(const PlannedOutput& output) {
        return foreignFileAt(fileSystem_, reuse_, output);
    }

    // A copy already there with its source's bytes is the same picture: nothing is lost.
    bool holdsItsSource(const PlannedOutput& copy) {
        // The same file at both paths needs no further check. A copy written without location data
        // can differ from its source, so it is not taken as the source. Sizes are compared before
        // hashing, and a source hash that cannot be read gives false.
        if (fileSystem_.sameFile(copy.source, copy.path))
            return true;
        if (copy.withoutLocation ||
            fileSystem_.fileSize(copy.source) != fileSystem_.fileSize(copy.path))
            return false;
        const std::optional<std::uint64_t> source = fileSystem_.fileHash(copy.source);
        return source && fileSystem_.fileHash(copy.path) == source;
    }

private:
    // The disk of the folder a file goes in, asked once a folder.
    const std::optional<DiskSpace>& spaceOf(const std::string& host) {
        // With no slash, find_last_of gives npos and the whole string is the key. Failed queries
        // are cached as nullopt too, so a disk is asked once for each folder.
        const std::string folder = host.substr(0, host.find_last_of('/'));
        auto found = spaces_.find(folder);
        if (found == spaces_.end())
            found = spaces_.emplace(folder, fileSystem_.hostDiskSpace(folder)).first;
        return found->second;
    }

    // The file's name is longer than its file system takes, or its path, or its temporary
    // file's, longer than the system passes.
    bool nameTooLong(const PlannedOutput& output) {
        // Example: "/a/b/photo.jpg" has size 14 and its last slash at 4, so name is 9. The
        // temporary file keeps the folder part, at most kTemporaryNameKept bytes of the name, and
        // the extra. The +1 leaves room for the terminator in the PATH_MAX test. An unknown disk
        // passes the name-length test.
        const std::string host = fileSystem_.hostPath(output.path);
        if (host.empty())
            return false;
        const std::size_t name = host.size() - host.find_last_of('/') - 1;
        const std::size_t temporary =
            host.size() - name + std::min(name, kTemporaryNameKept) + kTemporaryNameExtra;
        if (std::max(host.size(), temporary) + 1 > PATH_MAX)
            return true;
        const std::optional<DiskSpace>& space = spaceOf(host);
        return space && name > space->nameMax;
    }

    std::uint64_t expectedBytes(const PlannedOutput& output, const PlannedPicture& picture,
                                const ReducedSizes& reduced) {
        switch (output.kind) {
        case OutputKind::Copy:
            // A copy takes its source's size. An existing page counts 0. A thumbnail is estimated
            // at its fixed size. A reduced kind uses its size. Any other kind counts 0, which
            // addNeeded ignores.
            return fileSystem_.fileSize(output.source);
        case OutputKind::Page:
            // A page takes a block or two; one already there is mostly rewritten as it was.
            return fileSystem_.exists(output.path) ? 0 : 2048 + picture.page.caption.size();
        case OutputKind::Thumbnail:
            return expectedJpegBytes({kThumbnailWidth, kThumbnailHeight});
        default:
            if (const int k = traitsOf(output.kind).reduced; k >= 0)
                if (const auto& size = reduced[static_cast<std::size_t>(k)])
                    return expectedJpegBytes(*size);
            return 0;
        }
    }

    // The download stores its pictures as they are: about as large as the pictures themselves.
    std::uint64_t expectedZipBytes(const RunPlan& plan) {
        // Each picture adds its file, the copy's source when it has one, plus its name twice with
        // 46 bytes each. A 3000000-byte picture named in 12 bytes adds 3000116.
        std::uint64_t bytes = 22; // the end of the central directory
        for (const PlannedPicture& picture : plan.pictures) {
            const PlannedOutput* copy = picture.output(OutputKind::Copy);
            bytes += fileSystem_.fileSize(copy ? copy->source : picture.pictureFile) +
                     2 * (46 + picture.names.listedName.size()); // its two headers
        }
        return bytes;
    }

    // Adds a file to the space its file system is expected to give, in whole blocks.
    void addNeeded(const std::string& path, std::uint64_t bytes) {
        const std::string host = fileSystem_.hostPath(path);
        if (host.empty() || bytes == 0)
            return;
        const std::optional<DiskSpace>& space = spaceOf(host);
        if (!space)
            return;
        // Rounds up to whole blocks: 5000 bytes with 4096-byte blocks takes 8192. A block size of
        // 0 is treated as 1.
        const std::uint64_t block = space->blockSize ? space->blockSize : 1;
        const std::uint64_t taken = (bytes + block - 1) / block * block;
        for (auto& [fileSystem, target] : targets_)
            if (fileSystem == space->fileSystem) {
                target.needed += taken;
                return;
            }
        // A file system seen for the first time is named by the platform folder of this file, cut
        // at its last backslash, with the free space read at that moment.
        targets_.push_back({space->fileSystem,
                            {path.substr(0, path.find_last_of('\\')), taken, space->available}});
    }

    FileSystem& fileSystem_;
    OutputReuse& reuse_;
    // Filled only by the constructor; decide uses it to stop thumbnails that a copy's path takes.
    std::map<std::string, std::string> copies_;              // copy path -> its source
    std::map<std::string, std::optional<DiskSpace>> spaces_; // host folder -> its disk
    // By file system, in the order first written, named by the first folder written there.
    std::vector<std::pair<std::uint64_t, SpaceShortfall>> targets_;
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

// "/a/b" is below "/a", but "/ab" is not, because the next character must be a slash. The root "/"
// is tested apart, since the character after it is not a slash.
bool atOrBelow(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || path[folder.size()] == '/'));
}

// The folders the removals leave empty that are the run's own: never one the run writes into,
// and within the source folders only those named as the run names its output folders, since
// any other folder there is the user's.
std::vector<std::string> emptiedOutputFolders(const AlbumTreePlan& tree, FileSystem& fileSystem,
                                              const std::set<std::string>& kept,
                                              const RunVerdicts& verdicts) {
    // The first folder's settings give the album root for the whole tree. An album without a host
    // path removes no folders.
    const AlbumSettings& settings = tree.folders.front().plan.settings;
    const std::string albumHost = fileSystem.hostPath(settings.albumFolder);
    const std::string sourceHost = fileSystem.hostPath(settings.sourceFolder);
    if (albumHost.empty())
        return {};
    // Parents of kept files, and each folder's album, source and image folders, are never offered
    // for removal.
    std::set<std::string> written;
    for (const std::string& path : kept)
        written.insert(path.substr(0, path.rfind('/')));
    for (const AlbumTreePlan::Folder& folder : tree.folders) {
        written.insert(fileSystem.hostPath(folder.plan.settings.albumFolder));
        written.insert(fileSystem.hostPath(folder.plan.settings.sourceFolder));
        if (folder.plan.imageFolder)
            written.insert(fileSystem.hostPath(*folder.plan.imageFolder));
    }
    // Names are uppercased so that output folder names match whatever their case on disk.
    std::set<std::string> outputNames;
    if (usesImageSubfolder(settings))
        outputNames.insert(upperAscii(settings.imageSubfolder));
    for (const OutputKindTraits& traits : outputKinds())
        if (traits.folder)
            outputNames.insert(upperAscii(traits.folder));
    const bool albumApart = albumHost != sourceHost;
    std::vector<std::string> removed = verdicts.removals;
    removed.insert(removed.end(), verdicts.temporaries.begin(), verdicts.temporaries.end());
    return emptiedFolders(fileSystem, albumHost, removed, [&](const std::string& folder) {
        if (written.count(folder))
            return false;
        // A folder inside the source tree, and not inside an album kept apart from it, is the
        // user's unless its last name is one the run gives its output folders.
        const bool users = !sourceHost.empty() && atOrBelow(folder, sourceHost) &&
                           !(albumApart && atOrBelow(folder, albumHost));
        return !users || outputNames.count(upperAscii(folder.substr(folder.rfind('/') + 1))) > 0;
    });
}

} // namespace

RunVerdicts decideTree(const AlbumTreePlan& tree, FileSystem& fileSystem,
                       const DecideOptions& options) {
    RunVerdicts verdicts;
    // An empty tree returns empty verdicts with no reuse object.
    if (tree.folders.empty())
        return verdicts;
    // One record serves the whole tree, keyed by the first folder's album folder.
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
        verdicts.albumOutputs.push_back(decider.decideAlbum(plan, pictures));
        for (std::size_t i = 0; i < plan.albumOutputs.size(); ++i)
            if (leavesFile(verdicts.albumOutputs.back()[i]))
                kept.insert(fileSystem.hostPath(plan.albumOutputs[i].path));
        // Planned sources, the redirect page and the index page are kept as well, so they are
        // never removed as stale or left to empty a folder.
        for (const std::string& path : plannedSourcePaths(plan))
            kept.insert(fileSystem.hostPath(path));
        for (const std::string& path : plannedOutputPaths(plan))
            planned.push_back(fileSystem.hostPath(path));
        if (plan.redirectPage)
            kept.insert(fileSystem.hostPath(*plan.redirectPage));
        kept.insert(fileSystem.hostPath(plan.indexPage));
    }
    // Without a record nothing is removed as stale. Paths the record knows from earlier runs are
    // still searched for leftover temporaries.
    if (const RunRecord* record = verdicts.reuse->record()) {
        verdicts.removals = staleOutputs(fileSystem, *record,
                                         [&](const std::string& path) { return kept.count(path); });
        for (const auto& [path, earlier] : record->earlierOutputs())
            planned.push_back(path);
    }
    // Temporaries are searched beside every planned path and every earlier one, so a stopped run's
    // leftovers are found even where this run writes nothing.
    verdicts.temporaries = leftTemporaries(fileSystem, planned);
    // Depends on removals and temporaries above, so it must come after them.
    verdicts.emptiedFolders = emptiedOutputFolders(tree, fileSystem, kept, verdicts);
    verdicts.shortOfSpace = decider.shortOfSpace();
    return verdicts;
}

} // namespace ombrel
