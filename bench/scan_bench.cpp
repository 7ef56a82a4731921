// Times the source folder scan of FOLDER in each picture order: listing, then ordering.
//   scan_bench FOLDER [ROUNDS]
// Prints the median milliseconds of each order and its ratio to "name".
#include "platform/file_system.h"
#include "selection/folder_scan.h"
#include "selection/picture_list.h"
#include "selection/picture_order.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ombrel;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    DriveMap drives;
    drives.add('C', argv[1]);
    FileSystem fileSystem(std::move(drives));
    listPictures(fileSystem, "C:\\"); // the folder's entries into the cache
    double nameMedian = 0;
    for (std::string_view orderName : kPictureOrderNames) {
        const PictureOrder order = *pictureOrderNamed(orderName);
        std::vector<double> times;
        std::size_t count = 0;
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const PictureList list = PictureList::scan(fileSystem, "C:\\", order);
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            count = list.size();
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        if (order == PictureOrder::Name)
            nameMedian = median;
        std::printf("%-9s %6zu pictures %9.1f ms  x name %6.2f\n", std::string(orderName).c_str(),
                    count, median, median / nameMedian);
    }
    return 0;
}
