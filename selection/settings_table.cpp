/*
 * Builds the table of setting rows once and reads and writes an AlbumSettings member through a
 * row's variant member pointer. settingRow looks a row up by that pointer, and settingText and the
 * typed setters visit or pick the pointer's alternative. entryIndex and setEntry turn a value into
 * a list position and back: a Number row counts from `low`, a PageStyle row uses the enum value,
 * and a text Entry row uses the position in `entries`. Each accessor must be called with the row
 * whose member has the type it reads or writes.
 */
#include "selection/settings_table.h"

#include <algorithm>
#include <stdexcept>

namespace ombrel {

namespace {

std::vector<SettingRow> makeRows() {
    using S = AlbumSettings;
    using K = SettingKind;
    // A default-built AlbumSettings supplies the "(default: …)" parts of the help texts, so those
    // texts follow the defaults in album/settings.h.
    const AlbumSettings defaults;
    // The continuation of a help text that takes more than one line starts in its column.
    const std::string more = "\n                      ";
    // Designated initialisers must follow SettingRow's member order; fields left out keep their
    // defaults (no flag, no key, keyLine 0, an empty entry list).
    return {
        {.member = &S::showTitle,
         .kind = K::Switch,
         .flag = "--hide-title",
         .help = "no title row on the index page"},
        {.member = &S::copyPictures,
         .kind = K::Switch,
         .flag = "--no-copy",
         .help = "do not copy the pictures into the image subfolder",
         .key = "copy-pictures",
         .keyLine = 3},
        {.member = &S::imageSubfolder,
         .kind = K::FolderName,
         .flag = "--subfolder",
         .valueName = "NAME",
         .help = "image subfolder name (default: " + defaults.imageSubfolder + ")",
         .key = "image-subfolder",
         .keyLine = 4},
        {.member = &S::redirectPage,
         .kind = K::Switch,
         .flag = "--no-redirect",
         .help = "no redirecting index.html in the image subfolder",
         .key = "redirect-page",
         .keyLine = 5},
        {.member = &S::convertSpaces,
         .kind = K::Switch,
         .flag = "--keep-spaces",
         .help = "do not convert spaces in file names",
         .key = "convert-spaces",
         .keyLine = 11},
        {.member = &S::picturesPerRow,
         .kind = K::Number,
         .flag = "--per-row",
         .valueName = "N",
         .help = "pictures per row, " + std::to_string(kMinPicturesPerRow) + " to " +
                 std::to_string(kMaxPicturesPerRow) +
                 " (default: " + std::to_string(defaults.picturesPerRow) + ")",
         .key = "pictures-per-row",
         .keyLine = 6,
         .low = kMinPicturesPerRow,
         .high = kMaxPicturesPerRow},
        {.member = &S::fontFace,
         .kind = K::Entry,
         .flag = "--font-face",
         .valueName = "TEXT",
         .help = "headline font (default: " + defaults.fontFace + ")",
         .key = "font-face",
         .keyLine = 8,
         .entries = kFontFaces},
        {.member = &S::fontSize,
         .kind = K::Entry,
         .flag = "--font-size",
         .valueName = "TEXT",
         .help = "headline size, or \"\" for none (default: " + defaults.fontSize + ")",
         .key = "font-size",
         .keyLine = 9,
         .entries = kFontSizes,
         .noneAllowed = true},
        {.member = &S::textColor,
         .kind = K::Text,
         .flag = "--text-color",
         .valueName = "TEXT",
         .help = "headline colour (default: " + defaults.textColor + ")",
         .key = "text-color",
         .keyLine = 10},
        {.member = &S::backgroundColor,
         .kind = K::Text,
         .flag = "--background",
         .valueName = "TEXT",
         .help = "page background colour (default: " + defaults.backgroundColor + ")",
         .key = "background-color",
         .keyLine = 7},
        {.member = &S::autoOrient,
         .kind = K::Switch,
         .flag = "--auto-orient",
         .help = "thumbnails upright as the pictures' EXIF orientation says",
         .key = "auto-orient",
         .keyLine = 12},
        {.member = &S::style,
         .kind = K::Entry,
         .flag = "--style",
         .valueName = "STYLE",
         .help = "classic (default), or modern: HTML5 pages for phones and big" + more + "folders",
         .key = "page-style",
         .keyLine = 15,
         .entries = kPageStyleNames},
        // Remembered as 0 too, its default: the picture pages show the pictures themselves.
        {.member = &S::displaySize,
         .kind = K::Number,
         .flag = "--display-size",
         .valueName = "N",
         .help = "with --style modern: picture pages show a copy of at most N pixels" + more +
                 "on the long side (" + std::to_string(kMinDisplaySize) + " to " +
                 std::to_string(kMaxDisplaySize) + "), linking the original",
         .key = "display-size",
         .keyLine = 16,
         .low = kMinDisplaySize,
         .high = kMaxDisplaySize},
        {.member = &S::showCaptions,
         .kind = K::Switch,
         .flag = "--captions",
         .help = "each picture's caption under it: from PICTURE.txt beside it, else" + more +
                 "from its XMP, IPTC or EXIF description",
         .key = "show-captions",
         .keyLine = 13},
        {.member = &S::description,
         .kind = K::Text,
         .flag = "--description",
         .valueName = "TEXT",
         .help = "with --captions: a line under the album title (default: the first" + more +
                 "paragraph of album.txt in SOURCE)"},
        {.member = &S::stripLocation,
         .kind = K::Switch,
         .flag = "--strip-location",
         .help = "copies without GPS positions, place names, serial numbers, owners'" + more +
                 "names, maker notes and the EXIF thumbnail (originals are never changed)",
         .key = "strip-location",
         .keyLine = 14},
        {.member = &S::zip,
         .kind = K::Switch,
         .flag = "--zip",
         .help = "each album also as one download: album.zip of its pictures (the" + more +
                 "copies when copying), linked from its index",
         .key = "album-zip",
         .keyLine = 17},
        {.member = &S::zipDisplayCopies,
         .kind = K::Switch,
         .flag = "--zip-display",
         .help = "with --zip: the download holds the display copies where pictures" + more +
                 "have them (--style modern --display-size N)"},
        {.member = &S::baseUrl,
         .kind = K::Text,
         .flag = "--base-url",
         .valueName = "URL",
         .help = "the http or https address the album is published at: every page" + more +
                 "names its own address and its picture for link previews"},
        {.member = &S::showDetails,
         .kind = K::Switch,
         .flag = "--details",
         .help = "with --style modern: the camera, lens, focal length, exposure," + more +
                 "aperture, ISO and date taken under each picture",
         .key = "show-details",
         .keyLine = 18},
        {.member = &S::allMedia,
         .kind = K::Switch,
         .flag = "--all-media",
         .help = "besides .jpg pictures, list .jpeg, HEIC, HEIF, AVIF, PNG and WebP" + more +
                 "stills (shown as JPEG) and MP4, MOV, M4V and WebM videos",
         .key = "all-media",
         .keyLine = 20},
        {.member = &S::avif,
         .kind = K::Switch,
         .flag = "--avif",
         .help = "with --style modern: display copies and row thumbnails also as AVIF," + more +
                 "smaller files that browsers which read AVIF take; slower to make",
         .key = "avif",
         .keyLine = 19},
        // On the command line, the SOURCE argument, a host folder.
        {.member = &S::sourceFolder, .kind = K::FolderPath, .key = "source-folder", .keyLine = 1},
    };
}

// std::get throws std::bad_variant_access when the row's member is not a `T AlbumSettings::*`, so
// T must match the member's type exactly.
template <typename T> T& valueOf(const SettingRow& row, AlbumSettings& settings) {
    return settings.*std::get<T AlbumSettings::*>(row.member);
}

// The read-only twin of the overload above, with the same rule that T must match the member's
// type.
template <typename T> const T& valueOf(const SettingRow& row, const AlbumSettings& settings) {
    return settings.*std::get<T AlbumSettings::*>(row.member);
}

} // namespace

// A function-local static is built on the first call, and C++ makes that initialisation safe
// across threads. The returned reference stays valid until the program ends.
const std::vector<SettingRow>& settingRows() {
    static const std::vector<SettingRow> rows = makeRows();
    return rows;
}

// Variants compare equal only when they hold the same alternative and the same pointer. So a
// PageStyle pointer never matches a bool row, and albumFolder or albumTitle, which have no row,
// reach the throw.
const SettingRow& settingRow(SettingMember member) {
    for (const SettingRow& row : settingRows())
        if (row.member == member)
            return row;
    throw std::out_of_range("no setting row for this member");
}

// A generic lambda handles every alternative. bool, int and std::string give "true"/"false", the
// number, or the text as it is. The remaining alternative, PageStyle, is used as an index into
// `entries`; with kPageStyleNames, Modern gives "modern". A string Entry such as fontFace returns
// its own text, not an entry lookup.
std::string settingText(const SettingRow& row, const AlbumSettings& settings) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = settings.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>)
                return value ? "true" : "false";
            else if constexpr (std::is_same_v<T, int>)
                return std::to_string(value);
            else if constexpr (std::is_same_v<T, std::string>)
                return value;
            else
                return row.entries[static_cast<std::size_t>(value)];
        },
        row.member);
}

// Precondition: the row's member is a bool pointer, otherwise valueOf throws.
void setSwitch(const SettingRow& row, AlbumSettings& settings, bool on) {
    valueOf<bool>(row, settings) = on;
}

// Same precondition as setSwitch: the row's member must be a bool pointer.
bool switchOf(const SettingRow& row, const AlbumSettings& settings) {
    return valueOf<bool>(row, settings);
}

// The text is moved into the member; the row's member must be a std::string pointer.
void setText(const SettingRow& row, AlbumSettings& settings, std::string text) {
    valueOf<std::string>(row, settings) = std::move(text);
}

// The value is stored as given; `low`/`high` are not checked here.
void setNumber(const SettingRow& row, AlbumSettings& settings, int value) {
    valueOf<int>(row, settings) = value;
}

// A linear search in entry order. Each `const char*` is compared with `text` as a string_view, so
// contents are compared, not pointers. For example, "modern" in kPageStyleNames gives 1, and any
// text not in the list gives -1.
int findEntry(const SettingRow& row, std::string_view text) {
    const auto it = std::find(row.entries.begin(), row.entries.end(), text);
    return it == row.entries.end() ? -1 : static_cast<int>(it - row.entries.begin());
}

// Three cases are checked in order. A Number row gives its offset from low, so a value of low+3
// gives 3; a value outside low..high gives a negative or past-the-end position. A PageStyle member
// gives its enum value. Anything else is looked up by its text, so an empty font size, or a typed
// value outside the list, gives -1.
int entryIndex(const SettingRow& row, const AlbumSettings& settings) {
    if (row.kind == SettingKind::Number)
        return valueOf<int>(row, settings) - row.low;
    if (std::holds_alternative<PageStyle AlbumSettings::*>(row.member))
        return static_cast<int>(valueOf<PageStyle>(row, settings));
    return findEntry(row, settingText(row, settings));
}

// The inverse of entryIndex. A Number row stores low+index without clamping. A PageStyle row
// clamps a negative index to 0, the first style, with no upper bound. A text row stores the entry
// at index, or the empty text for -1 or any index past the end.
void setEntry(const SettingRow& row, AlbumSettings& settings, int index) {
    if (row.kind == SettingKind::Number)
        valueOf<int>(row, settings) = row.low + index;
    else if (std::holds_alternative<PageStyle AlbumSettings::*>(row.member))
        valueOf<PageStyle>(row, settings) = static_cast<PageStyle>(std::max(index, 0));
    else
        valueOf<std::string>(row, settings) =
            index >= 0 && static_cast<std::size_t>(index) < row.entries.size()
                ? row.entries[static_cast<std::size_t>(index)]
                : "";
}

} // namespace ombrel
