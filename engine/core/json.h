#pragma once
// One JSON type for the whole code base: insertion-ordered like the data files, parsed without
// exceptions, with typed accessors that fall back to a default when a key is missing or has the
// wrong type ("missing means default" is the rule for every data file we read).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vel {

using Json = nlohmann::ordered_json;

// Parses text; a syntax error gives a discarded value (check with is_discarded()).
inline Json parse_json(std::string_view text) {
    return Json::parse(text, nullptr, false);
}

// Parses text and returns it only when it is a JSON object.
std::optional<Json> parse_json_object(std::string_view text);

// The value under key when j is an object holding it, else a shared null value.
const Json& json_at(const Json& j, std::string_view key);

double json_real(const Json& j, std::string_view key, double def = 0.0);
int64_t json_int(const Json& j, std::string_view key, int64_t def = 0);
bool json_bool(const Json& j, std::string_view key, bool def = false);
std::string json_str(const Json& j, std::string_view key, std::string_view def = {});

// Numbers read as reals whether written as integers or with a fraction.
inline bool json_is_number(const Json& v) {
    return v.is_number();
}

// Serialises without throwing: invalid UTF-8 in strings is replaced.
std::string json_dump(const Json& j, int indent = -1);

}  // namespace vel
