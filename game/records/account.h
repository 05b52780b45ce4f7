#pragma once
// The account record the server sends (one JSON object, effects under "fx") and the helpers both
// ends use to read it: defaults of missing keys, item bags (item id -> whole count) and their
// weights, and the order in which effects apply.
#include <array>
#include <string_view>

#include "engine/core/json.h"
#include "game/records/economy.h"

namespace vel {

constexpr double DEFAULT_MAX_WEIGHT = 30.0;  // backpack capacity when the record has none
constexpr double CHEST_MAX = 100.0;          // the personal chest holds this many kg
constexpr int WORK_CAR = 100;                // owned-car key of a job's work car

// Effects of an account update in the order a client applies them.
extern const std::array<std::string_view, 13> EFFECT_ORDER;

// Readers with the record's defaults.
int64_t account_wallet(const Json& rec);
int64_t account_bank(const Json& rec);
double account_hunger(const Json& rec);      // 100 when missing
double account_thirst(const Json& rec);      // 100 when missing
double account_max_weight(const Json& rec);  // DEFAULT_MAX_WEIGHT when missing

// Item bags: objects of item id -> positive whole count. Reading a bag that is not an object,
// or an entry that is not a positive whole number, counts it as empty.
int64_t bag_count(const Json& bag, std::string_view item);
// Adds delta (may be negative) to an item; a count that reaches 0 removes the entry. The caller
// checks that a removal does not go below 0.
void bag_add(Json& bag, std::string_view item, int64_t delta);
double bag_weight(const Json& bag, const Economy& eco);

}  // namespace vel
