/*
 * Turns a picture's camera settings and date taken into the lines of text a modern picture page
 * lists under it. Small helpers format rationals, exposure times and zero-padded fields, and each
 * line is added only when its value is present.
 */
#include "album/picture_details.h"

#include <cmath>
#include <cstdio>

namespace ombrel {

namespace {

// At most one decimal, and none when it is whole: "50", "4.5".
std::string decimal(double value) {
    char text[32];
    // Rounding to tenths first decides the form: 4.96 becomes 5.0 and prints "5", while 4.54
    // becomes 4.5 and prints "4.5".
    const double rounded = std::round(value * 10) / 10;
    if (rounded == std::floor(rounded))
        std::snprintf(text, sizeof text, "%.0f", rounded);
    else
        std::snprintf(text, sizeof text, "%.1f", rounded);
    return text;
}

double valueOf(std::pair<std::uint32_t, std::uint32_t> rational) {
    // Every caller checks present first, so the denominator is never zero here.
    return static_cast<double>(rational.first) / rational.second;
}

bool present(std::pair<std::uint32_t, std::uint32_t> rational) {
    return rational.first > 0 && rational.second > 0;
}

// A short time as the fraction a camera shows it ("1/250 s"), a long one in seconds ("2 s").
std::string exposureText(std::pair<std::uint32_t, std::uint32_t> time) {
    const double seconds = valueOf(time);
    // From 0.3 s up, the seconds print; below that, the rounded reciprocal does: 1/250 is 0.004,
    // printed "1/250 s".
    if (seconds >= 0.3)
        return decimal(seconds) + " s";
    return "1/" + std::to_string(static_cast<long long>(std::llround(1 / seconds))) + " s";
}

std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

} // namespace

std::vector<std::string> pictureDetails(const PictureMetadata& metadata) {
    std::vector<std::string> details;
    // The prefix check is case-sensitive: make "Canon" with model "Canon EOS R5" gives the model
    // alone, and with model "EOS R5" gives both joined.
    const CameraSettings& camera = metadata.camera;
    // Most cameras repeat their make at the start of the model.
    if (!camera.model.empty() && !camera.make.empty() &&
        camera.model.compare(0, camera.make.size(), camera.make) != 0)
        details.push_back(camera.make + " " + camera.model);
    else if (!camera.model.empty() || !camera.make.empty())
        details.push_back(camera.model.empty() ? camera.make : camera.model);
    if (!camera.lens.empty())
        details.push_back(camera.lens);
    if (present(camera.focalLength))
        details.push_back(decimal(valueOf(camera.focalLength)) + " mm");
    if (present(camera.exposureTime))
        details.push_back(exposureText(camera.exposureTime));
    if (present(camera.fNumber))
        details.push_back("f/" + decimal(valueOf(camera.fNumber)));
    if (camera.iso > 0)
        details.push_back("ISO " + std::to_string(camera.iso));
    // Seconds are left out, and month, day, hour and minute are padded to two digits, so 7 shows
    // as "07".
    if (const auto& taken = metadata.taken)
        details.push_back(std::to_string(taken->year) + "-" + twoDigits(taken->month) + "-" +
                          twoDigits(taken->day) + " " + twoDigits(taken->hour) + ":" +
                          twoDigits(taken->minute));
    return details;
}

} // namespace ombrel
