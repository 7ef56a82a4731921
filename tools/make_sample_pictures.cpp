// Writes a small folder of synthetic pictures (no third-party photos) for trying the program.
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

bool writeJpeg(const std::string& path, int width, int height, int seed) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 88, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    const double cx = width * (0.3 + 0.1 * (seed % 5));
    const double cy = height * (0.4 + 0.05 * (seed % 7));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            // A sky gradient, a sun and rolling hills, tinted per picture.
            const double sky = static_cast<double>(y) / height;
            double r = 60 + 120 * sky + 20 * (seed % 3);
            double g = 110 + 80 * sky;
            double b = 220 - 90 * sky;
            const double d = std::hypot(x - cx, y - cy) / (0.12 * height);
            if (d < 1.0)
                r = 255, g = 210 - 60 * d, b = 80;
            const double hill = height * (0.7 + 0.08 * std::sin(x * 6.28 / width * (2 + seed % 3)));
            if (y > hill)
                r = 40 + 30 * (seed % 4), g = 120 + 40 * std::sin(x * 0.05), b = 50;
            unsigned char* px = &row[static_cast<std::size_t>(x) * 3];
            px[0] = static_cast<unsigned char>(std::fmin(255, std::fmax(0, r)));
            px[1] = static_cast<unsigned char>(std::fmin(255, std::fmax(0, g)));
            px[2] = static_cast<unsigned char>(std::fmin(255, std::fmax(0, b)));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Sample {
        const char* name;
        int width;
        int height;
    };
    const Sample samples[] = {
        {"Beach.jpg", 1600, 1200},    {"Dog.jpg", 1200, 1600},   {"Sun set.jpg", 2048, 1536},
        {"Hills.JPG", 3000, 2000},    {"Lake.jpg", 800, 600},    {"Tiny.jpg", 100, 80},
        {"Panorama.jpg", 4000, 1000}, {"Tower.jpg", 1000, 3000},
    };
    int seed = 0;
    for (const Sample& sample : samples) {
        if (!writeJpeg(folder + "/" + sample.name, sample.width, sample.height, seed++)) {
            std::perror(sample.name);
            return 1;
        }
    }
    return 0;
}
