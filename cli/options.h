#pragma once

#include <string>
#include <vector>

namespace ombrel::cli {

struct Options {
    std::string source; // host folder
    std::string album;  // host folder; empty: the source folder
    bool haveTitle = false;
    std::string title;
    bool hideTitle = false;
    bool noCopy = false;
    std::string subfolder = "images";
    bool noRedirect = false;
    bool keepSpaces = false;
    int perRow = 4;
    std::string fontFace;
    std::string fontSize;
    std::string textColor = "#000000";
    std::string background = "#FFFFFF";
    std::vector<std::string> excluded;
    bool modern = false;  // --style modern
    int displaySize = 0; // --display-size N; 0: none
    int jobs = 0; // 0: every core
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct UsageError {
    std::string reason;
};

// Throws UsageError with a one-line reason.
Options parseOptions(const std::vector<std::string>& arguments);

std::string helpText();

} // namespace ombrel::cli
