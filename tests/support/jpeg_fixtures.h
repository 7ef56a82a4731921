#pragma once

#include "album/raster.h"
#include "host_files.h"

#include <cstdint>
#include <string>
#include <vector>

// Pictures made with libjpeg for the thumbnail and preview tests, and plain decodes to check
// what came out.
namespace ombrel::fixtures {

// Luma sampling factors 2x2, 2x1, 1x1, 1x2 and 4x2 (the last one a factor of 4, which few
// encoders write).
enum class Subsampling { s420, s422, s444, s440, s410 };

struct JpegOptions {
    Subsampling subsampling = Subsampling::s420;
    int quality = 90;
    bool progressive = false;
    int restartRows = 0; // a restart marker every this many MCU rows
};

// Deterministic content that varies in every direction and channel, so a wrong sampled pixel
// or a swapped channel shows.
RgbImage patternImage(int width, int height);
RgbImage solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

std::string encodeRgb(const RgbImage& image, const JpegOptions& options = {});
std::string encodeGrey(int width, int height, const std::vector<std::uint8_t>& samples,
                       const JpegOptions& options = {});
// Samples are C, M, Y, K per pixel as stored (Adobe's inverted convention: 255 = no ink).
// `ycck` stores them transformed to YCCK. Both get an Adobe marker.
std::string encodeCmyk(int width, int height, const std::vector<std::uint8_t>& samples, bool ycck,
                       const JpegOptions& options = {});
// `image` in inverted CMYK with the brightness in K: K = max(R, G, B), C = R * 255 / K, ...
std::vector<std::uint8_t> invertedCmykOf(const RgbImage& image);
// A picture of two components, which no RGB conversion handles.
std::string encodeTwoComponents(int width, int height);

// Decoded as the thumbnail maker decodes (float DCT; greyscale through the 236-level quantiser;
// CMYK/YCCK as stored), but the whole raster at once.
struct FullDecode {
    int width = 0;
    int height = 0;
    int components = 0; // 3 RGB, 1 grey map index, 4 CMYK
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> greyMap;
};
FullDecode decodeFull(const std::string& jpeg);

// The expected drawing of a picture into the rectangle (left, top, width, height) of `target`:
// the whole decoded raster sampled nearest-neighbour, each pixel from the one under its centre.
void drawSampled(const FullDecode& decoded, RgbImage& target, int left, int top, int width,
                 int height);
// The decoded picture as its EXIF orientation (1..8) displays it.
FullDecode displayedAs(const FullDecode& stored, int orientation);

// A plain RGB decode (default parameters) to look at an encoded thumbnail.
RgbImage decodeRgb(const std::string& jpeg);

// The marker segments of a JPEG file, up to and including SOS, then EOI.
struct Segment {
    std::uint8_t marker = 0;        // second byte: 0xD8 SOI, 0xE0 APP0, ...
    std::vector<std::uint8_t> data; // payload after the length field
    std::size_t offset = 0;         // of the FF byte
};
struct Layout {
    std::vector<Segment> segments;           // SOI ... SOS
    std::size_t entropyStart = 0;            // first byte after the SOS header
    std::vector<std::uint8_t> markersInData; // markers met after SOS (RSTn, EOI, ...)
};
Layout parseLayout(const std::string& jpeg);

// The picture with its frame header claiming another size; the data stay those of the picture.
std::string claimingSize(std::string jpeg, int width, int height);
// A picture with `extra` more copies of its last scan header, each with no data: every one costs
// a progressive decoder a pass over all coefficients.
std::string withRepeatedLastScan(std::string jpeg, int extra);

// EXIF data as a TIFF block (the payload of an APP1 Exif segment) in little- or big-endian
// order: IFD0 with the Orientation tag when `orientation` is not 0, and an Exif IFD with
// DateTimeOriginal when `taken` ("YYYY:MM:DD HH:MM:SS") is not empty.
std::string exifTiff(int orientation, const std::string& taken = "", bool bigEndian = false);
// The picture with an APP1 segment "Exif\0\0" + `tiff` right after SOI.
std::string withExif(const std::string& jpeg, const std::string& tiff);
// The picture turned losslessly by jpegtran with `arguments` ("-rotate 90", "-transpose", ...);
// empty when jpegtran is missing or cannot turn it exactly.
std::string turnedByJpegtran(const std::string& jpeg, const std::string& arguments);

// The fixtures' helpers for host files are the tests' own.
using test::hostExists;
using test::readHostFile;
using test::TempDir;
using test::writeHostFile;

} // namespace ombrel::fixtures
