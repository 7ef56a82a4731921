#pragma once

#include "album/page_buffer.h"
#include "album/page_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace ombrel {

// An address as it goes into an href or src value. Bytes that would make a browser look for
// another file change: "%", "#" and a space at the very start are percent-encoded, and "&" is
// written "&amp;" where the HTML parser would read it as the start of a character reference.
// Every byte of a non-ASCII character is percent-encoded too: a browser reads those as UTF-8
// whatever charset the page is served with. Everything else, other spaces and backslashes
// included, stays as it is.
std::string pageReference(const std::string& address);

void buildRedirectPage(PageBuffer& buffer);
// The classic pages, line by line, from the album's page context and the plan's page entries,
// as the modern ones are made.
void startIndexPage(PageBuffer& buffer, const PageContext& context);
// The link preview's tags, one a line, before line `at` of the page (the line that ends its
// head).
void addLinkPreview(PageBuffer& buffer, std::size_t at, const std::string& tags);
// The line of the index page that ends its head.
inline constexpr std::size_t kIndexHeadEndLine = 3;
void openIndexRow(PageBuffer& buffer);
void addPictureCell(PageBuffer& buffer, const PageEntry& entry);
void closeIndexRow(PageBuffer& buffer);
// Albums of albums: the way up, a row under the title; and a sub-album's cell, a thumbnail cell
// with the folder's name and picture count under it.
void addAlbumPathRow(PageBuffer& buffer, const PageContext& context,
                     const std::vector<AlbumAbove>& above);
void addSubAlbumCell(PageBuffer& buffer, const PageContext& context, const SubAlbumEntry& entry);
// "1 picture", "20 pictures".
std::string pictureCountLabel(int count);
// `belowTable`: what the page shows under the pictures (the album's download), or nothing.
void finishIndexPage(PageBuffer& buffer, const std::string& belowTable = {});
// The index's line that links the album's download.
std::string classicDownloadLine(const PageContext& context, const AlbumDownload& download);
void buildPicturePage(PageBuffer& buffer, const PageContext& context, const PageEntry& entry);

} // namespace ombrel
