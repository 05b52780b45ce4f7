// Property: the garage, the dealer, paints, and houses with their vaults.
#include "game/records/account.h"
#include "server/actions.h"

namespace vel::server {

using namespace proto;

// The player's car at req["vehicle"], or nullptr after refusing.
static Json* my_vehicle(Outcome& o, const Json& req) {
    // A car is named by its index in the account's own list, so a request can reach only the
    // player's cars. The -1 default makes a request without an index fail the range check below.
    // The pointer returned points into the array, so it must not be kept across a push_back.
    Json& list = o.me()["vehicles"];
    if (!list.is_array()) list = Json::array();
    int64_t i = json_int(req, "vehicle", -1);
    if (i < 0 || i >= int64_t(list.size()) || !list[size_t(i)].is_object()) {
        o.fail("Veículo não encontrado.");
        return nullptr;
    }
    return &list[size_t(i)];
}

// Shared by both garage actions. On refusal it has already given the reason through fail, so
// callers just return false.
static bool at_garage(Outcome& o) {
    if (o.server.near_spot(o.actor, {"garagem"}, SERVICE_RANGE)) return true;
    return o.fail("Vá até uma garagem (ícone P no mapa).");
}

bool act_garage_out(Outcome& o, const Json& req) {
    Json* car = my_vehicle(o, req);
    if (!car || !at_garage(o)) return false;
    // The "out" flag is the whole state of a parked car: taking out needs it false, storing needs
    // it true. Repeating a request is therefore refused instead of sending the effect twice.
    if (json_bool(*car, "out")) return o.fail("Esse veículo já está na rua.");
    (*car)["out"] = true;
    o.fx()["vehicle_out"] = json_int(req, "vehicle", 0);
    o.ok("Veículo retirado da garagem.");
    return true;
}

bool act_garage_in(Outcome& o, const Json& req) {
    Json* car = my_vehicle(o, req);
    if (!car || !at_garage(o)) return false;
    if (!json_bool(*car, "out")) return o.fail("Esse veículo já está guardado.");
    (*car)["out"] = false;
    o.fx()["vehicle_in"] = json_int(req, "vehicle", 0);
    o.ok("Veículo guardado na garagem.");
    return true;
}

static bool valid_paint(Outcome& o, const Json& req) {
    // A missing paint becomes -1 and is refused like one past the end. With 8 paints, 0 to 7 pass
    // and 8 does not.
    int64_t paint = json_int(req, "paint", -1);
    if (paint < 0 || size_t(paint) >= o.server.eco().paint_count()) return o.fail("Cor inválida.");
    return true;
}

// Every check comes before the payment, and the payment before the plate and the new entry, so a
// refusal at any step leaves the list of cars without the new one.
bool act_buy_vehicle(Outcome& o, const Json& req) {
    const Economy& eco = o.server.eco();
    std::string model = json_str(req, "model");
    auto price = eco.vehicle_price(model);
    if (!price) return o.fail("Modelo indisponível.");
    if (!valid_paint(o, req)) return false;
    if (!o.server.near_spot(o.actor, {"concessionaria"}, SERVICE_RANGE))
        return o.fail("Você precisa estar na concessionária.");
    Json& list = o.me()["vehicles"];
    if (!list.is_array()) list = Json::array();
    // The limit counts cars in the street as well as parked ones. With the default of 10, a player
    // who owns 9 may buy one more and is then refused.
    if (int64_t(list.size()) >= eco.rule_int("max_vehicles", 10))
        return o.fail("Você já tem veículos demais.");
    if (!add_money(o, o.me(), "wallet", -*price)) return false;
    std::string plate = o.server.new_plate();
    // The new car starts inside the garage, so it has to be fetched with act_garage_out before it
    // is on the street.
    list.push_back(Json{
        {"model", model}, {"plate", plate}, {"out", false}, {"paint", json_int(req, "paint", 0)}});
    o.ok(fmt::format("Parabéns! Seu {} está na garagem. Placa {}.",
                     json_str(json_at(json_at(eco.data(), "vehicles"), model), "name", model),
                     plate));
    return true;
}

bool act_repaint(Outcome& o, const Json& req) {
    Json* car = my_vehicle(o, req);
    if (!car || !valid_paint(o, req)) return false;
    if (!o.server.near_spot(o.actor, {"mecanica"}, SERVICE_RANGE))
        return o.fail("Você precisa estar na mecânica.");
    // A car with no stored paint counts as colour 2, so asking for 2 is refused before anything is
    // charged. The request's own default is not reached, since valid_paint has refused a request
    // without a paint.
    if (json_int(*car, "paint", 2) == json_int(req, "paint", 0))
        return o.fail("O carro já tem essa cor.");
    int64_t price = o.server.eco().rule_int("repaint_price", 2000);
    if (!add_money(o, o.me(), "wallet", -price)) return false;
    (*car)["paint"] = json_int(req, "paint", 0);
    o.ok(fmt::format("Pintura feita por {}.", money_text(price)));
    return true;
}

// The house of req["id"] with the player at its door, or nullptr after refusing.
static const HouseDef* at_door(Outcome& o, const Json& req) {
    const HouseDef* h = o.server.eco().house(json_str(req, "id"));
    if (!h) {
        o.fail("Casa não encontrada.");
        return nullptr;
    }
    // A player whose position is not known yet is refused too, because there is nothing to measure
    // the distance from.
    if (!o.actor.has_pos || distance(o.actor.pos, h->pos) > SERVICE_RANGE) {
        o.fail("Você precisa estar na porta da casa.");
        return nullptr;
    }
    return h;
}

bool act_house_buy(Outcome& o, const Json& req) {
    const HouseDef* h = at_door(o, req);
    if (!h) return false;
    // An empty optional means the house has no owner; buying fills it and selling resets it.
    if (o.house(h->id)) return o.fail("Essa casa já tem dono.");
    // One house per player: the whole table is searched for the buyer's account id, whichever
    // house is being bought.
    for (auto& [id, st] : o.server.houses())
        if (st.owner == o.actor.acct.id) return o.fail("Você já tem uma casa.");
    int64_t price = o.server.eco().house_price(h->level);
    if (!add_money(o, o.me(), "wallet", -price)) return false;
    o.house(h->id) = HouseRow{h->id, o.actor.acct.id, o.actor.acct.name, Json::object()};
    o.ok(fmt::format("Parabéns! A casa agora é sua por {}.", money_text(price)));
    return true;
}

bool act_house_sell(Outcome& o, const Json& req) {
    const HouseDef* h = at_door(o, req);
    if (!h) return false;
    auto& house = o.house(h->id);
    if (!house || house->owner != o.actor.acct.id) return o.fail("Essa casa não é sua.");
    // The vault lives in the house row, which the sale discards, so items left inside would go
    // with it.
    if (!house->vault.empty()) return o.fail("Esvazie o cofre antes de vender a casa.");
    // Half the current price for the house's level, rounded down: a price of 5001 gives back 2500.
    // It follows the economy's present price, not what the player paid.
    int64_t refund = o.server.eco().house_price(h->level) / 2;
    if (!add_money(o, o.me(), "wallet", refund)) return false;
    house.reset();
    o.ok(fmt::format("Casa vendida por {}.", money_text(refund)));
    return true;
}

// Door and ownership check shared by the two vault actions. The pointer returned is into the
// optional that o.house gives, so it is valid only while that still holds the row.
static HouseRow* my_house_at_door(Outcome& o, const Json& req) {
    const HouseDef* h = at_door(o, req);
    if (!h) return nullptr;
    auto& house = o.house(h->id);
    if (!house || house->owner != o.actor.acct.id) {
        o.fail("Essa casa não é sua.");
        return nullptr;
    }
    return &*house;
}

bool act_house_put(Outcome& o, const Json& req) {
    auto qty = req_qty(o, req);
    if (!qty) return false;
    HouseRow* house = my_house_at_door(o, req);
    if (!house) return false;
    const Economy& eco = o.server.eco();
    // The vault's weight limit comes from the level of the house, and the weight compared with it
    // is that of the vault, the side that receives.
    double max = eco.house_vault(eco.house(house->id)->level);
    if (!move_items(o, o.me()["items"], house->vault, json_str(req, "item"), *qty,
                    bag_weight(house->vault, eco), max, "O cofre está cheio."))
        return false;
    o.ok("Guardado no cofre.");
    return true;
}

bool act_house_take(Outcome& o, const Json& req) {
    auto qty = req_qty(o, req);
    if (!qty) return false;
    HouseRow* house = my_house_at_door(o, req);
    if (!house) return false;
    const Economy& eco = o.server.eco();
    Json& items = o.me()["items"];
    // Done before bag_weight and move_items, so both work on an object even for an account that
    // has no items yet.
    if (!items.is_object()) items = Json::object();
    if (!move_items(o, house->vault, items, json_str(req, "item"), *qty, bag_weight(items, eco),
                    eco.rule("max_weight", DEFAULT_MAX_WEIGHT), "Sua mochila está cheia."))
        return false;
    o.ok("Retirado do cofre.");
    return true;
}

}  // namespace vel::server
