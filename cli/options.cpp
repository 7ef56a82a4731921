#include "cli/options.h"

#include "album/settings.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace ombrel::cli {

namespace {

constexpr std::array<const char*, 2> kStyles = {"classic", "modern"};

int parseInt(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError{option + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'"};
    return value;
}

template <typename Entries>
std::string oneOf(const std::string& option, const std::string& value, const Entries& entries,
                  bool emptyAllowed) {
    if (emptyAllowed && value.empty())
        return value;
    if (std::find(entries.begin(), entries.end(), value) == entries.end())
        throw UsageError{option + " must be one of the listed entries (see --help), not '" + value +
                         "'"};
    return value;
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    options.fontFace = kFontFaces[kDefaultFontFaceIndex];
    options.fontSize = kFontSizes[kDefaultFontSizeIndex];
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (onlyPositional || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            if (!onlyPositional && argument.size() > 1 && argument[0] == '-')
                throw UsageError{"unknown option '" + argument + "'"};
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyPositional = true;
            continue;
        }
        std::string inlineValue;
        bool hasInlineValue = false;
        if (const auto eq = argument.find('='); eq != std::string::npos) {
            inlineValue = argument.substr(eq + 1);
            argument = argument.substr(0, eq);
            hasInlineValue = true;
        }
        const auto value = [&]() -> std::string {
            if (hasInlineValue)
                return inlineValue;
            if (i + 1 >= arguments.size())
                throw UsageError{"option '" + argument + "' needs a value"};
            return arguments[++i];
        };
        const auto flag = [&](bool& target) {
            if (hasInlineValue)
                throw UsageError{"option '" + argument + "' takes no value"};
            target = true;
        };
        if (argument == "--album")
            options.album = value();
        else if (argument == "--title")
            options.title = value(), options.haveTitle = true;
        else if (argument == "--hide-title")
            flag(options.hideTitle);
        else if (argument == "--no-copy")
            flag(options.noCopy);
        else if (argument == "--subfolder")
            options.subfolder = value();
        else if (argument == "--no-redirect")
            flag(options.noRedirect);
        else if (argument == "--keep-spaces")
            flag(options.keepSpaces);
        else if (argument == "--per-row")
            options.perRow = parseInt(argument, value(), kMinPicturesPerRow, kMaxPicturesPerRow);
        else if (argument == "--font-face")
            options.fontFace = oneOf(argument, value(), kFontFaces, false);
        else if (argument == "--font-size")
            options.fontSize = oneOf(argument, value(), kFontSizes, true);
        else if (argument == "--text-color")
            options.textColor = value();
        else if (argument == "--background")
            options.background = value();
        else if (argument == "--exclude")
            options.excluded.push_back(value());
        else if (argument == "--style")
            options.modern = oneOf(argument, value(), kStyles, false) == "modern";
        else if (argument == "--display-size")
            options.displaySize = parseInt(argument, value(), kMinDisplaySize, kMaxDisplaySize);
        else if (argument == "--jobs")
            options.jobs = parseInt(argument, value(), 1, 1024);
        else if (argument == "--quiet")
            flag(options.quiet);
        else if (argument == "--help")
            flag(options.help);
        else if (argument == "--version")
            flag(options.version);
        else
            throw UsageError{"unknown option '" + argument + "'"};
    }
    if (options.help || options.version)
        return options;
    if (options.displaySize > 0 && !options.modern)
        throw UsageError{"--display-size needs --style modern"};
    if (positional.empty())
        throw UsageError{"missing SOURCE, the folder of pictures"};
    if (positional.size() > 1)
        throw UsageError{"only one SOURCE folder may be given, not '" + positional[1] + "' too"};
    options.source = positional.front();
    return options;
}

std::string helpText() {
    std::string text =
        "Usage: ombrel-album [OPTIONS] SOURCE\n"
        "Writes a web photo album of the JPEG pictures in the folder SOURCE.\n"
        "\n"
        "  --album DIR         album folder (default: SOURCE)\n"
        "  --title TEXT        album title (default: the name of SOURCE)\n"
        "  --hide-title        no title row on the index page\n"
        "  --no-copy           do not copy the pictures into the image subfolder\n"
        "  --subfolder NAME    image subfolder name (default: images)\n"
        "  --no-redirect       no redirecting index.html in the image subfolder\n"
        "  --keep-spaces       do not convert spaces in file names\n"
        "  --per-row N         pictures per row, 2 to 10 (default: 4)\n"
        "  --font-face TEXT    headline font (default: Verdana, Arial, Helvetica, sans-serif)\n"
        "  --font-size TEXT    headline size, or \"\" for none (default: 4)\n"
        "  --text-color TEXT   headline colour (default: #000000)\n"
        "  --background TEXT   page background colour (default: #FFFFFF)\n"
        "  --exclude NAME      leave this listed picture out (repeatable)\n"
        "  --style STYLE       classic (default), or modern: HTML5 pages for phones and big\n"
        "                      folders\n"
        "  --display-size N    with --style modern: picture pages show a copy of at most N pixels\n"
        "                      on the long side (240 to 16384), linking the original\n"
        "  --jobs N            worker threads for thumbnails (default: all cores)\n"
        "  --quiet             no progress output\n"
        "  --help, --version\n"
        "\nFont faces:\n";
    for (const char* face : kFontFaces)
        text += std::string("  ") + face + "\n";
    text += "Font sizes:\n ";
    for (const char* size : kFontSizes)
        text += std::string(" ") + size;
    text += "\n\nExit status: 0 the album is written; 1 the run stopped on an error; 2 bad usage.\n";
    return text;
}

} // namespace ombrel::cli
