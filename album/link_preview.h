#pragma once

#include "album/page_writer.h"

#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

// The address an album is published at, in the form pages join references to: an http or https
// address with a host, its scheme and host in lower case, bytes past ASCII percent-encoded, and
// ending in "/". Nothing when the text is no such address (another scheme, no host, a space, a
// quote or a control character, a query or a fragment).
std::optional<std::string> publishedBaseUrl(std::string_view text);

// The absolute address of a reference from the album folder (backslash-joined), each part
// percent-encoded as the pages write it.
std::string absoluteUrl(const std::string& baseUrl, const std::string& reference);

// What a shared link to a page shows: its title, its own address, its picture and that
// picture's size in pixels, and the caption.
struct LinkPreview {
    std::string title;         // UTF-8
    std::string pageReference; // the page, from the album folder
    std::string imageReference;
    int imageWidth = 0; // 0: not known, and not named
    int imageHeight = 0;
    std::string description; // UTF-8; empty: none
    bool isIndex = false;    // an album's index rather than one picture's page
};

// A picture page's preview: its picture as the page shows it, and its caption. An index's: its
// title and description, and its first picture (`cover`, when it has one).
LinkPreview picturePagePreview(const PageEntry& entry);
LinkPreview indexPreview(const PageContext& context, const PageEntry* cover);

// The tags in the page's head, one a line, each ending in "\n": the Open Graph and card tags and
// the canonical link, their attribute values escaped. Empty without a base address.
std::string linkPreviewTags(const std::string& baseUrl, const LinkPreview& preview);

} // namespace ombrel
