/*
 * Reads balances, needs and item bags out of account JSON, giving a default where a key is
 * missing. The bag functions share bag_count, so adding to a bag and weighing it both treat
 * negative counts as zero.
 */
#include "game/records/account.h"

namespace vel {

const std::array<std::string_view, 13> EFFECT_ORDER = {
    "health",   "armor", "damage", "revive",       "teleport",    "hood",      "cuffed",
    "waypoint", "mdt",   "job",    "work_vehicle", "vehicle_out", "vehicle_in"};

int64_t account_wallet(const Json& rec) {
    return json_int(rec, "wallet", 0);
}
int64_t account_bank(const Json& rec) {
    return json_int(rec, "bank", 0);
}
double account_hunger(const Json& rec) {
    return json_real(rec, "hunger", 100.0);
}
double account_thirst(const Json& rec) {
    return json_real(rec, "thirst", 100.0);
}
double account_max_weight(const Json& rec) {
    return json_real(rec, "max_weight", DEFAULT_MAX_WEIGHT);
}

int64_t bag_count(const Json& bag, std::string_view item) {
    int64_t n = json_int(bag, item, 0);
    return n > 0 ? n : 0;
}

void bag_add(Json& bag, std::string_view item, int64_t delta) {
    if (!bag.is_object()) bag = Json::object();
    // Starting from bag_count means a stored -3 plus 5 gives 5, not 2. Removing 5 from 2 gives -3,
    // which erases the entry just as 0 does.
    int64_t n = bag_count(bag, item) + delta;
    if (n <= 0)
        bag.erase(std::string(item));
    else
        bag[std::string(item)] = n;
}

double bag_weight(const Json& bag, const Economy& eco) {
    double w = 0;
    if (!bag.is_object()) return 0;
    for (auto it = bag.begin(); it != bag.end(); ++it)
        w += eco.item_weight(it.key()) * static_cast<double>(bag_count(bag, it.key()));
    return w;
}

}  // namespace vel
