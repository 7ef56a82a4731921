/*
 * Checks an album run before it writes anything and reports what it would do, or trip on, as
 * findings. Each finding is a line of parts with its paths kept apart, so the caller can show them
 * its own way. checkRun plans a single folder and treats it as a one-folder tree. checkTree has
 * the verdicts decided, runs the Checker's per-folder checks in a fixed order, and adds each
 * folder's album outputs. Last come the tree-wide checks, through a Checker on the top folder. A
 * Checker holds references to one plan, its verdicts, the file system and an optional reuse
 * record, and appends to its own findings.
 */
#include "album/run_check.h"

#include "album/album_tree.h"
#include "album/run_plan.h"
#include "album/run_verdicts.h"
#include "album/thumbnail.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace ombrel {

namespace {

// Only ASCII A to Z are lowered and other bytes stay as they are, so the name tests below ignore
// letter case for ASCII only.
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
    // Control bytes and DEL are always escaped, byte 0x1F becoming "\x1F". Bytes of 0x80 and up
    // are kept only when the whole name is valid UTF-8; otherwise each one is escaped.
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

// "512 bytes", "3.4 MB": enough to tell a shortfall by.
std::string sizeText(std::uint64_t bytes) {
    // Traced: 1536 bytes is 1.5 after one division and prints "1.5 KB"; 3,565,158 bytes is divided
    // twice and prints "3.4 MB".
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double size = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The unit + 1 bound keeps the index inside units, so sizes past the terabytes still print in
    // TB, with a number of 1024 or more.
    while (size >= 1024 && unit + 1 < std::size(units)) {
        size /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]);
    return text;
}

// One finding's line as it is put together: text, and paths kept apart from it.
class Line {
public:
    // Each call adds one part and returns the line, so calls chain in the order the text reads.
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
        // For {"a", "b", "c"} the parts are a, ", ", b, " and ", c; one path adds no joining text,
        // and none adds nothing.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i > 0)
                text(i + 1 == paths.size() ? " and " : ", ");
            path(paths[i]);
        }
        return *this;
    }
    std::vector<FindingPart> parts;
};

// Each check method appends to findings, so the order in which checkFolder and checkTree call them
// is the order of the report.
class Checker {
public:
    Checker(const RunPlan& plan, const std::vector<PictureVerdicts>& verdicts,
            FileSystem& fileSystem, OutputReuse* reuse)
        : plan_(plan), verdicts_(verdicts), fileSystem_(fileSystem), reuse_(reuse) {}

    std::vector<Finding> findings;

    // leaveOut holds the listed name of the picture the finding concerns; only longNames and
    // unreadablePictures set it, and checkTree puts the picture's subfolders in front of it.
    void add(FindingKind kind, Line line, std::string leaveOut = {}) {
        findings.push_back({kind, std::move(line.parts), std::move(leaveOut)});
    }

    // Whether the record says an earlier run wrote the file at `path` and it is still as written.
    bool wroteEarlier(const std::string& path) { return reuse_ && reuse_->wroteEarlier(path); }

    const PictureFacts& factsOf(std::size_t picture) const { return verdicts_[picture].facts; }

    void unwritableFolders() {
        // Checks the album folder, then the image folder, then the output folders.
        std::vector<std::string> folders = {plan_.settings.albumFolder};
        if (plan_.imageFolder)
            folders.push_back(*plan_.imageFolder);
        folders.insert(folders.end(), plan_.outputFolders.begin(), plan_.outputFolders.end());
        for (const std::string& folder : folders) {
            // A folder yet to be made is told by the one it is made in, once.
            if (folder != plan_.settings.albumFolder && !fileSystem_.isFolder(folder))
                continue;
            // A nonzero code means the folder cannot be written. The scan stops at the first such
            // folder, so a folder yields at most one AlbumUnwritable finding.
            if (const int error = fileSystem_.folderWriteError(folder)) {
                add(FindingKind::AlbumUnwritable,
                    Line().path(folder).text(" cannot be written: " + systemReason(error)));
                return;
            }
        }
    }

    // Files no run of this program wrote, where this one writes, and files of a user's where an
    // output that replaces only the run's own would go, as the verdicts say.
    void replacedFiles() {
        // Each path is considered once across the redirect page, the outputs and the index page. A
        // page is reported only when it exists and the reuse record does not show an earlier run
        // wrote it as it stands.
        std::set<std::string> reported;
        const auto replacedPage = [&](const std::string& path) {
            if (reported.insert(path).second && fileSystem_.exists(path) && !wroteEarlier(path))
                add(FindingKind::WillBeReplaced, Line().path(path).text(" will be replaced"));
        };
        if (plan_.redirectPage)
            replacedPage(*plan_.redirectPage);
        for (std::size_t p = 0; p < plan_.pictures.size(); ++p) {
            const PlannedPicture& picture = plan_.pictures[p];
            for (std::size_t i = 0; i < picture.outputs.size(); ++i) {
                const PlannedOutput& output = picture.outputs[i];
                const OutputVerdict& verdict = verdicts_[p].outputs[i];
                // Thumbnails are left to refusedThumbnails and are not marked here. Any other path
                // is marked even when it yields no finding, so a later output or the index page at
                // the same path is passed over.
                if (output.kind == OutputKind::Thumbnail || !reported.insert(output.path).second)
                    continue;
                if (verdict.verdict == Verdict::Write && verdict.replacesForeign)
                    add(FindingKind::WillBeReplaced,
                        Line().path(output.path).text(" will be replaced"));
                else if (verdict.verdict == Verdict::Stop && !verdict.nameTooLong &&
                         traitsOf(output.kind).replace == ReplacePolicy::OwnMarked)
                    add(FindingKind::DisplayCopyRefused,
                        Line()
                            .path(output.path)
                            .text(std::string(" is not a ") + traitsOf(output.kind).noun +
                                  " of an earlier run: the run will stop rather than replace it"));
            }
        }
        replacedPage(plan_.indexPage);
    }

    // Outputs whose names the disk cannot hold: the run would stop at the first of them.
    void longNames() {
        std::set<std::string> reported;
        for (std::size_t p = 0; p < plan_.pictures.size(); ++p) {
            const PlannedPicture& picture = plan_.pictures[p];
            for (std::size_t i = 0; i < picture.outputs.size(); ++i) {
                const PlannedOutput& output = picture.outputs[i];
                // Only outputs whose verdict marks the name too long, each path once, however many
                // pictures share it.
                if (!verdicts_[p].outputs[i].nameTooLong || !reported.insert(output.path).second)
                    continue;
                add(FindingKind::NameTooLong,
                    Line()
                        .path(output.path)
                        .text(" has a name or path longer than its disk allows: the run will stop "
                              "there; give ")
                        .path(picture.names.sourcePath)
                        .text(" a shorter name"),
                    picture.names.listedName);
            }
        }
    }

    // Disks the run would fill before the album is complete.
    void space(const RunVerdicts& verdicts) {
        // One finding for each shortfall the verdicts found, with the free and needed sizes from
        // sizeText.
        for (const SpaceShortfall& target : verdicts.shortOfSpace)
            add(FindingKind::NotEnoughSpace,
                Line()
                    .path(target.folder)
                    .text(" is on a disk with " + sizeText(target.available) +
                          " free, and the run's new files are expected to take about " +
                          sizeText(target.needed) +
                          ": the run will stop when the disk is full; free some space there or "
                          "choose an album folder on another disk"));
    }

    // Pictures and folders reached through a symbolic link that leads outside the source folder
    // are published all the same (people link on purpose), but named: each outermost one once.
    void linksLeadingOutside(const AlbumTreePlan& tree) {
        const std::string root = fileSystem_.resolvedHostPath(plan_.settings.sourceFolder);
        // A source folder that does not resolve to a host path gives no findings at all.
        if (root.empty())
            return;
        const auto inside = [&](const std::string& host) {
            // The trailing slash keeps a sibling such as "/photos2" from counting as inside
            // "/photos".
            const std::string prefix = root.back() == '/' ? root : root + "/";
            return host == root || host.compare(0, prefix.size(), prefix) == 0;
        };
        const auto name = [&](const std::string& path, const std::string& target) {
            Line line;
            line.path(path).text(" -> ");
            if (const auto platform = fileSystem_.drives().toPlatform(target))
                line.path(*platform);
            else
                line.text(target);
            add(FindingKind::LinkLeadsOutside, line.text(", outside the folder"));
        };
        std::vector<bool> outside(tree.folders.size(), false);
        for (std::size_t f = 0; f < tree.folders.size(); ++f) {
            const AlbumTreePlan::Folder& folder = tree.folders[f];
            const std::string& source = folder.plan.settings.sourceFolder;
            const std::string resolved = fileSystem_.resolvedHostPath(source);
            // The root has no parent and is never outside. Otherwise a folder counts as outside if
            // its parent does or its own resolved path leaves the source folder. The parent's flag
            // is read here, so each parent must come earlier in tree.folders than its children.
            outside[f] = folder.parent &&
                         (outside[*folder.parent] || (!resolved.empty() && !inside(resolved)));
            // Only the outermost folder is named; its pictures are not checked one by one, and
            // folders below it are skipped through their parent's flag.
            if (outside[f] && !outside[*folder.parent]) {
                name(source, resolved);
                continue;
            }
            if (outside[f])
                continue;
            for (const PlannedPicture& picture : folder.plan.pictures) {
                const std::string target = fileSystem_.resolvedHostPath(picture.names.sourcePath);
                // Pictures whose path does not resolve are passed over.
                if (!target.empty() && !inside(target))
                    name(picture.names.sourcePath, target);
            }
        }
    }

    // What a complete run removes, as decided for the whole tree.
    void removals(const RunVerdicts& verdicts) {
        // Host paths with no platform path, even through the album folder, give no finding.
        for (const std::string& host : verdicts.removals)
            if (const auto path = platformPathOf(host))
                add(FindingKind::WillBeRemoved,
                    Line().path(*path).text(
                        " will be removed: an earlier run wrote it, this one does not"));
        for (const std::string& host : verdicts.temporaries)
            if (const auto path = platformPathOf(host))
                add(FindingKind::WillBeRemoved,
                    Line().path(*path).text(" will be removed: a stopped run left it"));
        for (const std::string& host : verdicts.emptiedFolders)
            if (const auto path = platformPathOf(host))
                add(FindingKind::WillBeRemoved,
                    Line().path(*path).text(" will be removed: an earlier run made this folder, "
                                            "and nothing is left in it"));
    }

    // The platform path of a host path in the album: through the drives, or, below a folder
    // whose name a platform path cannot take back ("Party 10:30"), from the album folder's.
    std::optional<std::string> platformPathOf(const std::string& host) const {
        if (auto path = fileSystem_.drives().toPlatform(host))
            return path;
        const std::string album = fileSystem_.hostPath(plan_.settings.albumFolder);
        // The host path must lie strictly below the album's host path, with a slash right after
        // it; anything else has no platform path here.
        if (album.empty() || host.size() <= album.size() + 1 ||
            host.compare(0, album.size(), album) != 0 || host[album.size()] != '/')
            return std::nullopt;
        std::string rest = host.substr(album.size() + 1);
        // A backslash in the rest would read as a separator once slashes become backslashes, so
        // such a path is not given one.
        if (rest.find('\\') != std::string::npos)
            return std::nullopt;
        std::replace(rest.begin(), rest.end(), '/', '\\');
        // For example, "<album host>/Party 10:30/a.jpg" becomes the album folder joined with
        // "Party 10:30\a.jpg".
        return joinPath(plan_.settings.albumFolder, rest);
    }

    // Sub-album folders that take another name than their own.
    void renamedFolders(const AlbumTreePlan& tree) {
        for (const AlbumTreePlan::Renamed& folder : tree.renamed) {
            // Without a backslash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is
            // the name.
            const std::string name =
                folder.sourceFolder.substr(folder.sourceFolder.rfind('\\') + 1);
            add(FindingKind::AlbumFolderRenamed,
                Line()
                    .path(folder.sourceFolder)
                    .text(" -> ")
                    .path(folder.albumFolder)
                    .text(safeFolderName(name) == name
                              ? ": another folder of the album takes its own name"
                              : ": its own name holds characters an album folder cannot hold"));
        }
    }

    void sharedPageNames() {
        // Stems are grouped by exact match and reported in the list order of each group's first
        // picture, with the source paths in list order.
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

    void renamedPages() {
        // Any difference between the page stem and the working stem is reported as a clash with
        // the index page.
        for (const PlannedPicture& picture : plan_.pictures)
            if (picture.page.pageStem != picture.names.workingStem)
                add(FindingKind::PageRenamed, Line()
                                                  .path(picture.names.sourcePath)
                                                  .text(" gets the page " + picture.names.pageLink +
                                                        ": index.html is the album's index"));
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
            // The file is read for thumbnail marks only when its listed name ends in "-small.jpg",
            // in any ASCII letter case.
            if (endsWith(lowerAscii(names.listedName), "-small.jpg") &&
                isEarlierThumbnail(fileSystem_, names.sourcePath))
                add(FindingKind::ListedThumbnail, Line()
                                                      .path(names.sourcePath)
                                                      .text(" looks like a thumbnail of an earlier "
                                                            "run but is listed as a picture"));
        }
    }

    void refusedThumbnails() {
        std::set<std::string> reported;
        for (std::size_t p = 0; p < plan_.pictures.size(); ++p) {
            const PlannedPicture& picture = plan_.pictures[p];
            const OutputVerdict* verdict = verdicts_[p].of(picture, OutputKind::Thumbnail);
            const std::string& path = picture.thumbnail().path;
            // Pictures with no thumbnail verdict, verdicts other than a stop, and stops for a name
            // too long are passed over; each path is reported once.
            if (!verdict || verdict->verdict != Verdict::Stop || verdict->nameTooLong ||
                !reported.insert(path).second)
                continue;
            // A nonempty takenByCopyOf means another picture's copy is due at this path, which
            // gets a wording of its own.
            if (!verdict->takenByCopyOf.empty())
                add(FindingKind::ThumbnailRefused,
                    Line()
                        .path(path)
                        .text(" will be the copy of ")
                        .path(verdict->takenByCopyOf)
                        .text(": the run will stop rather than put a thumbnail there"));
            else
                add(FindingKind::ThumbnailRefused,
                    Line().path(path).text(" is not a thumbnail of an earlier run: the run will "
                                           "stop rather than replace it"));
        }
    }

    void turnedPictures() {
        for (std::size_t p = 0; p < plan_.pictures.size(); ++p) {
            const PictureFacts& facts = factsOf(p);
            // Called only when the run does not turn pictures upright; any orientation other than
            // 1 is reported.
            if (facts.metadata.orientation != kOrientationAsStored)
                add(FindingKind::TurnedPicture,
                    Line()
                        .path(facts.file)
                        .text(" has EXIF orientation " +
                              std::to_string(facts.metadata.orientation) +
                              ": its thumbnail will not be upright"));
        }
    }

    // Stills and clips whose originals would carry where they were taken: the album shows their
    // renditions or posters only.
    void omittedOriginals() {
        // The poster output tells a clip from a still, and so picks the wording.
        for (const PlannedPicture& picture : plan_.pictures)
            if (picture.omittedOriginal)
                add(FindingKind::OriginalLeftOut,
                    Line()
                        .path(picture.names.sourcePath)
                        .text(picture.output(OutputKind::Poster)
                                  ? " is not copied: it cannot be written again without its "
                                    "place taken, so only its poster is published"
                                  : " is not copied: its place taken cannot be left out of it "
                                    "without changing its pixels, so only its JPEG rendition is "
                                    "published"));
    }

    void unreadableClips() {
        for (std::size_t p = 0; p < plan_.pictures.size(); ++p)
            if (const PictureFacts& facts = factsOf(p); facts.clipUnreadable)
                add(FindingKind::ClipUnreadable,
                    Line()
                        .path(facts.file)
                        .text(" cannot be read as a clip: its page gets a plain poster"));
    }

    void locations() {
        LocationCounts counts;
        for (std::size_t p = 0; p < plan_.pictures.size(); ++p) {
            const LocationKinds& kinds = factsOf(p).metadata.location;
            // Each flag adds 0 or 1, so the counts are numbers of pictures; one finding covers the
            // whole folder.
            counts.gpsPositions += kinds.gpsPositions;
            counts.placeNames += kinds.placeNames;
            counts.serials += kinds.serials;
        }
        if (counts.gpsPositions + counts.placeNames + counts.serials > 0)
            add(FindingKind::CarriesLocation, Line().text(carriesLocationText(counts)));
    }

    // Caption and description files left out, and texts cut, as reading the captions noted.
    void captionFiles() {
        for (const CaptionNote& note : plan_.captionNotes) {
            // Every note's text names its file either as a description or as a caption.
            const std::string what = note.description ? "description" : "caption";
            Line line;
            line.path(note.path);
            switch (note.kind) {
            case CaptionNote::Kind::LeadsOutside:
                line.text(" -> ");
                if (const auto target = fileSystem_.drives().toPlatform(note.target))
                    line.path(*target);
                else
                    line.text(note.target);
                add(FindingKind::CaptionOutside,
                    line.text(" leads outside the folder: its " + what + " is left out"));
                break;
            case CaptionNote::Kind::Unreadable:
                add(FindingKind::CaptionUnreadable,
                    line.text(" cannot be read: its " + what + " is left out"));
                break;
            case CaptionNote::Kind::Cut:
                add(FindingKind::CaptionCut,
                    line.text(" holds a " + what + " longer than 2,000 characters: it is cut"));
                break;
            }
        }
    }

    void unlistedFiles() {
        const std::string& folder = plan_.settings.sourceFolder;
        for (const FolderEntry& entry : fileSystem_.listFolder(folder)) {
            // Subfolders, hidden files and system files are passed over.
            if (entry.isFolder || entry.hidden || entry.system)
                continue;
            const std::string path = joinPath(folder, entry.name);
            // Reported only when the run lists JPEG names alone; with all media listed, ".jpeg"
            // files are listed.
            if (!plan_.settings.allMedia && endsWith(lowerAscii(entry.name), ".jpeg"))
                add(FindingKind::UnlistedJpeg,
                    Line().path(path).text(
                        " is not listed: only names ending in .jpg are pictures"));
        }
        std::vector<std::string> unnamable = fileSystem_.unrepresentableNames(folder);
        // Sorted, so the findings come out in a fixed order whatever the file system returns.
        std::sort(unnamable.begin(), unnamable.end());
        for (const std::string& name : unnamable) {
            const std::string lowered = lowerAscii(name);
            // Names starting with a dot are passed over, and only names ending in .jpg or .jpeg
            // are reported.
            if (name[0] != '.' && (endsWith(lowered, ".jpg") || endsWith(lowered, ".jpeg")))
                add(FindingKind::UnnamableFile,
                    Line().path(folder).text(" holds \"" + printableName(name) +
                                             "\", which is not listed: its name holds a "
                                             "character the album cannot use: rename it"));
        }
    }

    void unreadablePictures() {
        for (std::size_t p = 0; p < plan_.pictures.size(); ++p) {
            const PictureFacts& facts = factsOf(p);
            const std::string& name = plan_.pictures[p].names.listedName;
            switch (facts.state) {
            // Missing and Readable give no finding; each other state gives one UnreadablePicture
            // finding with the listed name as leaveOut.
            case PictureFacts::State::Missing: // no file, no thumbnail: the run goes on
            case PictureFacts::State::Readable:
                break;
            case PictureFacts::State::CannotRead:
                add(FindingKind::UnreadablePicture, Line().path(facts.file).text(" cannot be read"),
                    name);
                break;
            case PictureFacts::State::NotJpeg:
                add(FindingKind::UnreadablePicture,
                    Line()
                        .path(facts.file)
                        .text(facts.still ? " is no picture the album can read: the "
                                            "run will stop there"
                                          : " is not a JPEG picture: the run will stop "
                                            "there"),
                    name);
                break;
            case PictureFacts::State::Unreadable:
                add(FindingKind::UnreadablePicture,
                    Line()
                        .path(facts.file)
                        .text(std::string(facts.still ? " is a " : " has a ") + facts.format +
                              (facts.still ? " picture that cannot be read"
                                           : " header that cannot be read") +
                              ": the run will stop there"),
                    name);
                break;
            }
        }
    }

private:
    const RunPlan& plan_;
    const std::vector<PictureVerdicts>& verdicts_;
    FileSystem& fileSystem_;
    OutputReuse* reuse_;
};

} // namespace

std::vector<std::string> Finding::paths() const {
    // Only the path parts, in line order.
    std::vector<std::string> paths;
    for (const FindingPart& part : parts)
        if (part.isPath)
            paths.push_back(part.text);
    return paths;
}

// When showPath is empty, paths appear as stored, just like plain text.
std::string Finding::text(const std::function<std::string(const std::string&)>& showPath) const {
    std::string line;
    for (const FindingPart& part : parts)
        line += part.isPath && showPath ? showPath(part.text) : part.text;
    return line;
}

std::string nothingToReportText(std::size_t pictures) {
    // "1 picture, nothing to report"; 0 or 2 and up take "pictures".
    return std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures") +
           ", nothing to report";
}

std::string carriesLocationText(const LocationCounts& counts) {
    // GPS positions alone: the words of before.
    if (counts.placeNames == 0 && counts.serials == 0)
        return counts.gpsPositions == 1
                   ? "1 picture carries the place it was taken; --strip-location leaves it out "
                     "of the album"
                   : std::to_string(counts.gpsPositions) +
                         " pictures carry the place they were taken; --strip-location leaves it "
                         "out of the album";
    // Past the GPS-only case, each nonzero kind adds a clause, and only the first clause says
    // "picture" or "pictures". Traced: 2 GPS, 1 place name, 0 serials give "2 pictures carry GPS
    // positions, 1 carries place names; --strip-location leaves them out of the album".
    const struct {
        std::size_t count;
        const char* one;
        const char* many;
    } kinds[] = {
        {counts.gpsPositions, " carries a GPS position", " carry GPS positions"},
        {counts.placeNames, " carries place names", " carry place names"},
        {counts.serials, " carries a serial number or an owner's name",
         " carry serial numbers or owners' names"},
    };
    std::string text;
    for (const auto& kind : kinds) {
        if (kind.count == 0)
            continue;
        const bool first = text.empty();
        text += (first ? "" : ", ") + std::to_string(kind.count);
        if (first)
            text += kind.count == 1 ? " picture" : " pictures";
        text += kind.count == 1 ? kind.one : kind.many;
    }
    return text + "; --strip-location leaves them out of the album";
}

namespace {

// One folder's findings, kind by kind, without what the run removes.
std::vector<Finding> checkFolder(const RunPlan& plan, const std::vector<PictureVerdicts>& verdicts,
                                 FileSystem& fileSystem, OutputReuse* reuse) {
    // Removals, renamed folders, outside links and space are left to checkTree, which sees the
    // whole tree.
    Checker checker(plan, verdicts, fileSystem, reuse);
    checker.unwritableFolders();
    checker.sharedPageNames();
    checker.renamedPages();
    checker.renames();
    checker.listedThumbnails();
    checker.refusedThumbnails();
    // Orientation is reported only when the run will not turn pictures itself, and location only
    // when the run will not leave it out.
    if (!plan.autoOrient)
        checker.turnedPictures();
    if (!plan.stripLocation)
        checker.locations();
    checker.omittedOriginals();
    checker.unreadableClips();
    checker.captionFiles();
    checker.unlistedFiles();
    checker.unreadablePictures();
    checker.replacedFiles();
    checker.longNames();
    return std::move(checker.findings);
}

} // namespace

std::vector<Finding> checkTree(const AlbumTreePlan& tree, const RunVerdicts& verdicts,
                               FileSystem& fileSystem, bool withRemovals) {
    std::vector<Finding> findings;
    // An empty tree gives no findings.
    if (tree.folders.empty())
        return findings;
    const RunPlan& top = tree.folders.front().plan;
    OutputReuse* reuse = verdicts.reuse.get();
    for (std::size_t f = 0; f < tree.folders.size(); ++f) {
        const AlbumTreePlan::Folder& folder = tree.folders[f];
        // verdicts.folders and verdicts.albumOutputs are indexed in step with tree.folders.
        for (Finding& finding : checkFolder(folder.plan, verdicts.folders[f], fileSystem, reuse)) {
            // The picture's folders below the source folder, as listed there.
            const std::string& source = folder.plan.settings.sourceFolder;
            const std::string& topSource = top.settings.sourceFolder;
            // For top "C:\Photos", subfolder "C:\Photos\Trip" and leaveOut "a.jpg", the result is
            // "Trip\a.jpg". When the top path ends in a backslash, no separator is skipped.
            if (!finding.leaveOut.empty() && source.size() > topSource.size() + 1 &&
                source.compare(0, topSource.size(), topSource) == 0)
                finding.leaveOut =
                    source.substr(topSource.size() + (topSource.back() == '\\' ? 0 : 1)) + "\\" +
                    finding.leaveOut;
            findings.push_back(std::move(finding));
        }
        // The album's own outputs, after its pictures'.
        for (std::size_t i = 0; i < folder.plan.albumOutputs.size(); ++i) {
            const PlannedOutput& output = folder.plan.albumOutputs[i];
            const OutputVerdict& verdict = verdicts.albumOutputs[f][i];
            // These findings carry no leaveOut. Unlike picture outputs, any stop here is reported
            // as a refusal, whatever its cause.
            if (verdict.verdict == Verdict::Write && verdict.replacesForeign)
                findings.push_back({FindingKind::WillBeReplaced,
                                    {{output.path, true}, {" will be replaced", false}}});
            else if (verdict.verdict == Verdict::Stop)
                findings.push_back(
                    {FindingKind::DisplayCopyRefused,
                     {{output.path, true},
                      {std::string(" is not a ") + traitsOf(output.kind).noun +
                           " of an earlier run: the run will stop rather than replace it",
                       false}}});
        }
    }
    // The tree-wide checks use the top folder's plan and verdicts, so their findings come after
    // every folder's; platformPathOf falls back on the top album folder.
    Checker checker(top, verdicts.folders.front(), fileSystem, reuse);
    checker.renamedFolders(tree);
    checker.linksLeadingOutside(tree);
    checker.space(verdicts);
    if (withRemovals)
        checker.removals(verdicts);
    // A folder of sub-albums only holds no pictures of its own, and that is fine.
    if (tree.pictureCount() == 0 && top.pictures.empty())
        checker.add(FindingKind::NothingIncluded, Line().text("no picture is included"));
    for (Finding& finding : checker.findings)
        findings.push_back(std::move(finding));
    return findings;
}

std::vector<Finding> checkTree(const AlbumTreePlan& tree, FileSystem& fileSystem,
                               const RunCheckOptions& options) {
    // The verdicts are decided here from the options' record folder before any check reads them.
    const RunVerdicts verdicts = decideTree(tree, fileSystem, {options.recordFolder, false});
    return checkTree(tree, verdicts, fileSystem, options.removals);
}

std::vector<Finding> checkRun(const RunPlan& plan, FileSystem& fileSystem,
                              const RunCheckOptions& options) {
    return checkTree(singleFolderTree(plan), fileSystem, options);
}

std::vector<Finding> checkRun(const AlbumSettings& settings, const ImageList& images,
                              FileSystem& fileSystem, const RunCheckOptions& options) {
    // Both the plan and the facts read from its files are needed before checkRun can check
    // anything.
    RunPlan plan = planRun(settings, images);
    readFacts(plan, fileSystem);
    return checkRun(plan, fileSystem, options);
}

} // namespace ombrel
