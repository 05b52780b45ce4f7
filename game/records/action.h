#pragma once
// The action requests a client sends ({"a": name, ...}) and their shapes. `validate_action`
// checks a request against the vocabulary: the name is known and every key the action needs is
// present with its type (whole numbers within 32 bits, texts within TEXT_MAX bytes). It does not
// judge the values: whether an amount is positive or a name exists is the server's business.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace vel {

enum class FieldType { Int, Text };

struct ActionField {
    std::string_view key;
    FieldType type;
};

struct ActionShape {
    std::string_view name;
    std::array<ActionField, 3> fields;  // unused slots have an empty key
};

// The complete vocabulary, 31 actions.
extern const std::array<ActionShape, 31> ACTIONS;
constexpr size_t ACTION_TEXT_MAX = 1024;

const ActionShape* find_action(std::string_view name);

// On success returns the action's shape; otherwise nullopt and, when given, an error text for
// the log (never shown to players).
std::optional<const ActionShape*> validate_action(const Json& request,
                                                  std::string* error = nullptr);

// Amount typed into a field: the digits with an optional leading minus sign, up to the first
// decimal point; other characters are ignored; no digits gives 0. Saturates at the int64 range.
int64_t parse_amount_text(std::string_view text);

}  // namespace vel
