// Times the album's download of every .jpg file in FOLDER, written to OUT/album.zip, and the
// same bytes copied in the kernel into one file, what any archive of them costs at least here.
// Prints the wall and CPU seconds of each: "zipWall zipCpu oneFileWall oneFileCpu".
//   zip_bench FOLDER OUT
#include "album/album_zip.h"
#include "platform/file_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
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

void copyIntoOneFile(const std::vector<std::string>& files, const std::string& target) {
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (const std::string& file : files) {
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        while (::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
        }
        ::close(in);
    }
    ::close(out);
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
    FileSystem fileSystem(std::move(drives));
    std::vector<ZipMember> members;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".jpg")
            members.push_back(
                {entry.path().filename().string(), "C:\\" + entry.path().filename().string()});
    std::sort(members.begin(), members.end(),
              [](const ZipMember& a, const ZipMember& b) { return a.name < b.name; });
    for (const ZipMember& member : members)
        files.push_back(std::string(argv[1]) + "/" + member.name);
    const std::string out = argv[2];

    // Settled before each: the disk discards the blocks of the files removed before.
    const auto settle = [] {
        ::sync();
        ::sleep(2);
    };
    settle();
    const Seconds download = timed([&] { writeAlbumZip(fileSystem, "D:\\album.zip", members); });
    std::filesystem::remove(out + "/album.zip");
    settle();
    const Seconds oneFile = timed([&] { copyIntoOneFile(files, out + "/one-file"); });
    std::filesystem::remove(out + "/one-file");
    std::printf("%.4f %.4f %.4f %.4f\n", download.wall, download.cpu, oneFile.wall, oneFile.cpu);
    return 0;
}
