#pragma once

// Stills and clips made by the tests from generated frames with the system's tools (ffmpeg,
// heif-enc, exiftool), so that no binary fixture lives in the repository. Each is made once per
// process and kept.
#include "host_files.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace ombrel::test {

// Runs a shell command line; a fixture that cannot be made stops the test that wanted it.
inline void runTool(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("cannot make a fixture: " + command);
}

// A still of ffmpeg's test pattern at width x height: format "png", "webp", "heic" or "avif".
// `exifArgs`: exiftool arguments written into it afterwards ("-Orientation#=6"), PNG and WebP.
inline std::string stillFixture(const std::string& format, int width, int height,
                                const std::string& exifArgs = {}) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    const std::string key =
        format + " " + std::to_string(width) + "x" + std::to_string(height) + " " + exifArgs;
    std::lock_guard lock(mutex);
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    TempDir dir;
    const std::string png = dir / "frame.png";
    runTool("ffmpeg -v error -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
            std::to_string(height) + ":rate=1 -frames:v 1 -pix_fmt rgb24 -y " + png);
    std::string out = png;
    if (format == "webp") {
        out = dir / "still.webp";
        runTool("ffmpeg -v error -i " + png + " -lossless 1 -y " + out);
    } else if (format == "heic" || format == "avif") {
        out = dir / ("still." + format);
        runTool("heif-enc " + std::string(format == "avif" ? "-A " : "") + "-q 90 -o " + out + " " +
                png);
    }
    if (!exifArgs.empty())
        runTool("exiftool -q -overwrite_original " + exifArgs + " " + out);
    return made[key] = readHostFile(out);
}

// A clip of `seconds` of ffmpeg's test pattern at width x height and 10 frames a second, as
// `file` ("clip.mp4", "clip.webm", "clip.mov") with the `codec` ffmpeg names ("libx264",
// "libvpx", "libx265"). `inputArgs` replace the pattern's input; `remuxArgs` are given to a
// second pass that copies the stream ("-metadata:s:v:0 rotate=90", which only a copy writes).
inline std::string clipFixture(const std::string& file, const std::string& codec, int width,
                               int height, int seconds = 2, const std::string& remuxArgs = {},
                               const std::string& inputArgs = {}) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string key = file + codec + size + std::to_string(seconds) + remuxArgs + inputArgs;
    std::lock_guard lock(mutex);
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    TempDir dir;
    const std::string out = dir / file;
    const std::string input = inputArgs.empty() ? "-f lavfi -i testsrc=size=" + size +
                                                      ":rate=10:duration=" + std::to_string(seconds)
                                                : inputArgs;
    const std::string encoded = remuxArgs.empty() ? out : dir / ("encoded-" + file);
    runTool("ffmpeg -v error " + input + " -c:v " + codec + " -pix_fmt yuv420p -threads 1 -y " +
            encoded);
    if (!remuxArgs.empty())
        runTool("ffmpeg -v error -i " + encoded + " -c copy " + remuxArgs + " -y " + out);
    return made[key] = readHostFile(out);
}

// The test pattern itself, as the PNG the other stills are made from.
inline std::string patternPng(int width, int height) {
    return stillFixture("png", width, height);
}

} // namespace ombrel::test
