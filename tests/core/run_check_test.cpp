#include "album/generation_run.h"
#include "album/jpeg_encoder.h"
#include "album/run_check.h"
#include "album_snapshot.h"
#include "child_process.h"
#include "selection/folder_scan.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Stands in for the EXIF reader: the orientation is in the file's name, "Turned6.jpg".
int orientationInName(const std::string& hostPath) {
    const auto at = hostPath.rfind("Turned");
    return at == std::string::npos ? 1 : hostPath[at + 6] - '0';
}

struct Expected {
    FindingKind kind;
    std::string text; // the whole text, with C:\Photos as the source folder
};

struct CheckCase {
    const char* name;
    std::function<void(const std::string& photos)> prepare; // the host folder of C:\Photos
    std::function<void(AlbumSettings&)> settle = [](AlbumSettings&) {};
    std::vector<std::string> excluded;
    std::vector<Expected> expected;
};

const std::string kPhoto = test::gradientJpeg(64, 48);

void photo(const std::string& folder, const std::string& name) {
    test::writeHostFile(folder + "/" + name, kPhoto);
}

void noCopy(AlbumSettings& settings) {
    settings.copyPictures = false;
}

std::vector<CheckCase> checkCases() {
    const std::string thumbnail = encodeThumbnail(RgbImage(120, 100));
    return {
        {"clean",
         [](const std::string& d) { photo(d, "Beach.jpg"), photo(d, "Sun set.jpg"); },
         [](AlbumSettings&) {},
         {},
         {}},
        {"clean without copies, spaces kept",
         [](const std::string& d) { photo(d, "Beach.jpg"), photo(d, "Sun set.jpg"); },
         [](AlbumSettings& s) { s.copyPictures = false, s.convertSpaces = false; },
         {},
         {}},
        {"clean with an earlier thumbnail in place of a new one",
         [=](const std::string& d) {
             photo(d, "Beach.jpg");
             fs::create_directory(d + "/images");
             test::writeHostFile(d + "/images/Beach-small.jpg", thumbnail);
         },
         [](AlbumSettings&) {},
         {},
         {}},
        {"shared page name",
         [](const std::string& d) {
             photo(d, "Beach day.jpg"), photo(d, "Beach_day.jpg"), photo(d, "x.JPG");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::SharedPageName,
           "C:\\Photos\\Beach day.jpg and C:\\Photos\\Beach_day.jpg share the page "
           "Beach_day.html: only the last of them stays in the album"}}},
        {"one stem in two letter cases",
         [](const std::string& d) { photo(d, "a.jpg"), photo(d, "a.JPG"), photo(d, "b.jpg"); },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::SharedPageName, "C:\\Photos\\a.JPG and C:\\Photos\\a.jpg share the page "
                                        "a.html: only the last of them stays in the album"}}},
        {"an excluded twin shares nothing",
         [](const std::string& d) { photo(d, "Beach day.jpg"), photo(d, "Beach_day.jpg"); },
         [](AlbumSettings&) {},
         {"Beach_day.jpg"},
         {}},
        {"renamed in place",
         [](const std::string& d) { photo(d, "Beach.jpg"), photo(d, "Sun set.jpg"); },
         noCopy,
         {},
         {{FindingKind::RenamedInPlace, "C:\\Photos\\Sun set.jpg will be renamed Sun_set.jpg"}}},
        {"a thumbnail of an earlier run is not listed",
         [=](const std::string& d) {
             photo(d, "Beach.jpg");
             test::writeHostFile(d + "/Beach-small.jpg", thumbnail);
         },
         noCopy,
         {},
         {}},
        {"a photo where a thumbnail goes, no copies",
         [](const std::string& d) { photo(d, "x.jpg"), photo(d, "x-small.jpg"); },
         noCopy,
         {},
         {{FindingKind::ThumbnailRefused,
           "C:\\Photos\\x-small.jpg is not a thumbnail of an "
           "earlier run: the run will stop rather than replace it"}}},
        {"a photo where a thumbnail goes, excluded: it is still there",
         [](const std::string& d) { photo(d, "x.jpg"), photo(d, "x-small.jpg"); },
         noCopy,
         {"x-small.jpg"},
         {{FindingKind::ThumbnailRefused,
           "C:\\Photos\\x-small.jpg is not a thumbnail of an "
           "earlier run: the run will stop rather than replace it"}}},
        {"the run's own copy where a thumbnail goes",
         [](const std::string& d) { photo(d, "x.jpg"), photo(d, "x-small.jpg"); },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::ThumbnailRefused,
           "C:\\Photos\\images\\x-small.jpg will be the copy of C:\\Photos\\x-small.jpg: the run "
           "will stop rather than put a thumbnail there"}}},
        {"a user's file in the image subfolder",
         [](const std::string& d) {
             photo(d, "x.jpg");
             fs::create_directory(d + "/images");
             test::writeHostFile(d + "/images/x-small.jpg", "notes");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::ThumbnailRefused,
           "C:\\Photos\\images\\x-small.jpg is not a thumbnail of an earlier run: the run will "
           "stop rather than replace it"}}},
        {"turned pictures",
         [](const std::string& d) {
             photo(d, "Turned1.jpg"), photo(d, "Turned6.jpg"), photo(d, "Turned3.jpg");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::TurnedPicture,
           "C:\\Photos\\Turned3.jpg has EXIF orientation 3: its thumbnail will not be upright"},
          {FindingKind::TurnedPicture,
           "C:\\Photos\\Turned6.jpg has EXIF orientation 6: its thumbnail will not be upright"}}},
        {".jpeg files",
         [](const std::string& d) {
             photo(d, "a.jpg"), photo(d, "b.jpeg"), photo(d, "C.JPEG"), photo(d, ".hidden.jpeg");
             fs::create_directory(d + "/folder.jpeg");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::UnlistedJpeg,
           "C:\\Photos\\b.jpeg is not listed: only names ending in .jpg are pictures"},
          {FindingKind::UnlistedJpeg,
           "C:\\Photos\\C.JPEG is not listed: only names ending in .jpg are pictures"}}},
        {"names a drive path cannot hold",
         [](const std::string& d) {
             photo(d, "a.jpg"), photo(d, "what?.jpg"), photo(d, "notes:1.txt");
             photo(d, "tab\t\xff.JPEG");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::UnnamableFile, "C:\\Photos holds \"tab\\x09\\xFF.JPEG\", which is not "
                                       "listed: a drive path cannot hold its name"},
          {FindingKind::UnnamableFile, "C:\\Photos holds \"what?.jpg\", which is not listed: a "
                                       "drive path cannot hold its name"}}},
        {"not a picture",
         [](const std::string& d) {
             photo(d, "a.jpg");
             test::writeHostFile(d + "/Broken.jpg", "not a picture");
             test::writeHostFile(d + "/Empty.jpg", "");
         },
         [](AlbumSettings&) {},
         {},
         {{FindingKind::UnreadablePicture,
           "C:\\Photos\\Broken.jpg is not a JPEG picture: the run will stop there"},
          {FindingKind::UnreadablePicture,
           "C:\\Photos\\Empty.jpg is not a JPEG picture: the run will stop there"}}},
        {"nothing included",
         [](const std::string& d) { photo(d, "Beach.jpg"); },
         [](AlbumSettings&) {},
         {"Beach.jpg"},
         {{FindingKind::NothingIncluded, "no picture is included"}}},
        {"nothing listed",
         [](const std::string&) {},
         [](AlbumSettings&) {},
         {},
         {{FindingKind::NothingIncluded, "no picture is included"}}},
    };
}

// Each case is a folder of its own, checked with the default settings unless it says otherwise.
TEST(RunCheck, FindsEachKindInItsOwnFolder) {
    for (const CheckCase& c : checkCases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string photos = dir / "Photos";
        fs::create_directory(photos);
        c.prepare(photos);
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        c.settle(settings);
        ImageList images;
        for (const std::string& name : listPictures(fileSystem, settings.sourceFolder))
            images.push_back(
                {name, std::find(c.excluded.begin(), c.excluded.end(), name) == c.excluded.end()});
        RunCheckOptions options;
        options.orientationOf = orientationInName;
        const auto before = test::snapshot(dir.path(), {.listFolders = true});

        const std::vector<Finding> findings = checkRun(settings, images, fileSystem, options);
        ASSERT_EQ(findings.size(), c.expected.size());
        for (std::size_t i = 0; i < findings.size(); ++i) {
            EXPECT_EQ(findings[i].kind, c.expected[i].kind) << i;
            EXPECT_EQ(findings[i].text(), c.expected[i].text);
            // Each path is data, in its place: a front end that shows paths its own way
            // changes them and nothing else.
            EXPECT_EQ(findings[i].paths().empty(),
                      findings[i].kind == FindingKind::NothingIncluded);
            std::string shown = c.expected[i].text;
            std::size_t at = 0;
            for (const std::string& path : findings[i].paths()) {
                at = shown.find(path, at);
                ASSERT_NE(at, std::string::npos) << path;
                shown.replace(at, path.size(), "<" + path + ">");
                at += path.size() + 2;
            }
            EXPECT_EQ(findings[i].text([](const std::string& path) { return "<" + path + ">"; }),
                      shown);
        }
        EXPECT_EQ(test::snapshot(dir.path(), {.listFolders = true}), before)
            << "the check changes nothing";
    }
}

// A file the run cannot open. Root opens every file, so the case needs another user.
TEST(RunCheck, FindsAPictureThatCannotBeRead) {
    // Root reads a file whatever its permissions, so the check runs as nobody then.
    const bool asNobody = ::geteuid() == 0;
    if (asNobody && !test::canBecomeNobody())
        GTEST_SKIP() << "running as root, and cannot drop privileges to nobody here";
    test::TempDir dir;
    fs::create_directory(dir / "Photos");
    photo(dir / "Photos", "Locked.jpg");
    fs::permissions(dir / "Photos/Locked.jpg", fs::perms::none);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "Photos", fs::perms::all);
    const auto report = [&] {
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        const std::vector<Finding> findings =
            checkRun(settings, {{"Locked.jpg", true}}, fileSystem);
        std::string lines;
        for (const Finding& finding : findings)
            lines += std::to_string(static_cast<int>(finding.kind)) + " " + finding.text() + "\n";
        return lines;
    };
    const std::string expected =
        std::to_string(static_cast<int>(FindingKind::UnreadablePicture)) +
        " C:\\Photos\\Locked.jpg cannot be read\n";
    if (asNobody)
        EXPECT_EQ(test::inChild([&] { return test::becomeNobody() ? report() : "cannot become nobody"; })
                      .report,
                  expected);
    else
        EXPECT_EQ(report(), expected);
}

// The real reader by default; none with thumbnails turned upright, or without a reader.
TEST(RunCheck, TurnedPicturesThroughTheExifReader) {
    test::TempDir dir;
    fs::create_directory(dir / "Photos");
    test::writeHostFile(dir / "Photos/Phone.jpg",
                        fixtures::withExif(kPhoto, fixtures::exifTiff(8)));
    photo(dir / "Photos", "Camera.jpg");
    FileSystem fileSystem(test::driveCOn(dir));
    AlbumSettings settings;
    settings.sourceFolder = settings.albumFolder = "C:\\Photos";
    const ImageList images = {{"Camera.jpg", true}, {"Phone.jpg", true}};
    const std::vector<Finding> findings = checkRun(settings, images, fileSystem);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::TurnedPicture);
    EXPECT_EQ(findings[0].text(), "C:\\Photos\\Phone.jpg has EXIF orientation 8: its thumbnail will "
                                "not be upright");
    settings.autoOrient = true;
    EXPECT_TRUE(checkRun(settings, images, fileSystem).empty());
    settings.autoOrient = false;
    EXPECT_TRUE(checkRun(settings, images, fileSystem, RunCheckOptions{nullptr}).empty());
}

// What the run leaves behind is no finding for the next run over the same folder.
TEST(RunCheck, ASecondRunFindsNothing) {
    test::TempDir dir;
    fs::create_directory(dir / "Photos");
    photo(dir / "Photos", "Beach.jpg");
    photo(dir / "Photos", "Sun set.jpg");
    FileSystem fileSystem(test::driveCOn(dir));
    AlbumSettings settings;
    settings.sourceFolder = settings.albumFolder = "C:\\Photos";
    const ImageList images = {{"Beach.jpg", true}, {"Sun set.jpg", true}};
    ASSERT_TRUE(checkRun(settings, images, fileSystem).empty());
    RunObserver observer;
    const RunStatistics statistics = runGeneration(settings, images, fileSystem, observer);
    EXPECT_EQ(statistics.pictures, 2);
    EXPECT_EQ(statistics.thumbnails, 2);
    EXPECT_EQ(statistics.bytesCopied, 2 * kPhoto.size());
    EXPECT_TRUE(checkRun(settings, images, fileSystem).empty());
}

} // namespace
} // namespace ombrel

namespace ombrel {
namespace {

// Where the check predicts what the run will do, a real run does it.
TEST(RunCheck, PredictionsHoldInARealRun) {
    struct Prediction {
        const char* name;
        std::function<void(const std::string& photos)> prepare;
        bool copy;
        FindingKind kind;
        const char* says;
        // What the run must then do: its error, or "" when it completes; and a look at the files.
        const char* error;
        std::function<void(const std::string& photos)> after;
    };
    const std::string first = test::gradientJpeg(64, 48, 200, 20, 20);
    const std::string last = test::gradientJpeg(48, 64, 20, 20, 200);
    const Prediction predictions[] = {
        {"two pictures, one page",
         [&](const std::string& d) {
             test::writeHostFile(d + "/Beach day.jpg", first);
             test::writeHostFile(d + "/Beach_day.jpg", last);
         },
         true, FindingKind::SharedPageName, "only the last of them stays in the album", "",
         [&](const std::string& d) {
             EXPECT_EQ(test::readHostFile(d + "/images/Beach_day.jpg"), last);
         }},
        {"no JPEG picture",
         [&](const std::string& d) {
             test::writeHostFile(d + "/a.jpg", first);
             test::writeHostFile(d + "/b.jpg", "not a picture");
             test::writeHostFile(d + "/c.jpg", last);
         },
         true, FindingKind::UnreadablePicture, "the run will stop there", "b.jpg",
         [&](const std::string& d) {
             EXPECT_TRUE(test::hostExists(d + "/images/a-small.jpg"));
             EXPECT_FALSE(test::hostExists(d + "/c.html")) << "nothing after it";
         }},
        {"a photo where a thumbnail goes",
         [&](const std::string& d) {
             test::writeHostFile(d + "/x.jpg", first);
             test::writeHostFile(d + "/x-small.jpg", last);
         },
         false, FindingKind::ThumbnailRefused, "the run will stop rather than replace it", "x.jpg",
         [&](const std::string& d) { EXPECT_EQ(test::readHostFile(d + "/x-small.jpg"), last); }},
        {"the run's own copy where a thumbnail goes",
         [&](const std::string& d) {
             test::writeHostFile(d + "/x.jpg", first);
             test::writeHostFile(d + "/x-small.jpg", last);
         },
         true, FindingKind::ThumbnailRefused,
         "the run will stop rather than put a thumbnail there", "x.jpg",
         [&](const std::string& d) {
             EXPECT_EQ(test::readHostFile(d + "/images/x-small.jpg"), last);
         }},
    };
    class LastPicture : public RunObserver {
    public:
        void pictureStarted(int, int, const PlannedPicture& picture) override {
            started = picture.names.listedName;
        }
        void pictureFinished(int, int) override { finished = started; }
        void runFinished() override { complete = true; }
        std::string started, finished;
        bool complete = false;
    };
    for (const Prediction& p : predictions) {
        SCOPED_TRACE(p.name);
        test::TempDir dir;
        const std::string photos = dir / "Photos";
        fs::create_directory(photos);
        p.prepare(photos);
        FileSystem fileSystem(test::driveCOn(dir));
        AlbumSettings settings;
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        settings.copyPictures = p.copy;
        ImageList images;
        for (const std::string& name : listPictures(fileSystem, settings.sourceFolder))
            images.push_back({name, true});
        const RunPlan plan = planRun(settings, images);

        const std::vector<Finding> findings = checkRun(plan, fileSystem);
        ASSERT_TRUE(std::any_of(findings.begin(), findings.end(), [&](const Finding& finding) {
            return finding.kind == p.kind && finding.text().find(p.says) != std::string::npos;
        }));

        LastPicture observer;
        try {
            runPlan(plan, fileSystem, observer);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(observer.complete, std::string(p.error).empty());
        if (!observer.complete) {
            EXPECT_EQ(observer.started, p.error) << "the run stops at that picture";
            EXPECT_NE(observer.finished, p.error);
        }
        p.after(photos);
    }
}

} // namespace
} // namespace ombrel
