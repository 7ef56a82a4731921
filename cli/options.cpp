/*
 * Parses the command line into Options and writes the --help text, both from one option table. The
 * table is built once, on first use: one entry for each setting row that has a flag, with the
 * command line's own options placed after the setting their `after` field names, so lookup order
 * and --help order are the same. parseOptions walks the arguments and looks up each "--name". It
 * takes the value after "=" or from the next argument, then calls the entry's apply. Once every
 * argument is applied, it checks the rules between options and requires exactly one SOURCE. Bad
 * usage throws UsageError with a one-line reason.
 */
#include "cli/options.h"

#include "album/link_preview.h"
#include "selection/settings_table.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>
#include <stdexcept>
#include <string_view>

namespace ombrel::cli {

namespace {

// from_chars must use up the whole text, so "12x", "" and "+5" fail, as does a number too large
// for int. Both bounds are inclusive: parseInt("--jobs", "0", 1, 1024) throws "--jobs takes a
// whole number from 1 to 1024, not '0'".
int parseInt(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError{option + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'"};
    return value;
}

// One folder level below the album folder. Empty would be the album folder itself, where a copy
// can land on a picture of the user's.
std::string folderName(const std::string& option, const std::string& value) {
    // Both separators are refused, so "a\b" fails just as "a/b" does.
    if (value.empty() || value.find_first_of("/\\") != std::string::npos || value == "." ||
        value == "..")
        throw UsageError{option + " takes the name of one folder, not '" + value + "'"};
    return value;
}

// One row of the table that parsing, helpText and optionNames all read. findOption matches `name`
// exactly, and `takesValue` decides whether parseOptions reads a value for it.
struct OptionEntry {
    const char* name;
    bool takesValue;
    // `value` is empty for an option that takes none.
    std::function<void(Options& options, const std::string& name, const std::string& value)> apply;
    // "--version" has an empty usage, so it appears only on the "--help, --version" line.
    std::string usage; // the left column of the help; empty: not listed on its own
    std::string help;
};

// Turns an option's value into the setting for that row, checking the value by the row's kind.
void applySetting(const SettingRow& row, AlbumSettings& settings, const std::string& name,
                  const std::string& value) {
    switch (row.kind) {
    case SettingKind::Switch:
        // Sets the opposite of the setting's default instead of true, so the flag always moves the
        // setting away from its default. Giving the flag twice leaves the same result.
        setSwitch(row, settings, !switchOf(row, AlbumSettings{}));
        break;
    case SettingKind::Number:
        setNumber(row, settings, parseInt(name, value, row.low, row.high));
        break;
    case SettingKind::Text:
        setText(row, settings, value);
        break;
    case SettingKind::FolderName:
        setText(row, settings, folderName(name, value));
        break;
    case SettingKind::Entry: {
        // A negative index means no entry matched. It is let through only when the row allows none
        // and the value is empty, and it then goes on to setEntry as it is.
        const int index = findEntry(row, value);
        if (index < 0 && !(row.noneAllowed && value.empty()))
            throw UsageError{name + " must be one of the listed entries (see --help), not '" +
                             value + "'"};
        setEntry(row, settings, index);
        break;
    }
    case SettingKind::FolderPath:
        break; // no row of this kind has an option
    }
}

// The usage column is the flag alone, or the flag, a space and the row's valueName. Every kind
// except Switch takes a value.
OptionEntry settingOption(const SettingRow& row) {
    std::string usage = row.flag;
    if (row.valueName)
        usage += std::string(" ") + row.valueName;
    return {row.flag, row.kind != SettingKind::Switch,
            [&row](Options& o, const std::string& name, const std::string& value) {
                applySetting(row, o.settings, name, value);
            },
            usage, row.help};
}

// An option of the command line alone. --help lists it after the setting whose option is
// `after`; "": before every setting, nullptr: after them all.
struct CommandLineOption {
    const char* after;
    OptionEntry entry;
};

// Built once, on first call. Continuation lines of a help text are indented to the column where
// help texts start, which is two spaces plus kUsageColumn.
const std::vector<CommandLineOption>& commandLineOptions() {
    using S = const std::string&;
    static const std::vector<CommandLineOption> options = {
        {"",
         {"--album", true, [](Options& o, S, S v) { o.album = v; }, "--album DIR",
          "album folder (default: SOURCE)"}},
        {"",
         {"--title", true, [](Options& o, S, S v) { o.title = v; }, "--title TEXT",
          "album title (default: the name of SOURCE)"}},
        {"--background",
         {"--full", false, [](Options& o, S, S) { o.full = true; }, "--full",
          "make every file anew, reusing nothing from the last run"}},
        {"--background",
         {"--open", false, [](Options& o, S, S) { o.openAlbum = true; }, "--open",
          "open index.html in the default browser once the album is written"}},
        {"--auto-orient",
         {"--sort", true,
          [](Options& o, S n, S v) {
              // An empty optional means the word names no picture order.
              const auto order = pictureOrderNamed(v);
              if (!order)
                  throw UsageError{n + " takes name, natural, taken or modified, not '" + v + "'"};
              o.order = *order;
          },
          "--sort ORDER",
          "picture order: name (default), natural (IMG_2 before IMG_10), taken (EXIF date, else "
          "file time) or modified"}},
        {"--auto-orient",
         {"--exclude", true, [](Options& o, S, S v) { o.excluded.push_back(v); }, "--exclude NAME",
          "leave this listed picture out (repeatable); with --recursive a\n"
          "                      path below SOURCE, of a picture or a folder"}},
        {"--auto-orient",
         {"--recursive", false, [](Options& o, S, S) { o.recursive = true; }, "--recursive",
          "every subfolder that holds pictures becomes an album of its own,\n"
          "                      linked from the album above it: written into the\n"
          "                      subfolder itself when the album folder is SOURCE,\n"
          "                      else in the same place under the album folder"}},
        {nullptr,
         {"--jobs", true, [](Options& o, S n, S v) { o.jobs = parseInt(n, v, 1, 1024); },
          "--jobs N", "worker threads for thumbnails (default: all cores)"}},
        {nullptr,
         {"--check", false, [](Options& o, S, S) { o.check = true; }, "--check",
          "report what the run would meet and write nothing; exit 1 when\n"
          "                      there is something to report"}},
        {nullptr,
         {"--quiet", false, [](Options& o, S, S) { o.quiet = true; }, "--quiet",
          "no progress line and no closing summary"}},
        {nullptr,
         {"--help", false, [](Options& o, S, S) { o.help = true; }, "--help, --version", ""}},
        {nullptr, {"--version", false, [](Options& o, S, S) { o.version = true; }, "", ""}},
    };
    return options;
}

// The settings' options with the command line's own among them, in the order of --help.
std::vector<OptionEntry> makeOptionTable() {
    std::vector<OptionEntry> table;
    std::size_t placed = 0;
    // Comparing pointers first lets nullptr match only nullptr. The string comparison runs only
    // when both are non-null, so "" matches "" even when the literals are different objects. Each
    // match is appended and counted.
    const auto placeAfter = [&](const char* after) {
        for (const CommandLineOption& option : commandLineOptions())
            if (option.after == after ||
                (option.after && after && std::string_view(option.after) == after)) {
                table.push_back(option.entry);
                ++placed;
            }
    };
    placeAfter("");
    for (const SettingRow& row : settingRows()) {
        if (!row.flag)
            continue;
        table.push_back(settingOption(row));
        placeAfter(row.flag);
    }
    placeAfter(nullptr);
    // An `after` that names no setting's flag is never placed, so the count falls short. For
    // example, "--auto-orient" must be the flag of some setting row.
    if (placed != commandLineOptions().size())
        throw std::logic_error("an option of the command line follows no setting's option");
    return table;
}

// Built on first call. Every later lookup and help listing shares this one table.
const std::vector<OptionEntry>& optionTable() {
    static const std::vector<OptionEntry> table = makeOptionTable();
    return table;
}

// Searches the table in order. The pointer it returns points into the static table, so it stays
// valid for the rest of the program.
const OptionEntry* findOption(const std::string& name) {
    const auto& table = optionTable();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const OptionEntry& entry) { return name == entry.name; });
    return it == table.end() ? nullptr : &*it;
}

// A bare "--" passes this test too. parseOptions handles it separately before any lookup.
bool isOption(const std::string& argument) {
    return argument.size() >= 2 && argument.compare(0, 2, "--") == 0;
}

} // namespace

// `given` records which option names appeared, for the checks made after the loop. A repeated
// option is applied again: the last value wins, and --exclude appends each time.
Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> positional;
    std::set<std::string> given;
    bool onlyPositional = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyPositional || !isOption(argument)) {
            // Single-dash arguments such as "-h" are refused as unknown. A lone "-" and anything
            // after "--" are positional.
            if (!onlyPositional && argument.size() > 1 && argument[0] == '-')
                throw UsageError{"unknown option '" + argument + "'"};
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyPositional = true;
            continue;
        }
        // With no "=", substr(0, npos) keeps the whole argument. "--jobs=4" gives the name
        // "--jobs" and the value "4", and "--title=" gives an empty inline value.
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
            // Uses up the next argument, so the loop skips it.
            value = arguments[++i];
            // "--title --check" is far likelier a forgotten title than a title; the "=" form
            // takes any value.
            if (isOption(value))
                throw UsageError{name + " needs a value before '" + value + "'; write " + name +
                                 "=" + value + " for a value that starts with --"};
        } else {
            throw UsageError{"option '" + name + "' needs a value"};
        }
        // apply may throw a UsageError of its own, such as a number out of range or an unknown
        // entry.
        entry->apply(options, name, value);
        given.insert(name);
    }
    // --help and --version skip every later check, including the one for a missing SOURCE, so
    // "ombrel-album --help" succeeds on its own.
    if (options.help || options.version)
        return options;
    // These checks read the final settings, so the order of the flags on the command line does not
    // matter. It only decides which error is reported first.
    if (options.settings.displaySize > 0 && options.settings.style != PageStyle::Modern)
        throw UsageError{"--display-size needs --style modern"};
    if (options.settings.zipDisplayCopies && !options.settings.zip)
        throw UsageError{"--zip-display needs --zip"};
    if (options.settings.showDetails && options.settings.style != PageStyle::Modern)
        throw UsageError{"--details needs --style modern"};
    // The address is checked only when the option was given, and the normalised form from
    // publishedBaseUrl replaces the typed text.
    if (given.count("--base-url")) {
        const std::optional<std::string> base = publishedBaseUrl(options.settings.baseUrl);
        if (!base)
            throw UsageError{"--base-url takes an http or https address, not '" +
                             options.settings.baseUrl + "'"};
        options.settings.baseUrl = *base;
    }
    if (options.settings.avif && options.settings.style != PageStyle::Modern)
        throw UsageError{"--avif needs --style modern"};
    // Checked by whether the option was given, not by its value, because any text is a valid
    // description.
    if (given.count("--description") && !options.settings.showCaptions)
        throw UsageError{"--description needs --captions"};
    // Exactly one positional argument must remain. A second one is named in the message.
    if (positional.empty())
        throw UsageError{"missing SOURCE, the folder of pictures"};
    if (positional.size() > 1)
        throw UsageError{"only one SOURCE folder may be given, not '" + positional[1] + "' too"};
    options.source = positional.front();
    return options;
}

// Each listed entry is indented by two spaces, and its usage is padded to kUsageColumn so every
// help text starts in the same column.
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
    // The single space after the newline, plus the one before each size, indents the list by two
    // spaces, matching the font faces.
    text += "Font sizes:\n ";
    for (const char* size : kFontSizes)
        text += std::string(" ") + size;
    text += "\n\nExit status:\n"
            "  0     the album is written, or --check found nothing to report\n"
            "  1     the run stopped on an error, --check found something to report, or\n"
            "        --open could not open the album\n"
            "  2     bad usage\n"
            "  130   Ctrl-C (SIGINT) stopped the run before its next picture; a run of\n"
            "        the same folder goes on from there\n"
            "  143   SIGTERM stopped the run the same way\n";
    return text;
}

// Unlike helpText, this includes "--version", which the help lists only as part of the "--help,
// --version" line.
std::vector<std::string> optionNames() {
    std::vector<std::string> names;
    for (const OptionEntry& entry : optionTable())
        names.emplace_back(entry.name);
    return names;
}

} // namespace ombrel::cli
