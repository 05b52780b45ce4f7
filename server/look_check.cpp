/*
 * Turns the bytes of a look packet into a JSON record, or refuses them with a reason. checked_look
 * runs from the cheap tests to the costly ones: length prefix, size limit, nesting depth, parse,
 * then look_shape_ok, which holds the keys against the KNOWN table. The first failure ends the
 * check. No state is kept between calls, and why may be null when the reason is not wanted.
 */
#include "server/look_check.h"

#include <cmath>
#include <string_view>

namespace vel::server {

namespace {

// Text and key limits count bytes, not letters: an accented letter in UTF-8 takes two or more.
constexpr size_t TEXT_LEN_MAX = 64;  // hair, garment and tattoo names, other texts
constexpr size_t KEY_MAX = 32;
constexpr size_t MAP_MAX = 32;    // entries of clothes, uniform and tattoos
constexpr size_t EXTRA_MAX = 16;  // keys outside the record's table

// Returns false so a caller can return it directly; checked_look discards that through the comma
// operator and returns nullopt.
bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// Deepest nesting of objects and arrays in a JSON text, strings skipped.
int nesting_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its brackets to the count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // {"a":{"b":"["}} gives 2: the bracket inside the string is not counted.
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

bool short_text(const Json& v, size_t max) {
    return v.is_string() && v.get_ref<const std::string&>().size() <= max;
}

bool finite_number(const Json& v) {
    return v.is_number() && std::isfinite(v.get<double>());
}

bool name_map(const Json& v) {
    if (!v.is_object() || v.size() > MAP_MAX) return false;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it.key().size() > KEY_MAX || !short_text(it.value(), TEXT_LEN_MAX)) return false;
    return true;
}

enum class Kind { Text, Number, Bool, NameMap };
struct KnownKey {
    std::string_view key;
    Kind kind;
    // Read for Kind::Text alone; the other kinds ignore it.
    size_t max = TEXT_LEN_MAX;
};
constexpr KnownKey KNOWN[] = {
    {"v", Kind::Number},        {"gender", Kind::Text, 16}, {"skin", Kind::Number},
    {"tone", Kind::Number},     {"head", Kind::Number},     {"hair", Kind::Text},
    {"beard", Kind::Text},      {"eyebrown", Kind::Text},   {"makeup", Kind::Text},
    {"clothes", Kind::NameMap}, {"uniform", Kind::NameMap}, {"tattoos", Kind::NameMap},
    {"created", Kind::Bool},    {"corp", Kind::Text, 32},
};

bool value_ok(const KnownKey& k, const Json& v) {
    switch (k.kind) {
        case Kind::Text:
            return short_text(v, k.max);
        case Kind::Number:
            return finite_number(v);
        case Kind::Bool:
            return v.is_boolean();
        case Kind::NameMap:
            return name_map(v);
    }
    return false;
}

}  // namespace

bool look_shape_ok(const Json& look, std::string* why) {
    if (!look.is_object()) return fail(why, "not an object");
    // The one key that must be present; the rest of KNOWN is checked when it appears.
    if (!short_text(json_at(look, "gender"), 16)) return fail(why, "gender missing or too long");
    size_t extra = 0;
    for (auto it = look.begin(); it != look.end(); ++it) {
        const KnownKey* known = nullptr;
        for (const auto& k : KNOWN)
            if (k.key == it.key()) known = &k;
        if (known) {
            if (!value_ok(*known, it.value())) return fail(why, "bad value of " + it.key());
            continue;
        }
        // Skipped before the count of extra keys, so its size and type cannot refuse a look.
        if (it.key() == "owned") continue;  // dropped by the caller
        const Json& v = it.value();
        bool scalar =
            v.is_null() || v.is_boolean() || finite_number(v) || short_text(v, TEXT_LEN_MAX);
        // The 17th unknown key refuses the look. The reason quotes at most 32 bytes of the key,
        // which keeps it short.
        if (++extra > EXTRA_MAX || it.key().size() > KEY_MAX || !scalar)
            return fail(why, "unexpected key " + it.key().substr(0, KEY_MAX));
    }
    return true;
}

std::optional<Json> checked_look(proto::Bytes packet, std::string* why) {
    if (packet.size() < 3) return fail(why, "short packet"), std::nullopt;
    // The length is little-endian: bytes 0x10 0x02 give 16 + 512 = 528.
    size_t n = size_t(packet[1]) | (size_t(packet[2]) << 8);
    // The size test above keeps this subtraction from wrapping. Bytes after the first n are
    // ignored.
    if (n == 0 || n > packet.size() - 3) return fail(why, "empty look"), std::nullopt;
    if (n > LOOK_TEXT_MAX) return fail(why, "look too large"), std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(packet.data() + 3), n);
    if (nesting_depth(text) > LOOK_DEPTH_MAX)
        return fail(why, "look nested too deep"), std::nullopt;
    auto look = parse_json_object(text);
    if (!look) return fail(why, "not a JSON object"), std::nullopt;
    if (!look_shape_ok(*look, why)) return std::nullopt;
    look->erase("owned");
    return look;
}

}  // namespace vel::server
