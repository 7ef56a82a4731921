// Times the album's download of every .jpg file in FOLDER, written to OUT/album.zip, as a run
// writes it: the pictures were read whole before (for their thumbnails), so their checksums are
// kept and the download only copies them. Prints one line of wall and CPU seconds:
//   the download  the checksums added to the reads  the download of pictures not read before
//   zip_bench FOLDER OUT
#include "album/album_zip.h"
#include "platform/file_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ombrel;

namespace {

struct Seconds {
    double wall = 0;
    double cpu = 0;
};

double cpuNow() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Seconds timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = cpuNow();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            cpuNow() - cpu};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zip_bench FOLDER OUT\n");
        return 2;
    }
    DriveMap drives;
    drives.add('C', argv[1]);
    drives.add('D', argv[2]);
    std::vector<ZipMember> members;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".jpg")
            members.push_back(
                {entry.path().filename().string(), "C:\\" + entry.path().filename().string()});
    std::sort(members.begin(), members.end(),
              [](const ZipMember& a, const ZipMember& b) { return a.name < b.name; });
    const auto readAll = [&](FileSystem& fileSystem) {
        for (const ZipMember& member : members)
            fileSystem.readFile(member.path);
    };
    const std::string zip = std::string(argv[2]) + "/album.zip";

    FileSystem plain(drives);
    const Seconds reads = timed([&] { readAll(plain); });
    FileSystem keeping(drives);
    keeping.keepChecksums();
    const Seconds keptReads = timed([&] { readAll(keeping); });
    const Seconds download = timed([&] { writeAlbumZip(keeping, "D:\\album.zip", members); });
    std::filesystem::remove(zip);
    const Seconds cold = timed([&] { writeAlbumZip(plain, "D:\\album.zip", members); });
    std::filesystem::remove(zip);
    std::printf("%.4f %.4f %.4f %.4f %.4f %.4f\n", download.wall, download.cpu,
                std::max(0.0, keptReads.wall - reads.wall),
                std::max(0.0, keptReads.cpu - reads.cpu), cold.wall, cold.cpu);
    return 0;
}
