#pragma once

#include <string>
#include <string_view>

namespace ombrel {

bool isValidUtf8(std::string_view text);

// UTF-8 to the bytes of a page: windows-1252 where the character has a byte there (so "é" is
// 0xE9), a numeric character reference "&#N;" otherwise. A byte that is not part of valid UTF-8
// becomes U+FFFD's reference.
std::string toPageBytes(std::string_view utf8);

// The key that orders a folder listing: the name with its letters upper-cased.
std::u32string upperCaseKey(std::string_view utf8);

} // namespace ombrel
