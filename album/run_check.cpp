#include "album/run_check.h"

#include "album/run_plan.h"
#include "album/thumbnail.h"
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

class Checker {
public:
    Checker(const RunPlan& plan, FileSystem& fileSystem) : plan_(plan), fileSystem_(fileSystem) {}

    std::vector<Finding> findings;

    void add(FindingKind kind, Line line) { findings.push_back({kind, std::move(line.parts)}); }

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
                                             "\", which is not listed: a drive path cannot hold "
                                             "its name"));
        }
    }

    void unreadablePictures() {
        for (const PlannedPicture& picture : plan_.pictures) {
            const std::string path = pictureFileOf(fileSystem_, picture);
            if (!fileSystem_.isRegularFile(path))
                continue; // no file, no thumbnail: the run goes on
            const std::optional<std::string> head = fileSystem_.readHead(path, 2);
            if (!head)
                add(FindingKind::UnreadablePicture, Line().path(path).text(" cannot be read"));
            else if (*head != "\xFF\xD8")
                add(FindingKind::UnreadablePicture,
                    Line().path(path).text(" is not a JPEG picture: the run will stop there"));
        }
    }

private:
    const RunPlan& plan_;
    FileSystem& fileSystem_;
};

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

std::string carriesLocationText(std::size_t count) {
    return count == 1 ? "1 picture carries the place it was taken; --strip-location leaves it "
                        "out of the album"
                      : std::to_string(count) +
                            " pictures carry the place they were taken; --strip-location leaves "
                            "it out of the album";
}

std::vector<Finding> checkRun(const RunPlan& plan, FileSystem& fileSystem,
                              const RunCheckOptions& options) {
    Checker checker(plan, fileSystem);
    checker.sharedPageNames();
    checker.renames();
    checker.listedThumbnails();
    checker.refusedThumbnails();
    checker.turnedPictures(plan.autoOrient ? nullptr : options.orientationOf);
    checker.locations(plan.stripLocation ? nullptr : options.locationOf);
    checker.unlistedFiles();
    checker.unreadablePictures();
    if (plan.pictures.empty())
        checker.add(FindingKind::NothingIncluded, Line().text("no picture is included"));
    return std::move(checker.findings);
}

std::vector<Finding> checkRun(const AlbumSettings& settings, const ImageList& images,
                              FileSystem& fileSystem, const RunCheckOptions& options) {
    return checkRun(planRun(settings, images), fileSystem, options);
}

} // namespace ombrel
