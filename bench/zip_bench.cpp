// Writes the album's download of every .jpg file in FOLDER into OUT/album.zip, ROUNDS times, and
// prints the median seconds of one write.
//   zip_bench FOLDER OUT [ROUNDS]
#include "album/album_zip.h"
#include "platform/file_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace ombrel;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zip_bench FOLDER OUT [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    DriveMap drives;
    drives.add('C', argv[1]);
    drives.add('D', argv[2]);
    FileSystem fileSystem(std::move(drives));
    std::vector<ZipMember> members;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".jpg")
            members.push_back(
                {entry.path().filename().string(), "C:\\" + entry.path().filename().string()});
    std::sort(members.begin(), members.end(),
              [](const ZipMember& a, const ZipMember& b) { return a.name < b.name; });
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        std::filesystem::remove(std::string(argv[2]) + "/album.zip");
        const auto start = std::chrono::steady_clock::now();
        writeAlbumZip(fileSystem, "D:\\album.zip", members);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.4f\n", seconds[seconds.size() / 2]);
    return 0;
}
