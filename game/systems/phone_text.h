#pragma once
// Texts of the phone's apps: what players type (messages, posts, names) and what records
// carry, made safe to send and to show. Labels draw text as it is (no markup), so cleaning is
// only about characters: control characters and direction overrides go, broken UTF-8 bytes
// show as the replacement mark. Pure functions, any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace vel::phone {

// Line breaks, tabs and the other spacing controls become spaces; every other control
// character (C0, DEL, C1) and every bidirectional override, embedding, isolate or mark is
// dropped. Nothing else changes: the text is not trimmed.
std::string clean_text(std::string_view in);
// Letters (code points) of the text without its leading and trailing spaces.
size_t letters(std::string_view text);
// A record's text for a label: cleaned and cut to max_chars letters, with "…" when cut.
std::string shown(std::string_view in, size_t max_chars);
// "Ana_Souza" -> "Ana Souza".
std::string spaced_name(std::string_view name);
// The part before the first underscore ("Carlos_Silva" -> "Carlos").
std::string first_name(std::string_view name);
// Unix seconds as a UTC calendar date "YYYY-MM-DD" (0 -> "1970-01-01"); seconds outside the
// years 0 to 9999 are held at those years' ends.
std::string utc_date(int64_t unix_seconds);

}  // namespace vel::phone
