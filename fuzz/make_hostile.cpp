// Writes pictures that claim far more than they hold, for measuring the decoder's bounds:
//   make_hostile FOLDER
// Each is a small picture of its kind whose frame header claims a huge size, or a progressive
// picture whose last scan header is repeated with no data (each costs a pass over all
// coefficients). fuzz/measure_bounds.sh runs ombrel-album on each under /usr/bin/time.
#include "jpeg_fixtures.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Chooses how the small picture is really encoded. The huge size is only claimed afterwards by
// claimingSize. The cases list fills these fields in order, so {3, false, true} means full444.
struct Options {
    int components = 3; // 1 grey, 3 YCbCr, 4 CMYK
    bool ycck = false;
    bool full444 = false;
    bool arithmetic = false;
    bool progressive = false;
};

// Encodes into a buffer that jpeg_mem_dest allocates. The bytes are copied into a string before
// the buffer is freed. Errors go to libjpeg's standard handler.
std::string encode(int width, int height, const Options& options) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = options.components;
    // jpeg_set_defaults stores RGB input as YCbCr and CMYK input as CMYK. The ycck option then
    // switches four components to YCCK.
    cinfo.in_color_space = options.components == 1   ? JCS_GRAYSCALE
                           : options.components == 4 ? JCS_CMYK
                                                     : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (options.ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    // Sets every factor to 1 for no subsampling. Without this, the defaults give luma 2 x 2, which
    // is what the "420" cases keep.
    if (options.full444)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * options.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<unsigned char>(x * 7 + cinfo.next_scanline * 13);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile FOLDER\n");
        return 2;
    }
    struct Case {
        const char* name;
        Options options;
        int width;
        int height;
        int extraScans;
    };
    // Each claimed size is far beyond the 64 x 48 that is really encoded. extraScans is the number
    // of copies of the last scan header that are appended with no data.
    const Case cases[] = {
        {"claims-65535-square", {}, 65535, 65535, 0},
        {"baseline-420-claims-65500-square", {}, 65500, 65500, 0},
        {"baseline-444-claims-65500-square", {3, false, true}, 65500, 65500, 0},
        {"arithmetic-claims-65500-square", {3, false, false, true}, 65500, 65500, 0},
        {"grey-claims-65500-square", {1}, 65500, 65500, 0},
        {"cmyk-claims-65500-square", {4}, 65500, 65500, 0},
        {"ycck-claims-65500-square", {4, true}, 65500, 65500, 0},
        {"progressive-claims-65500-square", {3, false, false, false, true}, 65500, 65500, 0},
        {"progressive-claims-18000-square", {3, false, false, false, true}, 18000, 18000, 0},
        {"progressive-claims-19000-square", {3, false, false, false, true}, 19000, 19000, 0},
        {"progressive-490-scans-18000-square", {3, false, false, false, true}, 18000, 18000, 480},
        {"progressive-100000-scans-18000-square",
         {3, false, false, false, true},
         18000,
         18000,
         100000},
        {"grey-progressive-490-scans-23000-square",
         {1, false, false, false, true},
         23000,
         23000,
         484},
    };
    for (const Case& c : cases) {
        // Every case encodes the same 64 x 48 picture. The scans are repeated first, and only then
        // is the frame header rewritten to claim the large size.
        std::string jpeg = encode(64, 48, c.options);
        if (c.extraScans > 0)
            jpeg = ombrel::fixtures::withRepeatedLastScan(jpeg, c.extraScans);
        jpeg = ombrel::fixtures::claimingSize(jpeg, c.width, c.height);
        const std::string path = std::string(argv[1]) + "/" + c.name + ".jpg";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // The first file that cannot be written stops the program with status 1. Files already
        // written stay in the folder.
        if (!file || std::fwrite(jpeg.data(), 1, jpeg.size(), file) != jpeg.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "make_hostile: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
