// A run that reuses what an earlier run made must leave exactly the album a full run makes.
#include "album/generation_run.h"
#include "album/run_record.h"
#include "album_snapshot.h"
#include "platform/errors.h"
#include "run_recorder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <jerror.h>
#include <map>
#include <sys/stat.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using test::snapshot;
using test::Snapshot;

// Inode and modification time of every file, to show what a run left untouched: a file written
// anew takes a new inode, which tells even where file times are too coarse to.
std::map<std::string, std::pair<ino_t, std::int64_t>> modificationTimes(const std::string& root) {
    std::map<std::string, std::pair<ino_t, std::int64_t>> times;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (entry.is_regular_file() && ::stat(entry.path().c_str(), &st) == 0)
            times[fs::relative(entry.path(), root).string()] = {
                st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return times;
}

// What the run told, and what it counted.
struct CountingObserver : test::RunRecorder {
    int reused = -1;
    int outputs = -1;
    int removed = -1;
};

struct Combination {
    bool copyPictures;
    bool convertSpaces;
    PageStyle style;
};

std::string nameOf(const Combination& c) {
    return std::string(c.copyPictures ? "Copy" : "NoCopy") +
           (c.convertSpaces ? "Convert" : "KeepSpaces") +
           (c.style == PageStyle::Modern ? "Modern" : "Classic");
}

void PrintTo(const Combination& combination, std::ostream* out) {
    *out << nameOf(combination);
}

const Combination kCombinations[] = {
    {true, true, PageStyle::Classic},  {true, false, PageStyle::Classic},
    {false, true, PageStyle::Classic}, {false, false, PageStyle::Classic},
    {true, true, PageStyle::Modern},   {true, false, PageStyle::Modern},
    {false, true, PageStyle::Modern},  {false, false, PageStyle::Modern},
};

// The pictures every case starts from: one with a space, one too small for a display copy.
const ImageList kImages = {{"Beach day.jpg", true}, {"Cat.jpg", true}, {"Dog.jpg", true}};

bool isOutputName(const std::string& name) {
    const auto endsWith = [&](const std::string& end) {
        return name.size() >= end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".html") || endsWith("-small.jpg");
}

class World {
public:
    explicit World(const Combination& combination) : fileSystem(test::driveCOn(drive)) {
        fs::create_directory(drive / "Photos");
        test::writeHostFile(drive / "Photos/Beach day.jpg", test::gradientJpeg(400, 300));
        // Turned by its EXIF orientation, so that turning thumbnails upright changes its own.
        test::writeHostFile(
            drive / "Photos/Cat.jpg",
            fixtures::withExif(test::gradientJpeg(300, 200, 40, 200, 40), fixtures::exifTiff(6)));
        test::writeHostFile(drive / "Photos/Dog.jpg", test::gradientJpeg(160, 120, 40, 40, 200));
        settings.sourceFolder = settings.albumFolder = "C:\\Photos";
        settings.albumTitle = "Photos";
        settings.copyPictures = combination.copyPictures;
        settings.convertSpaces = combination.convertSpaces;
        settings.style = combination.style;
        settings.displaySize = combination.style == PageStyle::Modern ? 240 : 0;
    }

    // An incremental run as the front ends make it.
    void run(CountingObserver& observer, bool ignoreRecord = false) {
        RunOptions options;
        options.jobs = 2;
        options.recordFolder = cache.path();
        options.ignoreRecord = ignoreRecord;
        const RunStatistics statistics =
            runGeneration(settings, images, fileSystem, observer, options);
        observer.reused = statistics.reused;
        observer.outputs = statistics.outputs;
        observer.removed = statistics.removed;
    }
    std::string recordPath() const {
        return RunRecord(realHostFiles(), cache.path(), fileSystem.hostPath(settings.albumFolder))
            .path();
    }
    std::string photos(const std::string& name) const { return drive / ("Photos/" + name); }

    test::TempDir drive;
    test::TempDir cache;
    test::TempDir backup; // for second names of the drive's files
    FileSystem fileSystem;
    AlbumSettings settings;
    ImageList images = kImages;
};

// The album a run with no record makes from the pictures of `world` as they are now, in an
// empty copy of its folders.
Snapshot fullRunOfCopy(const World& world) {
    test::TempDir fresh;
    const std::string source = world.fileSystem.hostPath(world.settings.sourceFolder);
    const std::string copy = fresh / fs::relative(source, world.drive.path()).string();
    fs::create_directories(copy);
    for (const auto& entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.' && !isOutputName(name))
            fs::copy_file(entry.path(), copy + "/" + name);
    }
    FileSystem fileSystem(test::driveCOn(fresh));
    RunObserver observer;
    runGeneration(world.settings, world.images, fileSystem, observer, RunOptions{});
    return snapshot(fresh.path());
}

// Overwrites a file in place, same inode, restoring its size (padding after a picture's end is
// ignored) and modification time, so only its change time tells.
void editInPlaceKeepingTimes(const std::string& path, std::string bytes) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    bytes.resize(static_cast<std::size_t>(st.st_size), '\0');
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Where the run puts an output of "Cat.jpg" for these settings.
std::string catThumbnail(const World& w) {
    return w.settings.copyPictures ? w.photos("images/Cat-small.jpg") : w.photos("Cat-small.jpg");
}

enum class Reuse {
    Some, // something is reused afterwards
    None, // nothing may be reused afterwards
    Any,  // a setting changed: what is reused depends on what each output is, and what the
          // earlier run wrote that this one does not leaves the album
    All,  // everything is reused
};

struct Change {
    const char* name;
    std::function<void(World&)> apply;
    Reuse reuse = Reuse::Some;
    // Why the change means nothing for these settings, which leaves the pair out of the cases;
    // empty when it does.
    std::function<std::string(const Combination&)> pointless = [](const Combination&) {
        return "";
    };
    std::function<void(World&)> before = [](World&) {}; // settings of the first run
};

std::string whenNotCopying(const Combination& c) {
    return c.copyPictures ? "" : "nothing is copied";
}
std::string whenClassic(const Combination& c) {
    return c.style == PageStyle::Modern ? "" : "classic pages have no display copies";
}

// A 64-bit FNV-1a, as the record seals itself, to forge a well-sealed record of another version.
std::string resealed(std::string body) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char byte : body) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    char seal[17];
    std::snprintf(seal, sizeof seal, "%016llx", static_cast<unsigned long long>(hash));
    const std::size_t lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
    return body + "end " + std::to_string(lines - 3) + " " + seal + "\n";
}

const std::vector<Change>& changes() {
    static const std::vector<Change> table = {
        {"Unchanged", [](World&) {}, Reuse::All},
        // As a hard-link backup (cp -al) does: every file gets a second name, and so a new
        // change time, and nothing else.
        {"EveryFileHardLinked",
         [](World& w) {
             int n = 0;
             for (const auto& entry : fs::recursive_directory_iterator(w.drive.path()))
                 if (entry.is_regular_file())
                     fs::create_hard_link(entry.path(), w.backup / std::to_string(n++));
         },
         Reuse::All},
        {"PictureEditedInPlaceWithSizeAndTimeRestored",
         [](World& w) {
             const std::string path = w.photos("Cat.jpg");
             editInPlaceKeepingTimes(path, test::gradientJpeg(280, 180, 90, 90, 10));
         }},
        {"ThumbnailEditedByHand",
         [](World& w) {
             std::string bytes = test::readHostFile(catThumbnail(w));
             bytes[bytes.size() / 2] ^= 0x55;
             editInPlaceKeepingTimes(catThumbnail(w), bytes);
         }},
        {"ThumbnailDeleted", [](World& w) { fs::remove(catThumbnail(w)); }},
        {"CopyEditedByHand",
         [](World& w) { test::writeHostFile(w.photos("images/Cat.jpg"), "not the picture"); },
         Reuse::Some, whenNotCopying},
        {"CopyDeleted", [](World& w) { fs::remove(w.photos("images/Cat.jpg")); }, Reuse::Some,
         whenNotCopying},
        // Its header, and so the mark it carries, left as it was.
        {"DisplayCopyEditedByHand",
         [](World& w) {
             const std::string path = w.settings.copyPictures ? w.photos("images/display/Cat.jpg")
                                                              : w.photos("display/Cat.jpg");
             ASSERT_TRUE(fs::exists(path));
             std::string bytes = test::readHostFile(path);
             bytes[bytes.size() - 10] ^= 0x55;
             test::writeHostFile(path, bytes);
         },
         Reuse::Some, whenClassic},
        {"PictureReplacedBySameName",
         [](World& w) {
             const std::string path = w.photos("Cat.jpg");
             test::writeHostFile(path + ".new", test::gradientJpeg(300, 200, 10, 10, 10));
             fs::rename(path + ".new", path);
         }},
        {"PageEditedByHand",
         [](World& w) { test::writeHostFile(w.photos("Dog.html"), "<p>mine</p>"); }},
        {"FolderRenamed",
         [](World& w) {
             fs::rename(w.drive / "Photos", w.drive / "Trip");
             w.settings.sourceFolder = w.settings.albumFolder = "C:\\Trip";
         },
         Reuse::None},
        {"RecordMissing", [](World& w) { fs::remove(w.recordPath()); }, Reuse::None},
        {"RecordTruncated",
         [](World& w) {
             const std::string bytes = test::readHostFile(w.recordPath());
             test::writeHostFile(w.recordPath(), bytes.substr(0, bytes.size() / 2));
         },
         Reuse::None},
        {"RecordCorrupt",
         [](World& w) {
             std::string bytes = test::readHostFile(w.recordPath());
             bytes[bytes.find("output") + 20] ^= 0x01;
             test::writeHostFile(w.recordPath(), bytes);
         },
         Reuse::None},
        {"RecordOfAnotherVersion",
         [](World& w) {
             std::string bytes = test::readHostFile(w.recordPath());
             bytes = bytes.substr(0, bytes.rfind("end "));
             bytes.replace(bytes.find("record 2"), 8, "record 9");
             test::writeHostFile(w.recordPath(), resealed(bytes));
         },
         Reuse::None},
        {"RecordUnwritable",
         [](World& w) {
             // A folder in the record's place: no rename can replace it, even as root.
             fs::remove(w.recordPath());
             fs::create_directory(w.recordPath());
         },
         Reuse::None},
        {"AutoOrientTurnedOn", [](World& w) { w.settings.autoOrient = true; }, Reuse::Any},
        {"AutoOrientTurnedOff", [](World& w) { w.settings.autoOrient = false; }, Reuse::Any,
         [](const Combination&) { return ""; }, [](World& w) { w.settings.autoOrient = true; }},
        // Cat (300 x 200) gets a display copy at 240 and none at 320; Beach day (400 x 300) both.
        {"DisplaySizeUp", [](World& w) { w.settings.displaySize = 320; }, Reuse::Any, whenClassic},
        {"DisplaySizeDown", [](World& w) { w.settings.displaySize = 240; }, Reuse::Any, whenClassic,
         [](World& w) { w.settings.displaySize = 320; }},
        {"DisplaySizePastEveryPicture", [](World& w) { w.settings.displaySize = 1000; }, Reuse::Any,
         whenClassic},
        {"ClassicToModern",
         [](World& w) {
             w.settings.style = PageStyle::Modern;
             w.settings.displaySize = 240;
         },
         Reuse::Any,
         [](const Combination& c) {
             return c.style == PageStyle::Modern
                        ? "the row sets the first run's style itself: its classic runs test it"
                        : "";
         },
         [](World& w) {
             w.settings.style = PageStyle::Classic;
             w.settings.displaySize = 0;
         }},
    };
    return table;
}

// Every change under every combination of settings where it means something.
std::vector<std::tuple<Combination, std::size_t>> meaningfulChanges() {
    std::vector<std::tuple<Combination, std::size_t>> cases;
    for (const Combination& combination : kCombinations)
        for (std::size_t i = 0; i < changes().size(); ++i)
            if (changes()[i].pointless(combination).empty())
                cases.emplace_back(combination, i);
    return cases;
}

class IncrementalRun : public ::testing::TestWithParam<std::tuple<Combination, std::size_t>> {};

TEST_P(IncrementalRun, LeavesTheAlbumOfAFullRun) {
    const auto& [combination, changeIndex] = GetParam();
    const Change& change = changes()[changeIndex];
    World world(combination);
    change.before(world);
    CountingObserver first;
    world.run(first);
    EXPECT_EQ(first.reused, 0);
    ASSERT_TRUE(fs::is_regular_file(world.recordPath()));

    change.apply(world);
    const auto timesBefore = modificationTimes(world.drive.path());
    const Snapshot expected = fullRunOfCopy(world);
    CountingObserver second;
    world.run(second);

    EXPECT_EQ(snapshot(world.drive.path()), expected);
    if (change.reuse != Reuse::Any) {
        EXPECT_EQ(second.outputs, first.outputs);
    }
    if (change.reuse == Reuse::None) {
        EXPECT_EQ(second.reused, 0);
    } else if (change.reuse == Reuse::Some) {
        EXPECT_GT(second.reused, 0);
    } else if (change.reuse == Reuse::All) {
        EXPECT_EQ(second.reused, second.outputs);
    }
    if (std::string(change.name) == "Unchanged") {
        EXPECT_EQ(second.canvases, 0) << "a reused thumbnail is never decoded";
        EXPECT_EQ(modificationTimes(world.drive.path()), timesBefore)
            << "nothing rewritten, pages included";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IncrementalRun, ::testing::ValuesIn(meaningfulChanges()),
                         [](const auto& info) {
                             return nameOf(std::get<0>(info.param)) + "_" +
                                    changes()[std::get<1>(info.param)].name;
                         });

// A picture that leaves the list takes every file the earlier run made of it along, and
// nothing else: the album is then what a run with no earlier one makes, plus the user's files.
struct Departure {
    const char* name;
    std::function<void(World&)> apply;                 // after the first run
    std::map<std::string, std::string> userFiles = {}; // put after the first run; they stay
};

const std::vector<Departure>& departures() {
    static const std::vector<Departure> table = {
        {"Deleted",
         [](World& w) {
             fs::remove(w.photos("Cat.jpg"));
             w.images = {{"Beach day.jpg", true}, {"Dog.jpg", true}};
         }},
        {"Excluded", [](World& w) { w.images[1].included = false; }},
        {"Renamed",
         [](World& w) {
             fs::rename(w.photos("Cat.jpg"), w.photos("Kitten.jpg"));
             w.images[1].listedName = "Kitten.jpg";
         }},
        // The user's own files, one of them where the earlier run's page was, stay as they are.
        {"DeletedBesideUserFiles",
         [](World& w) {
             fs::remove(w.photos("Cat.jpg"));
             w.images = {{"Beach day.jpg", true}, {"Dog.jpg", true}};
         },
         {{"Cat.html", "<p>my own page now</p>"}, {"Cat-notes.txt", "mine"}}},
    };
    return table;
}

class PictureLeaves : public ::testing::TestWithParam<std::tuple<Combination, std::size_t>> {};

TEST_P(PictureLeaves, TakesItsOutputsAlongAndNothingElse) {
    const auto& [combination, index] = GetParam();
    const Departure& departure = departures()[index];
    World world(combination);
    CountingObserver first;
    world.run(first);
    departure.apply(world);
    for (const auto& [name, bytes] : departure.userFiles)
        test::writeHostFile(world.photos(name), bytes);
    const Snapshot before = snapshot(world.drive.path());
    Snapshot expected = fullRunOfCopy(world);
    for (const auto& [name, bytes] : departure.userFiles)
        expected["Photos/" + name] = bytes;

    CountingObserver second;
    world.run(second);
    const Snapshot after = snapshot(world.drive.path());
    EXPECT_EQ(after, expected);
    int gone = 0;
    for (const auto& [name, bytes] : before)
        gone += after.count(name) == 0 ? 1 : 0;
    EXPECT_GT(gone, 0);
    EXPECT_EQ(second.removed, gone);
    EXPECT_GT(second.reused, 0) << "the pictures that stay are left alone";
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureLeaves,
                         ::testing::Combine(::testing::ValuesIn(kCombinations),
                                            ::testing::Range<std::size_t>(0, departures().size())),
                         [](const auto& info) {
                             return nameOf(std::get<0>(info.param)) + "_" +
                                    departures()[std::get<1>(info.param)].name;
                         });

// A copy the earlier run made where pictures are listed (no image subfolder) is a listed picture
// now that its original is gone: excluded or not, it is never removed.
TEST(IncrementalRunRecord, AnEarlierCopyListedAsAPictureStays) {
    World world({true, true, PageStyle::Classic});
    world.settings.imageSubfolder = "";
    CountingObserver first;
    world.run(first);
    const std::string copy = test::readHostFile(world.photos("Beach_day.jpg"));
    fs::remove(world.photos("Beach day.jpg"));
    world.images = {{"Beach_day.jpg", false}, {"Cat.jpg", true}, {"Dog.jpg", true}};
    CountingObserver second;
    world.run(second);
    EXPECT_EQ(test::readHostFile(world.photos("Beach_day.jpg")), copy);
    EXPECT_FALSE(fs::exists(world.photos("Beach_day.html")));
    EXPECT_FALSE(fs::exists(world.photos("Beach_day-small.jpg")));
    EXPECT_EQ(second.removed, 2);
}

// Temporary files that killed runs left beside the album's files go, by their exact name only.
TEST(IncrementalRunRecord, TemporaryFilesOfKilledRunsAreRemoved) {
    World world({true, true, PageStyle::Modern});
    CountingObserver first;
    world.run(first);
    const std::vector<std::string> temporaries = {
        ".Cat.jpg.ombrel-tmp-a1b2c3", "images/.Cat-small.jpg.ombrel-tmp-zz0099",
        "images/display/.Cat.jpg.ombrel-tmp-000000", ".index.html.ombrel-tmp-qwerty"};
    const std::vector<std::string> lookalikes = {".Cat.jpg.ombrel-tmp-A1B2C3",
                                                 ".Cat.jpg.ombrel-tmp-a1b2c",
                                                 ".Cat.jpg.ombrel-tmp-a1b2c3d",
                                                 "Cat.jpg.ombrel-tmp-a1b2c3",
                                                 ".ombrel-tmp-a1b2c3",
                                                 ".Cat.jpg.ombrel-tmp-a1b2c3.jpg",
                                                 "images/.Cat.jpg.ombrel-tmp_a1b2c3"};
    for (const std::string& name : temporaries)
        test::writeHostFile(world.photos(name), "half a file");
    for (const std::string& name : lookalikes)
        test::writeHostFile(world.photos(name), "a user's file");
    fs::create_directory(world.photos("images/.folder.ombrel-tmp-abcdef"));
    CountingObserver second;
    world.run(second);
    for (const std::string& name : temporaries)
        EXPECT_FALSE(fs::exists(world.photos(name))) << name;
    for (const std::string& name : lookalikes)
        EXPECT_TRUE(fs::exists(world.photos(name))) << name;
    EXPECT_TRUE(fs::is_directory(world.photos("images/.folder.ombrel-tmp-abcdef")));
    EXPECT_EQ(second.removed, static_cast<int>(temporaries.size()));
}

// A user's photo put where a recorded thumbnail was is not taken for it: the run stops rather
// than replace it, and leaves it as it is.
TEST(IncrementalRunRecord, UserPhotoInARecordedThumbnailsPlaceStopsTheRun) {
    World world(kCombinations[0]);
    CountingObserver first;
    world.run(first);
    const std::string thumbnail = catThumbnail(world);
    const std::string photo = test::gradientJpeg(120, 100, 200, 10, 10);
    test::writeHostFile(thumbnail + ".new", photo);
    fs::rename(thumbnail + ".new", thumbnail);

    CountingObserver second;
    EXPECT_THROW(world.run(second), EFCreateError);
    EXPECT_EQ(test::readHostFile(thumbnail), photo);
}

// A display copy replaces only what an earlier run wrote, as its record or the file's own mark
// tells: a user's photo where a display copy goes stops the run and stays as it is.
TEST(IncrementalRunRecord, ADisplayCopyReplacesOnlyAnEarlierRunsFile) {
    struct Case {
        const char* name;
        int earlierDisplaySize; // 0: no earlier run
        bool userPhoto;         // put where Cat's display copy goes after the earlier run
        bool recordLost;
    };
    const Case cases[] = {
        {"a user's photo, no earlier run", 0, true, false},
        {"a user's photo, an earlier run that made no display copy of it", 320, true, false},
        {"a user's photo in place of the earlier display copy", 240, true, false},
        {"the earlier display copy, its record lost", 240, false, true},
        {"the earlier display copy of another size, its record lost", 280, false, true},
        {"the earlier display copy of another size", 280, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world({true, true, PageStyle::Modern});
        const std::string displayCopy = world.photos("images/display/Cat.jpg");
        CountingObserver first;
        if (c.earlierDisplaySize > 0) {
            world.settings.displaySize = c.earlierDisplaySize;
            world.run(first);
        }
        const std::string photo = test::gradientJpeg(300, 200, 200, 10, 10);
        if (c.userPhoto) {
            fs::create_directories(fs::path(displayCopy).parent_path());
            fs::remove(displayCopy);
            test::writeHostFile(displayCopy, photo);
        }
        if (c.recordLost)
            fs::remove(world.recordPath());

        world.settings.displaySize = 240;
        CountingObserver second;
        if (c.userPhoto) {
            EXPECT_THROW(world.run(second), EFCreateError);
            EXPECT_EQ(test::readHostFile(displayCopy), photo);
        } else {
            world.run(second);
            EXPECT_EQ(snapshot(world.drive.path()), fullRunOfCopy(world));
        }
    }
}

TEST(IncrementalRunRecord, FullRunIgnoresTheRecordAndWritesItAnew) {
    World world({true, true, PageStyle::Classic});
    CountingObserver first, full, third;
    world.run(first);
    world.run(full, true);
    EXPECT_EQ(full.reused, 0);
    EXPECT_GT(full.canvases, 0);
    world.run(third);
    EXPECT_EQ(third.reused, third.outputs);
}

// A stopped run leaves what a full run that stops at the same place leaves, the earlier run's
// files included.
TEST(IncrementalRunRecord, StopLeavesWhatAFullRunLeaves) {
    const auto breakCat = [](World& world) {
        test::writeHostFile(world.photos("Cat.jpg"), "not a picture any more");
        test::writeHostFile(world.photos("Beach day.jpg"), test::gradientJpeg(500, 300, 1, 2, 3));
    };
    // Both stop where Cat.jpg turns out to be no JPEG picture, and with the decoder's words.
    const auto stop = [](World& world, bool full) {
        CountingObserver observer;
        try {
            world.run(observer, full);
        } catch (const EJPEG& error) {
            return std::string(error.what());
        }
        return std::string("the run went through");
    };
    const std::string noJpeg = "JPEG error #" + std::to_string(JERR_NO_SOI);
    World world({true, true, PageStyle::Modern});
    World fullWorld({true, true, PageStyle::Modern});
    CountingObserver observer;
    world.run(observer);
    fullWorld.run(observer);
    breakCat(world);
    breakCat(fullWorld);
    EXPECT_EQ(stop(world, false), noJpeg);
    EXPECT_EQ(stop(fullWorld, true), noJpeg);
    EXPECT_EQ(snapshot(world.drive.path()), snapshot(fullWorld.drive.path()));

    // The record still lets the next run reuse what the stopped one made or did not reach.
    test::writeHostFile(world.photos("Cat.jpg"), test::gradientJpeg(300, 200));
    CountingObserver next;
    world.run(next);
    EXPECT_GT(next.reused, 0);
    EXPECT_EQ(snapshot(world.drive.path()), fullRunOfCopy(world));
}

} // namespace
} // namespace ombrel
