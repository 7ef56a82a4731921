/*
 * Builds the link previews of album pages. publishedBaseUrl checks and normalises the address an
 * album is published at; picturePagePreview and indexPreview fill a LinkPreview from page data;
 * linkPreviewTags turns a preview into head tags whose addresses absoluteUrl makes absolute from
 * that base.
 */
#include "album/link_preview.h"

#include "album/modern_pages.h"

#include <cctype>

namespace ombrel {

namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Characters an address may carry as they are; any other is refused or encoded.
bool refusedInAddress(unsigned char c) {
    // Controls, space and DEL, quotes, angle brackets, backslash and the other listed characters
    // are refused; ? and # are too, so no query or fragment passes.
    return c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
           c == '`' || c == '{' || c == '}' || c == '|' || c == '^' || c == '?' || c == '#';
}

} // namespace

std::optional<std::string> publishedBaseUrl(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string scheme = lowerAscii(text.substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    const std::string_view rest = text.substr(colon + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    const std::string_view path =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // An '@' in the host part would carry user information, so the address is refused.
    if (host.empty() || host.find('@') != std::string_view::npos)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = scheme + "://";
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        // The host must be plain ASCII without '%': it is never percent-encoded, unlike the path.
        if (refusedInAddress(byte) || byte >= 0x80 || c == '%')
            return std::nullopt;
    }
    out += lowerAscii(host);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else if (refusedInAddress(byte)) {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    if (out.back() != '/')
        out += '/';
    return out;
}

std::string absoluteUrl(const std::string& baseUrl, const std::string& reference) {
    // The join adds no separator, so baseUrl must end in "/" as publishedBaseUrl makes it.
    return baseUrl + urlPath(reference);
}

namespace {

void showPicture(LinkPreview& preview, const PageEntry& entry) {
    // The display copy is preferred when there is one, else the picture itself.
    preview.imageReference =
        entry.displayReference.empty() ? entry.imageReference : entry.displayReference;
    preview.imageWidth = entry.shownWidth;
    preview.imageHeight = entry.shownHeight;
}

} // namespace

LinkPreview picturePagePreview(const PageEntry& entry) {
    LinkPreview preview;
    preview.title = pictureName(entry.listedName);
    preview.pageReference = entry.pageStem + ".html";
    showPicture(preview, entry);
    preview.description = entry.caption;
    return preview;
}

LinkPreview indexPreview(const PageContext& context, const PageEntry* cover) {
    LinkPreview preview;
    preview.title = context.albumTitle;
    preview.pageReference = "index.html";
    preview.isIndex = true;
    // Without a cover the preview has no picture, so no image tags are written.
    if (cover)
        showPicture(preview, *cover);
    preview.description = context.description;
    return preview;
}

std::string linkPreviewTags(const std::string& baseUrl, const LinkPreview& preview) {
    // Without a base address no tag could carry an absolute address, so none is written.
    if (baseUrl.empty())
        return {};
    const auto property = [](const char* name, const std::string& value) {
        return std::string("<meta property=\"") + name + "\" content=\"" + htmlEscaped(value) +
               "\">\n";
    };
    const std::string page = absoluteUrl(baseUrl, preview.pageReference);
    // An empty title is shown as "Album".
    std::string tags = property("og:title", preview.title.empty() ? "Album" : preview.title);
    tags += property("og:type", preview.isIndex ? "website" : "article");
    tags += property("og:url", page);
    if (!preview.imageReference.empty()) {
        tags += property("og:image", absoluteUrl(baseUrl, preview.imageReference));
        // The size tags are written only when both sides are known (positive).
        if (preview.imageWidth > 0 && preview.imageHeight > 0) {
            tags += property("og:image:width", std::to_string(preview.imageWidth));
            tags += property("og:image:height", std::to_string(preview.imageHeight));
        }
    }
    if (!preview.description.empty())
        tags += property("og:description", preview.description);
    tags += "<meta name=\"twitter:card\" content=\"summary_large_image\">\n";
    tags += "<link rel=\"canonical\" href=\"" + htmlEscaped(page) + "\">\n";
    return tags;
}

} // namespace ombrel
