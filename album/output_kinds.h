#pragma once

#include "album/page_writer.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace ombrel {

// Every kind of file the run makes for a picture, in the order it makes them. A new kind is a
// new entry here and a row in outputKinds(); whatever iterates outputs follows from that.
enum class OutputKind : int {
    Copy,      // the picture copied into the album (or its renamed self, which is no new file)
    Page,      // its picture page
    Thumbnail, // the 120 x 100 thumbnail
    Display,   // the modern page's display copy, and its 2x
    Display2x,
    Row, // the modern index's row thumbnails at one and two times the row height
    Row2x,
    // The same four as AVIF, with --avif. AVIF holds no comment to carry the output mark: the
    // record alone tells the run's own files from a user's.
    DisplayAvif,
    Display2xAvif,
    RowAvif,
    Row2xAvif,
    Zip, // the album's pictures as one download: one per album, not per picture
    // With all media: the JPEG a still is shown as (in its own folder beside the thumbnails,
    // made before the thumbnail, which is drawn from it).
    Rendition,
    // With all media: a clip's poster frame (made before the thumbnail, which is drawn from it
    // with a play mark).
    Poster,
};
inline constexpr std::size_t kOutputKindCount = 14;

// What a run may find at an output's path, and replace.
enum class ReplacePolicy {
    // Anything: the check names a file that no run of this program wrote (by the record, or by
    // the mark of a kind that carries one).
    Anything,
    // Only a file that begins as this program's thumbnails do; anything else stops the run.
    OwnThumbnail,
    // Only a file the record knows or that carries the output mark; anything else stops the run.
    OwnMarked,
};

struct OutputKindTraits {
    OutputKind kind;
    const char* name; // as the plan's description names it
    const char* noun; // as the check's lines name it
    // The folder of its own beside the thumbnails ("images\display"); nullptr: none.
    const char* folder;
    bool carriesMark;
    ReplacePolicy replace;
    // Made from one decode with the picture's other reduced copies: its ReducedKind, or -1.
    int reduced;
    // The page entry's field that refers to it, set by the run once the file is sure to be
    // there; nullptr: the plan sets the reference, or nothing refers to it.
    std::string PageEntry::*shownAs;
};

const std::array<OutputKindTraits, kOutputKindCount>& outputKinds();
const OutputKindTraits& traitsOf(OutputKind kind);
// Whether the kind is made once for the whole album (RunPlan::albumOutputs) rather than for
// each picture.
bool madeOncePerAlbum(OutputKind kind);
// The kind made as reduced copy `reduced` (a ReducedKind).
OutputKind kindOfReduced(int reduced);

} // namespace ombrel
