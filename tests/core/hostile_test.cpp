// Pictures, disks and folders that users did not make with care: nothing may crash, hang or
// lose a file, and every stop carries its own message.
#include "album/display_copy.h"
#include "album/generation_run.h"
#include "album/picture_names.h"
#include "album/thumbnail.h"
#include "album_snapshot.h"
#include "child_process.h"
#include "jpeg_fixtures.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "run_recorder.h"
#include "selection/folder_scan.h"
#include "selection/preview_fit.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <iostream>
#include <jerror.h>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

using test::becomeNobody;
using test::canBecomeNobody;
using test::ChildOutcome;
using test::inChild;
using test::snapshot;
using test::Snapshot;

// Builds the message text a run reports for a libjpeg error code, so the case tables can name the
// expected stop by the library's own constant instead of by its number.
std::string jpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

// A source folder C:\Photos of small pictures, scanned as the wizard scans it.
class HostileFolder : public ::testing::Test {
public: // the case tables prepare the folder through it
    // The member initialisers follow declaration order, so `dir` is built before `fileSystem` maps
    // drive C onto it; `dir` must stay declared above `fileSystem`. With source and album both
    // C:\Photos, a run writes its album into the source folder unless a test changes the settings.
    HostileFolder() : fileSystem(test::driveCOn(dir)) {
        // The unprivileged child must reach everything below the temporary folder.
        fs::permissions(dir.path(), fs::perms::all);
        // Photos gets full rights as well, because tests that drop to nobody in a child must still
        // create pages and subfolders in it.
        fs::create_directory(photos());
        fs::permissions(photos(), fs::perms::all);
        settings.sourceFolder = "C:\\Photos";
        settings.albumFolder = "C:\\Photos";
        settings.albumTitle = "Photos";
    }

    // Returns the host path of Photos, or of an entry below it; `name` may hold slashes, as in
    // "images/b-small.jpg", to reach into subfolders.
    std::string photos(const std::string& name = "") const {
        return name.empty() ? dir / "Photos" : dir / ("Photos/" + name);
    }
    // Each picture gets a different shade (40, 80, 120, ...), so no two pictures have the same
    // bytes and snapshot comparisons can tell them apart.
    void addPictures(std::initializer_list<const char*> names) {
        int shade = 0;
        for (const char* name : names)
            test::writeHostFile(photos(name), test::gradientJpeg(160, 120, shade += 40));
    }
    // Turns each name listPictures returns for the source folder into an entry, keeping the
    // listing's order, so the run sees the same list the wizard would show.
    ImageList scan() {
        ImageList images;
        for (const std::string& name : listPictures(fileSystem, settings.sourceFolder))
            images.push_back({name, true});
        return images;
    }
    // The run's stopping message, or "" when it completed.
    std::string run(const ImageList& images, FileSystem& withFileSystem, int jobs = 1) {
        // The recorder tracks the run's stage; the checks below use it to tell a clean stop from
        // one that left the run half way.
        test::RunRecorder observer;
        try {
            runGeneration(settings, images, withFileSystem, observer, RunOptions{jobs});
        } catch (const EPlatformError& error) {
            // A platform error counts as the run's stop message only while the stage is still
            // "started"; in any other stage the result is "run left <stage>", which never equals
            // an expected message, so the test fails and names the stage.
            return observer.stage() == "started" ? error.what() : "run left " + observer.stage();
        }
        // Without an exception the run must have reached "finished"; otherwise the stage is
        // reported the same way.
        return observer.stage() == "finished" ? "" : "run left " + observer.stage();
    }
    // The usual case: the fixture's own file system, mapped onto the temporary folder.
    std::string run(const ImageList& images) { return run(images, fileSystem); }

    // The temporary host folder under which C: is mapped; every path the tests build starts here.
    test::TempDir dir;
    FileSystem fileSystem;
    // Tests and the case tables' prepare callbacks change these settings after construction and
    // before calling run.
    AlbumSettings settings;
};

// ---- Resource bounds

using fixtures::claimingSize;
using fixtures::withRepeatedLastScan;

// Counts the start-of-scan marker bytes; each search resumes two bytes past the last hit, so one
// marker is never counted twice.
int scanCount(const std::string& jpeg) {
    int count = 0;
    for (std::size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos;
         at = jpeg.find("\xFF\xDA", at + 2))
        ++count;
    return count;
}

// The sample is i * 7 cut to a byte, so the picture has detail for every scan to carry; the
// product is formed in size_t so a large width times height cannot overflow int. For 40x30 there
// are 1200 samples.
std::string progressiveGrey(int width, int height) {
    fixtures::JpegOptions options;
    options.progressive = true;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 7);
    return fixtures::encodeGrey(width, height, samples, options);
}

// The colour counterpart: the pattern image encoded as a progressive JPEG.
std::string progressiveColour(int width, int height) {
    fixtures::JpegOptions options;
    options.progressive = true;
    return fixtures::encodeRgb(fixtures::patternImage(width, height), options);
}

// A baseline grey picture of uniform value 90, for the claim cases that need a single-component
// baseline file.
std::string greyJpeg(int width, int height) {
    return fixtures::encodeGrey(
        width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 90));
}

// One claim case: its test name, a function building the file's bytes, and the message every
// decoding path must end in.
struct BoundCase {
    const char* name;
    std::function<std::string()> make;
    std::string outcome; // "" for a thumbnail
};

// Lets gtest print a case by its name, since the function member has no useful printed form.
void PrintTo(const BoundCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs in a fresh Photos folder with its single file x.jpg.
class ResourceBounds : public HostileFolder, public ::testing::WithParamInterface<BoundCase> {};

// The thumbnail and the preview both end in a picture or in the named error, and neither
// allocates what the header claims (the suite runs in a 24 GiB machine and under ASan).
TEST_P(ResourceBounds, EndInAPictureOrTheNamedError) {
    // The same picture is decoded three ways below, and each way must end in the same outcome.
    const std::string path = "C:\\Photos\\x.jpg";
    // The file bytes are built only now, inside the test, so a case's large inputs exist only
    // while it runs.
    test::writeHostFile(photos("x.jpg"), GetParam().make());

    std::string thumbnailOutcome;
    try {
        RgbImage canvas;
        const std::string thumbnail = renderThumbnail(fileSystem, path, &canvas);
        // Whatever size the header claims, a thumbnail that is produced has the fixed thumbnail
        // width.
        EXPECT_EQ(fixtures::decodeRgb(thumbnail).width, kThumbnailWidth);
    } catch (const EPlatformError& error) {
        thumbnailOutcome = error.what();
    }
    // An empty outcome means the thumbnail was made; otherwise it must be exactly the case's error
    // message.
    EXPECT_EQ(thumbnailOutcome, GetParam().outcome);

    std::string previewOutcome;
    try {
        // An error from loading or from drawing lands in the same catch, so either step may be the
        // one that stops.
        drawPreview(loadPicture(fileSystem, path));
    } catch (const EPlatformError& error) {
        previewOutcome = error.what();
    }
    EXPECT_EQ(previewOutcome, GetParam().outcome);

    // Reduced copies decode with the same bounds.
    std::string reducedOutcome;
    try {
        // Reduced copies start from the raw file bytes rather than through the file system, with
        // one target size of 80x60.
        makeReducedCopies(test::readHostFile(photos("x.jpg")), {{80, 60}});
    } catch (const EPlatformError& error) {
        reducedOutcome = error.what();
    }
    EXPECT_EQ(reducedOutcome, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, ResourceBounds,
    ::testing::Values(
        // Beyond the library's largest dimension: refused at the header.
        BoundCase{"claims_65535_square",
                  [] { return claimingSize(test::gradientJpeg(64, 48), 65535, 65535); },
                  jpegError(JERR_IMAGE_TOO_BIG)},
        // Baseline pictures stream row by row: a huge claim with a few bytes behind it ends
        // in a grey thumbnail, in memory that does not grow with the claim.
        BoundCase{"baseline_claims_20000x3000",
                  [] { return claimingSize(test::gradientJpeg(64, 48), 20000, 3000); }, ""},
        BoundCase{"grey_claims_3000x3000",
                  [] { return claimingSize(greyJpeg(64, 48), 3000, 3000); }, ""},
        BoundCase{"cmyk_claims_8000x6000",
                  [] {
                      // The CMYK case starts from the inverted CMYK form of the pattern image and
                      // then claims 8000x6000 in its header.
                      const RgbImage image = fixtures::patternImage(64, 48);
                      return claimingSize(
                          fixtures::encodeCmyk(64, 48, fixtures::invertedCmykOf(image), false),
                          8000, 6000);
                  },
                  ""},
        // Multi-scan pictures need every coefficient at once (2 to 8 bytes a pixel): the
        // decoder's memory is capped, and over the cap the picture fails as memory does.
        BoundCase{"progressive_claims_65500_square",
                  [] { return claimingSize(progressiveColour(64, 48), 65500, 65500); },
                  "Out of system resources"},
        BoundCase{"progressive_grey_claims_65500_square",
                  [] { return claimingSize(progressiveGrey(64, 48), 65500, 65500); },
                  "Out of system resources"},
        BoundCase{"progressive_claims_2000x1500",
                  [] { return claimingSize(progressiveColour(64, 48), 2000, 1500); }, ""},
        // Each scan costs a pass over all coefficients: at most 500 are decoded.
        BoundCase{"progressive_with_500_scans",
                  [] {
                      const std::string jpeg = progressiveGrey(40, 30);
                      // Pads the file to exactly 500 scans in all: if the encoder wrote 10 scans,
                      // 490 copies of the last one are added.
                      return withRepeatedLastScan(jpeg, 500 - scanCount(jpeg));
                  },
                  ""},
        BoundCase{"progressive_with_501_scans",
                  [] {
                      const std::string jpeg = progressiveGrey(40, 30);
                      // One scan more than the 500 accepted, which must fail with the bad scan
                      // script error.
                      return withRepeatedLastScan(jpeg, 501 - scanCount(jpeg));
                  },
                  jpegError(JERR_BAD_SCAN_SCRIPT)},
        BoundCase{"progressive_with_20000_scans_claims_2000_square",
                  [] {
                      // A 2000 square claim is small enough to decode, as the 2000x1500 case
                      // shows, so the scan count alone decides that this file fails.
                      return claimingSize(withRepeatedLastScan(progressiveGrey(40, 30), 20000),
                                          2000, 2000);
                  },
                  jpegError(JERR_BAD_SCAN_SCRIPT)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A disk that fills up

// Records where each written file ends in the stream of bytes the run writes.
class CountingFileSystem : public FileSystem {
public:
    using FileSystem::FileSystem;
    // Running totals of bytes written, one entry per successful write or copy call, in the order
    // the calls happened.
    std::vector<std::size_t> ends;

protected:
    // Both writing paths go through counted, so copied pictures count as well as written pages and
    // thumbnails.
    long writeSome(int fd, const char* data, std::size_t size) override {
        return counted(FileSystem::writeSome(fd, data, size));
    }
    long copySome(int from, int to, std::size_t size) override {
        return counted(FileSystem::copySome(from, to, size));
    }

private:
    // Only positive results add an entry: calls of 100 and then 50 bytes give ends {100, 150}; a
    // zero or negative result leaves the list unchanged.
    long counted(long n) {
        if (n > 0)
            ends.push_back((ends.empty() ? 0 : ends.back()) + static_cast<std::size_t>(n));
        return n;
    }
};

// Every file of `album` is whole: the one of `reference` or the one an earlier album had there.
// Nothing else is there, no temporary file either.
void expectWholeFiles(const Snapshot& album, const Snapshot& reference, const Snapshot& earlier) {
    // A name found in neither snapshot fails as foreign, which is how a left-over temporary file
    // shows up; passing an empty `earlier` means only this run's own files are accepted.
    for (const auto& [name, bytes] : album) {
        const auto now = reference.find(name);
        const auto before = earlier.find(name);
        if (now == reference.end() && before == earlier.end())
            ADD_FAILURE() << name << " is not part of the album";
        else
            EXPECT_TRUE((now != reference.end() && bytes == now->second) ||
                        (before != earlier.end() && bytes == before->second))
                << name << " is neither the old nor the new file";
    }
}

TEST_F(HostileFolder, FullDiskStopsWithStreamWriteErrorAtEveryFileAndLeavesEveryFileWhole) {
    // Three pictures in the source folder, one of them with a space in its name.
    addPictures({"a.jpg", "b b.jpg", "c.jpg"});
    const ImageList images = scan();
    // The user's pictures as they were before any run; every attempt below restores exactly these
    // bytes.
    const Snapshot pictures = snapshot(photos());
    // Removes both candidate album folders and restores the pictures, so each attempt starts from
    // the same state, even when an earlier attempt renamed a picture or left files behind.
    const auto fresh = [&] {
        fs::remove_all(photos());
        fs::remove_all(dir / "Album");
        fs::create_directory(photos());
        fs::create_directory(dir / "Album");
        for (const auto& [name, bytes] : pictures)
            test::writeHostFile(photos(name), bytes);
    };
    // Both modes: a copied album in C:\Album, and an album written in place next to the pictures.
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copying" : "in place");
        settings.copyPictures = copy;
        settings.albumFolder = copy ? "C:\\Album" : "C:\\Photos";
        const std::string album = copy ? dir / "Album" : photos();

        // An earlier album whose pages all differ from this run's.
        fresh();
        AlbumSettings earlierSettings = settings;
        // Another background colour makes every page of the earlier album differ from this run's,
        // so a left-over old page and a new page cannot be mistaken for each other.
        earlierSettings.backgroundColor = "#000000";
        RunObserver observer;
        // A file system with no byte limit and no counting, used only to build the earlier album.
        FileSystem plain(test::driveCOn(dir));
        const auto earlierAlbum = [&] {
            runGeneration(earlierSettings, images, plain, observer);
            // No setting changes the redirect page, and a page that holds this run's bytes
            // already is not written again.
            if (copy)
                test::writeHostFile(album + "/images/index.html", "an earlier redirect page");
        };
        // Built once here for its snapshot; each limit below that runs over an earlier album
        // builds it afresh.
        earlierAlbum();
        const Snapshot earlier = snapshot(album);

        // The full run, to know what each stop should leave.
        fresh();
        // The counting run gives the byte offsets at which to cut the disk off below.
        CountingFileSystem counting(test::driveCOn(dir));
        ASSERT_EQ(run(images, counting), "");
        const Snapshot reference = snapshot(album);

        // Out of space before each file, after its first byte and one byte before its end.
        std::vector<std::size_t> limits = {0};
        for (const std::size_t end : counting.ends)
            limits.insert(limits.end(), {end - 1, end});
        limits.pop_back(); // at the very end the run completes
        // Every limit is tried with and without an earlier album and with one and three jobs, each
        // time from a freshly restored folder.
        for (const bool overEarlier : {false, true}) {
            for (const int jobs : {1, 3}) {
                for (const std::size_t limit : limits) {
                    SCOPED_TRACE("limit " + std::to_string(limit) + ", jobs " +
                                 std::to_string(jobs) + (overEarlier ? ", over an album" : ""));
                    fresh();
                    if (overEarlier)
                        earlierAlbum();
                    // A disk that runs out after `limit` bytes, measured the same way the counting
                    // run measured them.
                    test::FullDiskFileSystem full(test::driveCOn(dir), limit);
                    EXPECT_EQ(run(images, full, jobs), "Stream write error");
                    Snapshot after = snapshot(album);
                    // The index page comes last, so the earlier one stays, if any.
                    if (overEarlier) {
                        // at() also demands that the earlier index page is still present.
                        EXPECT_EQ(after.at("index.html"), earlier.at("index.html"));
                    } else {
                        EXPECT_FALSE(after.count("index.html"));
                    }
                    // The pictures are taken out of the album snapshot because, for an album
                    // written in place, they sit in it and may now carry their working name.
                    for (const auto& [name, bytes] : pictures) // checked below
                        after.erase(name);
                    // The earlier album counts as allowed content only when one was there before
                    // the run.
                    expectWholeFiles(after, reference, overEarlier ? earlier : Snapshot{});
                    for (const auto& [name, bytes] : pictures) {
                        // A picture is checked under its listed name or, if it was renamed, under
                        // its working name; either way its bytes must be the original ones.
                        const std::string now = fs::exists(photos(name))
                                                    ? photos(name)
                                                    : photos(workingNameOf(name)); // renamed
                        EXPECT_EQ(test::readHostFile(now), bytes) << name << " was changed";
                    }
                }
            }
        }
    }
}

// A real small file system: the album goes onto a tmpfs of a few dozen kilobytes, in a mount
// namespace of the child's own so that nothing outlives the test.
TEST_F(HostileFolder, RealFullFileSystemStopsWithStreamWriteError) {
    // The size of 96k below was chosen for 4 KiB pages, so other page sizes would give other
    // results.
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize != 4096)
        GTEST_SKIP() << "a tmpfs of 96 KiB holds the first pictures only with 4 KiB pages, and "
                        "this machine has pages of "
                     << pageSize << " bytes";
    // Thirty pictures whose widths grow by one pixel, each with its own shade, so every file has
    // its own bytes.
    for (int i = 0; i < 30; ++i)
        test::writeHostFile(photos("p" + std::to_string(100 + i) + ".jpg"),
                            test::gradientJpeg(300 + i, 200, 5 * i));
    const Snapshot pictures = snapshot(photos());
    const ImageList images = scan();
    // Small becomes the mount point for the tmpfs and is the album folder.
    fs::create_directory(dir / "Small");
    settings.albumFolder = "C:\\Small";

    const ChildOutcome outcome = inChild([&] {
        // The child gets its own mount namespace and marks / recursively private before mounting,
        // so the tmpfs does not propagate to the host and goes away with the child; any failure is
        // reported as a skip together with errno's text.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", (dir / "Small").c_str(), "tmpfs", 0, "size=96k") != 0)
            return std::string("skip: no tmpfs mount here: ") + std::strerror(errno);
        // The report's first line is the run's stop message, or empty when it completed.
        std::string report = run(images);
        report += "\n";
        const Snapshot album = snapshot(dir / "Small");
        report += album.count("index.html") ? "index written\n" : "no index\n";
        // Each picture's page, then its thumbnail: all complete before the one that failed.
        for (const ImageEntry& entry : images) {
            // Drops ".jpg": "p100.jpg" gives the stem "p100".
            const std::string stem = entry.listedName.substr(0, entry.listedName.size() - 4);
            const auto page = album.find(stem + ".html");
            const auto thumbnail = album.find("images/" + stem + "-small.jpg");
            if (page == album.end() || thumbnail == album.end())
                break;
            if (thumbnail->second.size() < 2 ||
                thumbnail->second.compare(thumbnail->second.size() - 2, 2, "\xFF\xD9") != 0)
                break;
            report += "done " + stem + "\n";
        }
        return report;
    });
    // A child that did not finish leaves no report to read, so the test stops here.
    ASSERT_TRUE(outcome.finished) << outcome.report;
    if (outcome.report.rfind("skip:", 0) == 0)
        GTEST_SKIP() << outcome.report;
    // Only the first line holds the run's message; the lines after it describe what the album
    // holds.
    EXPECT_EQ(outcome.report.substr(0, outcome.report.find('\n')), "Stream write error");
    EXPECT_NE(outcome.report.find("no index"), std::string::npos);
    EXPECT_NE(outcome.report.find("done p100"), std::string::npos)
        << "the first pictures fit: " << outcome.report;
    // The run stopped before the last picture.
    EXPECT_EQ(outcome.report.find("done p129"), std::string::npos);
    // The album went to another folder, so the source folder must be byte for byte as before.
    EXPECT_EQ(snapshot(photos()), pictures) << "the user's pictures are untouched";
}

// ---- Things in the way, and pictures that change between the scan and the run

struct WayCase {
    // The case's test name.
    const char* name;
    // Whether the run happens in a child dropped to the user nobody, so that missing rights are
    // really enforced.
    bool asNobody;
    // Changes the folder or the settings after the scan, so the run meets what the scan did not
    // see.
    std::function<void(HostileFolder&)> prepare; // after the scan
    std::string message;                         // "" when the run completes
    std::vector<std::string> written;            // below Photos, complete
    // Paths below Photos that must not exist after the run.
    std::vector<std::string> absent;
};

// Prints a case by its name, as for the claim cases.
void PrintTo(const WayCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case starts from a fresh Photos folder, with its settings as the constructor sets them.
class InTheWay : public HostileFolder, public ::testing::WithParamInterface<WayCase> {};

TEST_P(InTheWay, StopsWithItsMessageOrCompletesAndLosesNothing) {
    const WayCase& c = GetParam();
    if (c.asNobody && !canBecomeNobody())
        GTEST_SKIP() << "cannot drop privileges to nobody here";
    addPictures({"a.jpg", "b.jpg", "c.jpg"});
    // An index from an earlier run, so the test can check that a run that stops leaves it alone.
    test::writeHostFile(photos("index.html"), "an index of an earlier run");
    const ImageList images = scan();
    Snapshot before = snapshot(photos());
    c.prepare(*this);
    // Anything prepare removed or replaced with a fifo, link or folder is dropped from the
    // expected files; symlink_status keeps a link to /dev/zero from counting as a regular file.
    for (auto it = before.begin(); it != before.end();) // what prepare replaced on purpose
        it = fs::is_regular_file(fs::symlink_status(photos(it->first))) ? std::next(it)
                                                                        : before.erase(it);

    // Only the child drops to nobody, so the parent keeps the rights it needs to check and clean
    // up afterwards.
    const ChildOutcome outcome = inChild(
        [&] {
            if (c.asNobody && !becomeNobody())
                return std::string("cannot become nobody");
            return run(images);
        },
        30);
    ASSERT_TRUE(outcome.finished) << "the run hung or crashed: " << outcome.report;
    EXPECT_EQ(outcome.report, c.message);

    // Restore rights so that everything can be read back.
    for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::end(it); ++it) {
        std::error_code ec;
        if (!it->is_symlink(ec) && (it->is_directory(ec) || it->is_regular_file(ec)))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    const Snapshot after = snapshot(photos());
    // Every regular file that was there must still be there; its content must also be unchanged
    // unless it is the index or lies below images, which a run may rewrite.
    for (const auto& [name, bytes] : before) {
        const auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name << " was removed";
        if (name.rfind("images/", 0) != 0 && name != "index.html") {
            EXPECT_EQ(it->second, bytes) << name << " was changed";
        }
    }
    // A run that stops must not have replaced the earlier index.
    if (!c.message.empty()) {
        EXPECT_EQ(after.at("index.html"), "an index of an earlier run");
    }
    for (const std::string& name : c.written) {
        ASSERT_TRUE(after.count(name)) << name;
        // Thumbnails among the written files must decode to the full thumbnail width, which shows
        // they were written to the end.
        if (name.size() > 10 && name.compare(name.size() - 10, 10, "-small.jpg") == 0) {
            EXPECT_EQ(fixtures::decodeRgb(after.at(name)).width, kThumbnailWidth) << name;
        }
    }
    for (const std::string& name : c.absent)
        EXPECT_FALSE(fs::exists(photos(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InTheWay,
    ::testing::Values(
        WayCase{"file_where_the_image_subfolder_goes",
                false,
                [](HostileFolder& f) { test::writeHostFile(f.photos("images"), "my notes"); },
                "Cannot create file C:\\Photos\\images\\index.html",
                {"images"},
                {"a.html"}},
        WayCase{"file_where_the_image_subfolder_goes_no_redirect",
                false,
                [](HostileFolder& f) {
                    // Without the redirect page the first file written below images is a's
                    // thumbnail, so the stop names it and a.html is already complete.
                    f.settings.redirectPage = false;
                    test::writeHostFile(f.photos("images"), "my notes");
                },
                "Cannot create file C:\\Photos\\images\\a-small.jpg",
                {"images", "a.html"},
                {"b.html"}},
        WayCase{"folder_where_a_thumbnail_goes",
                false,
                [](HostileFolder& f) {
                    // A folder holding a file of the user's sits where b's thumbnail goes: the run
                    // must stop there, and kept.txt must survive.
                    fs::create_directories(f.photos("images/b-small.jpg"));
                    test::writeHostFile(f.photos("images/b-small.jpg/kept.txt"), "kept");
                },
                "Cannot create file C:\\Photos\\images\\b-small.jpg",
                {"images/a.jpg", "a.html", "images/a-small.jpg", "images/b.jpg", "b.html",
                 "images/b-small.jpg/kept.txt"},
                {"images/c.jpg", "c.html"}},
        WayCase{"file_where_the_album_folder_goes",
                false,
                [](HostileFolder& f) {
                    // A plain file named album sits where the album folder should go, so the first
                    // page cannot be created.
                    test::writeHostFile(f.photos("album"), "a file");
                    f.settings.albumFolder = "C:\\Photos\\album";
                    f.settings.copyPictures = false;
                },
                "Cannot create file C:\\Photos\\album\\a.html",
                {"album"},
                {"a-small.jpg"}},
        WayCase{"picture_gone_since_the_scan",
                false,
                [](HostileFolder& f) { fs::remove(f.photos("b.jpg")); },
                "",
                {"a.html", "b.html", "c.html", "images/a-small.jpg", "images/c-small.jpg"},
                {"images/b-small.jpg", "images/b.jpg"}},
        WayCase{"picture_now_a_fifo",
                false,
                [](HostileFolder& f) {
                    // The run must not block on the fifo: it completes, b gets its page, and no
                    // thumbnail or copy is made for b.
                    fs::remove(f.photos("b.jpg"));
                    ::mkfifo(f.photos("b.jpg").c_str(), 0666);
                },
                "",
                {"b.html", "images/c-small.jpg"},
                {"images/b-small.jpg", "images/b.jpg"}},
        WayCase{"picture_now_a_link_to_dev_zero",
                false,
                [](HostileFolder& f) {
                    // A link to an endless device in place of b: the run completes without
                    // producing a thumbnail or copy for b.
                    fs::remove(f.photos("b.jpg"));
                    fs::create_symlink("/dev/zero", f.photos("b.jpg"));
                },
                "",
                {"b.html", "images/c-small.jpg"},
                {"images/b-small.jpg", "images/b.jpg"}},
        WayCase{"picture_now_a_folder",
                false,
                [](HostileFolder& f) {
                    // A folder in place of b: the run completes, b gets its page and no thumbnail.
                    fs::remove(f.photos("b.jpg"));
                    fs::create_directory(f.photos("b.jpg"));
                },
                "",
                {"b.html", "images/c-small.jpg"},
                {"images/b-small.jpg"}},
        WayCase{"picture_now_unreadable",
                true,
                [](HostileFolder& f) { fs::permissions(f.photos("b.jpg"), fs::perms::none); },
                "Cannot open file C:\\Photos\\b.jpg",
                {"images/a-small.jpg", "b.html"},
                {"images/b-small.jpg", "c.html"}},
        WayCase{"read_only_album_folder",
                true,
                [](HostileFolder& f) {
                    // Album is created by the parent without opening its rights as Photos was, so
                    // the child running as nobody cannot create files in it.
                    f.settings.albumFolder = "C:\\Album";
                    fs::create_directory(f.dir / "Album");
                },
                "Cannot create file C:\\Album\\images\\index.html",
                {},
                {}},
        WayCase{"read_only_image_subfolder",
                true,
                [](HostileFolder& f) {
                    // The same for the image subfolder, with the redirect page off so the first
                    // file it receives is a's thumbnail.
                    f.settings.redirectPage = false;
                    fs::create_directory(f.photos("images"));
                },
                "Cannot create file C:\\Photos\\images\\a-small.jpg",
                {"a.html"},
                {"images/a.jpg", "b.html"}},
        WayCase{"read_only_source_folder_without_copying",
                true,
                [](HostileFolder& f) {
                    // Without copying the run renames nothing here and writes thumbnails next to
                    // the pictures: a folder it may not write stops it at the first page.
                    f.settings.copyPictures = false;
                    // Owner all, group and others read and enter: nobody can list and read the
                    // pictures but cannot create a file in the folder.
                    fs::permissions(f.photos(), fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
                },
                "Cannot create file C:\\Photos\\a.html",
                {},
                {"a.html"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The album of the folder whose rights were removed holds pages but nothing it could not read.
TEST_F(HostileFolder, SourceFolderWithoutRightsGivesPagesOnly) {
    // Only a child dropped to nobody is really kept out of a folder with no rights.
    if (!canBecomeNobody())
        GTEST_SKIP() << "cannot drop privileges to nobody here";
    addPictures({"a.jpg", "b.jpg"});
    const ImageList images = scan();
    settings.albumFolder = "C:\\Album";
    fs::create_directory(dir / "Album");
    fs::permissions(dir / "Album", fs::perms::all);
    // With no rights on Photos nobody can read the pictures, while Album is open for writing.
    fs::permissions(photos(), fs::perms::none);
    const ChildOutcome outcome =
        inChild([&] { return becomeNobody() ? run(images) : std::string("cannot become nobody"); });
    // Rights are given back in the parent at once, before the checks read the folder.
    fs::permissions(photos(), fs::perms::owner_all);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.report, "");
    const Snapshot album = snapshot(dir / "Album");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : album)
        names.push_back(name);
    // Only pages and the two index pages: no thumbnails and no copied pictures.
    EXPECT_EQ(names,
              (std::vector<std::string>{"a.html", "b.html", "images/index.html", "index.html"}));
}

// ---- Careless folders

TEST_F(HostileFolder, CarelessFolderListsOnlyPicturesAndTheRunTouchesNothingElse) {
    addPictures({"a.jpg", "z.jpg"});
    // Names holding characters a platform name may not contain, control characters and byte
    // sequences the names call latin-1, overlong and cut short; each file is a real picture.
    for (const char* name : {"colon:.jpg", "q?.jpg", "star*.jpg", "quote\".jpg", "lt<.jpg",
                             "pipe|.jpg", "back\\slash.jpg", "tab\t.jpg", "line\nfeed.jpg",
                             "latin1-\xE9.jpg", "overlong-\xC0\xAF.jpg", "half-\xE2\x82.jpg"})
        test::writeHostFile(photos(name), test::gradientJpeg(30, 20));
    ::mkfifo(photos("fifo.jpg").c_str(), 0666);
    // A link to itself and a pair of links pointing at each other: following any of them would
    // never end.
    fs::create_symlink("loop.jpg", photos("loop.jpg"));
    fs::create_symlink("ping.jpg", photos("pong.jpg"));
    fs::create_symlink("pong.jpg", photos("ping.jpg"));
    fs::create_directory(photos("real"));
    // A link to a folder whose name ends in .jpg.
    fs::create_symlink("real", photos("folder-link.jpg"));
    // A link to its own folder, a loop for any walk that follows links.
    fs::create_symlink(".", photos("self"));
    // Links to the two devices and to a path that does not exist.
    fs::create_symlink("/dev/zero", photos("zero.jpg"));
    fs::create_symlink("/dev/null", photos("null.jpg"));
    fs::create_symlink(dir / "nowhere", photos("dangling.jpg"));
    // Creating a device node needs privileges; the result only decides whether the note at the end
    // is printed.
    const bool device = ::mknod(photos("device.jpg").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    {
        // Binding a socket to the path creates a socket entry in the folder; it is skipped when
        // the path leaves no room for the terminating zero in sun_path.
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = photos("socket.jpg");
        if (path.size() < sizeof address.sun_path) {
            std::strcpy(address.sun_path, path.c_str());
            ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        ::close(sock);
    }
    // Maps each entry's name to its own type, without following links, so a replaced link or fifo
    // would show.
    const auto kinds = [&] {
        std::map<std::string, fs::file_type> types;
        for (const auto& entry : fs::directory_iterator(photos()))
            types[entry.path().filename().string()] = entry.symlink_status().type();
        return types;
    };
    const auto typesBefore = kinds();
    const Snapshot before = snapshot(photos());

    const ImageList images = scan();
    std::vector<std::string> listed;
    for (const ImageEntry& entry : images)
        listed.push_back(entry.listedName);
    // The scan lists only the two real pictures; every odd entry is left out.
    EXPECT_EQ(listed, (std::vector<std::string>{"a.jpg", "z.jpg"}));

    // The unlisted entries a platform path can name go through a run too, as when the folder
    // changes between the scan and the run: it must never open a fifo or a device for reading,
    // nor follow a loop.
    ImageList everything = images;
    // Adds each odd entry that can be named on the platform and has a picture's name, as if it had
    // changed after a scan.
    for (const auto& [name, type] : typesBefore)
        if (name != "a.jpg" && name != "z.jpg" && isRepresentableName(name) && isPictureName(name))
            everything.push_back({name, true});
    for (const bool copy : {true, false}) {
        settings.copyPictures = copy;
        // Each run goes into a child, so a hang or a crash fails the test instead of stopping the
        // suite.
        const ChildOutcome outcome = inChild([&] { return run(everything); }, 30);
        ASSERT_TRUE(outcome.finished) << "the run hung or crashed";
        EXPECT_EQ(outcome.report, "");
    }
    // No entry may have changed its kind, for example a link replaced by a file.
    for (const auto& [name, type] : typesBefore)
        EXPECT_EQ(kinds().at(name), type) << name;
    const Snapshot after = snapshot(photos());
    // Each entry that had content before must have the same bytes afterwards.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.at(name), bytes) << name;
    EXPECT_TRUE(fs::exists(photos("images/a-small.jpg")));
    if (!device)
        std::cout << "(no device node here: mknod refused)\n";
}

// One long name case: the listed name's length and which file is expected to stop the run.
struct LongNameCase {
    std::size_t length; // of the listed name, ".jpg" included
    std::string stop;   // "page", "thumbnail" or "" for a completed run
};

class LongNames : public HostileFolder, public ::testing::WithParamInterface<LongNameCase> {};

// The host allows NAME_MAX bytes; the page adds one and the thumbnail six to the name.
TEST_P(LongNames, ThePageOrThumbnailThatCannotBeNamedStopsTheRun) {
    // The expected stops depend on the host limit of 255 bytes, so other file systems are skipped.
    const long nameMax = ::pathconf(photos().c_str(), _PC_NAME_MAX);
    if (nameMax != 255)
        GTEST_SKIP() << "the cases assume names of up to 255 bytes, and the temporary folder's "
                        "file system allows "
                     << nameMax;
    // For 250, the stem is 246 bytes: the page name has 251 bytes and fits, the thumbnail name has
    // 256 and does not. For 255, the stem of 251 already makes a page name of 256 bytes.
    const std::string name = std::string(GetParam().length - 4, 'n') + ".jpg";
    const std::string stem = name.substr(0, name.size() - 4);
    addPictures({"a.jpg"});
    test::writeHostFile(photos(name), test::gradientJpeg(200, 100));
    const std::string picture = test::readHostFile(photos(name));
    const ImageList images = scan();
    // Both a.jpg and the long name are listed, so the long name is accepted by the scan.
    ASSERT_EQ(images.size(), 2u);
    const std::string message = run(images);
    const std::string expected =
        GetParam().stop == "page" ? "Cannot create file C:\\Photos\\" + stem + ".html"
        : GetParam().stop == "thumbnail"
            ? "Cannot create file C:\\Photos\\images\\" + stem + "-small.jpg"
            : "";
    EXPECT_EQ(message, expected);
    // Whatever stops the run, the long-named picture keeps its bytes.
    EXPECT_EQ(test::readHostFile(photos(name)), picture);
    EXPECT_TRUE(fs::exists(photos("images/a-small.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNames,
                         ::testing::Values(LongNameCase{245, ""}, LongNameCase{249, ""},
                                           LongNameCase{250, "thumbnail"},
                                           LongNameCase{254, "thumbnail"},
                                           LongNameCase{255, "page"}),
                         [](const auto& info) { return std::to_string(info.param.length); });

// Removes a folder tree by relative steps, which also works past PATH_MAX.
void removeTree(int parent, const char* name) {
    // O_NOFOLLOW keeps the walk from entering a link; if the name is not a folder that can be
    // opened, only the final removal below is tried.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        DIR* folder = ::fdopendir(fd);
        while (const dirent* entry = ::readdir(folder)) {
            const std::string child = entry->d_name;
            if (child == "." || child == "..")
                continue;
            // Each level is opened relative to its parent's descriptor, so no full path is ever
            // built and depth costs one descriptor per level.
            if (entry->d_type == DT_DIR)
                removeTree(::dirfd(folder), child.c_str());
            else
                ::unlinkat(::dirfd(folder), child.c_str(), 0);
        }
        ::closedir(folder);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// A folder whose host path is longer than PATH_MAX cannot be listed or written, and says so.
TEST_F(HostileFolder, PathBeyondPathMaxListsNothingAndCannotBeWritten) {
    // Each level's name has 200 bytes, 201 with its separator.
    const std::string level(200, 'd');
    // The destructor removes the deep tree even when an ASSERT below returns early.
    struct Cleanup {
        std::string photos;
        std::string level;
        ~Cleanup() { removeTree(AT_FDCWD, (photos + "/" + level).c_str()); }
    } cleanup{photos(), level};
    std::string platform = "C:\\Photos";
    // The folder descriptor walks down one level at a time; the next level is opened before the
    // current one is closed.
    int folder = ::open(photos().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < 22; ++i) { // 22 * 201 bytes: past 4096
        ASSERT_EQ(::mkdirat(folder, level.c_str(), 0777), 0);
        const int next = ::openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
        // The platform path grows by one level on each step, ending with 22 levels past C:\Photos.
        platform += "\\" + level;
    }
    // The picture is created through the deepest descriptor, which reaches a depth no full path
    // can name.
    const int file = ::openat(folder, "deep.jpg", O_WRONLY | O_CREAT, 0644);
    const std::string jpeg = test::gradientJpeg(40, 30);
    ASSERT_EQ(::write(file, jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
    ::close(file);
    ::close(folder);

    // Listing a path longer than PATH_MAX gives an empty list rather than an error.
    EXPECT_TRUE(listPictures(fileSystem, platform).empty());
    settings.sourceFolder = settings.albumFolder = platform;
    settings.copyPictures = false;
    // Without copying, the first page goes next to the picture and cannot be created.
    EXPECT_EQ(run({{"deep.jpg", true}}), "Cannot create file " + platform + "\\deep.html");
    // Loading the picture by its full path fails as a file open error.
    EXPECT_THROW(loadPicture(fileSystem, platform + "\\deep.jpg"), EFOpenError);
}

// Whether the folder's file system has room for `files` more files of up to 4 KiB each (a file
// system that counts no inodes reports none).
bool hasRoomForSmallFiles(const std::string& folder, unsigned long files) {
    std::error_code ec;
    struct statvfs info {};
    // A missing folder, a failing statvfs or a zero fragment size all count as no room.
    if (!fs::is_directory(folder, ec) || ::statvfs(folder.c_str(), &info) != 0 ||
        info.f_frsize == 0)
        return false;
    // Rounds up to whole fragments: with 4096-byte fragments each file needs 1, with 1024-byte
    // fragments 4.
    const unsigned long blocksEach = (4096 + info.f_frsize - 1) / info.f_frsize;
    // Uses the counts available to unprivileged users; with f_files at 0 only the block count is
    // checked.
    return info.f_bavail >= files * blocksEach && (info.f_files == 0 || info.f_favail >= files);
}

// Ten thousand pictures in one folder: all listed, in order, and all made into an album. The
// folder goes to /dev/shm when it has room: on a busy disk, creating and removing 30,000 files
// costs more than the run itself.
TEST(CarelessFolder, TenThousandPictures) {
    // Each picture leaves itself, its page and its thumbnail, each under 4 KiB.
    constexpr unsigned long kFiles = 30001;
    // The first candidate with room wins, trying /dev/shm before the temporary folder.
    std::string parent;
    for (const std::string& candidate :
         {std::string("/dev/shm"), fs::temp_directory_path().string()})
        if (parent.empty() && hasRoomForSmallFiles(candidate, kFiles))
            parent = candidate;
    if (parent.empty())
        GTEST_SKIP() << "neither /dev/shm nor the temporary folder has room for " << kFiles
                     << " files of 4 KiB";
    const test::TempDir folder(parent);
    const std::string root = folder.path();
    const std::string tiny = test::gradientJpeg(8, 6);
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        // i = 0 gives "p9999", i = 1 gives "P9998", down to "P0000" for i = 9999: files are
        // created in reverse order with the letter's case alternating.
        std::snprintf(name, sizeof name, "/%c%04d.jpg", i % 2 ? 'P' : 'p', 9999 - i);
        test::writeHostFile(root + name, tiny);
    }
    DriveMap drives;
    drives.add('C', root);
    FileSystem fileSystem(std::move(drives));
    AlbumSettings settings;
    // The whole mapped root is both source and album, and the pictures are not copied.
    settings.sourceFolder = settings.albumFolder = "C:\\";
    settings.copyPictures = false;

    const auto start = std::chrono::steady_clock::now();
    ImageList images;
    for (const std::string& name : listPictures(fileSystem, settings.sourceFolder))
        images.push_back({name, true});
    const auto scanned = std::chrono::steady_clock::now();
    ASSERT_EQ(images.size(), 10000u);
    EXPECT_EQ(images.front().listedName, "P0000.jpg");
    EXPECT_EQ(images.back().listedName, "p9999.jpg");
    // The order follows the digits although P and p alternate, so the listing does not put all
    // names starting with P before those starting with p.
    for (std::size_t i = 1; i < images.size(); ++i)
        ASSERT_LT(images[i - 1].listedName.substr(1), images[i].listedName.substr(1));
    test::RunRecorder observer;
    // Two jobs, so the run's parallel path handles all ten thousand pictures.
    runGeneration(settings, images, fileSystem, observer, RunOptions{2});
    const auto ran = std::chrono::steady_clock::now();
    // A measurement to read, not a bound: the machine running the suite varies.
    std::cout << "10,000 pictures: scan " << std::chrono::duration<double>(scanned - start).count()
              << " s, run " << std::chrono::duration<double>(ran - scanned).count() << " s\n";
    EXPECT_EQ(observer.stage(), "finished");
    EXPECT_TRUE(fs::exists(root + "/p9999-small.jpg"));
    EXPECT_TRUE(fs::exists(root + "/P0000.html"));
    // 10,000 each of pictures, pages and thumbnails, plus one more entry, all in the one folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 30001);
}

} // namespace
} // namespace ombrel
