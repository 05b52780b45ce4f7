/*
 * Converts between UTF-8 bytes and code points. Reading goes through utf8_next, which decode,
 * length and offset call in a loop until the bytes run out, and writing goes through utf8_append.
 * Because they share one reader, counts and offsets agree with the decoded text even when the
 * input is malformed.
 */
#include "engine/ui/utf8.h"

namespace vel {

// Needs i < s.size(), since the lead byte is read before the length check.
char32_t utf8_next(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        unsigned char d = byte(i + k);
        if ((d >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest value that needs each length, so overlong forms are refused: C0 80 gives 0,
    // below 0x80, and yields U+FFFD.
    static constexpr char32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

void utf8_append(std::string& out, char32_t cp) {
    // Surrogates and values past 0x10FFFF have no UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example 0x20AC becomes E2 82 AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    // An upper bound, as each code point consumes at least one byte.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        out += utf8_next(s, i);
    return out;
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s)
        utf8_append(out, c);
    return out;
}

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n)
        utf8_next(s, i);
    return n;
}

size_t utf8_offset(std::string_view s, size_t cp) {
    size_t i = 0;
    for (size_t n = 0; n < cp && i < s.size(); ++n)
        utf8_next(s, i);
    return i;
}

}  // namespace vel
