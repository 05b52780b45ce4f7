/*
 * Typed readers over a parsed document: each fetches its value through json_at, then checks the
 * type before converting, so a wrong type yields the default instead of a throw.
 */
#include "engine/core/json.h"

namespace vel {

std::optional<Json> parse_json_object(std::string_view text) {
    Json j = parse_json(text);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

const Json& json_at(const Json& j, std::string_view key) {
    // Static because a reference is returned: the null must outlive the call.
    static const Json null_value;
    if (!j.is_object()) return null_value;
    auto it = j.find(key);
    return it == j.end() ? null_value : *it;
}

double json_real(const Json& j, std::string_view key, double def) {
    const Json& v = json_at(j, key);
    return v.is_number() ? v.get<double>() : def;
}

int64_t json_int(const Json& j, std::string_view key, int64_t def) {
    const Json& v = json_at(j, key);
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Casting a double outside int64_t's range is undefined, so the bounds sit just inside it;
        // NaN fails both tests. 3.9 gives 3, 1e19 gives def.
        if (d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
    }
    return def;
}

bool json_bool(const Json& j, std::string_view key, bool def) {
    const Json& v = json_at(j, key);
    return v.is_boolean() ? v.get<bool>() : def;
}

std::string json_str(const Json& j, std::string_view key, std::string_view def) {
    const Json& v = json_at(j, key);
    return v.is_string() ? v.get<std::string>() : std::string(def);
}

std::string json_dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vel
