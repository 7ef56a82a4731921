/*
 * Small UTF-8 and ASCII text helpers. The strict decoder decodeOne underlies validation, the
 * ASCII-only page encoding and the case-folded sort key. Each of these handles an undecodable byte
 * by stepping one byte past it, with 0xFFFFFFFF as the marker.
 */
#include "platform/text.h"

#include <cstdint>

namespace ombrel {

namespace {

// Decodes one code point at text[i]; returns 0xFFFFFFFF and advances one byte on bad input.
char32_t decodeOne(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte sets the sequence length and its payload bits; for example C3 A9 gives (0x03
    // << 6) | 0x29 = 0xE9. A continuation byte or a byte of 0xF8 and above as lead is rejected.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFFFFFF;
    }
    if (i + length > text.size()) {
        ++i;
        return 0xFFFFFFFF;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFFFFFF;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms such as C0 80 (code point 0, below the minimum 0x80), values past 0x10FFFF
    // and UTF-16 surrogates are all rejected.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFFFFFF;
    }
    i += length;
    return cp;
}

char32_t upperCase(char32_t cp) {
    if (cp >= 'a' && cp <= 'z')
        return cp - 32;
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7))
        return cp - 32;
    if (cp == 0xFF)
        return 0x178;
    // Latin Extended-A pairs: in 0x139-0x148 and 0x179-0x17E the capital is odd and the small
    // letter even, elsewhere the reverse, so 0x101 becomes 0x100 and 0x13A becomes 0x139; the
    // excluded points stay as they are.
    if (cp >= 0x100 && cp <= 0x17E && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 &&
        cp != 0x178)
        return ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
                   ? (cp % 2 == 0 ? cp - 1 : cp)
                   : (cp % 2 == 1 ? cp - 1 : cp);
    if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2)
        return cp - 32;
    if (cp >= 0x430 && cp <= 0x44F)
        return cp - 32;
    // Cyrillic 0x450-0x45F move 80 down to 0x400-0x40F, where their capitals lie before the main
    // block.
    if (cp >= 0x450 && cp <= 0x45F)
        return cp - 80;
    if (cp >= 0xFF41 && cp <= 0xFF5A)
        return cp - 32;
    return cp;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size())
        if (decodeOne(text, i) == 0xFFFFFFFF)
            return false;
    return true;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string toPageBytes(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = decodeOne(utf8, i);
        if (cp == 0xFFFFFFFF)
            cp = 0xFFFD;
        // So "é" becomes "&#233;", and a stray byte becomes "&#65533;".
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else
            out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
    }
    return out;
}

std::u32string upperCaseKey(std::string_view utf8) {
    std::u32string key;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        const char32_t cp = decodeOne(utf8, i);
        // An undecodable byte maps to 0x110000 plus its value, beyond every code point, so it
        // sorts after all characters and different bytes stay apart; a lone 0xFF gives 0x1100FF.
        key += cp == 0xFFFFFFFF
                   ? static_cast<char32_t>(0x110000 + static_cast<unsigned char>(utf8[start]))
                   : upperCase(cp);
    }
    return key;
}

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = upperAscii(c);
    return upper;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // Once some non-blank exists, find_last_not_of cannot return npos, so the length is at least
    // one.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace ombrel
