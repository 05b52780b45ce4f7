/*
 * Turns raw strings and Unix times into text for labels, with no state shared between calls. The
 * cleaning step walks its input one code point at a time and replaces, drops or keeps each one.
 * The label cut runs on the cleaned string, so its limit counts just the characters that survive.
 * The date conversion stands apart and uses integer arithmetic alone.
 */
#include "game/systems/phone_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/ui/utf8.h"
#include "game/systems/commerce.h"

namespace vel::phone {

namespace {

bool spacing_control(char32_t cp) {
    return cp == U'\t' || cp == U'\n' || cp == U'\v' || cp == U'\f' || cp == U'\r' || cp == 0x85 ||
           cp == 0x2028 || cp == 0x2029;
}

bool other_control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Marks and overrides that turn the direction of the text after them around.
bool direction_control(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string clean_text(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const char32_t cp = utf8_next(in, i);
        if (spacing_control(cp))
            out.push_back(' ');
        else if (!other_control(cp) && !direction_control(cp))
            utf8_append(out, cp);
    }
    return out;
}

size_t letters(std::string_view text) {
    return utf8_length(commerce::trimmed(text));
}

std::string shown(std::string_view in, size_t max_chars) {
    std::string s = clean_text(in);
    if (utf8_length(s) <= max_chars) return s;
    // The cut falls between code points, and the mark comes on top of the limit: "abcde" with
    // max_chars 3 gives "abc…", four characters.
    s.resize(utf8_offset(s, max_chars));
    s += "…";
    return s;
}

std::string spaced_name(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

std::string first_name(std::string_view name) {
    return std::string(name.substr(0, name.find('_')));
}

std::string utc_date(int64_t t) {
    constexpr int64_t FIRST = -62167219200;  // 0000-01-01T00:00:00Z
    constexpr int64_t LAST = 253402300799;   // 9999-12-31T23:59:59Z
    t = std::clamp(t, FIRST, LAST);
    // Division truncates toward zero, so a negative remainder takes off one more day: -1 gives day
    // -1, which is 1969-12-31.
    int64_t days = t / 86400 - (t % 86400 < 0 ? 1 : 0);
    // Civil date from a day count (days since 1970-01-01), on 400-year eras.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, so the leap day ends the year. Time 0 gives doy 306, mp 10, d 1 and
    // m 1, and January moves the year from 1969 to 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

}  // namespace vel::phone
