#include "album/modern_pages.h"

#include "album/album_zip.h"
#include "album/display_copy.h"
#include "album/link_preview.h"
#include "platform/file_system.h"

#include <cstdio>

#include <array>

namespace ombrel {

namespace {

constexpr int kGridGap = 6; // px between thumbnails

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isCssValueCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' ||
           c == ',' || c == ' ' || c == '.' || c == '(' || c == ')' || c == '%' || c == '+' ||
           c == '-';
}

// A page has a title even when the album's is empty.
std::string documentTitle(const std::string& title) {
    return title.empty() ? std::string("Album") : htmlEscaped(title);
}

std::string head(const std::string& title, const std::string& styleSheet,
                 const std::string& headEnd = {}) {
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           title + "</title>\n" + headEnd + "<style>\n" + styleSheet + "</style>\n</head>\n";
}

std::string pageColours(const PageContext& settings) {
    return "body{margin:0;background:" + cssValue(settings.backgroundColor) +
           ";color:" + cssValue(settings.textColor) +
           ";font-family:" + cssValue(settings.fontFace) + "}\n";
}

// Without scripts the links do all of it. With them: the arrow keys and a sideways swipe follow
// Previous and Next, Escape goes Back; and once the picture is shown, the next page is read and
// its picture loaded as that page will pick it for this screen, so Next shows it at once, unless
// the user asks to save data.
constexpr const char* kPlainImageAhead = R"(      ahead = new Image();
      if (shown.hasAttribute("sizes")) ahead.sizes = shown.getAttribute("sizes");
      if (shown.hasAttribute("srcset")) ahead.srcset = shown.getAttribute("srcset");
      ahead.src = shown.getAttribute("src");
)";
// The sources go in before the image, and the image's sizes before its candidates, so the
// browser picks once, as the next page will.
constexpr const char* kPictureAhead =
    R"(      var from = shown.parentNode.nodeName === "PICTURE" ? shown.parentNode : null;
      ahead = document.createElement(from ? "picture" : "div");
      if (from) from.querySelectorAll("source").forEach(function (source) {
        ahead.appendChild(document.importNode(source, false));
      });
      var image = ahead.appendChild(document.createElement("img"));
      ["sizes", "srcset", "src"].forEach(function (name) {
        if (shown.hasAttribute(name)) image.setAttribute(name, shown.getAttribute(name));
      });
)";
constexpr const char* kPicturePageScript = R"(<script>
(function () {
  function follow(selector) {
    var link = document.querySelector(selector);
    if (link) location.href = link.href;
  }
  var keys = { ArrowLeft: "a[rel=prev]", ArrowRight: "a[rel=next]", Escape: "nav a[href^='index.html#']" };
  addEventListener("keydown", function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey || !keys.hasOwnProperty(e.key)) return;
    follow(keys[e.key]);
  });
  // One finger, mostly sideways, a good way across; not while the page is zoomed in, where
  // a sideways move looks around the picture.
  var start = null;
  addEventListener("touchstart", function (e) {
    start = e.touches.length === 1 ? { x: e.touches[0].clientX, y: e.touches[0].clientY } : null;
  }, { passive: true });
  addEventListener("touchcancel", function () { start = null; }, { passive: true });
  addEventListener("touchend", function (e) {
    if (!start || e.touches.length || e.changedTouches.length !== 1) return;
    var dx = e.changedTouches[0].clientX - start.x;
    var dy = e.changedTouches[0].clientY - start.y;
    start = null;
    var zoomed = window.visualViewport && visualViewport.scale > 1.01;
    if (zoomed || Math.abs(dx) < Math.min(60, innerWidth / 6) || Math.abs(dx) < 2 * Math.abs(dy)) return;
    follow(dx < 0 ? "a[rel=next]" : "a[rel=prev]");
  }, { passive: true });
  var ahead = null;
  addEventListener("load", function () {
    var next = document.querySelector("a[rel=next]");
    var connection = navigator.connection;
    if (!next || !window.fetch || !window.DOMParser || (connection && connection.saveData)) return;
    fetch(next.href).then(function (response) {
      return response.ok ? response.text() : "";
    }).then(function (text) {
      var shown = new DOMParser().parseFromString(text, "text/html").querySelector("main img");
      if (!shown) return;
      ahead = new Image();
      if (shown.hasAttribute("sizes")) ahead.sizes = shown.getAttribute("sizes");
      if (shown.hasAttribute("srcset")) ahead.srcset = shown.getAttribute("srcset");
      ahead.src = shown.getAttribute("src");
    }).catch(function () {});
  });
})();
</script>
)";

// The picture page's candidates and its size. The sizes are the width the style sheet gives the
// picture: the display copy's own at most, within the screen's width less the padding and its
// height less the padding and one line of links; the browser takes the smallest file that is
// sharp at that width on its screen.
std::string pictureSources(const PageEntry& entry) {
    const std::string original = urlPath(entry.imageReference);
    const std::string twoX =
        entry.display2xReference.empty() ? original : urlPath(entry.display2xReference);
    const auto size = [](int width, int height) {
        return " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
    };
    if (entry.displayReference.empty())
        return entry.pictureWidth > 0 && entry.pictureHeight > 0
                   ? size(entry.pictureWidth, entry.pictureHeight)
                   : std::string();
    const std::string oneX = urlPath(entry.displayReference);
    if (entry.displayWidth <= 0 || entry.displayHeight <= 0 || entry.display2xWidth <= 0)
        return " srcset=\"" + oneX + " 1x, " + twoX + " 2x\"";
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.6g",
                  static_cast<double>(entry.displayWidth) / entry.displayHeight);
    return " srcset=\"" + oneX + " " + std::to_string(entry.displayWidth) + "w, " + twoX + " " +
           std::to_string(entry.display2xWidth) + "w\" sizes=\"min(" +
           std::to_string(entry.displayWidth) + "px, calc(100vw - 16px), calc((100vh - 48px) * " +
           ratio + "))\"" + size(entry.displayWidth, entry.displayHeight);
}

// The AVIF source of the picture page: the same widths and sizes as the JPEG ones, where the
// page shows a display copy that has AVIF files.
std::string pictureAvifCandidates(const PageEntry& entry) {
    if (entry.displayReference.empty() || entry.displayAvifReference.empty())
        return {};
    const std::string oneX = urlPath(entry.displayAvifReference);
    const std::string twoX = entry.display2xAvifReference.empty()
                                 ? std::string()
                                 : urlPath(entry.display2xAvifReference);
    if (entry.displayWidth <= 0 || entry.displayHeight <= 0 || entry.display2xWidth <= 0)
        return " srcset=\"" + oneX + (twoX.empty() ? "" : " 1x, " + twoX + " 2x") + "\"";
    const std::string candidates = pictureSources(entry);
    const std::size_t sizes = candidates.find(" sizes=");
    const std::size_t end = candidates.find('"', sizes + 8);
    return " srcset=\"" + oneX + " " + std::to_string(entry.displayWidth) + "w" +
           (twoX.empty() ? "" : ", " + twoX + " " + std::to_string(entry.display2xWidth) + "w") +
           "\"" + candidates.substr(sizes, end + 1 - sizes);
}

std::string stemLink(const std::string& stem) {
    return urlPath(stem + ".html");
}

std::string cssPixels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6gpx", value);
    return text;
}

// The srcset and sizes of a row thumbnail and its 2x file (none: the 1x alone, no srcset). The
// sizes are the width the cell gets: on a phone a row holds one to three cells, which grow by up
// to their own width to fill it; on wider screens many share a row and grow little. `twoXWidth`:
// the 2x file's width in its own pixels; 0 where not known, taken as twice the 1x one's.
std::string rowCandidates(const std::string& oneX, const std::string& twoX, int width,
                          int twoXWidth) {
    return " srcset=\"" + urlPath(oneX) + " " + std::to_string(width) + "w, " + urlPath(twoX) +
           " " + std::to_string(twoXWidth > 0 ? twoXWidth : 2 * width) +
           "w\" sizes=\"(max-width:600px) min(calc(100vw - " + std::to_string(2 * kGridGap) +
           "px), " + cssPixels(width * 6 / 5.0) + "), " + cssPixels(width) + "\"";
}

// A row thumbnail at its size in CSS pixels, with its 2x file where there is one; the tag is
// left open for the alt text.
std::string rowImage(const std::string& oneX, const std::string& twoX, int width, int height,
                     int twoXWidth) {
    std::string image = "<img src=\"" + urlPath(oneX) + "\"";
    if (!twoX.empty())
        image += rowCandidates(oneX, twoX, width, twoXWidth);
    return image + " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\"";
}

// What goes before and after an image that has AVIF files too: a browser that reads AVIF takes
// the source, any other the image as it is. Both empty without AVIF.
struct AvifAround {
    std::string before;
    std::string after;
};

AvifAround avifAround(const std::string& candidates) {
    if (candidates.empty())
        return {};
    return {"<picture><source type=\"image/avif\"" + candidates + ">", "</picture>"};
}

AvifAround rowAvif(const std::string& oneX, const std::string& twoX, int width, int twoXWidth) {
    if (oneX.empty())
        return {};
    return avifAround(twoX.empty() ? " srcset=\"" + urlPath(oneX) + "\""
                                   : rowCandidates(oneX, twoX, width, twoXWidth));
}

const char* loadingAttribute(ImageLoading loading) {
    switch (loading) {
    case ImageLoading::First:
        return " fetchpriority=\"high\"";
    case ImageLoading::Eager:
        return "";
    case ImageLoading::Lazy:
        break;
    }
    return " loading=\"lazy\"";
}

// The cell's proportion, which the row layout grows it by.
std::string proportionRule(const std::string& id, int width, int height) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.6g", static_cast<double>(width) / height);
    return "#" + id + "{--r:" + ratio + "}\n";
}

// A tile's name or caption takes at most three lines; the rest is cut with an ellipsis.
constexpr const char* kThreeLines =
    "display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:3;overflow:hidden";

bool hasCoverRow(const SubAlbumEntry& entry) {
    return !entry.coverRowReference.empty() && entry.coverRowHeight > 0;
}

std::string subAlbumId(const SubAlbumEntry& entry) {
    return "a" + std::to_string(entry.number);
}

} // namespace

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string urlPath(std::string_view reference) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(reference.size());
    for (const char c : reference) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += '/';
        else if (isUnreserved(byte))
            out += c;
        else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string cssValue(std::string_view value) {
    std::string out;
    for (const char c : value)
        if (isCssValueCharacter(c))
            out += c;
    return out;
}

std::string cssTitleSize(std::string_view fontSize) {
    // The sizes browsers give the seven font sizes, 3 being the normal text size.
    static constexpr std::array<const char*, 7> kSizes = {".625rem", ".8125rem", "1rem", "1.125rem",
                                                          "1.5rem",  "2rem",     "3rem"};
    int size = 3;
    if (fontSize.size() == 1 && fontSize[0] >= '1' && fontSize[0] <= '7')
        size = fontSize[0] - '0';
    else if (fontSize.size() == 2 && fontSize[1] >= '1' && fontSize[1] <= '7')
        size = fontSize[0] == '+'   ? 3 + (fontSize[1] - '0')
               : fontSize[0] == '-' ? 3 - (fontSize[1] - '0')
                                    : 3;
    size = size < 1 ? 1 : size > 7 ? 7 : size;
    return kSizes[static_cast<std::size_t>(size - 1)];
}

std::string pictureName(const std::string& listedName) {
    return listedName.size() > 4 ? listedName.substr(0, listedName.size() - 4) : listedName;
}

std::string modernRedirectPage() {
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=../index.html\">\n"
           "<title>Go to index</title>\n"
           "</head>\n"
           "<body>\n"
           "<p>Nothing to see here, redirecting you... <a href=\"../index.html\">Go to "
           "index</a></p>\n"
           "</body>\n"
           "</html>\n";
}

std::string modernIndexStart(const PageContext& settings, const std::string& cellRules,
                             const std::string& beforeTitle, const std::string& headTags) {
    // Justified rows: every cell grows from a basis of its proportion times the row height, by
    // its proportion, so the cells of a row keep one height as they fill it. The last row is not
    // stretched: the empty item after it takes all that row's free space.
    std::string css = pageColours(settings);
    css += "h1{margin:.6em 8px;font-size:" + cssTitleSize(settings.fontSize) +
           ";font-weight:normal;text-align:center;overflow-wrap:anywhere}\n";
    css += "ul{list-style:none;margin:0;padding:" + std::to_string(kGridGap) +
           "px;display:flex;flex-wrap:wrap;gap:" + std::to_string(kGridGap) +
           "px;--row:" + std::to_string(kRowHeight) + "px}\n";
    css += "@media (max-width:600px){ul{--row:" + std::to_string(kRowHeight * 3 / 5) + "px}}\n";
    // A row grows no taller than its files hold: the 2x files' height on a screen of one device
    // pixel a CSS pixel, the cells' own height on denser ones. A row that would have to grow
    // past that to fill the width (a lone picture the next one did not fit beside) stays short.
    css += "ul::after{content:\"\";flex:1000000 1 0}\n";
    css += "li{--r:1.2;flex:var(--r) 1 calc(var(--r) * var(--row));min-width:0;"
           "max-width:calc(var(--r) * " +
           std::to_string(2 * kRowHeight) + "px)}\n";
    css += "@media (min-resolution:2dppx){li{max-width:calc(var(--r) * " +
           std::to_string(kRowHeight) + "px)}}\n";
    css += "a,img{display:block}\n";
    css += "li img{width:100%;height:auto}\n";
    const bool described = settings.showCaptions && !settings.description.empty();
    if (described)
        css += "main>p{margin:0 8px .6em;text-align:center;overflow-wrap:anywhere}\n";
    if (settings.showCaptions)
        css += "li p{margin:2px 0 0;font-size:.8125rem;text-align:center;overflow-wrap:anywhere;" +
               std::string(kThreeLines) + "}\n";
    css += cellRules;
    // The first paint waits for the end of the list: shown as it comes, a row would be laid out
    // as the last one, unstretched, and then again as a full one, moving every cell in it.
    std::string page = head(documentTitle(settings.albumTitle), css,
                            headTags + "<link rel=\"expect\" href=\"#end\" blocking=\"render\">\n");
    page += "<body>\n<main>\n" + beforeTitle;
    if (settings.showTitle && !settings.albumTitle.empty())
        page += "<h1>" + htmlEscaped(settings.albumTitle) + "</h1>\n";
    if (described)
        page += "<p>" + htmlEscaped(settings.description) + "</p>\n";
    page += "<ul>\n";
    return page;
}

std::string modernAlbumPath(const PageContext& settings, const std::vector<AlbumAbove>& above) {
    if (above.empty())
        return {};
    std::string nav = "<nav aria-label=\"Albums\">";
    for (const AlbumAbove& album : above)
        nav += "<a href=\"" + urlPath(album.indexReference) + "\">" + documentTitle(album.title) +
               "</a> / ";
    return nav + "<span aria-current=\"page\">" + documentTitle(settings.albumTitle) +
           "</span></nav>\n";
}

std::string modernSubAlbumCell(const SubAlbumEntry& entry, ImageLoading loading) {
    std::string cell = "<li class=\"album\" id=\"" + subAlbumId(entry) + "\"><a href=\"" +
                       urlPath(entry.indexReference) + "\">";
    if (hasCoverRow(entry)) {
        const AvifAround avif = rowAvif(entry.coverRowAvifReference, entry.coverRow2xAvifReference,
                                        entry.coverRowWidth, entry.coverRow2xWidth);
        cell += avif.before +
                rowImage(entry.coverRowReference, entry.coverRow2xReference, entry.coverRowWidth,
                         entry.coverRowHeight, entry.coverRow2xWidth) +
                " alt=\"\"" + loadingAttribute(loading) + ">" + avif.after;
    } else if (!entry.coverReference.empty())
        cell += "<img src=\"" + urlPath(entry.coverReference) +
                "\" width=\"120\" height=\"100\" alt=\"\"" + loadingAttribute(loading) + ">";
    return cell + "<p><span>" + htmlEscaped(entry.name) + "</span>" +
           std::to_string(entry.pictureCount) +
           (entry.pictureCount == 1 ? " picture" : " pictures") + "</p></a></li>\n";
}

// The way up and the tiles' names are links in the page's own text colour, which the user chose
// for its background: a link's blue is unreadable on a dark one.
std::string modernAlbumTreeRules(bool withPath, bool withSubAlbums) {
    std::string css;
    // The way up is one line of text that wraps where it must, not a link a line.
    if (withPath)
        css += "main>nav{margin:.6em 8px 0;text-align:center;overflow-wrap:anywhere}\n"
               "main>nav a{display:inline;color:inherit}\n";
    if (withSubAlbums)
        css += "li.album a{color:inherit}\n"
               "li.album p{margin:2px 0 0;text-align:center;overflow-wrap:anywhere}\n"
               "li.album p span{" +
               std::string(kThreeLines) + "}\n";
    return css;
}

std::string modernCellId(const PageEntry& entry) {
    return "p" + std::to_string(entry.number);
}

std::string modernSubAlbumRule(const SubAlbumEntry& entry) {
    return hasCoverRow(entry)
               ? proportionRule(subAlbumId(entry), entry.coverRowWidth, entry.coverRowHeight)
               : std::string();
}

std::string modernCellRule(const PageEntry& entry) {
    if (entry.rowThumbnailReference.empty() || entry.rowThumbnailHeight <= 0)
        return {};
    return proportionRule(modernCellId(entry), entry.rowThumbnailWidth, entry.rowThumbnailHeight);
}

std::string modernIndexCell(const PageEntry& entry, ImageLoading loading) {
    const std::string image =
        entry.rowThumbnailReference.empty()
            ? "<img src=\"" + urlPath(entry.thumbnailReference) + "\" width=\"120\" height=\"100\""
            : rowImage(entry.rowThumbnailReference, entry.rowThumbnail2xReference,
                       entry.rowThumbnailWidth, entry.rowThumbnailHeight,
                       entry.rowThumbnail2xWidth);
    const AvifAround avif = entry.rowThumbnailReference.empty()
                                ? AvifAround{}
                                : rowAvif(entry.rowAvifReference, entry.row2xAvifReference,
                                          entry.rowThumbnailWidth, entry.rowThumbnail2xWidth);
    const std::string open = "<li id=\"" + modernCellId(entry) + "\"><a href=\"" +
                             stemLink(entry.pageStem) + "\">" + avif.before;
    const char* const how = loadingAttribute(loading);
    if (entry.caption.empty())
        return open + image + " alt=\"" + htmlEscaped(pictureName(entry.listedName)) + "\"" + how +
               ">" + avif.after + "</a></li>\n";
    const std::string caption = htmlEscaped(entry.caption);
    return open + image + " alt=\"" + caption + "\" title=\"" + caption + "\"" + how + ">" +
           avif.after + "</a><p>" + caption + "</p></li>\n";
}

std::string modernDownloadRule() {
    return "main>p.download{margin:.6em 8px;text-align:center}\n"
           "main>p.download a{color:inherit}\n";
}

std::string modernDownloadLine(const AlbumDownload& download) {
    return "<p class=\"download\"><a href=\"" + urlPath(download.reference) + "\" download>" +
           htmlEscaped(downloadLinkText(download.pictures, download.bytes)) + "</a></p>\n";
}

std::string modernIndexEnd() {
    return "</ul>\n<div id=\"end\"></div>\n</main>\n</body>\n</html>\n";
}

std::string modernPicturePage(const PageContext& settings, const PageEntry& entry) {
    std::string css = pageColours(settings);
    css += "html,body{height:100%}\n";
    css += "body{display:flex;flex-direction:column;height:100vh;height:100dvh}\n";
    // The picture takes what the links leave, on both sides, and keeps its proportions.
    // Sideways swipes are the page's own; scrolling up and down and pinching stay the browser's.
    css += "main{flex:1 1 0;min-height:0;display:flex;align-items:center;justify-content:center;"
           "padding:8px 8px 0;touch-action:pan-y pinch-zoom}\n";
    // The image's box comes from its width and height, so nothing moves as it loads; within the
    // box the picture keeps its proportions.
    css += "main img{display:block;min-width:0;min-height:0;max-width:100%;max-height:100%;"
           "object-fit:contain}\n";
    if (!entry.videoReference.empty())
        css += "main video{display:block;max-width:100%;max-height:100%}\n";
    css += "nav{flex:none;display:flex;flex-wrap:wrap;justify-content:center;align-items:center;"
           "gap:.25em 1em;padding:.5em 8px;line-height:1.5}\n";
    css += "nav a{color:inherit;padding:.2em .3em}\n";
    if (!entry.caption.empty())
        css += "body>p{flex:none;margin:.5em 8px 0;text-align:center;overflow-wrap:anywhere}\n";
    const bool detailed = settings.showDetails && !entry.details.empty();
    if (detailed)
        css += "body>p.details{margin:.25em 8px 0;font-size:.8125rem;opacity:.8}\n";
    const std::string name = pictureName(entry.listedName);
    const std::string original = urlPath(entry.imageReference);
    const std::string shown =
        entry.displayReference.empty() ? original : urlPath(entry.displayReference);

    const AvifAround avif = avifAround(pictureAvifCandidates(entry));
    // The picture element takes no box of its own: the image stays the one the layout sizes.
    if (!avif.before.empty())
        css += "main picture{display:contents}\n";
    std::string page =
        head(htmlEscaped(name), css, linkPreviewTags(settings.baseUrl, picturePagePreview(entry)));
    if (entry.videoReference.empty())
        page += "<body>\n<main>\n" + avif.before + "<img src=\"" + shown + "\"" +
                pictureSources(entry) + " alt=\"" +
                htmlEscaped(entry.caption.empty() ? name : entry.caption) + "\">" + avif.after +
                "\n";
    else
        page += "<body>\n<main>\n<video controls preload=\"none\" poster=\"" + shown +
                "\"><source src=\"" + urlPath(entry.videoReference) + "\" type=\"" +
                entry.videoType + "\"></video>\n";
    page += "</main>\n";
    if (!entry.caption.empty())
        page += "<p>" + htmlEscaped(entry.caption) + "</p>\n";
    if (detailed) {
        page += "<p class=\"details\">";
        for (std::size_t i = 0; i < entry.details.size(); ++i)
            page += (i ? " &middot; " : "") + htmlEscaped(entry.details[i]);
        page += "</p>\n";
    }
    page += "<nav>\n";
    if (entry.previousStem)
        page +=
            "<a href=\"" + stemLink(*entry.previousStem) + "\" rel=\"prev\">&larr; Previous</a>\n";
    page += "<a href=\"index.html#" + modernCellId(entry) + "\">Back</a>\n";
    page +=
        "<span>" + std::to_string(entry.number) + " / " + std::to_string(entry.count) + "</span>\n";
    if (entry.nextStem)
        page += "<a href=\"" + stemLink(*entry.nextStem) + "\" rel=\"next\">Next &rarr;</a>\n";
    if (entry.videoReference.empty()) {
        page += "<a href=\"" + original + "\">Full size</a>\n";
    } else {
        if (!entry.videoDuration.empty())
            page += "<span>" + entry.videoDuration + "</span>\n";
        page += "<a href=\"" + urlPath(entry.videoReference) + "\"" +
                (entry.videoPlays ? "" : " download") + ">Download</a>\n";
    }
    page += "</nav>\n";
    if (avif.before.empty()) {
        page += kPicturePageScript;
    } else {
        // A plain image knows no sources: the next picture is fetched through a picture element
        // as the next page has it, so that the browser picks its AVIF where it reads AVIF.
        std::string script = kPicturePageScript;
        const std::string plain = kPlainImageAhead;
        script.replace(script.find(plain), plain.size(), kPictureAhead);
        page += script;
    }
    page += "</body>\n</html>\n";
    return page;
}

ImageLoading ModernPageWriter::nextLoading(int width) {
    constexpr int kWideScreen = 1920;
    constexpr int kRowsOnIt = 5;
    const int start = widthBefore_;
    widthBefore_ += width + kGridGap;
    if (widthBefore_ <= kWideScreen - kGridGap)
        return ImageLoading::First;
    return start < kRowsOnIt * kWideScreen ? ImageLoading::Eager : ImageLoading::Lazy;
}

void ModernPageWriter::writeRedirectPage(const std::string& path) {
    fileSystem_.writeFileUnlessSame(path, modernRedirectPage());
}

void ModernPageWriter::writePicturePage(const PageEntry& entry, const std::string& path) {
    fileSystem_.writeFileUnlessSame(path, modernPicturePage(context_, entry));
}

void ModernPageWriter::finishIndex(const std::string& path) {
    std::string rules = modernAlbumTreeRules(!above_.empty(), hasSubAlbums_) + cellRules_;
    std::string end = modernIndexEnd();
    if (download_) {
        rules += modernDownloadRule();
        end =
            "</ul>\n" + modernDownloadLine(*download_) + end.substr(std::string("</ul>\n").size());
    }
    // The picture element around an image with AVIF files takes no box of its own.
    if (cells_.find("<picture>") != std::string::npos)
        rules += "li picture{display:contents}\n";
    fileSystem_.writeFileUnlessSame(
        path,
        modernIndexStart(context_, rules, modernAlbumPath(context_, above_),
                         linkPreviewTags(context_.baseUrl,
                                         indexPreview(context_, cover_ ? &*cover_ : nullptr))) +
            cells_ + end);
}

} // namespace ombrel
