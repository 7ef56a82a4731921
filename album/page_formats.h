#pragma once

#include "album/page_buffer.h"
#include "album/page_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace ombrel {

struct IndexHead {
    std::string albumTitle;
    std::string backgroundColor;
    bool showTitle = true;
    int picturesPerRow = 4;
    std::string fontFace;
    std::string fontSize;
    std::string textColor;
    std::string description; // UTF-8, one line; empty: no description row
};

struct PicturePage {
    std::string workingStem;
    std::string imageReference; // reference prefix + working name
    std::string backgroundColor;
    std::string fontFace;
    std::string textColor;
    std::optional<std::string> previousStem;
    std::optional<std::string> nextStem;
    std::string caption; // UTF-8, one line; empty: no caption line
};

// An address as it goes into an href or src value. Bytes that would make a browser look for
// another file change: "%", "#" and a space at the very start are percent-encoded, and "&" is
// written "&amp;" where the HTML parser would read it as the start of a character reference.
// Every byte of a non-ASCII character is percent-encoded too: a browser reads those as UTF-8
// whatever charset the page is served with. Everything else, other spaces and backslashes
// included, stays as it is.
std::string pageReference(const std::string& address);

void buildRedirectPage(PageBuffer& buffer);
void startIndexPage(PageBuffer& buffer, const IndexHead& head);
void openIndexRow(PageBuffer& buffer);
void addPictureCell(PageBuffer& buffer, const std::string& workingStem,
                    const std::string& thumbnailReference);
void closeIndexRow(PageBuffer& buffer);
// Albums of albums: the way up, a row under the title; and a sub-album's cell, a thumbnail cell
// with the folder's name and picture count under it.
void addAlbumPathRow(PageBuffer& buffer, const IndexHead& head,
                     const std::vector<AlbumAbove>& above);
void addSubAlbumCell(PageBuffer& buffer, const IndexHead& head, const SubAlbumEntry& entry);
// "1 picture", "20 pictures".
std::string pictureCountLabel(int count);
void finishIndexPage(PageBuffer& buffer);
void buildPicturePage(PageBuffer& buffer, const PicturePage& page);

} // namespace ombrel
