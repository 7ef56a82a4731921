#pragma once

#include <string>
#include <string_view>

namespace ombrel {

bool isValidUtf8(std::string_view text);

// Appends the UTF-8 bytes of a code point below 0x110000.
void appendUtf8(std::string& out, char32_t codePoint);

// UTF-8 to the bytes of a page, pure ASCII so that no server's charset can change what a page
// says: every other character becomes a numeric character reference "&#N;". A byte that is not
// part of valid UTF-8 becomes U+FFFD's reference.
std::string toPageBytes(std::string_view utf8);

// The key that orders a folder listing: the name with its letters upper-cased.
std::u32string upperCaseKey(std::string_view utf8);

// a-z to A-Z; every other byte stays as it is, whatever the locale.
char upperAscii(char c);
std::string upperAscii(std::string_view text);

// Without the spaces, tabs and carriage returns at either end.
std::string_view trim(std::string_view text);

} // namespace ombrel
