/*
 * Holds the client's action vocabulary as a table and checks requests against it. validate_action
 * finds the row by name, tests the request's keys against that row's fields and returns a pointer
 * into the constant table, not a copy. parse_amount_text stands apart: it turns typed text into an
 * amount and uses no table.
 */
#include "game/records/action.h"

#include <cmath>
#include <limits>

namespace vel {

namespace {
constexpr FieldType I = FieldType::Int;
constexpr FieldType T = FieldType::Text;
constexpr ActionField NONE{"", I};
}  // namespace

// Rows are matched by name, so their order is free, but names must stay unique: find_action
// returns the first match.
const std::array<ActionShape, 31> ACTIONS = {{
    {"pay", {{{"amount", I}, NONE, NONE}}},
    {"respawn", {{NONE, NONE, NONE}}},
    {"job_point", {{NONE, NONE, NONE}}},
    {"job_start", {{{"job", T}, NONE, NONE}}},
    {"job_stop", {{NONE, NONE, NONE}}},
    {"rob", {{NONE, NONE, NONE}}},
    {"rob_bank", {{NONE, NONE, NONE}}},
    {"launder", {{NONE, NONE, NONE}}},
    {"buy", {{{"shop", T}, {"item", T}, {"qty", I}}}},
    {"deposit", {{{"amount", I}, NONE, NONE}}},
    {"withdraw", {{{"amount", I}, NONE, NONE}}},
    {"transfer", {{{"to", T}, {"amount", I}, NONE}}},
    {"garage_out", {{{"vehicle", I}, NONE, NONE}}},
    {"garage_in", {{{"vehicle", I}, NONE, NONE}}},
    {"buy_vehicle", {{{"model", T}, {"paint", I}, NONE}}},
    {"repaint", {{{"vehicle", I}, {"paint", I}, NONE}}},
    {"house_buy", {{{"id", T}, NONE, NONE}}},
    {"house_sell", {{{"id", T}, NONE, NONE}}},
    {"house_put", {{{"id", T}, {"item", T}, {"qty", I}}}},
    {"house_take", {{{"id", T}, {"item", T}, {"qty", I}}}},
    {"chest_put", {{{"item", T}, {"qty", I}, NONE}}},
    {"chest_take", {{{"item", T}, {"qty", I}, NONE}}},
    {"use", {{{"item", T}, NONE, NONE}}},
    {"show_id", {{NONE, NONE, NONE}}},
    {"give", {{{"item", T}, {"qty", I}, {"to", I}}}},
    {"drop", {{{"item", T}, {"qty", I}, NONE}}},
    {"org_deposit", {{{"amount", I}, NONE, NONE}}},
    {"org_withdraw", {{{"amount", I}, NONE, NONE}}},
    {"sms", {{{"to", T}, {"text", T}, NONE}}},
    {"tweet", {{{"text", T}, NONE, NONE}}},
    {"mdt", {{{"name", T}, NONE, NONE}}},
}};

const ActionShape* find_action(std::string_view name) {
    for (const auto& a : ACTIONS)
        if (a.name == name) return &a;
    return nullptr;
}

static bool whole_int32(const Json& v) {
    if (v.is_number_integer()) {
        // Unsigned values are tested first, as reading one above the int64 range as signed could
        // turn it negative and let it pass.
        if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(INT32_MAX);
        int64_t i = v.get<int64_t>();
        return i >= INT32_MIN && i <= INT32_MAX;
    }
    if (v.is_number_float()) {
        // JSON numbers that passed through a client as reals: only whole values count.
        double d = v.get<double>();
        // 5.0 passes, 5.5 does not; both bounds are inclusive.
        return std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX;
    }
    return false;
}

// Stops at the first mismatch in field order. Keys the action does not list are ignored, so extra
// ones neither fail nor get reported.
std::optional<const ActionShape*> validate_action(const Json& request, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<const ActionShape*> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!request.is_object()) return fail("request is not an object");
    const Json& a = json_at(request, "a");
    if (!a.is_string()) return fail("no action name");
    const ActionShape* shape = find_action(a.get_ref<const std::string&>());
    if (!shape) return fail("unknown action");
    for (const auto& f : shape->fields) {
        // An action with three empty slots, such as respawn, passes on its name alone.
        if (f.key.empty()) continue;
        const Json& v = json_at(request, f.key);
        if (f.type == FieldType::Int && !whole_int32(v))
            return fail(std::string(f.key) + " is not a whole number");
        if (f.type == FieldType::Text &&
            (!v.is_string() || v.get_ref<const std::string&>().size() > ACTION_TEXT_MAX))
            return fail(std::string(f.key) + " is not a text");
    }
    return shape;
}

int64_t parse_amount_text(std::string_view text) {
    bool negative = false, seen_digit = false, seen_char = false;
    int64_t v = 0;
    for (char c : text) {
        if (c == '.') break;
        // A minus counts only while nothing but spaces has come before it: " -5" gives -5, "x-5"
        // gives 5 and "12-5" gives 125.
        if (c == '-' && !seen_digit && !seen_char) {
            negative = true;
            seen_char = true;
            continue;
        }
        if (c >= '0' && c <= '9') {
            seen_digit = true;
            int d = c - '0';
            // Tests before multiplying, because signed overflow is undefined. With v at
            // 922337203685477580 a 7 still fits exactly and an 8 saturates; once at the maximum,
            // further digits leave it there.
            if (v > (std::numeric_limits<int64_t>::max() - d) / 10)
                v = std::numeric_limits<int64_t>::max();
            else
                v = v * 10 + d;
        } else if (c != ' ') {
            seen_char = seen_char || !seen_digit;
        }
    }
    // v is never below zero, so negating it cannot overflow; the lowest result is one above the
    // int64 minimum.
    return negative ? -v : v;
}

}  // namespace vel
