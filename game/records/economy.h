#pragma once
// The economy file (config/economy.json) read by client and server: service spots, jobs, houses
// and their levels, shops, items, vehicles, paints and groups. The server also reads the optional
// "rules" object for its own numbers (start money, prices, cooldowns...), each with a default.
// A missing key counts as empty; lookups never fail, they fall back. Immutable after loading, so
// it may be read from any thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"

namespace vel {

using Vec3d = std::array<double, 3>;

// Reads [x, y, z] when v is an array of exactly three numbers.
std::optional<Vec3d> read_vec3(const Json& v);
Json vec3_json(const Vec3d& p);
double distance(const Vec3d& a, const Vec3d& b);
double distance_xz(const Vec3d& a, const Vec3d& b);

// Service spot kinds with their shop key ("" for none), in the client's order.
struct ServiceKind {
    std::string_view kind;
    std::string_view title;
    std::string_view shop;
};
extern const std::array<ServiceKind, 11> SERVICE_KINDS;
const ServiceKind* find_service_kind(std::string_view kind);

// The fixed spawn places offered after joining.
struct SpawnPlace {
    std::string_view name;
    Vec3d pos;
};
extern const std::array<SpawnPlace, 4> SPAWNS;

struct JobDef {
    std::string id, name;
    Vec3d start{};
    std::vector<Vec3d> route;
    bool race = false;
    double timer = 0;   // seconds a race may take
    int64_t pay = 0;    // per delivery point ("pay", default 100), or per checkpoint of a race (0)
    int64_t prize = 0;  // paid at the end of a race in time ("prize", default 1000)
    bool vehicle = false;  // hands out a work car ("vehicle")
};

struct HouseDef {
    std::string id;
    Vec3d pos{};
    int level = 1;
};

class Economy {
  public:
    Economy() = default;
    explicit Economy(Json data);
    // Reads a file; on failure returns nullopt and sets error when given.
    static std::optional<Economy> load(const std::string& path, std::string* error = nullptr);

    const Json& data() const { return data_; }
    std::vector<Vec3d> spots(std::string_view kind) const;
    const std::vector<JobDef>& jobs() const { return jobs_; }
    const JobDef* job(std::string_view id) const;  // first entry with that id
    const std::vector<HouseDef>& houses() const { return houses_; }
    const HouseDef* house(std::string_view id) const;
    int64_t house_price(int level) const;  // "house_levels"[level].price, 0 when missing
    double house_vault(int level) const;   // "house_levels"[level].vault, default 50 x level kg
    bool has_shop(std::string_view shop) const;
    std::optional<int64_t> shop_price(std::string_view shop, std::string_view item) const;
    // Starting stock of an item ("shops"[shop].stock[item]); nullopt = unlimited.
    std::optional<int64_t> shop_stock(std::string_view shop, std::string_view item) const;
    const Json& item(std::string_view id) const;  // the item entry or null
    double item_weight(std::string_view id) const;
    std::string item_name(std::string_view id) const;  // "name", the id when unlisted
    std::optional<int64_t> vehicle_price(std::string_view model) const;
    size_t paint_count() const;
    // A flag of a group ("groups"[name][flag]): "police", "medic", "mechanic".
    bool group_flag(std::string_view group, std::string_view flag) const;
    // A server rule: "rules"[key] with a default.
    double rule(std::string_view key, double def) const;
    int64_t rule_int(std::string_view key, int64_t def) const;
    std::optional<Vec3d> rule_pos(std::string_view key) const;

  private:
    Json data_ = Json::object();
    std::vector<JobDef> jobs_;
    std::vector<HouseDef> houses_;
};

}  // namespace vel
