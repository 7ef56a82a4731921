#pragma once

#include "album/album_zip.h"
#include "album/captions.h"
#include "album/output_kinds.h"
#include "album/page_writer.h"
#include "album/picture_facts.h"
#include "album/picture_names.h"
#include "album/settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// One file the run writes from one source file, and the shape it must have: the kind of output
// and every setting that changes its bytes. The source's own bytes are told by its identity.
struct PlannedOutput {
    OutputKind kind = OutputKind::Page;
    std::string source; // platform path of the file it is made from; empty for a page
    std::string path;   // platform path it is written at
    std::string shape;
    // How the pages name it (backslash-joined, from the album folder); empty for a page.
    std::string reference;
    // Written without where the picture was taken and whose camera took it.
    bool withoutLocation = false;
};

enum class PictureTransfer {
    None,   // the picture stays where and as it is
    Copy,   // copied into the album
    Rename, // renamed to its working name in the source folder
};

// Everything the run does for one included picture, in the order it does it.
struct PlannedPicture {
    int position = 0; // 1-based place in the picture list
    PictureNames names;
    PictureTransfer transfer = PictureTransfer::None;
    // The copy's name is that of another listed picture of the source folder (an empty image
    // subfolder name puts copies there): the run stops rather than replace the user's picture.
    bool copyOntoListedPicture = false;
    // Copying, but a still or clip whose original is not published (it would carry where it was
    // taken): the page shows only its rendition or poster.
    bool omittedOriginal = false;
    // The picture's own file once its copy or rename is done: what a message about it names.
    std::string pictureFile;
    // What the copy or rename changes on disk before the picture's thumbnail is read.
    std::vector<std::string> changedBefore;
    // The index cell and picture page, neighbours included. The references to reduced copies
    // are set by the run, as only the picture tells whether it gets them.
    PageEntry page;
    // Every file the run may make for the picture, in the order it makes them, one of a kind:
    // the copy (with PictureTransfer::Copy), the page, the thumbnail (made only when its source
    // is a file), and in the modern style the display copies and row thumbnails.
    std::vector<PlannedOutput> outputs;
    // The picture's facts, once read (readFacts).
    std::optional<PictureFacts> facts;

    const PlannedOutput* output(OutputKind kind) const;
    const PlannedOutput& thumbnail() const { return *output(OutputKind::Thumbnail); }
    const std::string& pagePath() const { return output(OutputKind::Page)->path; }
};

// Every output of one run, formed once from the settings and the picture list.
struct RunPlan {
    // What the pages are written with.
    AlbumSettings settings;
    // Made before anything else (it may exist), and the redirect page written into it.
    std::optional<std::string> imageFolder;
    std::optional<std::string> redirectPage;
    // The folders of the kinds that lie in folders of their own (display copies, row
    // thumbnails), in kind order: made before the index page.
    std::vector<std::string> outputFolders;
    std::string indexPage;
    std::vector<PlannedPicture> pictures; // the included pictures, in list order
    // Every listed picture, included or not, in list order: files no run ever removes.
    std::vector<std::string> listedPictures;
    // The index rows, each with its pictures (indices into `pictures`). A row of excluded
    // pictures only is still a row.
    std::vector<std::vector<std::size_t>> rows;
    bool autoOrient = false;    // thumbnails show the pictures as their EXIF orientation does
    int displaySize = 0;        // the long side of display copies; 0 when none are made
    bool stripLocation = false; // copies and display copies leave out the place taken
    // Albums of albums: the albums above this one, top first, and its sub-albums, which its
    // index shows before its pictures. Both empty for a lone album.
    std::vector<AlbumAbove> above;
    std::vector<SubAlbumEntry> subAlbums;
    // With captions on, the caption and description files left out and the texts cut, in the
    // order they were read (readCaptions): the check names them.
    std::vector<CaptionNote> captionNotes;
    // What the run makes once for the whole album, after its pictures and before its index:
    // with zip on, the album's download (when a picture is included).
    std::vector<PlannedOutput> albumOutputs;

    const PlannedOutput* albumOutput(OutputKind kind) const;
};

// The shapes of the three kinds of output.
std::string thumbnailShapeOf(const AlbumSettings& settings);
std::string displayCopyShapeOf(const AlbumSettings& settings);
std::string displayCopy2xShapeOf(const AlbumSettings& settings);
std::string rowThumbnailShapeOf(int height, int displaySize);
inline const std::string kCopyShape = "copy";
inline const std::string kPageShape = "page";
extern const std::string kRenditionShape;
extern const std::string kPosterShape;
// A clip's thumbnail carries a play mark.
inline const std::string kPlayMarkShape = " with play mark";
std::string copyShapeOf(const AlbumSettings& settings);
// A clip's copy that leaves out where it was taken: its streams in a new container.
extern const std::string kRewrittenClipShape;

// The album download's shape as planned; the record adds what it was made of.
std::string zipShapeOf(const AlbumSettings& settings);
// The files the album's download holds, one a picture in list order: its copy, or the picture
// itself where the album makes none; each named as in the album. With the display copies asked
// for, those of the pictures `displayed` marks (by picture) stand in their place.
std::vector<ZipMember> zipMembersOf(const RunPlan& plan, const std::vector<bool>& displayed = {});

RunPlan planRun(const AlbumSettings& settings, const ImageList& images);

// Reads each picture's facts, once: one read of its header. A clip whose copy is to leave out
// where it was taken but cannot be written so loses its copy here (omittedOriginal). With
// captions on, each planned page's caption and the album's description come from them and the
// files beside the pictures.
// `source`: the folder a tree of albums is made from, which caption files may lead into.
void readFacts(RunPlan& plan, FileSystem& fileSystem, const std::string& source = {});

// With captions on, each planned page's caption and the album's description as the files beside
// the pictures and their metadata tell them now, and what was left out or cut on the way (only
// files inside the picture's folder or `source` are read); without, nothing is read.
void readCaptions(RunPlan& plan, FileSystem& fileSystem, const std::string& source = {});

// Every file the plan may write (the redirect page, every picture's outputs, the index), and
// every file it reads pictures from or lists as one; platform paths, in plan order.
std::vector<std::string> plannedOutputPaths(const RunPlan& plan);
std::vector<std::string> plannedSourcePaths(const RunPlan& plan);

// The plan as text, one line an output or step, for reading and comparing in tests.
std::string describePlan(const RunPlan& plan);

} // namespace ombrel
