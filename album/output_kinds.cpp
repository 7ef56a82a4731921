/*
 * Keeps one row of traits per output kind in a table built once, on the first call, and read by
 * the other three functions. traitsOf indexes the table by the kind's integer value, so the rows
 * must follow the enum's order; kindOfReduced instead scans the rows for a matching reduced-copy
 * number. Each row ties a kind to its plan and check names, its own folder, whether it carries the
 * output mark, its replace policy and the page entry field that points at it.
 */
#include "album/output_kinds.h"

#include "album/display_copy.h"

namespace ombrel {

const std::array<OutputKindTraits, kOutputKindCount>& outputKinds() {
    // A function-local static, so the table is built once and shared by every caller. Row i must
    // describe OutputKind i: traitsOf(OutputKind::Display) reads index 3, the fourth row. Only the
    // Display and Row kinds, plain and 2x, both carry the mark and refer to themselves through a
    // PageEntry field.
    static const std::array<OutputKindTraits, kOutputKindCount> kinds = {{
        {OutputKind::Copy, "copy", "copy", nullptr, false, ReplacePolicy::Anything, -1, nullptr},
        {OutputKind::Page, "page", "page", nullptr, false, ReplacePolicy::Anything, -1, nullptr},
        {OutputKind::Thumbnail, "thumbnail", "thumbnail", nullptr, false,
         ReplacePolicy::OwnThumbnail, -1, nullptr},
        {OutputKind::Display, "display", "display copy", kDisplayFolderName, true,
         ReplacePolicy::OwnMarked, kDisplayCopy, &PageEntry::displayReference},
        {OutputKind::Display2x, "display 2x", "display copy", kDisplay2xFolderName, true,
         ReplacePolicy::OwnMarked, kDisplayCopy2x, &PageEntry::display2xReference},
        {OutputKind::Row, "row", "row thumbnail", kRowThumbnailFolderName, true,
         ReplacePolicy::Anything, kRowThumbnail, &PageEntry::rowThumbnailReference},
        {OutputKind::Row2x, "row 2x", "row thumbnail", kRowThumbnail2xFolderName, true,
         ReplacePolicy::Anything, kRowThumbnail2x, &PageEntry::rowThumbnail2xReference},
        {OutputKind::DisplayAvif, "display avif", "AVIF display copy", kDisplayAvifFolderName,
         false, ReplacePolicy::OwnMarked, kDisplayAvif, &PageEntry::displayAvifReference},
        {OutputKind::Display2xAvif, "display 2x avif", "AVIF display copy",
         kDisplay2xAvifFolderName, false, ReplacePolicy::OwnMarked, kDisplay2xAvif,
         &PageEntry::display2xAvifReference},
        {OutputKind::RowAvif, "row avif", "AVIF row thumbnail", kRowAvifFolderName, false,
         ReplacePolicy::Anything, kRowAvif, &PageEntry::rowAvifReference},
        {OutputKind::Row2xAvif, "row 2x avif", "AVIF row thumbnail", kRow2xAvifFolderName, false,
         ReplacePolicy::Anything, kRow2xAvif, &PageEntry::row2xAvifReference},
        // A ZIP carries no mark: only one the record knows is replaced.
        {OutputKind::Zip, "zip", "ZIP download", nullptr, false, ReplacePolicy::OwnMarked, -1,
         nullptr},
        // Its folder is made only by albums that list all media, so it is named in the plan.
        {OutputKind::Rendition, "rendition", "JPEG rendition", nullptr, true,
         ReplacePolicy::OwnMarked, -1, nullptr},
        {OutputKind::Poster, "poster", "poster", nullptr, true, ReplacePolicy::OwnMarked, -1,
         nullptr},
    }};
    return kinds;
}

const OutputKindTraits& traitsOf(OutputKind kind) {
    // No range check: the kind must be one of the kOutputKindCount enumerators, whose values run 0
    // to 13.
    return outputKinds()[static_cast<std::size_t>(kind)];
}

bool madeOncePerAlbum(OutputKind kind) {
    // Every other kind is made once per picture.
    return kind == OutputKind::Zip;
}

OutputKind kindOfReduced(int reduced) {
    // Linear scan in row order; the first row whose reduced field equals the argument wins.
    for (const OutputKindTraits& traits : outputKinds())
        if (traits.reduced == reduced)
            return traits.kind;
    // A number that no row holds yields Page.
    return OutputKind::Page;
}

} // namespace ombrel
