#include "server/text_clean.h"

#include <cstdint>

namespace vel::server {

namespace {

// Decodes one code point at text[i]; returns its length, 0 for an invalid sequence (overlong
// forms, surrogates and values past U+10FFFF included).
size_t decode(std::string_view t, size_t i, uint32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(t[i + k]); };
    unsigned char c = b(0);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > t.size()) return 0;
    cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    static const uint32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool bidi_control(uint32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

bool control(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string clean_player_text(std::string_view in, size_t max_chars) {
    std::string out;
    size_t chars = 0, kept_end = 0;  // kept_end: just after the last non-space
    for (size_t i = 0; i < in.size();) {
        uint32_t cp = 0;
        size_t n = decode(in, i, cp);
        if (n == 0) {  // a broken byte is dropped
            ++i;
            continue;
        }
        std::string_view piece = in.substr(i, n);
        i += n;
        if (bidi_control(cp)) continue;
        if (control(cp)) piece = " ";
        if (piece == " " && out.empty()) continue;  // leading spaces
        if (chars == max_chars) break;
        out.append(piece);
        ++chars;
        if (piece != " ") kept_end = out.size();
    }
    out.resize(kept_end);
    return out;
}

}  // namespace vel::server
