/*
 * Builds the classic album's HTML line by line into a PageBuffer: a redirect page, index pages
 * built from start, row, cell and finish calls, and one page for each picture or clip. Index pages
 * need those calls in order: startIndexPage clears the buffer and opens the table, rows go between
 * openIndexRow and closeIndexRow, and finishIndexPage closes the table and the body. pageReference
 * turns each file reference into an address that survives a double-quoted attribute. It
 * percent-encodes the bytes that would end or misread the address and escapes an ampersand only
 * where the parser would otherwise read a character reference.
 */
#include "album/page_formats.h"

#include "album/album_zip.h"
#include "album/link_preview.h"
#include "album/modern_pages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace ombrel {

namespace {

// The character references an attribute value resolves without a closing ";" (the HTML
// parser's legacy names), when the next character is neither alphanumeric nor "=".
constexpr std::array<std::string_view, 106> kLegacyReferences = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",
    "Ccedil", "ETH",    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",
    "Igrave", "Iuml",   "LT",     "Ntilde", "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde",
    "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",  "Ugrave", "Uuml",   "Yacute",
    "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde", "auml",
    "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute",
    "ecirc",  "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute",
    "icirc",  "iexcl",  "igrave", "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",
    "middot", "nbsp",   "not",    "ntilde", "oacute", "ocirc",  "ograve", "ordf",   "ordm",
    "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",   "raquo",  "reg",
    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};

// The cast to unsigned char keeps bytes above 0x7F from reaching isalnum as negative values.
bool isAsciiAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether the parser reads a reference at the "&" that `rest` follows. Any "&name;" counts: the
// parser knows over two thousand such names, and escaping one it does not know is harmless.
bool startsReference(std::string_view rest) {
    // Length of the leading run of letters and digits after the ampersand.
    std::size_t n = 0;
    while (n < rest.size() && isAsciiAlnum(rest[n]))
        ++n;
    // Any run that starts with a letter and is closed by a semicolon, such as "x1;", counts as a
    // reference whether or not the name exists.
    if (n > 0 && n < rest.size() && rest[n] == ';' &&
        std::isalpha(static_cast<unsigned char>(rest[0])))
        return true;
    // Otherwise a legacy name counts when it is a prefix of rest followed by the end of the string
    // or by a character other than a letter, a digit or "=": "copy 2" counts, while "copy2" and
    // "copy=" do not.
    return std::any_of(kLegacyReferences.begin(), kLegacyReferences.end(),
                       [&](std::string_view name) {
                           if (rest.substr(0, name.size()) != name)
                               return false;
                           const std::string_view after = rest.substr(name.size());
                           return after.empty() || (!isAsciiAlnum(after[0]) && after[0] != '=');
                       });
}

std::string percentEncoded(unsigned char byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    // Two uppercase hex digits, high nibble first: 0xE9 becomes "%E9".
    return {'%', kHex[byte >> 4], kHex[byte & 15]};
}

} // namespace

// Escapes are added character by character with no decoding first, so an input that already holds
// "%20" comes out as "%2520".
std::string pageReference(const std::string& address) {
    std::string out;
    out.reserve(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        // Each byte is handled alone. A space is encoded only at the start. "%" and "#" are
        // encoded so they are not read as an escape or a fragment. Bytes of 0x80 and up, controls
        // and DEL each become one escape, so a two-byte character gives two. "&" becomes "&amp;"
        // only before a reference: "a&b" stays, while "a&copy b" becomes "a&amp;copy b".
        if (c == ' ' && i == 0)
            out += "%20"; // a browser drops spaces at the start of an address
        else if (c == '%')
            out += "%25";
        else if (c == '#')
            out += "%23";
        else if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20 ||
                 c == 0x7F)
            out += percentEncoded(static_cast<unsigned char>(c));
        // Only a folder's own name brings these in ("Party 10:30", "Best?"): each would end the
        // address or the attribute, or make the name a scheme.
        else if (c == '?' || c == '"' || c == '<' || c == '>' || c == '|' || c == ':' || c == '*')
            out += percentEncoded(static_cast<unsigned char>(c));
        else if (c == '&' && startsReference(std::string_view(address).substr(i + 1)))
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Fixed content with no context: the page refreshes at once to the parent folder's index.html and
// links to it for browsers that ignore the refresh.
void buildRedirectPage(PageBuffer& buffer) {
    buffer.clear();
    buffer.append(R"(<%@LANGUAGE="JAVASCRIPT" CODEPAGE="1252"%>)");
    buffer.append("<html><head><title>Untitled Document</title>");
    buffer.append(R"(<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">)");
    buffer.append(R"(<meta HTTP-EQUIV="refresh" CONTENT="0;URL=../index.html">)");
    buffer.append("</head><body>Nothing to see here, redirecting you...<br><br>"
                  R"(<a href="../index.html">Go to index</a></body></html>)");
}

void startIndexPage(PageBuffer& buffer, const PageContext& context) {
    buffer.clear();
    buffer.append("<html><head><title>");
    buffer.append(context.albumTitle);
    // Without a base URL, the title's end and the body's start share one line; with one, "</head>"
    // starts its own line so the caller can insert the link preview tags just before it.
    if (context.baseUrl.empty()) {
        buffer.append(R"(</title></head><body bgcolor=")" + context.backgroundColor + R"(">)");
    } else {
        // The link preview's tags go before the head's end once the first picture is known.
        buffer.append("</title>");
        buffer.append(R"(</head><body bgcolor=")" + context.backgroundColor + R"(">)");
    }
    buffer.append(R"(<table border="0" align="center" cellpadding="0" cellspacing="3">)");
    if (context.showTitle) {
        // The title cell spans one column more than a row has pictures.
        buffer.append(R"(<tr><td colspan=")" + std::to_string(context.picturesPerRow + 1) +
                      R"(" align="center">)");
        buffer.append(R"(<font face=")" + context.fontFace + R"(" size=")" + context.fontSize +
                      R"(" color=")" + context.textColor + R"(">)" + context.albumTitle +
                      "</font>");
        buffer.append("</td></tr>");
    }
    // Shown only when set, HTML-escaped, in a fixed size 3 font.
    if (!context.description.empty()) {
        buffer.append(R"(<tr><td colspan=")" + std::to_string(context.picturesPerRow + 1) +
                      R"(" align="center">)");
        buffer.append(R"(<font face=")" + context.fontFace + R"(" size="3" color=")" +
                      context.textColor + R"(">)" + htmlEscaped(context.description) + "</font>");
        buffer.append("</td></tr>");
    }
}

// Inserts each newline-ended line of tags at `at`, moving forward so the lines keep their order;
// text after the last newline is dropped, and tags with no newline insert nothing.
void addLinkPreview(PageBuffer& buffer, std::size_t at, const std::string& tags) {
    std::size_t start = 0;
    for (std::size_t end = tags.find('\n'); end != std::string::npos;
         start = end + 1, end = tags.find('\n', start))
        buffer.insert(at++, tags.substr(start, end - start));
}

void openIndexRow(PageBuffer& buffer) {
    buffer.append("<tr>");
}

void addPictureCell(PageBuffer& buffer, const PageEntry& entry) {
    buffer.append("<td>");
    // The picture's page is its stem plus ".html" in the same folder, and the thumbnail is its
    // recorded reference; both pass through pageReference.
    buffer.append(R"(<a href=")" + pageReference(entry.pageStem + ".html") + R"("><img src=")" +
                  pageReference(entry.thumbnailReference) + R"(" border="0"></a>)");
    buffer.append("</td>");
}

std::string pictureCountLabel(int count) {
    // "1 picture", otherwise plural, including "0 pictures".
    return std::to_string(count) + (count == 1 ? " picture" : " pictures");
}

void addAlbumPathRow(PageBuffer& buffer, const PageContext& context,
                     const std::vector<AlbumAbove>& above) {
    std::string path;
    // Each album above becomes a link followed by " / ", in the order given; the current album's
    // title closes the row without a link.
    for (const AlbumAbove& album : above)
        path += R"(<a href=")" + pageReference(album.indexReference) + R"(">)" +
                htmlEscaped(album.title) + "</a> / ";
    buffer.append(R"(<tr><td colspan=")" + std::to_string(context.picturesPerRow + 1) +
                  R"(" align="center">)");
    buffer.append(R"(<font face=")" + context.fontFace + R"(" size="2" color=")" +
                  context.textColor + R"(">)" + path + htmlEscaped(context.albumTitle) + "</font>");
    buffer.append("</td></tr>");
}

void addSubAlbumCell(PageBuffer& buffer, const PageContext& context, const SubAlbumEntry& entry) {
    const std::string link = R"(<a href=")" + pageReference(entry.indexReference) + R"(">)";
    buffer.append("<td>");
    // The cover image is shown only when it has a reference; the name link and the picture count
    // are always written.
    if (!entry.coverReference.empty())
        buffer.append(link + R"(<img src=")" + pageReference(entry.coverReference) +
                      R"(" border="0"></a><br>)");
    buffer.append(R"(<font face=")" + context.fontFace + R"(" size="2" color=")" +
                  context.textColor + R"(">)" + link + htmlEscaped(entry.name) + "</a><br>" +
                  pictureCountLabel(entry.pictureCount) + "</font>");
    buffer.append("</td>");
}

void closeIndexRow(PageBuffer& buffer) {
    buffer.append("</tr>");
}

void finishIndexPage(PageBuffer& buffer, const std::string& belowTable) {
    buffer.append("</table>");
    // belowTable is appended as one raw line, unescaped.
    if (!belowTable.empty())
        buffer.append(belowTable);
    buffer.append("</body></html>");
}

std::string classicDownloadLine(const PageContext& context, const AlbumDownload& download) {
    // The link text comes from downloadLinkText, given the download's picture count and byte size.
    return R"(<p align="center"><font face=")" + context.fontFace + R"(" size="3" color=")" +
           context.textColor + R"("><a href=")" + pageReference(download.reference) + R"(">)" +
           downloadLinkText(download.pictures, download.bytes) + "</a></font></p>";
}

void buildPicturePage(PageBuffer& buffer, const PageContext& context, const PageEntry& entry) {
    buffer.clear();
    buffer.append("<html><head><title>");
    // The page title is the picture's working stem, as given.
    buffer.append(entry.workingStem);
    if (context.baseUrl.empty()) {
        buffer.append(R"(</title></head><body bgcolor=")" + context.backgroundColor +
                      R"("><div align="center"><table border=0><tr><td>)");
    } else {
        buffer.append("</title>");
        // The preview tags go at the end of the buffer, right after "</title>", so they land
        // inside the head.
        addLinkPreview(buffer, buffer.lines().size(),
                       linkPreviewTags(context.baseUrl, picturePagePreview(entry)));
        buffer.append(R"(</head><body bgcolor=")" + context.backgroundColor +
                      R"("><div align="center"><table border=0><tr><td>)");
    }
    // A still links back to the index; a clip becomes a video element whose poster is the image
    // reference and which loads nothing until it is played.
    if (entry.videoReference.empty()) {
        buffer.append(R"(<a href="index.html"><img src=")" + pageReference(entry.imageReference) +
                      R"(" border="0"></a>)");
    } else {
        const std::string clip = pageReference(entry.videoReference);
        buffer.append(R"(<video controls preload="none" poster=")" +
                      pageReference(entry.imageReference) + R"("><source src=")" + clip +
                      R"(" type=")" + entry.videoType + R"("></video>)");
        // An extra row appears when there is a duration or the clip cannot play in the page. The
        // download link is added only when it cannot play, after a space if a duration comes
        // first: "0:42" with videoPlays false gives "0:42 <a ...>Download</a>".
        if (!entry.videoDuration.empty() || !entry.videoPlays)
            buffer.append(
                R"(</td></tr><tr><td><div align="center"><font face=")" + context.fontFace +
                R"(" size="2" color=")" + context.textColor + R"(">)" + entry.videoDuration +
                (entry.videoPlays ? std::string()
                                  : std::string(entry.videoDuration.empty() ? "" : " ") +
                                        R"(<a href=")" + clip + R"(" download>Download</a>)") +
                "</font></div>");
    }
    // A caption row appears only when there is a caption, HTML-escaped.
    if (!entry.caption.empty()) {
        buffer.append(R"(</td></tr><tr><td><div align="center">)");
        buffer.append(R"(<font face=")" + context.fontFace + R"(" size="3" color=")" +
                      context.textColor + R"(">)" + htmlEscaped(entry.caption) + "</font></div>");
    }
    buffer.append(R"(</td></tr><tr><td><div align="center">)");
    buffer.append(R"(<font face=")" + context.fontFace + R"(" size="3" color=")" +
                  context.textColor + R"(">)");
    // The arrows appear only where a neighbouring picture exists, so the first page has no
    // previous link and the last has no next link; Back always links to index.html.
    if (entry.previousStem)
        buffer.append(R"(<a href=")" + pageReference(*entry.previousStem + ".html") +
                      R"(">&lt;-</a>)");
    buffer.append(R"( &nbsp; <a href="index.html">Back</a> &nbsp; )");
    if (entry.nextStem)
        buffer.append(R"(<a href=")" + pageReference(*entry.nextStem + ".html") + R"(">-&gt;</a>)");
    buffer.append("</font></div></td></tr></table></div></body></html>");
}

} // namespace ombrel
