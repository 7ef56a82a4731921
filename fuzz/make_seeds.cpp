// Writes the picture fuzzer's seed corpus: small valid JPEGs of every kind the decoder meets.
// Run once by hand when the kinds change; the output is committed under fuzz/corpus/picture.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One seed picture: its size, its colour layout in the file, and the coding options libjpeg uses
// for it.
struct Kind {
    const char* name;
    int width;
    int height;
    int components;       // 1 grey, 2 unknown, 3 RGB, 4 CMYK
    J_COLOR_SPACE stored; // colour space in the file
    int hSample;          // of the first component; the others 1 x 1
    int vSample;
    bool progressive;
    bool arithmetic;
    // The number of MCU rows between restart markers; 0 writes none.
    int restartRows;
    // When true, libjpeg computes Huffman tables fitted to this picture instead of using the
    // standard ones.
    bool optimize;
};

// Each component gets its own slope, so the channels differ from one another. With x = 1, y = 0
// and c = 0 the sample is 37, and & 255 keeps every value in a byte.
std::vector<unsigned char> pattern(int width, int height, int components) {
    std::vector<unsigned char> samples(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                samples[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<unsigned char>((x * (37 + 11 * c) + y * (23 + 7 * c)) & 255);
    return samples;
}

// Returns false only when the file cannot be opened or closed. libjpeg's own errors go to its
// standard handler.
bool write(const std::string& folder, const Kind& kind) {
    const std::string path = folder + "/" + kind.name + ".jpg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(kind.width);
    cinfo.image_height = static_cast<JDIMENSION>(kind.height);
    cinfo.input_components = kind.components;
    // Two components have no known colour space, so they are fed in as JCS_UNKNOWN and stored the
    // same way.
    cinfo.in_color_space = kind.components == 1   ? JCS_GRAYSCALE
                           : kind.components == 3 ? JCS_RGB
                           : kind.components == 4 ? JCS_CMYK
                                                  : JCS_UNKNOWN;
    jpeg_set_defaults(&cinfo);
    // Must come after jpeg_set_defaults, because it resets the component count and sampling for
    // the stored colour space. The sampling factors are overwritten just below.
    jpeg_set_colorspace(&cinfo, kind.stored);
    // TRUE forces baseline quantisation tables, which limits each value to 8 bits.
    jpeg_set_quality(&cinfo, 75, TRUE);
    cinfo.comp_info[0].h_samp_factor = kind.hSample;
    cinfo.comp_info[0].v_samp_factor = kind.vSample;
    // Only the first component keeps the kind's sampling. For "baseline-411" that makes luma 4 x 1
    // and chroma 1 x 1.
    for (int c = 1; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.arith_code = kind.arithmetic ? TRUE : FALSE;
    cinfo.optimize_coding = kind.optimize ? TRUE : FALSE;
    cinfo.restart_in_rows = kind.restartRows;
    if (kind.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<unsigned char> samples = pattern(kind.width, kind.height, kind.components);
    // Each row points into the sample buffer. The const_cast is there because JSAMPROW is
    // non-const, though the compressor only reads rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPLE*>(samples.data() + static_cast<std::size_t>(cinfo.next_scanline) *
                                                      kind.width * kind.components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    // Some sizes are deliberately not multiples of the MCU, which is 16 x 16 with 2 x 2 luma.
    // "odd-7x5" and "odd-1x1" are smaller than a single MCU, so only partial blocks are coded.
    const Kind kinds[] = {
        {"baseline-420", 32, 24, 3, JCS_YCbCr, 2, 2, false, false, 0, false},
        {"baseline-422", 24, 16, 3, JCS_YCbCr, 2, 1, false, false, 0, false},
        {"baseline-444", 16, 16, 3, JCS_YCbCr, 1, 1, false, false, 0, false},
        {"baseline-411", 40, 8, 3, JCS_YCbCr, 4, 1, false, false, 0, false},
        {"baseline-440", 16, 24, 3, JCS_YCbCr, 1, 2, false, false, 0, false},
        {"odd-1x1", 1, 1, 3, JCS_YCbCr, 2, 2, false, false, 0, false},
        {"odd-7x5", 7, 5, 3, JCS_YCbCr, 2, 2, false, false, 0, false},
        {"odd-17x33", 17, 33, 3, JCS_YCbCr, 2, 2, false, false, 0, false},
        {"wide-131x9", 131, 9, 3, JCS_YCbCr, 2, 2, false, false, 0, true},
        {"tall-9x105", 9, 105, 3, JCS_YCbCr, 2, 2, false, false, 0, true},
        {"rgb-stored", 16, 8, 3, JCS_RGB, 1, 1, false, false, 0, false},
        {"progressive-420", 32, 24, 3, JCS_YCbCr, 2, 2, true, false, 0, false},
        {"progressive-444", 17, 9, 3, JCS_YCbCr, 1, 1, true, false, 0, false},
        {"grey", 24, 16, 1, JCS_GRAYSCALE, 1, 1, false, false, 0, false},
        {"grey-progressive", 19, 13, 1, JCS_GRAYSCALE, 1, 1, true, false, 0, false},
        {"cmyk", 16, 16, 4, JCS_CMYK, 1, 1, false, false, 0, false},
        {"ycck", 16, 16, 4, JCS_YCCK, 2, 2, false, false, 0, false},
        {"two-components", 8, 8, 2, JCS_UNKNOWN, 1, 1, false, false, 0, false},
        {"restart-rows", 32, 48, 3, JCS_YCbCr, 2, 2, false, false, 1, false},
        {"restart-progressive", 32, 32, 3, JCS_YCbCr, 2, 2, true, false, 1, false},
        {"arithmetic", 24, 16, 3, JCS_YCbCr, 2, 2, false, true, 0, false},
        {"arithmetic-progressive", 24, 16, 3, JCS_YCbCr, 2, 2, true, true, 0, false},
    };
    // The first kind that cannot be written stops the program with status 1.
    for (const Kind& kind : kinds) {
        if (!write(argv[1], kind)) {
            std::fprintf(stderr, "make_seeds: cannot write %s\n", kind.name);
            return 1;
        }
    }
    return 0;
}
