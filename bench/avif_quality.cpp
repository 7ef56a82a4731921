// AVIF against the JPEG display copies at equal butteraugli 3-norm. For each picture: the display
// copy's pixels (decoded, averaged, as the album makes them), its JPEG copy, and AVIF copies at
// each quantizer, every one scored against those pixels by butteraugli_main (libjxl-devtools).
// Prints one line a picture and a copy, for bench/avif.sh to sum up:
//   jpeg NAME BYTES PNORM SECONDS | avif NAME QUANTIZER BYTES PNORM SECONDS
// and first the AVIF settings: encoding SHAPE.
//
//   avif_quality LONG_SIDE SPEED "Q1 Q2 ..." PICTURE...
#include "album/avif_encoder.h"
#include "album/display_copy.h"
#include "album/jpeg_decoder.h"

#include <avif/avif.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ombrel;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writePpm(const std::string& path, const RgbImage& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
}

RgbImage decodeAvif(const std::string& bytes) {
    avifDecoder* decoder = avifDecoderCreate();
    avifImage* yuv = avifImageCreateEmpty();
    RgbImage image;
    if (avifDecoderReadMemory(decoder, yuv, reinterpret_cast<const uint8_t*>(bytes.data()),
                              bytes.size()) == AVIF_RESULT_OK) {
        image = RgbImage(static_cast<int>(yuv->width), static_cast<int>(yuv->height));
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, yuv);
        rgb.format = AVIF_RGB_FORMAT_RGB;
        rgb.depth = 8;
        rgb.pixels = image.pixels.data();
        rgb.rowBytes = yuv->width * 3;
        avifImageYUVToRGB(yuv, &rgb);
    }
    avifImageDestroy(yuv);
    avifDecoderDestroy(decoder);
    return image;
}

// butteraugli_main's 3-norm of `distorted` against `reference`; -1 when it fails.
double pnorm(const std::string& reference, const std::string& distorted) {
    const std::string command =
        "butteraugli_main '" + reference + "' '" + distorted + "' --pnorm 3 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[256];
    double value = -1;
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, "3-norm: %lf", &value) == 1)
            break;
    pclose(pipe);
    return value;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: avif_quality LONG_SIDE SPEED \"Q1 Q2 ...\" PICTURE...\n";
        return 2;
    }
    const int longSide = std::atoi(argv[1]);
    const int speed = std::atoi(argv[2]);
    std::vector<int> quantizers;
    std::istringstream list(argv[3]);
    for (int q; list >> q;)
        quantizers.push_back(q);
    char folder[] = "/tmp/ombrel-avif-quality-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string work = folder;
    for (int i = 4; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string name = path.substr(path.rfind('/') + 1);
        const std::string jpeg = readFile(path);
        const PixelSize size = displayCopySize(jpegFrameSize(jpeg), longSide);
        ReducedCopies copies(jpeg, {size});
        copies.decode();
        auto start = std::chrono::steady_clock::now();
        const std::string jpegCopy = copies.encode().front();
        const double jpegSeconds = since(start);
        const std::string reference = work + "/reference.ppm";
        writePpm(reference, copies.pixels(0));
        std::ofstream(work + "/copy.jpg", std::ios::binary) << jpegCopy;
        std::cout << "jpeg " << name << " " << jpegCopy.size() << " "
                  << pnorm(reference, work + "/copy.jpg") << " " << jpegSeconds << std::endl;
        for (const int q : quantizers) {
            AvifEncoding encoding;
            encoding.quantizer = q;
            encoding.speed = speed;
            // AVIF_444=1: 4:4:4; AVIF_AOM="key=value key=value": the aom encoder's options in
            // place of the album's (AVIF_AOM= for none).
            encoding.fullChroma = std::getenv("AVIF_444") && *std::getenv("AVIF_444") == '1';
            if (const char* depth = std::getenv("AVIF_DEPTH"))
                encoding.depth = std::atoi(depth);
            if (const char* options = std::getenv("AVIF_AOM")) {
                encoding.aomOptions.clear();
                std::istringstream words(options);
                for (std::string word; words >> word;)
                    if (const std::size_t at = word.find('='); at != std::string::npos)
                        encoding.aomOptions.emplace_back(word.substr(0, at), word.substr(at + 1));
            }
            if (i == 4 && q == quantizers.front())
                std::cout << "encoding " << avifEncodingShape(encoding) << std::endl;
            start = std::chrono::steady_clock::now();
            const std::string avif = encodeAvif(copies.pixels(0), encoding);
            const double seconds = since(start);
            writePpm(work + "/copy.ppm", decodeAvif(avif));
            std::cout << "avif " << name << " " << q << " " << avif.size() << " "
                      << pnorm(reference, work + "/copy.ppm") << " " << seconds << std::endl;
        }
    }
    std::remove((work + "/reference.ppm").c_str());
    std::remove((work + "/copy.jpg").c_str());
    std::remove((work + "/copy.ppm").c_str());
    rmdir(folder);
    return 0;
}
