#include "cli/options.h"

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

// One folder level below the album folder. Empty would be the album folder itself, where a copy
// can land on a picture of the user's.
std::string folderName(const std::string& option, const std::string& value) {
    if (value.empty() || value.find_first_of("/\\") != std::string::npos || value == "." ||
        value == "..")
        throw UsageError{option + " takes the name of one folder, not '" + value + "'"};
    return value;
}

struct OptionEntry {
    const char* name;
    bool takesValue;
    // `value` is empty for an option that takes none.
    void (*apply)(Options& options, const std::string& name, const std::string& value);
    std::string usage; // the left column of the help; empty: not listed on its own
    std::string help;
};

const std::vector<OptionEntry>& optionTable() {
    using S = const std::string&;
    static const AlbumSettings defaults;
    static const std::vector<OptionEntry> table = {
        {"--album", true, [](Options& o, S, S v) { o.album = v; }, "--album DIR",
         "album folder (default: SOURCE)"},
        {"--title", true, [](Options& o, S, S v) { o.title = v; }, "--title TEXT",
         "album title (default: the name of SOURCE)"},
        {"--hide-title", false, [](Options& o, S, S) { o.settings.showTitle = false; },
         "--hide-title", "no title row on the index page"},
        {"--no-copy", false, [](Options& o, S, S) { o.settings.copyPictures = false; }, "--no-copy",
         "do not copy the pictures into the image subfolder"},
        {"--subfolder", true,
         [](Options& o, S n, S v) { o.settings.imageSubfolder = folderName(n, v); },
         "--subfolder NAME", "image subfolder name (default: " + defaults.imageSubfolder + ")"},
        {"--no-redirect", false, [](Options& o, S, S) { o.settings.redirectPage = false; },
         "--no-redirect", "no redirecting index.html in the image subfolder"},
        {"--keep-spaces", false, [](Options& o, S, S) { o.settings.convertSpaces = false; },
         "--keep-spaces", "do not convert spaces in file names"},
        {"--per-row", true,
         [](Options& o, S n, S v) {
             o.settings.picturesPerRow = parseInt(n, v, kMinPicturesPerRow, kMaxPicturesPerRow);
         },
         "--per-row N",
         "pictures per row, " + std::to_string(kMinPicturesPerRow) + " to " +
             std::to_string(kMaxPicturesPerRow) +
             " (default: " + std::to_string(defaults.picturesPerRow) + ")"},
        {"--font-face", true,
         [](Options& o, S n, S v) { o.settings.fontFace = oneOf(n, v, kFontFaces, false); },
         "--font-face TEXT", "headline font (default: " + defaults.fontFace + ")"},
        {"--font-size", true,
         [](Options& o, S n, S v) { o.settings.fontSize = oneOf(n, v, kFontSizes, true); },
         "--font-size TEXT",
         "headline size, or \"\" for none (default: " + defaults.fontSize + ")"},
        {"--text-color", true, [](Options& o, S, S v) { o.settings.textColor = v; },
         "--text-color TEXT", "headline colour (default: " + defaults.textColor + ")"},
        {"--background", true, [](Options& o, S, S v) { o.settings.backgroundColor = v; },
         "--background TEXT", "page background colour (default: " + defaults.backgroundColor + ")"},
        {"--full", false, [](Options& o, S, S) { o.full = true; }, "--full",
         "make every file anew, reusing nothing from the last run"},
        {"--open", false, [](Options& o, S, S) { o.openAlbum = true; }, "--open",
         "open index.html in the default browser once the album is written"},
        {"--auto-orient", false, [](Options& o, S, S) { o.settings.autoOrient = true; },
         "--auto-orient", "thumbnails upright as the pictures' EXIF orientation says"},
        {"--sort", true,
         [](Options& o, S n, S v) {
             const auto order = pictureOrderNamed(v);
             if (!order)
                 throw UsageError{n + " takes name, natural, taken or modified, not '" + v + "'"};
             o.order = *order;
         },
         "--sort ORDER",
         "picture order: name (default), natural (IMG_2 before IMG_10), taken (EXIF date, else "
         "file time) or modified"},
        {"--exclude", true, [](Options& o, S, S v) { o.excluded.push_back(v); }, "--exclude NAME",
         "leave this listed picture out (repeatable); with --recursive a\n"
         "                      path below SOURCE, of a picture or a folder"},
        {"--recursive", false, [](Options& o, S, S) { o.recursive = true; }, "--recursive",
         "every subfolder that holds pictures becomes an album of its own,\n"
         "                      in the same place under the album folder, linked from the\n"
         "                      album above it"},
        {"--style", true,
         [](Options& o, S n, S v) {
             o.settings.style =
                 oneOf(n, v, kStyles, false) == "modern" ? PageStyle::Modern : PageStyle::Classic;
         },
         "--style STYLE",
         "classic (default), or modern: HTML5 pages for phones and big\n"
         "                      folders"},
        {"--display-size", true,
         [](Options& o, S n, S v) {
             o.settings.displaySize = parseInt(n, v, kMinDisplaySize, kMaxDisplaySize);
         },
         "--display-size N",
         "with --style modern: picture pages show a copy of at most N pixels\n"
         "                      on the long side (240 to 16384), linking the original"},
        {"--captions", false, [](Options& o, S, S) { o.settings.showCaptions = true; },
         "--captions",
         "each picture's caption under it: from PICTURE.txt beside it, else\n"
         "                      from its XMP, IPTC or EXIF description"},
        {"--description", true, [](Options& o, S, S v) { o.settings.description = v; },
         "--description TEXT",
         "with --captions: a line under the album title (default: the first\n"
         "                      paragraph of album.txt in SOURCE)"},
        {"--strip-location", false, [](Options& o, S, S) { o.settings.stripLocation = true; },
         "--strip-location",
         "copies without GPS positions, serial numbers, the owner's name and\n"
         "                      the EXIF thumbnail (originals are never changed)"},
        {"--jobs", true, [](Options& o, S n, S v) { o.jobs = parseInt(n, v, 1, 1024); }, "--jobs N",
         "worker threads for thumbnails (default: all cores)"},
        {"--check", false, [](Options& o, S, S) { o.check = true; }, "--check",
         "report what the run would meet and write nothing; exit 1 when\n"
         "                      there is something to report"},
        {"--quiet", false, [](Options& o, S, S) { o.quiet = true; }, "--quiet",
         "no progress line and no closing summary"},
        {"--help", false, [](Options& o, S, S) { o.help = true; }, "--help, --version", ""},
        {"--version", false, [](Options& o, S, S) { o.version = true; }, "", ""},
    };
    return table;
}

const OptionEntry* findOption(const std::string& name) {
    const auto& table = optionTable();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const OptionEntry& entry) { return name == entry.name; });
    return it == table.end() ? nullptr : &*it;
}

bool isOption(const std::string& argument) {
    return argument.size() >= 2 && argument.compare(0, 2, "--") == 0;
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyPositional || !isOption(argument)) {
            if (!onlyPositional && argument.size() > 1 && argument[0] == '-')
                throw UsageError{"unknown option '" + argument + "'"};
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyPositional = true;
            continue;
        }
        const std::size_t eq = argument.find('=');
        const bool hasInlineValue = eq != std::string::npos;
        const std::string name = argument.substr(0, eq);
        const OptionEntry* entry = findOption(name);
        if (!entry)
            throw UsageError{"unknown option '" + name + "'"};
        std::string value;
        if (!entry->takesValue) {
            if (hasInlineValue)
                throw UsageError{"option '" + name + "' takes no value"};
        } else if (hasInlineValue) {
            value = argument.substr(eq + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            throw UsageError{"option '" + name + "' needs a value"};
        }
        entry->apply(options, name, value);
    }
    if (options.help || options.version)
        return options;
    if (options.settings.displaySize > 0 && options.settings.style != PageStyle::Modern)
        throw UsageError{"--display-size needs --style modern"};
    if (positional.empty())
        throw UsageError{"missing SOURCE, the folder of pictures"};
    if (positional.size() > 1)
        throw UsageError{"only one SOURCE folder may be given, not '" + positional[1] + "' too"};
    options.source = positional.front();
    return options;
}

std::string helpText() {
    constexpr std::size_t kUsageColumn = 20;
    std::string text = "Usage: ombrel-album [OPTIONS] SOURCE\n"
                       "Writes a web photo album of the JPEG pictures in the folder SOURCE.\n"
                       "\n";
    for (const OptionEntry& entry : optionTable()) {
        if (entry.usage.empty())
            continue;
        text += "  " + entry.usage;
        if (!entry.help.empty())
            text += std::string(kUsageColumn - entry.usage.size(), ' ') + entry.help;
        text += "\n";
    }
    text += "\nFont faces:\n";
    for (const char* face : kFontFaces)
        text += std::string("  ") + face + "\n";
    text += "Font sizes:\n ";
    for (const char* size : kFontSizes)
        text += std::string(" ") + size;
    text += "\n\nExit status: 0 the album is written; 1 the run stopped on an error, or --check\n"
            "found something to report; 2 bad usage.\n";
    return text;
}

std::vector<std::string> optionNames() {
    std::vector<std::string> names;
    for (const OptionEntry& entry : optionTable())
        names.emplace_back(entry.name);
    return names;
}

} // namespace ombrel::cli
