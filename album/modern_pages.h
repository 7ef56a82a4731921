#pragma once

#include "album/page_writer.h"
#include "album/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

class FileSystem;

// Text for an HTML text node or a double-quoted attribute value: & < > " escaped.
std::string htmlEscaped(std::string_view text);

// A run reference ("images\Beach day.jpg") as a URL path: forward slashes, and every byte
// outside A-Z a-z 0-9 - . _ ~ percent-encoded (so UTF-8 names come out as %C3%A9 and the like),
// which every browser and server reads the same way, from disk or over http.
std::string urlPath(std::string_view reference);

// A settings value as a CSS value: only the characters colours and font lists use are kept,
// so no value can close the style sheet or the element.
std::string cssValue(std::string_view value);

// The font size entry ("4", "+1", "-2", "" for none) as a CSS size for the title.
std::string cssTitleSize(std::string_view fontSize);

// The picture's name as people read it: the listed name less its extension.
std::string pictureName(const std::string& listedName);

// How an index image loads: the first row before anything else, the rest of the first screen at
// once, the others as they come near.
enum class ImageLoading { First, Eager, Lazy };

// Whole pages, UTF-8, LF line ends.
std::string modernRedirectPage();
// `cellRules`: the style rules of the cells, from modernCellRule.
// `beforeTitle`: markup at the top of the page, above the title (the way up of a sub-album).
std::string modernIndexStart(const PageContext& context, const std::string& cellRules = {},
                             const std::string& beforeTitle = {}, const std::string& headTags = {});
// Albums of albums: the way up as links, and a sub-album's tile; the style rules they need.
std::string modernAlbumPath(const PageContext& context, const std::vector<AlbumAbove>& above);
std::string modernSubAlbumCell(const SubAlbumEntry& entry,
                               ImageLoading loading = ImageLoading::Lazy);
// The tile's proportion, as modernCellRule gives a picture's; empty for a tile without the
// cover's row thumbnail.
std::string modernSubAlbumRule(const SubAlbumEntry& entry);
std::string modernAlbumTreeRules(bool withPath, bool withSubAlbums);
// The cell's id, the fragment its picture page's Back link leads to.
std::string modernCellId(const PageEntry& entry);
// The cell's proportion, for the row layout; empty for a cell without a row thumbnail.
std::string modernCellRule(const PageEntry& entry);
std::string modernIndexCell(const PageEntry& entry, ImageLoading loading = ImageLoading::Lazy);
// The line under the pictures that links the album's download, and its style.
std::string modernDownloadLine(const AlbumDownload& download);
std::string modernDownloadRule();
std::string modernIndexEnd();
std::string modernPicturePage(const PageContext& context, const PageEntry& entry);

// HTML5 pages for phones and big folders: a viewport, justified rows of thumbnails in their own
// proportions, loaded lazily at their size, and pictures that fit the screen with their links
// always in view. Rows have no markup of their own: the layout forms them from the width.
class ModernPageWriter : public PageWriter {
public:
    using PageWriter::PageWriter;

    void writeRedirectPage(const std::string& path) override;
    void startIndex() override {
        cells_.clear();
        cellRules_.clear();
        hasSubAlbums_ = false;
        cover_.reset();
        widthBefore_ = 0;
    }
    void openRow() override {}
    void addCell(const PageEntry& entry) override {
        cells_ += modernIndexCell(
            entry,
            nextLoading(entry.rowThumbnailReference.empty() ? 120 : entry.rowThumbnailWidth));
        cellRules_ += modernCellRule(entry);
        if (!cover_)
            cover_ = entry;
    }
    void closeRow() override {}
    void writePicturePage(const PageEntry& entry, const std::string& path) override;
    void finishIndex(const std::string& path) override;
    void addSubAlbum(const SubAlbumEntry& entry) override {
        cells_ += modernSubAlbumCell(
            entry, nextLoading(entry.coverRowReference.empty() ? 120 : entry.coverRowWidth));
        cellRules_ += modernSubAlbumRule(entry);
        hasSubAlbums_ = true;
    }

private:
    // How the next cell, `width` CSS pixels wide at the row height, loads: by where it stands
    // in the rows of a wide screen, which hold the first screen of any narrower one too.
    ImageLoading nextLoading(int width);

    std::string cells_;
    std::string cellRules_;
    bool hasSubAlbums_ = false;
    std::optional<PageEntry> cover_; // the first picture's cell: the index's preview
    int widthBefore_ = 0;            // the cells' widths and gaps so far
};

} // namespace ombrel
