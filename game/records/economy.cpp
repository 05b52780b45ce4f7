/*
 * Turns the economy JSON into typed answers. The constructor stores the document and parses jobs
 * and houses once into vectors, dropping unusable entries; the other lookups walk the stored JSON
 * on each call and fall back to a default, an empty result or nullopt. load reads and parses the
 * file before handing it to that constructor, so an object with missing sections still loads. The
 * tables at the top are compiled in and do not depend on the file.
 */
#include "game/records/economy.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace vel {

// Kind and shop key are separate sets of names: kind hospital uses shop farmacia, while kind
// farmacia uses shop farmaciaclandestina. find_service_kind searches the kind, so giving it a shop
// key can return a different row.
const std::array<ServiceKind, 11> SERVICE_KINDS = {{
    {"loja", "Loja de Departamento", "departamento"},
    {"armas", "Loja de Armas", "armas"},
    {"hospital", "Farmácia", "farmacia"},
    {"mecanica", "Mecânica", "mecanica"},
    {"banco", "Banco", ""},
    {"garagem", "Garagem", ""},
    {"emprego", "Emprego", ""},
    {"concessionaria", "Concessionária", ""},
    {"bau", "Baú Pessoal", ""},
    {"farmacia", "Farmácia Clandestina", "farmaciaclandestina"},
    {"mercado_negro", "Mercado Negro", "mercadonegro"},
}};

const std::array<SpawnPlace, 4> SPAWNS = {{
    {"Praça Central", {178.5, 29.7, 982.1}},
    {"Aeroporto", {-1037.0, 14.0, 2737.0}},
    {"Dunmar", {1961.0, 32.3, -3740.0}},
    {"Brevik", {-150.0, 31.5, -6390.0}},
}};

const ServiceKind* find_service_kind(std::string_view kind) {
    for (const auto& k : SERVICE_KINDS)
        if (k.kind == kind) return &k;
    return nullptr;
}

std::optional<Vec3d> read_vec3(const Json& v) {
    if (!v.is_array() || v.size() != 3) return std::nullopt;
    Vec3d p;
    for (size_t i = 0; i < 3; ++i) {
        if (!v[i].is_number()) return std::nullopt;
        p[i] = v[i].get<double>();
        if (!std::isfinite(p[i])) return std::nullopt;
    }
    return p;
}

Json vec3_json(const Vec3d& p) {
    return Json::array({p[0], p[1], p[2]});
}

double distance(const Vec3d& a, const Vec3d& b) {
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Ignores the y axis: (0, 0, 0) and (3, 50, 4) are 5 apart.
double distance_xz(const Vec3d& a, const Vec3d& b) {
    double dx = a[0] - b[0], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dz * dz);
}

Economy::Economy(Json data) {
    // Any other JSON type leaves data_ as the empty object it starts as.
    if (data.is_object()) data_ = std::move(data);
    const Json& jobs = json_at(data_, "jobs");
    if (jobs.is_array()) {
        for (const Json& j : jobs) {
            if (!j.is_object()) continue;
            JobDef d;
            d.id = json_str(j, "id");
            d.name = json_str(j, "name", "Emprego");
            // A missing or malformed start leaves the origin, and the job can still be kept.
            if (auto s = read_vec3(json_at(j, "start"))) d.start = *s;
            const Json& route = json_at(j, "route");
            if (route.is_array())
                for (const Json& p : route)
                    if (auto v = read_vec3(p)) d.route.push_back(*v);
            d.race = json_bool(j, "race");
            d.timer = json_real(j, "timer", 0);
            // race must be read before these defaults: with both keys missing, a race gets pay 0
            // and prize 1000, another job 100 and 0.
            d.pay = json_int(j, "pay", d.race ? 0 : 100);
            d.prize = json_int(j, "prize", d.race ? 1000 : 0);
            d.vehicle = json_bool(j, "vehicle");
            // A job needs an id and at least one readable route point; otherwise it is dropped
            // without an error.
            if (!d.id.empty() && !d.route.empty()) jobs_.push_back(std::move(d));
        }
    }
    const Json& houses = json_at(data_, "houses");
    if (houses.is_array()) {
        for (const Json& h : houses) {
            // A house is an array of id, x, y, z and level; elements after the fifth are ignored.
            if (!h.is_array() || h.size() < 5 || !h[0].is_string()) continue;
            auto pos = read_vec3(Json::array({h[1], h[2], h[3]}));
            if (!pos || !h[4].is_number()) continue;
            // Clamped before the cast, since converting a double outside int's range is undefined.
            // Levels 2.9, -3 and 5000 become 2, 0 and 1000.
            houses_.push_back({h[0].get<std::string>(), *pos,
                               static_cast<int>(std::clamp(h[4].get<double>(), 0.0, 1000.0))});
        }
    }
}

std::optional<Economy> Economy::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = parse_json_object(ss.str());
    if (!j) {
        if (error) *error = path + " is not a JSON object";
        return std::nullopt;
    }
    return Economy(std::move(*j));
}

std::vector<Vec3d> Economy::spots(std::string_view kind) const {
    std::vector<Vec3d> out;
    const Json& list = json_at(json_at(data_, "spots"), kind);
    if (list.is_array())
        for (const Json& p : list)
            if (auto v = read_vec3(p)) out.push_back(*v);
    return out;
}

// The pointer refers into jobs_, so it lasts no longer than this Economy.
const JobDef* Economy::job(std::string_view id) const {
    for (const auto& j : jobs_)
        if (j.id == id) return &j;
    return nullptr;
}

const HouseDef* Economy::house(std::string_view id) const {
    for (const auto& h : houses_)
        if (h.id == id) return &h;
    return nullptr;
}

int64_t Economy::house_price(int level) const {
    // Levels are object keys in decimal text, so level 3 looks up "3".
    return json_int(json_at(json_at(data_, "house_levels"), std::to_string(level)), "price", 0);
}

double Economy::house_vault(int level) const {
    // Without an entry, level 3 holds 150 and level 0 still gets 50.
    return json_real(json_at(json_at(data_, "house_levels"), std::to_string(level)), "vault",
                     50.0 * std::max(1, level));
}

bool Economy::has_shop(std::string_view shop) const {
    return json_at(json_at(data_, "shops"), shop).is_object();
}

std::optional<int64_t> Economy::shop_price(std::string_view shop, std::string_view item) const {
    const Json& v = json_at(json_at(json_at(json_at(data_, "shops"), shop), "items"), item);
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    // Written as a negated range so that NaN is refused too. A price of 12.9 becomes 12.
    if (!(d >= 0 && d < 1e12)) return std::nullopt;
    return static_cast<int64_t>(d);
}

std::optional<int64_t> Economy::shop_stock(std::string_view shop, std::string_view item) const {
    const Json& v = json_at(json_at(json_at(json_at(data_, "shops"), shop), "stock"), item);
    if (!v.is_number()) return std::nullopt;
    // A negative stock becomes 0, not nullopt, which would mean unlimited.
    return static_cast<int64_t>(std::clamp(v.get<double>(), 0.0, 1e9));
}

const Json& Economy::item(std::string_view id) const {
    return json_at(json_at(data_, "items"), id);
}

double Economy::item_weight(std::string_view id) const {
    double w = json_real(item(id), "weight", 0);
    // Negative or non-finite weights count as 0, so an entry can never lighten a bag.
    return std::isfinite(w) && w > 0 ? w : 0;
}

std::string Economy::item_name(std::string_view id) const {
    return json_str(item(id), "name", id);
}

std::optional<int64_t> Economy::vehicle_price(std::string_view model) const {
    const Json& v = json_at(json_at(data_, "vehicles"), model);
    if (!v.is_object()) return std::nullopt;
    // A model listed as an object but without a price costs 0 instead of giving nullopt.
    return std::max<int64_t>(0, json_int(v, "price", 0));
}

size_t Economy::paint_count() const {
    const Json& p = json_at(data_, "paints");
    return p.is_array() ? p.size() : 0;
}

bool Economy::group_flag(std::string_view group, std::string_view flag) const {
    return json_bool(json_at(json_at(data_, "groups"), group), flag);
}

double Economy::rule(std::string_view key, double def) const {
    double v = json_real(json_at(data_, "rules"), key, def);
    return std::isfinite(v) ? v : def;
}

int64_t Economy::rule_int(std::string_view key, int64_t def) const {
    return json_int(json_at(data_, "rules"), key, def);
}

std::optional<Vec3d> Economy::rule_pos(std::string_view key) const {
    // Takes no default, unlike the numeric rules: a missing or malformed position gives nullopt
    // and the caller decides.
    return read_vec3(json_at(json_at(data_, "rules"), key));
}

}  // namespace vel
