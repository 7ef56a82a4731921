#pragma once

#include "album/settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {

class FileSystem;

// What every page of one album shows alike, in either style: formed once from the settings.
struct PageContext {
    PageContext() = default;
    // Not explicit: each style's page functions take an album's settings as they are.
    PageContext(const AlbumSettings& settings);
    std::string albumTitle;
    bool showTitle = true;
    int picturesPerRow = 4;
    std::string fontFace;
    std::string fontSize;
    std::string textColor;
    std::string backgroundColor;
    bool showCaptions = false;
    std::string description; // under the title, UTF-8; empty without captions shown
    // The address the album is published at (publishedBaseUrl), for link previews; empty: none.
    std::string baseUrl;
    bool showDetails = false; // modern picture pages show PageEntry::details
};

// One included picture as its index cell and its picture page show it. References are as the
// run forms them (backslash-joined); each style writes them in its own form.
struct PageEntry {
    std::string listedName;
    std::string workingStem;
    // The stem of its page's file name: the working stem, unless that page would be the album's
    // own index.
    std::string pageStem;
    std::string thumbnailReference;
    std::string imageReference;   // the picture itself
    std::string displayReference; // its display copy; empty when the page shows the picture
    // The display copy at twice the size; empty: the picture itself serves as the 2x one.
    std::string display2xReference;
    // Widths and heights as shown (turned as the EXIF orientation says), 0 where not known: the
    // picture itself, the display copy, and the 2x copy (or the picture where it serves as one).
    int pictureWidth = 0;
    int pictureHeight = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    int display2xWidth = 0;
    // The modern index's thumbnail, at one and two times the row height, and its size in CSS
    // pixels. Empty references: the cell shows `thumbnailReference` at 120 x 100.
    std::string rowThumbnailReference;
    std::string rowThumbnail2xReference;
    int rowThumbnailWidth = 0;
    int rowThumbnailHeight = 0;
    int rowThumbnail2xWidth = 0; // in its own pixels; 0: not known
    // The same copies as AVIF, offered before the JPEG ones; empty: none.
    std::string displayAvifReference;
    std::string display2xAvifReference;
    std::string rowAvifReference;
    std::string row2xAvifReference;
    // The nearest included pictures before and after, and the place among the included ones.
    std::optional<std::string> previousStem;
    std::optional<std::string> nextStem;
    int number = 0;      // 1-based among the included pictures
    int count = 0;       // included pictures
    std::string caption; // one line of UTF-8; empty: none is shown
    // The size in pixels of the picture as the page shows it (its display copy, or the picture
    // as a browser turns it), for link previews; 0 when not known.
    int shownWidth = 0;
    int shownHeight = 0;
    // The camera and exposure, as pictureDetails gives them; empty: none shown.
    std::vector<std::string> details;
    // A clip: its copy, which the player plays (`imageReference` is then its poster), the type
    // the player is told, its length ("1:05"), and whether every browser plays it (else the page
    // offers it for download too). An empty reference: a picture.
    std::string videoReference;
    std::string videoType;
    std::string videoDuration;
    bool videoPlays = true;
};

// A sub-album as the index above it shows it: before the pictures, in the same cells.
struct SubAlbumEntry {
    std::string name;           // the folder's name, UTF-8
    std::string indexReference; // its index page from the index above ("Day_1\index.html")
    std::string coverReference; // its cover thumbnail from the index above; empty: none
    int pictureCount = 0;       // included pictures in it and below it
    int number = 0;             // 1-based among the sub-albums of its index
    // The cover's modern row thumbnails from the index above, at one and two times the row
    // height, and their size in CSS pixels, which only the run knows. Empty references: the
    // tile shows `coverReference` at 120 x 100.
    std::string coverRowReference;
    std::string coverRow2xReference;
    int coverRowWidth = 0;
    int coverRowHeight = 0;
    int coverRow2xWidth = 0;           // in its own pixels; 0: not known
    std::string coverRowAvifReference; // the same as AVIF; empty: none
    std::string coverRow2xAvifReference;
};

// An album above the one a page belongs to: what the way up shows and where it leads.
struct AlbumAbove {
    std::string title;
    std::string indexReference; // from this album's index ("..\index.html")
};

// The album as one download, as its index links it: where, how many pictures, how large.
struct AlbumDownload {
    std::string reference; // from the album folder
    int pictures = 0;
    std::uint64_t bytes = 0;
};

// The pages of one run, in one style, each made from the album's page context and the plan's
// entries. The run calls these in its own order; the index page is held until finishIndex
// writes it. Writes throw as FileSystem::writeFile does.
class PageWriter {
public:
    PageWriter(PageContext context, FileSystem& fileSystem)
        : context_(std::move(context)), fileSystem_(fileSystem) {}
    virtual ~PageWriter() = default;
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;
    virtual void writeRedirectPage(const std::string& path) = 0;
    virtual void startIndex() = 0;
    virtual void openRow() = 0;
    virtual void addCell(const PageEntry& entry) = 0;
    virtual void closeRow() = 0;
    virtual void writePicturePage(const PageEntry& entry, const std::string& path) = 0;
    virtual void finishIndex(const std::string& path) = 0;
    // Albums of albums: the albums above this one, top first, told before startIndex; and each
    // sub-album, after startIndex and before the pictures' rows. Never called for a lone album.
    void setAbove(const std::vector<AlbumAbove>& above) { above_ = above; }
    virtual void addSubAlbum(const SubAlbumEntry& entry) = 0;
    // The album's download, told before finishIndex; never called for an album without one.
    void setDownload(const AlbumDownload& download) { download_ = download; }

protected:
    const PageContext context_;
    FileSystem& fileSystem_;
    std::vector<AlbumAbove> above_;
    std::optional<AlbumDownload> download_;
};

// The writer for settings.style, writing through `fileSystem`.
std::unique_ptr<PageWriter> makePageWriter(const AlbumSettings& settings, FileSystem& fileSystem);

} // namespace ombrel
