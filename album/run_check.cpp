#include "album/run_check.h"

#include "album/album_tree.h"
#include "album/display_copy.h"
#include "album/jpeg_segments.h"
#include "album/output_mark.h"
#include "album/output_pruning.h"
#include "album/run_plan.h"
#include "album/run_record.h"
#include "album/thumbnail.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <map>
#include <set>

namespace ombrel {

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name that no platform path can hold, shown with its odd bytes as \xNN.
std::string printableName(const std::string& name) {
    const bool utf8 = isValidUtf8(name);
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8))
            out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out;
}

// One finding's line as it is put together: text, and paths kept apart from it.
class Line {
public:
    Line& text(const std::string& text) {
        parts.push_back({text, false});
        return *this;
    }
    Line& path(const std::string& path) {
        parts.push_back({path, true});
        return *this;
    }
    // "A", "A and B", "A, B and C".
    Line& paths(const std::vector<std::string>& paths) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i > 0)
                text(i + 1 == paths.size() ? " and " : ", ");
            path(paths[i]);
        }
        return *this;
    }
    std::vector<FindingPart> parts;
};

// The file the run reads for the picture: its listed name, or its working name after an
// earlier run renamed it.
std::string pictureFileOf(FileSystem& fileSystem, const PlannedPicture& picture) {
    const PictureNames& names = picture.names;
    if (!fileSystem.isRegularFile(names.sourcePath) &&
        fileSystem.isRegularFile(names.convertedPath))
        return names.convertedPath;
    return names.sourcePath;
}

// What the run meets when it reads a picture's header.
struct PictureHeader {
    enum State { Missing, CannotRead, NotJpeg, Unreadable, Readable } state = Missing;
    PixelSize size;
};

// The header is looked for in the file's first bytes, and in the whole file only when they do
// not hold it: a broken header within them is as broken in the whole file.
constexpr std::size_t kHeaderHead = 1 << 18;

PictureHeader readPictureHeader(FileSystem& fileSystem, const std::string& path) {
    PictureHeader header;
    if (!fileSystem.isRegularFile(path))
        return header;
    std::optional<std::string> head = fileSystem.readHead(path, kHeaderHead);
    if (!head) {
        header.state = PictureHeader::CannotRead;
        return header;
    }
    if (head->compare(0, 2, "\xFF\xD8") != 0) {
        header.state = PictureHeader::NotJpeg;
        return header;
    }
    std::optional<PixelSize> size = jpegPictureSize(*head);
    if (!size && head->size() == kHeaderHead && !holdsJpegHeader(*head)) {
        try {
            size = jpegPictureSize(fileSystem.readFile(path));
        } catch (const std::exception&) {
        }
    }
    header.state = size ? PictureHeader::Readable : PictureHeader::Unreadable;
    if (size)
        header.size = *size;
    return header;
}

class Checker {
public:
    Checker(const RunPlan& plan, FileSystem& fileSystem, const RunRecord* record)
        : plan_(plan), fileSystem_(fileSystem), record_(record) {}

    std::vector<Finding> findings;

    void add(FindingKind kind, Line line, std::string leaveOut = {}) {
        findings.push_back({kind, std::move(line.parts), std::move(leaveOut)});
    }

    // Whether the record says an earlier run wrote the file at `path` and it is still as written.
    bool wroteEarlier(const std::string& path) {
        if (!record_)
            return false;
        const std::string host = fileSystem_.hostPath(path);
        const OutputRecord* earlier = record_->earlier(host);
        return earlier && stillAsWritten(fileSystem_, host, *earlier);
    }

    const PictureHeader& headerOf(const PlannedPicture& picture) {
        const std::string path = pictureFileOf(fileSystem_, picture);
        const auto found = headers_.find(path);
        if (found != headers_.end())
            return found->second;
        return headers_[path] = readPictureHeader(fileSystem_, path);
    }

    // Whether the run makes the picture's display copy: only of a picture larger than the size.
    bool makesDisplayCopy(const PlannedPicture& picture) {
        const PictureHeader& header = headerOf(picture);
        return picture.displayCopy && header.state == PictureHeader::Readable &&
               needsDisplayCopy(header.size, plan_.displaySize);
    }

    void unwritableFolders() {
        std::vector<std::string> folders = {plan_.settings.albumFolder};
        for (const auto& folder : {plan_.imageFolder, plan_.displayFolder})
            if (folder)
                folders.push_back(*folder);
        folders.insert(folders.end(), plan_.rowThumbnailFolders.begin(),
                       plan_.rowThumbnailFolders.end());
        for (const std::string& folder : folders) {
            // A folder yet to be made is told by the one it is made in, once.
            if (folder != plan_.settings.albumFolder && !fileSystem_.isFolder(folder))
                continue;
            if (const int error = fileSystem_.folderWriteError(folder)) {
                add(FindingKind::AlbumUnwritable,
                    Line().path(folder).text(" cannot be written: " + systemReason(error)));
                return;
            }
        }
    }

    // Files no run of this program wrote, where this one writes: the record knows the earlier
    // runs' files, and thumbnails and display copies say so themselves.
    void replacedFiles() {
        std::set<std::string> reported;
        const auto replaced = [&](const std::string& path) {
            if (reported.insert(path).second && fileSystem_.exists(path) && !wroteEarlier(path))
                add(FindingKind::WillBeReplaced, Line().path(path).text(" will be replaced"));
        };
        if (plan_.redirectPage)
            replaced(*plan_.redirectPage);
        for (const PlannedPicture& picture : plan_.pictures) {
            if (picture.copy && !picture.copyOntoListedPicture && !holdsItsSource(*picture.copy))
                replaced(picture.copy->path);
            replaced(picture.pagePath);
            if (picture.displayCopy && makesDisplayCopy(picture) &&
                fileSystem_.exists(picture.displayCopy->path) &&
                !wroteEarlier(picture.displayCopy->path)) {
                const std::optional<std::string> head =
                    fileSystem_.readHead(picture.displayCopy->path, kOutputMarkHead);
                if (!head || !carriesOutputMark(*head))
                    add(FindingKind::DisplayCopyRefused,
                        Line()
                            .path(picture.displayCopy->path)
                            .text(" is not a display copy of an earlier run: the run will stop "
                                  "rather than replace it"));
            }
            for (const PlannedOutput& row : picture.rowThumbnails) {
                if (!reported.insert(row.path).second || !fileSystem_.exists(row.path) ||
                    wroteEarlier(row.path))
                    continue;
                const std::optional<std::string> head =
                    fileSystem_.readHead(row.path, kOutputMarkHead);
                if (!head || !carriesOutputMark(*head))
                    add(FindingKind::WillBeReplaced,
                        Line().path(row.path).text(" will be replaced"));
            }
        }
        replaced(plan_.indexPage);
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

    // What a complete run of these plans (the folders of one album) removes: the earlier runs'
    // files it no longer writes, and the temporary files killed runs left beside the album's
    // files.
    void removals(const std::vector<const RunPlan*>& plans) {
        std::set<std::string> kept;
        std::vector<std::string> planned;
        for (const RunPlan* plan : plans) {
            for (const std::string& path : plannedSourcePaths(*plan))
                kept.insert(fileSystem_.hostPath(path));
            for (const std::string& path : plannedOutputPaths(*plan)) {
                planned.push_back(fileSystem_.hostPath(path));
                kept.insert(planned.back());
            }
        }
        // A picture no larger than the display size has no display copy any more.
        for (const RunPlan* plan : plans)
            for (const PlannedPicture& picture : plan->pictures)
                if (picture.displayCopy && headerOf(picture).state == PictureHeader::Readable &&
                    !needsDisplayCopy(headerOf(picture).size, plan->displaySize))
                    kept.erase(fileSystem_.hostPath(picture.displayCopy->path));
        std::vector<std::string> folders = planned;
        if (record_) {
            const auto keep = [&](const std::string& path) { return kept.count(path) > 0; };
            for (const std::string& host : staleOutputs(fileSystem_, *record_, keep))
                if (const auto path = fileSystem_.drives().toPlatform(host))
                    add(FindingKind::WillBeRemoved,
                        Line().path(*path).text(
                            " will be removed: an earlier run wrote it, this one does not"));
            for (const auto& [path, earlier] : record_->earlierOutputs())
                folders.push_back(path);
        }
        for (const std::string& host : leftTemporaries(fileSystem_, folders))
            if (const auto path = fileSystem_.drives().toPlatform(host))
                add(FindingKind::WillBeRemoved,
                    Line().path(*path).text(" will be removed: a stopped run left it"));
    }

    void sharedPageNames() {
        std::map<std::string, std::vector<const PictureNames*>> byStem;
        std::vector<std::string> stems; // in list order of their first picture
        for (const PlannedPicture& picture : plan_.pictures) {
            const PictureNames& names = picture.names;
            auto& group = byStem[names.workingStem];
            if (group.empty())
                stems.push_back(names.workingStem);
            group.push_back(&names);
        }
        for (const std::string& stem : stems) {
            const auto& group = byStem[stem];
            if (group.size() < 2)
                continue;
            std::vector<std::string> paths;
            for (const PictureNames* names : group)
                paths.push_back(names->sourcePath);
            add(FindingKind::SharedPageName,
                Line().paths(paths).text(" share the page " + group.front()->pageLink +
                                         ": only the last of them stays in the album"));
        }
    }

    void renames() {
        for (const PlannedPicture& picture : plan_.pictures)
            if (picture.transfer == PictureTransfer::Rename)
                add(FindingKind::RenamedInPlace,
                    Line()
                        .path(picture.names.sourcePath)
                        .text(" will be renamed " + picture.names.workingName));
    }

    void listedThumbnails() {
        for (const PlannedPicture& picture : plan_.pictures) {
            const PictureNames& names = picture.names;
            if (endsWith(lowerAscii(names.listedName), "-small.jpg") &&
                isEarlierThumbnail(fileSystem_, names.sourcePath))
                add(FindingKind::ListedThumbnail, Line()
                                                      .path(names.sourcePath)
                                                      .text(" looks like a thumbnail of an earlier "
                                                            "run but is listed as a picture"));
        }
    }

    // The run's own copies count too: a copy made before the thumbnail stands in its way.
    void refusedThumbnails() {
        std::map<std::string, const std::string*> copies; // copy path -> its source
        for (const PlannedPicture& picture : plan_.pictures)
            if (picture.copy && !isEarlierThumbnail(fileSystem_, picture.copy->source))
                copies.emplace(picture.copy->path, &picture.copy->source);
        std::set<std::string> reported;
        for (const PlannedPicture& picture : plan_.pictures) {
            const std::string& path = picture.thumbnail.path;
            if (reported.count(path))
                continue;
            const auto copy = copies.find(path);
            if (copy != copies.end()) {
                add(FindingKind::ThumbnailRefused,
                    Line()
                        .path(path)
                        .text(" will be the copy of ")
                        .path(*copy->second)
                        .text(": the run will stop rather than put a thumbnail there"));
                reported.insert(path);
            } else if (!mayWriteThumbnailAt(fileSystem_, path)) {
                add(FindingKind::ThumbnailRefused,
                    Line().path(path).text(" is not a thumbnail of an earlier run: the run will "
                                           "stop rather than replace it"));
                reported.insert(path);
            }
        }
    }

    void turnedPictures(OrientationReader readOrientation) {
        if (!readOrientation)
            return;
        for (const PlannedPicture& picture : plan_.pictures) {
            const std::string path = pictureFileOf(fileSystem_, picture);
            const std::string host = fileSystem_.hostPath(path);
            const int orientation = host.empty() ? 1 : readOrientation(host);
            if (orientation != 1)
                add(FindingKind::TurnedPicture,
                    Line().path(path).text(" has EXIF orientation " + std::to_string(orientation) +
                                           ": its thumbnail will not be upright"));
        }
    }

    void locations(LocationReader readLocation) {
        if (!readLocation)
            return;
        std::size_t count = 0;
        for (const PlannedPicture& picture : plan_.pictures) {
            const std::string host = fileSystem_.hostPath(pictureFileOf(fileSystem_, picture));
            if (!host.empty() && readLocation(host))
                ++count;
        }
        if (count > 0)
            add(FindingKind::CarriesLocation, Line().text(carriesLocationText(count)));
    }

    void unlistedFiles() {
        const std::string& folder = plan_.settings.sourceFolder;
        for (const FolderEntry& entry : fileSystem_.listFolder(folder)) {
            if (entry.isFolder || entry.hidden || entry.system)
                continue;
            const std::string path = joinPath(folder, entry.name);
            if (endsWith(lowerAscii(entry.name), ".jpeg"))
                add(FindingKind::UnlistedJpeg,
                    Line().path(path).text(
                        " is not listed: only names ending in .jpg are pictures"));
        }
        std::vector<std::string> unnamable = fileSystem_.unrepresentableNames(folder);
        std::sort(unnamable.begin(), unnamable.end());
        for (const std::string& name : unnamable) {
            const std::string lowered = lowerAscii(name);
            if (name[0] != '.' && (endsWith(lowered, ".jpg") || endsWith(lowered, ".jpeg")))
                add(FindingKind::UnnamableFile,
                    Line().path(folder).text(" holds \"" + printableName(name) +
                                             "\", which is not listed: its name holds a "
                                             "character the album cannot use: rename it"));
        }
    }

    void unreadablePictures() {
        for (const PlannedPicture& picture : plan_.pictures) {
            const std::string path = pictureFileOf(fileSystem_, picture);
            const std::string& name = picture.names.listedName;
            switch (headerOf(picture).state) {
            case PictureHeader::Missing: // no file, no thumbnail: the run goes on
            case PictureHeader::Readable:
                break;
            case PictureHeader::CannotRead:
                add(FindingKind::UnreadablePicture, Line().path(path).text(" cannot be read"),
                    name);
                break;
            case PictureHeader::NotJpeg:
                add(FindingKind::UnreadablePicture,
                    Line().path(path).text(" is not a JPEG picture: the run will stop there"),
                    name);
                break;
            case PictureHeader::Unreadable:
                add(FindingKind::UnreadablePicture,
                    Line().path(path).text(
                        " has a JPEG header that cannot be read: the run will stop there"),
                    name);
                break;
            }
        }
    }

private:
    const RunPlan& plan_;
    FileSystem& fileSystem_;
    const RunRecord* record_;
    std::map<std::string, PictureHeader> headers_;
};

// The record of the album whose top folder `plan` writes.
std::optional<RunRecord> recordOf(const RunPlan& plan, FileSystem& fileSystem,
                                  const std::string& recordFolder) {
    const std::string album = fileSystem.hostPath(plan.settings.albumFolder);
    if (recordFolder.empty() || album.empty())
        return std::nullopt;
    std::optional<RunRecord> record(std::in_place, recordFolder, album);
    record->load();
    return record;
}

} // namespace

std::vector<std::string> Finding::paths() const {
    std::vector<std::string> paths;
    for (const FindingPart& part : parts)
        if (part.isPath)
            paths.push_back(part.text);
    return paths;
}

std::string Finding::text(const std::function<std::string(const std::string&)>& showPath) const {
    std::string line;
    for (const FindingPart& part : parts)
        line += part.isPath && showPath ? showPath(part.text) : part.text;
    return line;
}

bool carriesLocation(const std::string& hostPath) {
    return pictureMetadataOf(hostPath).hasLocation;
}

std::string nothingToReportText(std::size_t pictures) {
    return std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures") +
           ", nothing to report";
}

std::string carriesLocationText(std::size_t count) {
    return count == 1 ? "1 picture carries the place it was taken; --strip-location leaves it "
                        "out of the album"
                      : std::to_string(count) +
                            " pictures carry the place they were taken; --strip-location leaves "
                            "it out of the album";
}

namespace {

std::vector<Finding> checkRun(const RunPlan& plan, FileSystem& fileSystem,
                              const RunCheckOptions& options,
                              const std::optional<RunRecord>& record) {
    Checker checker(plan, fileSystem, record ? &*record : nullptr);
    checker.unwritableFolders();
    checker.sharedPageNames();
    checker.renames();
    checker.listedThumbnails();
    checker.refusedThumbnails();
    checker.turnedPictures(plan.autoOrient ? nullptr : options.orientationOf);
    checker.locations(plan.stripLocation ? nullptr : options.locationOf);
    checker.unlistedFiles();
    checker.unreadablePictures();
    checker.replacedFiles();
    if (options.removals)
        checker.removals({&plan});
    if (plan.pictures.empty())
        checker.add(FindingKind::NothingIncluded, Line().text("no picture is included"));
    return std::move(checker.findings);
}

} // namespace

std::vector<Finding> checkRun(const RunPlan& plan, FileSystem& fileSystem,
                              const RunCheckOptions& options) {
    return checkRun(plan, fileSystem, options, recordOf(plan, fileSystem, options.recordFolder));
}

std::vector<Finding> checkTree(const AlbumTreePlan& tree, FileSystem& fileSystem,
                               const RunCheckOptions& options) {
    std::vector<Finding> findings;
    if (tree.folders.empty())
        return findings;
    const RunPlan& top = tree.folders.front().plan;
    const std::optional<RunRecord> record = recordOf(top, fileSystem, options.recordFolder);
    std::vector<const RunPlan*> plans;
    for (const AlbumTreePlan::Folder& folder : tree.folders) {
        plans.push_back(&folder.plan);
        RunCheckOptions folderOptions = options;
        folderOptions.removals = false;
        for (Finding& finding : checkRun(folder.plan, fileSystem, folderOptions, record))
            // A folder of sub-albums only holds no pictures of its own, and that is fine.
            if (finding.kind != FindingKind::NothingIncluded ||
                (!folder.parent && tree.pictureCount() == 0)) {
                // The picture's folders below the source folder, as listed there.
                const std::string& source = folder.plan.settings.sourceFolder;
                const std::string& topSource = top.settings.sourceFolder;
                if (!finding.leaveOut.empty() && source.size() > topSource.size() + 1 &&
                    source.compare(0, topSource.size(), topSource) == 0)
                    finding.leaveOut =
                        source.substr(topSource.size() + (topSource.back() == '\\' ? 0 : 1)) +
                        "\\" + finding.leaveOut;
                findings.push_back(std::move(finding));
            }
    }
    if (options.removals) {
        Checker checker(top, fileSystem, record ? &*record : nullptr);
        checker.removals(plans);
        for (Finding& finding : checker.findings)
            findings.push_back(std::move(finding));
    }
    return findings;
}

std::vector<Finding> checkRun(const AlbumSettings& settings, const ImageList& images,
                              FileSystem& fileSystem, const RunCheckOptions& options) {
    return checkRun(planRun(settings, images), fileSystem, options);
}

} // namespace ombrel
