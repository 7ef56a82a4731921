#pragma once

#include <string>
#include <string_view>

namespace ombrel {

bool isValidUtf8(std::string_view text);

// UTF-8 to the bytes of a page, pure ASCII so that no server's charset can change what a page
// says: every other character becomes a numeric character reference "&#N;". A byte that is not
// part of valid UTF-8 becomes U+FFFD's reference.
std::string toPageBytes(std::string_view utf8);

// The key that orders a folder listing: the name with its letters upper-cased.
std::u32string upperCaseKey(std::string_view utf8);

} // namespace ombrel
