#pragma once

#include "album/picture_metadata.h"
#include "album/picture_names.h"
#include "album/raster.h"

#include <string>

namespace ombrel {

class FileSystem;

// What one read of a picture's header tells: whether it can be read, its stored size and its
// metadata. Read once while planning; the order, the captions, the check, reuse and the
// workers take them from there.
struct PictureFacts {
    enum class State {
        Missing,    // no file: the run goes on without it
        CannotRead, // the file cannot be opened or read
        NotJpeg,    // it does not begin as a JPEG does
        Unreadable, // its JPEG header cannot be read
        Readable,
    };
    State state = State::Missing;
    std::string file; // the platform path read
    PixelSize size;   // as stored, when Readable
    PictureMetadata metadata;
    // A still shown as a JPEG rendition (a HEIC, PNG or WebP name): its facts are those of the
    // rendition, upright at its shown size, and `format` names what its bytes are.
    bool still = false;
    const char* format = "JPEG";
    // A clip (a video name): its facts are those of its poster, and its own below. One that
    // cannot be read is readable still: it gets a plain poster, and the run goes on.
    bool video = false;
    bool clipUnreadable = false;
    // Read only when asked (copies that leave out the place taken): whether the clip can be
    // written again without its metadata (clipRewritable).
    bool clipRewritable = false;
    double seconds = 0;
    bool browsersPlay = false;

    bool readable() const { return state == State::Readable; }
    // Whether its EXIF orientation turns it a quarter, so that it is shown with width and
    // height swapped.
    bool turned() const { return metadata.orientation >= 5; }
    // Its size as a browser shows it.
    PixelSize shownSize() const;
};

// The file that holds the picture now: its listed name, or the working name an earlier run
// renamed it to.
std::string currentPictureFile(FileSystem& fileSystem, const PictureNames& names);

// The facts of the file at `path`; of a clip, with `rewriteClip`, whether it can be written again
// without its metadata too.
PictureFacts readPictureFacts(FileSystem& fileSystem, const std::string& path,
                              bool rewriteClip = false);

} // namespace ombrel
