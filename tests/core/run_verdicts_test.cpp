#include "album/album_tree.h"
#include "album/clip_remux.h"
#include "album/display_copy.h"
#include "album/generation_run.h"
#include "album/run_check.h"
#include "album/run_verdicts.h"
#include "album_snapshot.h"
#include "media_fixtures.h"
#include "platform/errors.h"
#include "selection/folder_scan.h"
#include "selection/folder_tree.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// What the check says is what the run does. Each case decides the verdicts once, takes the
// check's findings from them, lets the run carry them out, and compares both with what the
// disk holds before and after.
enum class Shape { Lone, Tree };

struct Scenario {
    std::string name;
    bool firstRun = true; // an earlier run made the album before the checked one
    // What happens between the two runs; `kind` names the output a user's file takes.
    std::optional<OutputKind> userFileAt;
    bool pictureRemoved = false;
    bool settingChanged = false;
    // A picture named index.jpg, whose page takes a free name; a picture linked from outside.
    bool pictureNamedIndex = false;
    bool pictureLinkedFromOutside = false;
    // A sub-album's folder gone from the source; a folder whose name no album folder can hold.
    bool subFolderRemoved = false;
    bool oddFolderName = false;
    // A disk with less free space than one picture's copy and thumbnail; a picture whose name
    // takes all the bytes a name may have, so its outputs' names cannot be written.
    bool smallDisk = false;
    bool longName = false;
    // Each album also as one download.
    bool zip = false;
    // All media listed, with a PNG still first in the list, shown by its JPEG rendition, and a
    // clip second, shown by its poster.
    bool allMedia = false;
    // With all media, copies leave out where pictures were taken: the clip, which tells where,
    // is written again without it; a clip that cannot be (an MP4 under a WebM name) is left out.
    bool stripLocation = false;
    bool clipNotRewritable = false;
    // The earlier run copied the pictures as they are.
    bool stripTurnedOn = false;
};

struct Case {
    PageStyle style;
    Shape shape;
    Scenario scenario;
    bool avif = false; // modern, with AVIF copies too
};

// A file's identity: a rewritten file is a new inode (every output is renamed into place).
struct Identity {
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Identity&) const = default;
};

std::map<std::string, Identity> identities(const std::string& root) {
    std::map<std::string, Identity> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        files[entry.path().string()] = {static_cast<std::uint64_t>(st.st_ino),
                                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                                            st.st_mtim.tv_nsec};
    }
    return files;
}

// The real disk, or one that has only `free` bytes left and fails the write that needs more.
class LimitedDisk : public FileSystem {
public:
    using FileSystem::FileSystem;
    std::optional<std::uint64_t> free;

    std::optional<DiskSpace> hostDiskSpace(const std::string& hostPath) override {
        std::optional<DiskSpace> space = FileSystem::hostDiskSpace(hostPath);
        if (space && free) {
            space->available = *free;
            space->blockSize = 1;
        }
        return space;
    }

protected:
    long writeSome(int fd, const char* data, std::size_t size) override {
        if (!take(size))
            return -1;
        return FileSystem::writeSome(fd, data, size);
    }
    long copySome(int from, int to, std::size_t size) override {
        if (!take(size))
            return -1;
        return FileSystem::copySome(from, to, size);
    }

private:
    bool take(std::size_t size) {
        if (!free)
            return true;
        if (size > *free) {
            errno = ENOSPC;
            return false;
        }
        *free -= size;
        return true;
    }
};

class World {
public:
    explicit World(const Case& c) : case_(c), fileSystem_(test::driveCOn(drive_)) {
        fs::create_directories(drive_ / "src/Sub");
        fs::create_directories(drive_ / "album");
        // Large enough for display copies and row thumbnails at 1x and 2x.
        test::writeHostFile(drive_ / "src/A.jpg", test::gradientJpeg(640, 480));
        test::writeHostFile(drive_ / "src/B.jpg", test::gradientJpeg(640, 480, 20, 90, 30));
        if (c.shape == Shape::Tree)
            test::writeHostFile(drive_ / "src/Sub/C.jpg",
                                test::gradientJpeg(600, 400, 60, 60, 160));
        settings_.sourceFolder = "C:\\src";
        settings_.albumFolder = "C:\\album";
        settings_.albumTitle = "Verdicts";
        settings_.style = c.style;
        settings_.displaySize = c.style == PageStyle::Modern ? 240 : 0;
        settings_.zip = c.scenario.zip;
        if (c.scenario.allMedia) {
            settings_.allMedia = true;
            test::writeHostFile(drive_ / "src/0.png", test::stillFixture("png", 640, 480));
            test::writeHostFile(drive_ / "src/1.mp4",
                                test::clipFixture("clip.mp4", "libx264", 320, 240));
        }
        if (c.scenario.stripLocation) {
            settings_.stripLocation = !c.scenario.stripTurnedOn;
            const std::string placed = test::clipFixture("clip.mp4", "libx264", 320, 240, 2,
                                                         "-metadata location=+48.8577+002.2950/");
            test::writeHostFile(drive_ / "src/1.mp4", placed);
            if (c.scenario.clipNotRewritable)
                test::writeHostFile(drive_ / "src/2.webm", placed);
        }
        settings_.avif = c.avif;
    }

    AlbumTreePlan plan() {
        AlbumTreePlan tree;
        if (case_.shape == Shape::Tree) {
            const PictureTree pictures =
                PictureTree::scan(fileSystem_, settings_.sourceFolder, PictureOrder::Name,
                                  folderTreeOptionsFor(settings_));
            tree = planTree(settings_, pictures.albumFolders());
        } else {
            ImageList images;
            for (const std::string& name :
                 listPictures(fileSystem_, settings_.sourceFolder, settings_.allMedia))
                images.push_back({name, true});
            tree = singleFolderTree(planRun(settings_, images));
        }
        readFacts(tree, fileSystem_);
        return tree;
    }

    void run() {
        const AlbumTreePlan tree = plan();
        RunObserver quiet;
        RunOptions options(2);
        options.recordFolder = cache_.path();
        runTree(tree, fileSystem_, quiet, options);
    }

    // The host path of the first picture's output of this kind (of the first that has one), or
    // the album's own.
    std::string outputOfFirstPicture(OutputKind kind) {
        const AlbumTreePlan tree = plan();
        const RunPlan& top = tree.folders.front().plan;
        if (madeOncePerAlbum(kind)) {
            const PlannedOutput* output = top.albumOutput(kind);
            return output ? fileSystem_.hostPath(output->path) : std::string();
        }
        for (const PlannedPicture& picture : top.pictures)
            if (const PlannedOutput* output = picture.output(kind))
                return fileSystem_.hostPath(output->path);
        return {};
    }

    test::TempDir drive_;
    test::TempDir cache_;
    const Case case_;
    LimitedDisk fileSystem_;
    AlbumSettings settings_;
};

std::set<std::string> findingPaths(const std::vector<Finding>& findings, FindingKind kind,
                                   FileSystem& fileSystem) {
    std::set<std::string> paths;
    for (const Finding& finding : findings)
        if (finding.kind == kind)
            paths.insert(fileSystem.hostPath(finding.paths().front()));
    return paths;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.style == PageStyle::Modern ? "modern " : "classic ") << (c.avif ? "avif " : "")
        << (c.shape == Shape::Tree ? "tree, " : "lone album, ") << c.scenario.name;
}

class CheckEqualsRun : public ::testing::TestWithParam<Case> {};

TEST_P(CheckEqualsRun, WhatTheCheckSaysTheRunDoes) {
    const Case& c = GetParam();
    World world(c);
    if (c.scenario.firstRun)
        world.run();
    std::string userFile;
    if (c.scenario.userFileAt) {
        userFile = world.outputOfFirstPicture(*c.scenario.userFileAt);
        ASSERT_FALSE(userFile.empty());
        fs::create_directories(fs::path(userFile).parent_path());
        fs::remove(userFile);
        test::writeHostFile(userFile, test::gradientJpeg(64, 48, 10, 10, 10));
    }
    if (c.scenario.pictureRemoved)
        fs::remove(world.drive_ / "src/B.jpg");
    if (c.scenario.pictureNamedIndex)
        test::writeHostFile(world.drive_ / "src/index.jpg",
                            test::gradientJpeg(640, 480, 90, 30, 30));
    if (c.scenario.pictureLinkedFromOutside) {
        fs::create_directories(world.drive_ / "elsewhere");
        test::writeHostFile(world.drive_ / "elsewhere/L.jpg",
                            test::gradientJpeg(640, 480, 9, 9, 90));
        fs::create_symlink(world.drive_ / "elsewhere/L.jpg", world.drive_ / "src/L.jpg");
    }
    if (c.scenario.subFolderRemoved)
        fs::remove_all(world.drive_ / "src/Sub");
    if (c.scenario.oddFolderName) {
        fs::create_directories(world.drive_ / "src/Party 10:30");
        test::writeHostFile(world.drive_ / "src/Party 10:30/D.jpg",
                            test::gradientJpeg(640, 480, 30, 90, 90));
    }
    if (c.scenario.longName)
        test::writeHostFile(world.drive_ / ("src/" + std::string(251, 'L') + ".jpg"),
                            test::gradientJpeg(640, 480, 30, 30, 90));
    if (c.scenario.smallDisk)
        world.fileSystem_.free = fs::file_size(world.drive_ / "src/A.jpg");
    if (c.scenario.stripTurnedOn)
        world.settings_.stripLocation = true;
    if (c.scenario.settingChanged) {
        if (c.style == PageStyle::Modern)
            world.settings_.displaySize = 300;
        else
            world.settings_.autoOrient = true;
    }

    const AlbumTreePlan tree = world.plan();
    LimitedDisk& fileSystem = world.fileSystem_;
    RunVerdicts verdicts =
        decideTree(tree, fileSystem, {world.cache_.path(), /*ignoreRecord=*/false});
    const std::vector<Finding> findings = checkTree(tree, verdicts, fileSystem);
    std::map<std::string, Verdict> decided; // host path -> verdict
    for (std::size_t f = 0; f < tree.folders.size(); ++f)
        for (std::size_t p = 0; p < tree.folders[f].plan.pictures.size(); ++p) {
            const PlannedPicture& picture = tree.folders[f].plan.pictures[p];
            for (std::size_t i = 0; i < picture.outputs.size(); ++i)
                decided[fileSystem.hostPath(picture.outputs[i].path)] =
                    verdicts.folders[f][p].outputs[i].verdict;
        }
    for (std::size_t f = 0; f < tree.folders.size(); ++f)
        for (std::size_t i = 0; i < tree.folders[f].plan.albumOutputs.size(); ++i)
            decided[fileSystem.hostPath(tree.folders[f].plan.albumOutputs[i].path)] =
                verdicts.albumOutputs[f][i].verdict;
    const std::string root = world.drive_.path();
    const test::Snapshot before = test::snapshot(root, {.listFolders = true});
    const auto identitiesBefore = identities(root);

    bool complete = true;
    std::string stoppedAt;
    try {
        RunObserver quiet;
        RunOptions options(2);
        options.recordFolder = world.cache_.path();
        runTree(tree, std::move(verdicts), fileSystem, quiet, options);
    } catch (const EPlatformError& error) {
        complete = false;
        stoppedAt = error.what();
    }
    const test::Snapshot after = test::snapshot(root, {.listFolders = true});
    const auto identitiesAfter = identities(root);

    // What the check says will be removed is exactly what the run removed, folders included.
    std::set<std::string> removed;
    for (const auto& [path, bytes] : before)
        if (!after.count(path))
            removed.insert(root + "/" + path);
    EXPECT_EQ(findingPaths(findings, FindingKind::WillBeRemoved, fileSystem),
              complete ? removed : std::set<std::string>());

    // A stop is foreseen, at the output the run stopped before, which it left as it was.
    std::set<std::string> stops;
    for (const auto& [path, verdict] : decided)
        if (verdict == Verdict::Stop)
            stops.insert(path);
    // A disk too small is foreseen too: the run stops when it is full.
    const bool shortOfSpace =
        !findingPaths(findings, FindingKind::NotEnoughSpace, fileSystem).empty();
    EXPECT_EQ(shortOfSpace, c.scenario.smallDisk);
    EXPECT_EQ(complete, stops.empty() && !shortOfSpace) << stoppedAt;
    std::set<std::string> refused =
        findingPaths(findings, FindingKind::ThumbnailRefused, fileSystem);
    refused.merge(findingPaths(findings, FindingKind::DisplayCopyRefused, fileSystem));
    refused.merge(findingPaths(findings, FindingKind::NameTooLong, fileSystem));
    EXPECT_EQ(refused, stops);
    EXPECT_EQ(c.scenario.longName,
              !findingPaths(findings, FindingKind::NameTooLong, fileSystem).empty());
    for (const std::string& path : stops) {
        EXPECT_EQ(identitiesAfter.count(path), identitiesBefore.count(path)) << path;
        if (identitiesBefore.count(path)) {
            EXPECT_EQ(identitiesAfter.at(path), identitiesBefore.at(path)) << path;
        }
    }

    // What is named as replaced is a user's file that the run replaced; nothing else of a
    // user's is replaced.
    const std::set<std::string> replaced =
        findingPaths(findings, FindingKind::WillBeReplaced, fileSystem);
    if (complete && !userFile.empty() && !stops.count(userFile)) {
        EXPECT_EQ(replaced, std::set<std::string>{userFile});
        EXPECT_NE(identitiesAfter.at(userFile), identitiesBefore.at(userFile));
    } else {
        EXPECT_TRUE(replaced.empty());
    }

    // A page that takes a free name is named by the check and written there; a picture linked
    // from outside is named and published.
    std::set<std::string> renamedPages;
    for (const AlbumTreePlan::Folder& folder : tree.folders)
        for (const PlannedPicture& picture : folder.plan.pictures)
            if (picture.page.pageStem != picture.names.workingStem)
                renamedPages.insert(fileSystem.hostPath(picture.names.sourcePath));
    EXPECT_EQ(findingPaths(findings, FindingKind::PageRenamed, fileSystem), renamedPages);
    EXPECT_EQ(renamedPages.size(), c.scenario.pictureNamedIndex ? 1u : 0u);
    const std::set<std::string> linked =
        findingPaths(findings, FindingKind::LinkLeadsOutside, fileSystem);
    EXPECT_EQ(linked.size(), c.scenario.pictureLinkedFromOutside ? 1u : 0u);

    // A sub-album's folder that takes another name is named by the check, and the run writes the
    // sub-album there.
    std::set<std::string> renamedFolders;
    for (const Finding& finding : findings)
        if (finding.kind == FindingKind::AlbumFolderRenamed)
            renamedFolders.insert(fileSystem.hostPath(finding.paths().at(1)));
    const bool odd = c.scenario.oddFolderName && c.shape == Shape::Tree;
    EXPECT_EQ(renamedFolders,
              odd ? std::set<std::string>{root + "/album/Party_10_30"} : std::set<std::string>());
    if (complete && odd) {
        EXPECT_TRUE(test::hostExists(root + "/album/Party_10_30/index.html"));
        EXPECT_TRUE(test::hostExists(root + "/album/Party_10_30/D.html"));
    }

    // Each output is left, made or not made as its verdict says.
    if (!complete)
        return;
    if (c.scenario.pictureNamedIndex) {
        EXPECT_TRUE(test::hostExists(root + "/album/index_1.html"));
        EXPECT_NE(test::readHostFile(root + "/album/index.html").find("index_1.html"),
                  std::string::npos);
    }
    if (c.scenario.pictureLinkedFromOutside) {
        EXPECT_TRUE(test::hostExists(root + "/album/L.html"));
    }
    for (const auto& [path, verdict] : decided) {
        SCOPED_TRACE(path);
        switch (verdict) {
        case Verdict::Reuse:
            ASSERT_TRUE(identitiesBefore.count(path));
            EXPECT_EQ(identitiesAfter.at(path), identitiesBefore.at(path));
            break;
        case Verdict::Write:
            ASSERT_TRUE(identitiesAfter.count(path));
            // A page with the same bytes is left as it was; everything else is made anew.
            if (fs::path(path).extension() != ".html") {
                EXPECT_TRUE(!identitiesBefore.count(path) ||
                            identitiesBefore.at(path) != identitiesAfter.at(path));
            }
            break;
        case Verdict::None:
            EXPECT_FALSE(identitiesAfter.count(path));
            break;
        case Verdict::Stop:
            break;
        }
    }
    // The clip's copy leaves out where it was taken, and an unchanged re-run leaves it alone; a
    // clip that cannot be written so is named and left out, as a still's original is.
    if (c.scenario.stripLocation) {
        std::set<std::string> leftOut;
        for (const AlbumTreePlan::Folder& folder : tree.folders)
            for (const PlannedPicture& picture : folder.plan.pictures)
                if (picture.omittedOriginal)
                    leftOut.insert(fileSystem.hostPath(picture.names.sourcePath));
        EXPECT_EQ(findingPaths(findings, FindingKind::OriginalLeftOut, fileSystem), leftOut);
        std::set<std::string> expected = {root + "/src/0.png"};
        if (c.scenario.clipNotRewritable)
            expected.insert(root + "/src/2.webm");
        EXPECT_EQ(leftOut, expected);
        const std::string copy = root + "/album/images/1.mp4";
        const bool reused = c.scenario.firstRun && !c.scenario.stripTurnedOn;
        EXPECT_EQ(decided.at(copy), reused ? Verdict::Reuse : Verdict::Write);
        EXPECT_EQ(test::readHostFile(copy),
                  clipWithoutMetadata(test::readHostFile(root + "/src/1.mp4"), ClipContainer::Mp4)
                      .value_or(""));
        EXPECT_FALSE(test::hostExists(root + "/album/images/2.webm"));
        // The still's original the earlier run copied goes.
        EXPECT_FALSE(test::hostExists(root + "/album/images/0.png"));
        if (reused) {
            for (const Finding& finding : findings)
                EXPECT_EQ(finding.kind, FindingKind::OriginalLeftOut) << finding.text();
            for (const auto& [path, verdict] : decided)
                if (fs::path(path).extension() != ".html") {
                    EXPECT_EQ(verdict, Verdict::Reuse) << path;
                }
        }
    }
    if (c.scenario.name == "unchanged" || c.scenario.name == "zipUnchanged" ||
        c.scenario.name == "allMediaUnchanged") {
        EXPECT_TRUE(findings.empty()) << findings.front().text();
        for (const auto& [path, verdict] : decided)
            if (fs::path(path).extension() != ".html") {
                EXPECT_EQ(verdict, Verdict::Reuse) << path;
            }
    }
}

// A scenario: an earlier run or none, and what `set` changes before the checked one.
Scenario scenario(std::string name, bool firstRun = true,
                  const std::function<void(Scenario&)>& set = {}) {
    Scenario s;
    s.name = std::move(name);
    s.firstRun = firstRun;
    if (set)
        set(s);
    return s;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const std::pair<PageStyle, bool> styles[] = {
        {PageStyle::Classic, false}, {PageStyle::Modern, false}, {PageStyle::Modern, true}};
    for (const auto& [style, avif] : styles)
        for (const Shape shape : {Shape::Lone, Shape::Tree}) {
            std::vector<Scenario> scenarios = {
                scenario("fresh", false),
                scenario("unchanged"),
                scenario("pictureRemoved", true, [](Scenario& s) { s.pictureRemoved = true; }),
                scenario("settingChanged", true, [](Scenario& s) { s.settingChanged = true; }),
                scenario("pictureNamedIndex", true,
                         [](Scenario& s) { s.pictureNamedIndex = true; }),
                scenario("pictureLinkedFromOutside", true,
                         [](Scenario& s) { s.pictureLinkedFromOutside = true; }),
                scenario("subFolderRemoved", true, [](Scenario& s) { s.subFolderRemoved = true; }),
                scenario("oddFolderName", true, [](Scenario& s) { s.oddFolderName = true; }),
                scenario("smallDisk", false, [](Scenario& s) { s.smallDisk = true; }),
                scenario("longName", true, [](Scenario& s) { s.longName = true; }),
                scenario("zipFresh", false, [](Scenario& s) { s.zip = true; }),
                scenario("zipUnchanged", true, [](Scenario& s) { s.zip = true; }),
                scenario("zipPictureRemoved", true,
                         [](Scenario& s) {
                             s.zip = true;
                             s.pictureRemoved = true;
                         }),
                scenario("allMediaFresh", false, [](Scenario& s) { s.allMedia = true; }),
                scenario("allMediaUnchanged", true, [](Scenario& s) { s.allMedia = true; }),
                scenario("allMediaSettingChanged", true,
                         [](Scenario& s) {
                             s.allMedia = true;
                             s.settingChanged = true;
                         }),
                scenario("stripClipFresh", false,
                         [](Scenario& s) { s.allMedia = s.stripLocation = true; }),
                scenario("stripClipUnchanged", true,
                         [](Scenario& s) { s.allMedia = s.stripLocation = true; }),
                scenario(
                    "stripClipTurnedOn", true,
                    [](Scenario& s) { s.allMedia = s.stripLocation = s.stripTurnedOn = true; }),
                scenario("stripClipNotRewritable", false,
                         [](Scenario& s) {
                             s.allMedia = s.stripLocation = true;
                             s.clipNotRewritable = true;
                         }),
            };
            for (const OutputKindTraits& traits : outputKinds()) {
                // The classic style makes no display copies or row thumbnails.
                if (style == PageStyle::Classic && traits.folder)
                    continue;
                // Nor does the modern one AVIF copies, unless asked.
                if (!avif && traits.reduced >= kDisplayAvif)
                    continue;
                std::string name = "userFileAt";
                for (const char ch : std::string(traits.name))
                    if (std::isalnum(static_cast<unsigned char>(ch)))
                        name += ch;
                scenarios.push_back(scenario(name, true, [&](Scenario& s) {
                    s.userFileAt = traits.kind;
                    s.zip = madeOncePerAlbum(traits.kind);
                    // Only a still has a rendition, only a clip a poster.
                    s.allMedia =
                        traits.kind == OutputKind::Rendition || traits.kind == OutputKind::Poster;
                }));
            }
            for (const Scenario& scenario : scenarios)
                all.push_back({style, shape, scenario, avif});
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckEqualsRun, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return std::string(c.style == PageStyle::Modern ? "Modern"
                                                                             : "Classic") +
                                    (c.avif ? "Avif" : "") +
                                    (c.shape == Shape::Tree ? "Tree_" : "Lone_") + c.scenario.name;
                         });

} // namespace
} // namespace ombrel
