#include "album/clip_remux.h"
#include "album/generation_run.h"
#include "album/run_check.h"
#include "media_fixtures.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "run_recorder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// What a command prints on its standard output; a command that fails fails the test.
std::string outputOf(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return output;
}

// The tags of a place, in any group, as an independent reader names them ("-s").
const std::regex& placeTag() {
    static const std::regex tag(R"(^\[[^\]]*\]\s+\S*(GPS|Location|Latitude|Longitude|Coordinates))"
                                R"(\S*\s+:)",
                                std::regex::multiline);
    return tag;
}

// What an independent reader finds in the file: one "[Group] Tag : value" line a tag, unknown
// and duplicate ones too, and those of embedded documents.
std::string exiftoolRead(const std::string& path) {
    return outputOf("exiftool -a -u -G1 -s -ee '" + path + "'");
}

// The streams as the library's own tool tells them: kinds, codecs, tags, sizes, turns and the
// number of packets of each.
std::string streamsOf(const std::string& path) {
    return outputOf("ffprobe -v error -count_packets -show_entries "
                    "stream=index,codec_type,codec_name,codec_tag_string,width,height,"
                    "nb_read_packets:stream_side_data=rotation -of compact=p=0 '" +
                    path + "'");
}

struct PacketTiming {
    int stream = 0;
    double pts = 0;
    double dts = 0;
    double duration = 0;
    std::string flags;
};

// Every packet's stream, timing and flags.
std::vector<PacketTiming> timingOf(const std::string& path) {
    std::istringstream lines(outputOf("ffprobe -v error -show_entries "
                                      "packet=stream_index,pts_time,dts_time,duration_time,flags "
                                      "-of csv=p=0 '" +
                                      path + "'"));
    std::vector<PacketTiming> packets;
    for (std::string line; std::getline(lines, line);) {
        PacketTiming packet;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%d,%lf,%lf,%lf,%7s", &packet.stream, &packet.pts,
                        &packet.dts, &packet.duration, flags) == 5) {
            packet.flags = flags;
            packets.push_back(packet);
        }
    }
    return packets;
}

// The same packets at the same times, give or take `slack` seconds.
void expectSameTiming(const std::vector<PacketTiming>& got, const std::vector<PacketTiming>& want,
                      double slack) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        EXPECT_EQ(got[i].stream, want[i].stream);
        EXPECT_NEAR(got[i].pts, want[i].pts, slack);
        EXPECT_NEAR(got[i].dts, want[i].dts, slack);
        EXPECT_DOUBLE_EQ(got[i].duration, want[i].duration);
        EXPECT_EQ(got[i].flags, want[i].flags);
    }
}

// A hash of every packet's bytes, stream by stream.
std::string packetHashes(const std::string& path) {
    return outputOf("ffmpeg -v error -i '" + path + "' -map 0 -c copy -f streamhash -");
}

std::string creationTimeOf(const std::string& path) {
    return outputOf("ffprobe -v error -show_entries format_tags=creation_time -of "
                    "default=nw=1:nk=1 '" +
                    path + "'");
}

const std::string kPlace = "-metadata location=+48.8577+002.2950/";
const std::string kPerson = "-metadata artist=Rosalind";
const std::string kMade = "-metadata creation_time=2024-05-01T10:00:00Z";

// A second of the test pattern with a tone beside it.
std::string withSound(const std::string& size) {
    return "-f lavfi -i testsrc2=size=" + size +
           ":rate=10:duration=1 -f lavfi -i sine=duration=1:sample_rate=48000";
}

TEST(ClipRemux, EachContainerKeepsItsStreamsAndPacketsButNoPlaceOrName) {
    const struct {
        const char* name;
        const char* file;
        const char* codec;
        std::string remuxArgs;
        std::string inputArgs;
        const char* kept; // what the source's streams show, which the copy's must too
    } cases[] = {
        {"MP4 with sound", "clip.mp4", "libx264", kPlace + " " + kPerson + " " + kMade,
         withSound("160x120"), "codec_name=aac"},
        {"M4V", "clip.m4v", "libx264", kPlace + " " + kPerson, {}, "codec_tag_string=avc1"},
        {"MOV with sound", "clip.mov", "libx264", kPlace + " " + kPerson + " " + kMade,
         withSound("160x120"), "codec_name=aac"},
        {"WebM with sound", "clip.webm", "libvpx", kPlace + " " + kPerson, withSound("160x120"),
         "codec_name=opus"},
        {"turned a quarter",
         "clip.mp4",
         "libx264",
         kPlace + " -metadata:s:v:0 rotate=90",
         {},
         "rotation=90"},
        {"HEVC tagged hvc1",
         "clip.mp4",
         "libx265",
         kPlace + " -tag:v hvc1",
         {},
         "codec_tag_string=hvc1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source =
            test::clipFixture(c.file, c.codec, 160, 120, 1, c.remuxArgs, c.inputArgs);
        const std::optional<ClipContainer> container = clipContainerOfName(c.file);
        ASSERT_TRUE(container);
        EXPECT_TRUE(clipRewritable(source, *container));
        const std::optional<std::string> copy = clipWithoutMetadata(source, *container);
        ASSERT_TRUE(copy);
        test::TempDir dir;
        const std::string from = dir / (std::string("source-") + c.file);
        const std::string to = dir / c.file;
        test::writeHostFile(from, source);
        test::writeHostFile(to, *copy);

        // The reader finds the place and the name in the source, and neither in the copy.
        const std::string before = exiftoolRead(from);
        const std::string after = exiftoolRead(to);
        std::smatch tag;
        EXPECT_TRUE(std::regex_search(before, tag, placeTag())) << before;
        EXPECT_FALSE(std::regex_search(after, tag, placeTag())) << tag[0];
        for (const std::string& text : {std::string("Rosalind"), std::string("48.8577")})
            EXPECT_EQ(copy->find(text), std::string::npos) << text;

        // The same streams, codecs, tags, turns and packets, with the same timing.
        const std::string streams = streamsOf(from);
        EXPECT_NE(streams.find(c.kept), std::string::npos) << streams;
        EXPECT_EQ(streamsOf(to), streams);
        EXPECT_EQ(packetHashes(to), packetHashes(from));
        // WebM keeps milliseconds, to which the library rounds Opus' lead-in differently each
        // time it writes one, as its own tool does: a few of them, far below what an eye sees.
        expectSameTiming(timingOf(to), timingOf(from),
                         *container == ClipContainer::Webm ? 0.008 : 0.0);
        EXPECT_EQ(creationTimeOf(to), creationTimeOf(from));
    }
}

// The names in a folder, hidden ones too.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ClipRemux, WhatCannotBeRewrittenIsToldBeforehandAndNeverHalfWritten) {
    const std::string mp4 = test::clipFixture("clip.mp4", "libx264", 160, 120, 1, kPlace);
    const struct {
        const char* name;
        std::string bytes;
        ClipContainer container;
    } cases[] = {
        {"H.264 under a WebM name", mp4, ClipContainer::Webm},
        {"PCM sound, which MP4 does not take",
         test::clipFixture("clip.mov", "libx264", 160, 120, 1, kPlace,
                           withSound("160x120") + " -c:a pcm_s16le"),
         ClipContainer::Mp4},
        {"empty", "", ClipContainer::Mp4},
        {"cut after its first bytes", mp4.substr(0, 64), ClipContainer::Mp4},
        {"cut before its index", mp4.substr(0, mp4.size() * 9 / 10), ClipContainer::Mp4},
        {"no clip at all", test::patternPng(16, 16), ClipContainer::Mov},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(clipRewritable(c.bytes, c.container));
        EXPECT_FALSE(clipWithoutMetadata(c.bytes, c.container));
        test::TempDir dir;
        FileSystem fileSystem(test::driveCOn(dir));
        test::writeHostFile(dir / "earlier.mp4", "earlier");
        EXPECT_THROW(writeClipWithoutMetadata(fileSystem, "C:\\new.mp4", c.bytes, c.container),
                     EInvalidGraphic);
        EXPECT_THROW(writeClipWithoutMetadata(fileSystem, "C:\\earlier.mp4", c.bytes, c.container),
                     EInvalidGraphic);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"earlier.mp4"});
        EXPECT_EQ(test::readHostFile(dir / "earlier.mp4"), "earlier");
    }
}

// A disk with `free` bytes left, which fails the write that needs more.
class FullDisk : public FileSystem {
public:
    using FileSystem::FileSystem;
    std::size_t free = 0;

protected:
    long writeSome(int fd, const char* data, std::size_t size) override {
        if (size > free) {
            errno = ENOSPC;
            return -1;
        }
        free -= size;
        return FileSystem::writeSome(fd, data, size);
    }
};

TEST(ClipRemux, AFullDiskLeavesTheEarlierFileWholeAndNoHalfClip) {
    const std::string clip = test::clipFixture("clip.mp4", "libx264", 160, 120, 1, kPlace);
    const std::size_t size = clipWithoutMetadata(clip, ClipContainer::Mp4)->size();
    for (const std::size_t free : {std::size_t{0}, std::size_t{100}, size / 2, size - 1}) {
        SCOPED_TRACE(free);
        test::TempDir dir;
        FullDisk fileSystem(test::driveCOn(dir));
        test::writeHostFile(dir / "clip.mp4", "earlier");
        fileSystem.free = free;
        try {
            writeClipWithoutMetadata(fileSystem, "C:\\clip.mp4", clip, ClipContainer::Mp4);
            ADD_FAILURE() << "written on a full disk";
        } catch (const EWriteError& error) {
            EXPECT_EQ(error.systemError(), ENOSPC);
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"clip.mp4"});
        EXPECT_EQ(test::readHostFile(dir / "clip.mp4"), "earlier");
    }
    test::TempDir dir;
    FullDisk fileSystem(test::driveCOn(dir));
    // The muxer goes back to fill in sizes: more is written than the file holds in the end.
    fileSystem.free = 4 * size;
    writeClipWithoutMetadata(fileSystem, "C:\\clip.mp4", clip, ClipContainer::Mp4);
    EXPECT_EQ(test::readHostFile(dir / "clip.mp4"), *clipWithoutMetadata(clip, ClipContainer::Mp4));
}

// An album of every medium whose copies leave out the place taken: a clip that can be written
// again is published so, in its page's player and in the download; one that cannot is named by
// the check and shown by its poster alone.
TEST(ClipRemux, AnAlbumPublishesTheRewrittenClipAndNamesTheOneLeftOut) {
    test::TempDir dir;
    FileSystem fileSystem(test::driveCOn(dir));
    fs::create_directory(dir / "Clips");
    const std::string placed = test::clipFixture("clip.mp4", "libx264", 160, 120, 1, kPlace);
    test::writeHostFile(dir / "Clips/a.mp4", placed);
    test::writeHostFile(dir / "Clips/b.webm", placed);
    AlbumSettings settings;
    settings.sourceFolder = "C:\\Clips";
    settings.albumFolder = "C:\\Album";
    settings.allMedia = true;
    settings.stripLocation = true;
    settings.zip = true;
    fs::create_directory(dir / "Album");
    const ImageList images = {{"a.mp4", true}, {"b.webm", true}};

    const std::vector<Finding> findings = checkRun(settings, images, fileSystem);
    ASSERT_EQ(findings.size(), 1u) << (findings.empty() ? "" : findings.back().text());
    EXPECT_EQ(findings[0].kind, FindingKind::OriginalLeftOut);
    EXPECT_EQ(findings[0].text(), "C:\\Clips\\b.webm is not copied: it cannot be written again "
                                  "without its place taken, so only its poster is published");

    test::RunRecorder observer;
    runGeneration(settings, images, fileSystem, observer);
    const std::string copy = dir / "Album/images/a.mp4";
    EXPECT_EQ(test::readHostFile(copy), *clipWithoutMetadata(placed, ClipContainer::Mp4));
    std::smatch tag;
    const std::string read = exiftoolRead(copy);
    EXPECT_FALSE(std::regex_search(read, tag, placeTag())) << tag[0];
    EXPECT_FALSE(test::hostExists(dir / "Album/images/b.webm"));
    EXPECT_NE(test::readHostFile(dir / "Album/a.html").find("<source src=\"images\\a.mp4\""),
              std::string::npos);
    const std::string posterOnly = test::readHostFile(dir / "Album/b.html");
    EXPECT_EQ(posterOnly.find("<source"), std::string::npos) << posterOnly;
    EXPECT_EQ(posterOnly.find("b.webm"), std::string::npos) << posterOnly;
    EXPECT_EQ(outputOf("unzip -Z1 '" + (dir / "Album/album.zip") + "'"), "a.mp4\n");
    EXPECT_EQ(outputOf("unzip -p '" + (dir / "Album/album.zip") + "' a.mp4"),
              test::readHostFile(copy));
}

} // namespace
} // namespace ombrel
