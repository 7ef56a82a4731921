// Times what a run does for one still and one clip of FOLDER (made by bench/media.sh):
//   media_bench FOLDER [ROUNDS]
// A JPEG picture: its thumbnail drawn from the file. A HEIC picture of the same pixels: its JPEG
// rendition decoded, encoded and written, and its thumbnail drawn from that. Each clip: its
// poster found, turned and encoded. Prints medians, the HEIC-to-JPEG ratio against its goal
// (at most 2.5) and each poster's seconds against its goal (at most 0.3 s).
#include "album/still_decoder.h"
#include "album/thumbnail.h"
#include "album/video_poster.h"
#include "platform/file_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace ombrel;

namespace {

double medianSeconds(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: media_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    DriveMap drives;
    drives.add('C', argv[1]);
    FileSystem fileSystem(std::move(drives));

    const double jpeg = medianSeconds(rounds, [&] {
        renderThumbnail(fileSystem, "C:\\photo.jpg", nullptr, false, nullptr, nullptr);
    });
    const double heic = medianSeconds(rounds, [&] {
        const std::string rendition = stillRendition(fileSystem.readFile("C:\\photo.heic"));
        fileSystem.writeFile("C:\\rendition.jpg", rendition);
        renderThumbnail(fileSystem, "C:\\rendition.jpg", nullptr, false, nullptr, nullptr);
    });
    std::printf("still    jpeg %.3f s  heic %.3f s  ratio %.2f (goal: at most 2.50)\n", jpeg, heic,
                heic / jpeg);
    for (const char* clip : {"clip.mp4", "clip.mov", "rotated.mp4", "dark.mp4"}) {
        const std::string bytes = fileSystem.readFile(std::string("C:\\") + clip);
        const double poster = medianSeconds(rounds, [&] { videoPosterJpeg(bytes); });
        std::printf("poster   %-12s %.3f s  ratio to goal %.2f (goal: at most 0.30 s)\n", clip,
                    poster, poster / 0.3);
    }
    return 0;
}
