/*
 * Checks the economy, places and launcher documents for structure, ranges and cross-references,
 * and returns one readable line per problem, or an empty list. Each public check fills its own
 * collector and turns away a document of the wrong top-level type at once, because the later steps
 * look inside it. check_economy passes one collector through its section checks, so messages come
 * out in section order. A bad entry is recorded and the loop moves on, so one run reports as much
 * as it can; a section gives up early when its main container is unusable.
 */
#include "tools/artgen/config_check.h"

#include <set>

#include <fmt/format.h>

#include "game/records/economy.h"
#include "tools/artgen/catalog.h"

namespace vel::art {

namespace {

// Gathers messages in the order they are found. add and position return nothing, so a check can
// write "return p.add(...)" to report and leave in one step.
class Problems {
  public:
    template <class... A>
    void add(fmt::format_string<A...> f, A&&... a) {
        list.push_back(fmt::format(f, std::forward<A>(a)...));
    }
    // A world position inside the map square.
    void position(const Json& v, const std::string& where) {
        // Only x and z, elements 0 and 2, are held to the map square; the height in element 1 is
        // free. The limits are inclusive, so a point exactly on MAP_MAX_X passes.
        const std::optional<Vec3d> p = read_vec3(v);
        if (!p) return add("{}: not an [x, y, z] position", where);
        if ((*p)[0] < MAP_MIN_X || (*p)[0] > MAP_MAX_X || (*p)[2] < MAP_MIN_Z ||
            (*p)[2] > MAP_MAX_Z)
            add("{}: ({}, {}) lies outside the map", where, (*p)[0], (*p)[2]);
    }
    std::vector<std::string> list;
};

// Accepts 5 but not 0, 5.0, "5" or a missing value. The type test must come first, since get would
// throw on a string or null.
bool whole_positive(const Json& v) {
    return v.is_number_integer() && v.get<int64_t>() > 0;
}

// Looks both ways: each service kind of the game must have at least one spot, and each kind in the
// file must be one the game knows.
void check_spots(const Json& eco, Problems& p) {
    const Json& spots = json_at(eco, "spots");
    if (!spots.is_object()) return p.add("\"spots\" is not an object");
    for (const ServiceKind& k : SERVICE_KINDS) {
        const Json& list = json_at(spots, k.kind);
        if (!list.is_array() || list.empty()) p.add("spots: no \"{}\" spot", k.kind);
    }
    for (const auto& [kind, list] : spots.items()) {
        if (!find_service_kind(kind)) p.add("spots: unknown kind \"{}\"", kind);
        // A known kind whose value is not an array was already reported by the loop above, so it
        // is passed over quietly. Positions under an unknown kind are still checked.
        if (!list.is_array()) continue;
        for (size_t i = 0; i < list.size(); ++i)
            p.position(list[i], fmt::format("spots.{}[{}]", kind, i));
    }
}

// Checks each job by itself and counts the two sorts, because the list must hold at least one race
// and one delivery round.
void check_jobs(const Json& eco, Problems& p) {
    const Json& jobs = json_at(eco, "jobs");
    if (!jobs.is_array() || jobs.empty()) return p.add("\"jobs\" is empty");
    std::set<std::string> ids;
    int races = 0, rounds = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Json& j = jobs[i];
        const std::string id = json_str(j, "id");
        const std::string where = fmt::format("jobs[{}] \"{}\"", i, id);
        // An empty id stops before the insert. For a repeated id insert returns false, so the
        // second job is reported and the first is not.
        if (id.empty() || !ids.insert(id).second) p.add("{}: missing or repeated id", where);
        if (json_str(j, "name").empty()) p.add("{}: no name", where);
        p.position(json_at(j, "start"), where + ".start");
        const Json& route = json_at(j, "route");
        if (!route.is_array() || route.empty())
            p.add("{}: empty route", where);
        else
            for (size_t k = 0; k < route.size(); ++k)
                p.position(route[k], fmt::format("{}.route[{}]", where, k));
        // Only a race must have a timer above zero. A job is counted even when it has other
        // problems, so a faulty race does not also cause "no race".
        if (json_bool(j, "race")) {
            ++races;
            if (json_real(j, "timer") <= 0) p.add("{}: a race needs a timer", where);
        } else {
            ++rounds;
        }
    }
    if (races == 0) p.add("jobs: no race");
    if (rounds == 0) p.add("jobs: no delivery round");
}

void check_houses(const Json& eco, Problems& p) {
    const Json& houses = json_at(eco, "houses");
    const Json& levels = json_at(eco, "house_levels");
    if (!houses.is_array() || houses.empty()) return p.add("\"houses\" is empty");
    std::set<std::string> ids;
    for (size_t i = 0; i < houses.size(); ++i) {
        const Json& h = houses[i];
        const std::string where = fmt::format("houses[{}]", i);
        // The size is tested before elements 0 and 4 are touched. The coordinates are not tested
        // here because position reports them, and a wrongly shaped entry is skipped since
        // everything after this relies on the indexes.
        if (!h.is_array() || h.size() != 5 || !h[0].is_string() || !h[4].is_number_integer()) {
            p.add("{}: not [id, x, y, z, level]", where);
            continue;
        }
        if (!ids.insert(h[0].get<std::string>()).second) p.add("{}: repeated id", where);
        // Rebuilds an [x, y, z] array from the flat entry so houses go through the same map test
        // as the other places.
        p.position(Json::array({h[1], h[2], h[3]}), where);
        // JSON object keys are strings, so the level number is turned into text: level 2 looks up
        // "2" in "house_levels" and needs a whole, positive "price" there.
        const std::string level = std::to_string(h[4].get<int64_t>());
        if (!whole_positive(json_at(json_at(levels, level), "price")))
            p.add("{}: level {} has no price in \"house_levels\"", where, level);
    }
}

void check_items(const Json& eco, Problems& p) {
    const Json& items = json_at(eco, "items");
    if (!items.is_object() || items.empty()) return p.add("\"items\" is empty");
    // Set by any item that restores hunger or thirst; one item with both satisfies both.
    bool food = false, drink = false;
    for (const auto& [id, it] : items.items()) {
        if (json_str(it, "name").empty()) p.add("items.{}: no name", id);
        if (json_str(it, "desc").empty()) p.add("items.{}: no description", id);
        // A weight of 0 is allowed, but the field must be there and be a number.
        if (!json_at(it, "weight").is_number() || json_real(it, "weight") < 0)
            p.add("items.{}: no weight", id);
        // required_files skips such a path without a word, so this is where a bad icon gets
        // reported.
        if (!safe_icon_path(json_str(it, "icon")))
            p.add("items.{}: icon is not a relative .webp path", id);
        const Json& use = json_at(it, "use");
        food = food || json_real(use, "hunger") > 0;
        drink = drink || json_real(use, "thirst") > 0;
    }
    for (const char* need : {"identity", "radio"})
        if (!items.contains(need)) p.add("items: no \"{}\"", need);
    if (!food) p.add("items: no food with \"use\"");
    if (!drink) p.add("items: no drink with \"use\"");

    const Json& shops = json_at(eco, "shops");
    // Starts from the service kinds, not from the file: each kind that names a shop must find it,
    // with a title and stock.
    for (const ServiceKind& k : SERVICE_KINDS) {
        if (k.shop.empty()) continue;
        const Json& shop = json_at(shops, k.shop);
        if (json_str(shop, "title").empty()) p.add("shops.{}: missing or untitled", k.shop);
        const Json& list = json_at(shop, "items");
        if (!list.is_object() || list.empty()) {
            p.add("shops.{}: no items", k.shop);
            continue;
        }
        // A shop maps item ids to prices. The two tests are separate, so an unknown item with a
        // price of 0 gives two messages.
        for (const auto& [id, price] : list.items()) {
            if (!items.contains(id))
                p.add("shops.{}: item \"{}\" is not in the catalogue", k.shop, id);
            if (!whole_positive(price))
                p.add("shops.{}.{}: price is not a positive integer", k.shop, id);
        }
    }
}

void check_rest(const Json& eco, Problems& p) {
    const Json& gol = json_at(json_at(eco, "vehicles"), "gol");
    if (json_str(gol, "name").empty() || !whole_positive(json_at(gol, "price")))
        p.add("vehicles: \"gol\" needs a name and a price");
    const Json& paints = json_at(eco, "paints");
    if (!paints.is_array() || paints.size() < 3)
        p.add("paints: fewer than 3 colours");
    else
        for (size_t i = 0; i < paints.size(); ++i) {
            const Json& e = paints[i];
            // The order of the tests guards the element accesses, and the read_vec3 test at the
            // end is what makes the dereference below valid.
            const bool ok = e.is_array() && e.size() == 2 && e[0].is_string() &&
                            !e[0].get<std::string>().empty() && read_vec3(e[1]).has_value();
            if (!ok) {
                p.add("paints[{}]: not [name, [r, g, b]]", i);
                continue;
            }
            const Vec3d rgb = *read_vec3(e[1]);
            // Each component is judged alone with both ends allowed: [1.2, -0.1, 0.5] gives two
            // messages, [0, 1, 1] none.
            for (double c : rgb)
                if (c < 0 || c > 1) p.add("paints[{}]: component outside 0..1", i);
        }
    const Json& groups = json_at(eco, "groups");
    bool police = false;
    if (groups.is_object())
        for (const auto& [name, g] : groups.items()) {
            // The flag must be written out even when it is false. If "groups" is not an object the
            // loop is skipped and the police message below reports it.
            if (!json_at(g, "police").is_boolean()) p.add("groups.{}: no \"police\" flag", name);
            police = police || json_bool(g, "police");
        }
    if (!police) p.add("groups: no police group");
}

}  // namespace

std::vector<std::string> check_economy(const Json& eco) {
    Problems p;
    if (!eco.is_object()) return {"the economy file is not a JSON object"};
    check_spots(eco, p);
    check_jobs(eco, p);
    check_houses(eco, p);
    check_items(eco, p);
    check_rest(eco, p);
    return p.list;
}

// The same three kinds appear in the test and in the closing loop; a new kind has to be added to
// both.
std::vector<std::string> check_places(const Json& places) {
    Problems p;
    if (!places.is_array()) return {"the places file is not a JSON array"};
    std::set<std::string> kinds;
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string kind = json_str(places[i], "kind");
        if (kind != "clothing" && kind != "barber" && kind != "tattoo")
            p.add("places[{}]: unknown kind \"{}\"", i, kind);
        // Unknown kinds go in too, without effect, since only the three known names are looked up
        // afterwards.
        kinds.insert(kind);
        p.position(json_at(places[i], "pos"), fmt::format("places[{}]", i));
    }
    for (const char* k : {"clothing", "barber", "tattoo"})
        if (!kinds.count(k)) p.add("places: no \"{}\" place", k);
    return p.list;
}

std::vector<std::string> check_launcher(const Json& l) {
    Problems p;
    if (!l.is_object()) return {"the launcher configuration is not a JSON object"};
    for (const char* k : {"title", "subtitle"})
        if (json_str(l, k).empty()) p.add("launcher: no \"{}\"", k);
    const Json& servers = json_at(l, "servers");
    // One entry with this exact host and port is enough; the other servers are not examined.
    bool loopback = false;
    if (servers.is_array())
        for (const Json& s : servers)
            loopback =
                loopback || (json_str(s, "host") == "127.0.0.1" && json_int(s, "port") == 7777);
    if (!loopback) p.add("launcher: no server at 127.0.0.1:7777");
    const Json& news = json_at(l, "news");
    if (!news.is_array() || news.empty())
        p.add("launcher: no news");
    else
        for (size_t i = 0; i < news.size(); ++i) {
            const std::string img = json_str(news[i], "image");
            if (json_str(news[i], "title").empty() || json_str(news[i], "text").empty())
                p.add("launcher.news[{}]: needs a title and a text", i);
            // The same name test as in required_files, which leaves such images out of its list.
            // Keep the two alike, or a name could pass here and never be checked as a file.
            if (img.empty() || img.find('/') != std::string::npos ||
                img.find("..") != std::string::npos)
                p.add("launcher.news[{}]: image must be a plain file name", i);
        }
    const Json& links = json_at(l, "links");
    // Each link must be a string, but an empty one is accepted.
    for (const char* k : {"discord", "instagram", "youtube", "whatsapp"})
        if (!json_at(links, k).is_string()) p.add("launcher.links: no \"{}\"", k);
    return p.list;
}

}  // namespace vel::art
