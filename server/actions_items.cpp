// Items: using, showing, giving, dropping, and the personal chest.
#include <cmath>

#include "game/records/account.h"
#include "server/actions.h"

namespace vel::server {

using namespace proto;

// Consumes one unit of the item. Hunger and thirst change the account's working copy, while health
// and armor go out as effects; send_account passes the effects to follow_health, which keeps the
// server's own health value in step.
bool act_use(Outcome& o, const Json& req) {
    const Economy& eco = o.server.eco();
    std::string item = json_str(req, "item");
    if (bag_count(json_at(o.me(), "items"), item) < 1) return o.fail("Você não tem esse item.");
    const Json& use = json_at(eco.item(item), "use");
    // A use that is neither null nor an object passes this test, and the item is then consumed
    // without changing any value.
    if (use.is_null()) return o.fail("Esse item não pode ser usado.");
    Json& d = o.me();
    if (use.is_object()) {
        for (const char* need : {"hunger", "thirst"}) {
            double v = json_real(use, need, 0);
            // A need not yet stored counts as 100. With hunger at 90, an item worth 25 gives 115,
            // stored as 100.
            if (v != 0) d[need] = std::clamp(json_real(d, need, 100) + v, 0.0, 100.0);
        }
        double health = json_real(use, "health", 0), armor = json_real(use, "armor", 0);
        if (health != 0) o.fx()["health"] = std::clamp(health, -100.0, 100.0);
        if (armor > 0) o.fx()["armor"] = std::clamp(armor, 0.0, 100.0);
    }
    bag_add(d["items"], item, -1);
    o.ok("Você usou " + eco.item_name(item) + ".");
    return true;
}

// The chat packet is sent directly from here, not through the outcome, so the false at the end
// does not hold it back.
bool act_show_id(Outcome& o, const Json&) {
    if (bag_count(json_at(o.me(), "items"), "identity") < 1) return o.fail("Você não tem RG.");
    std::string text =
        fmt::format("mostra o RG: {} (passaporte {})", display_name(o.actor.acct.name), o.actor.id);
    Packet pk = make_server_chat({o.actor.id, CHAT_ME, o.actor.acct.name, text});
    for (Player* p : o.server.players())
        if (p->has_pos && distance(p->pos, o.actor.pos) <= 10.0)
            o.server.send(*p, CH_CHAT, true, pk);
    return false;  // nothing to store
}

// Both bags are edited in the same outcome, so the items leave one account and reach the other in
// one commit. The checks all come before the first edit.
bool act_give(Outcome& o, const Json& req) {
    const Economy& eco = o.server.eco();
    std::string item = json_str(req, "item");
    auto qty = req_qty(o, req);
    if (!qty) return false;
    int64_t to_id = json_int(req, "to", 0);
    // The range test comes before the cast: 65537 would otherwise wrap to 1 and pick another
    // player.
    Player* to = (to_id > 0 && to_id <= 65535) ? o.server.player_by_id(uint16_t(to_id)) : nullptr;
    if (!to || to == &o.actor) return o.fail("Jogador não encontrado.");
    if (!to->has_pos || !o.actor.has_pos || distance(to->pos, o.actor.pos) > 6.0)
        return o.fail("Chegue mais perto para entregar.");
    if (bag_count(json_at(o.me(), "items"), item) < *qty) return o.fail("Você não tem esse item.");
    AccountRow* other = o.account_of(*to);
    if (!backpack_fits(eco, other->data, item, *qty))
        return o.fail("A mochila de " + display_name(to->acct.name) + " está cheia.");
    bag_add(o.me()["items"], item, -*qty);
    bag_add(other->data["items"], item, *qty);
    o.ok(fmt::format("Você entregou {}x {} a {}.", *qty, eco.item_name(item),
                     display_name(to->acct.name)));
    o.notice_to(other->id, NOTICE_OK,
                fmt::format("{} te entregou {}x {}.", display_name(o.actor.acct.name), *qty,
                            eco.item_name(item)));
    return true;
}

bool act_drop(Outcome& o, const Json& req) {
    std::string item = json_str(req, "item");
    auto qty = req_qty(o, req);
    if (!qty) return false;
    if (bag_count(json_at(o.me(), "items"), item) < *qty) return o.fail("Você não tem esse item.");
    bag_add(o.me()["items"], item, -*qty);
    o.notice(NOTICE_INFO, "Você jogou fora " + o.server.eco().item_name(item) + ".");
    return true;
}

// Moves qty of item between two bags of the player's own account, with a capacity on each end.
bool move_items(Outcome& o, Json& from, Json& to, const std::string& item, int64_t qty,
                double to_weight, double to_max, const char* full_text) {
    // Both tests run before either bag is touched, so a refusal leaves them as they were.
    if (bag_count(from, item) < qty) return o.fail("Você não tem esse item.");
    // to_weight is the weight of the receiving bag before the move. The 1e-9 absorbs
    // floating-point rounding: 0.1 plus 0.2 gives slightly more than 0.3, yet should fit a limit
    // of 0.3.
    if (to_weight + o.server.eco().item_weight(item) * double(qty) > to_max + 1e-9)
        return o.fail(full_text);
    bag_add(from, item, -qty);
    bag_add(to, item, qty);
    return true;
}

static bool at_chest(Outcome& o) {
    if (o.server.near_spot(o.actor, {"bau"}, SERVICE_RANGE)) return true;
    return o.fail("Você precisa estar no baú.");
}

bool act_chest_put(Outcome& o, const Json& req) {
    std::string item = json_str(req, "item");
    auto qty = req_qty(o, req);
    // A bad quantity skips the place check, so the player gets a single refusal text.
    if (!qty || !at_chest(o)) return false;
    Json& d = o.me();
    // Gives the move an object to add to when the account has no chest yet.
    if (!d["chest"].is_object()) d["chest"] = Json::object();
    double w = bag_weight(d["chest"], o.server.eco());
    if (!move_items(o, d["items"], d["chest"], item, *qty, w, CHEST_MAX, "O baú está cheio."))
        return false;
    o.ok("Guardado no baú.");
    return true;
}

bool act_chest_take(Outcome& o, const Json& req) {
    std::string item = json_str(req, "item");
    auto qty = req_qty(o, req);
    if (!qty || !at_chest(o)) return false;
    Json& d = o.me();
    if (!d["items"].is_object()) d["items"] = Json::object();
    double w = bag_weight(d["items"], o.server.eco());
    // Same limit as in backpack_fits, read from the economy rules; the chest's own limit is the
    // constant CHEST_MAX.
    double max = o.server.eco().rule("max_weight", DEFAULT_MAX_WEIGHT);
    if (!move_items(o, d["chest"], d["items"], item, *qty, w, max, "Sua mochila está cheia."))
        return false;
    o.ok("Retirado do baú.");
    return true;
}

}  // namespace vel::server
