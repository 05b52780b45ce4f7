#pragma once
// UTF-8 helpers for text drawing and editing. Malformed bytes decode as U+FFFD one byte at a
// time, so any byte string can be walked without reading past its end.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Decodes the code point starting at byte i and returns it; i moves past it (at least one byte).
char32_t utf8_next(std::string_view s, size_t& i);
void utf8_append(std::string& out, char32_t cp);
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
// Number of code points.
size_t utf8_length(std::string_view s);
// Byte offset of the code point at index cp (s.size() when past the end).
size_t utf8_offset(std::string_view s, size_t cp);

}  // namespace vel
