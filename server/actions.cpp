/*
 * Routes a request to the handler registered under its name and supplies the amount, balance and
 * weight checks that handlers share. run_action gives the request a fresh Outcome, lets the
 * handler edit it, and commits it only when the handler returns true. The shared checks report a
 * refusal on that same Outcome, so the handler only has to return false afterwards.
 */
#include "server/actions.h"

#include <array>
#include <utility>

#include "game/records/account.h"

namespace vel::server {

namespace {

struct Entry {
    std::string_view name;
    ActionHandler handler;
};

// The size must match the number of rows: with fewer rows the array would end in entries with an
// empty name and a null handler.
const std::array<Entry, 31> TABLE = {{
    {"pay", act_pay},
    {"respawn", act_respawn},
    {"job_point", act_job_point},
    {"job_start", act_job_start},
    {"job_stop", act_job_stop},
    {"rob", act_rob},
    {"rob_bank", act_rob_bank},
    {"launder", act_launder},
    {"buy", act_buy},
    {"deposit", act_deposit},
    {"withdraw", act_withdraw},
    {"transfer", act_transfer},
    {"garage_out", act_garage_out},
    {"garage_in", act_garage_in},
    {"buy_vehicle", act_buy_vehicle},
    {"repaint", act_repaint},
    {"house_buy", act_house_buy},
    {"house_sell", act_house_sell},
    {"house_put", act_house_put},
    {"house_take", act_house_take},
    {"chest_put", act_chest_put},
    {"chest_take", act_chest_take},
    {"use", act_use},
    {"show_id", act_show_id},
    {"give", act_give},
    {"drop", act_drop},
    {"org_deposit", act_org_deposit},
    {"org_withdraw", act_org_withdraw},
    {"sms", act_sms},
    {"tweet", act_tweet},
    {"mdt", act_mdt},
}};

}  // namespace

void run_action(ServerCore& server, Player& p, const ActionShape& shape, const Json& req) {
    for (const auto& e : TABLE) {
        if (e.name != shape.name) continue;
        Outcome o(server, p);
        if (e.handler(o, req))
            o.commit();
        else
            o.refuse();
        return;
    }
}

std::optional<int64_t> req_amount(Outcome& o, const Json& req, const char* key, int64_t max) {
    // A missing key reads as 0 and is refused like a negative value. Callers negate the result to
    // debit, so a negative amount would turn a payment into a credit.
    int64_t v = json_int(req, key, 0);
    if (v <= 0 || v > max) {
        o.fail("Valor inválido.");
        return std::nullopt;
    }
    return v;
}

std::optional<int64_t> req_qty(Outcome& o, const Json& req) {
    int64_t v = json_int(req, "qty", 0);
    if (v <= 0 || v > QTY_MAX) {
        o.fail("Quantidade inválida.");
        return std::nullopt;
    }
    return v;
}

bool add_money(Outcome& o, Json& data, const char* field, int64_t delta) {
    int64_t cur = json_int(data, field, 0);
    if (delta < 0 && cur + delta < 0)
        return o.fail(std::string(field) == "bank" ? "Saldo insuficiente no banco."
                                                   : "Dinheiro insuficiente.");
    // Tested by subtraction, before anything is written: with delta 200 the highest balance let
    // through is 999,999,999,800, which ends exactly at MONEY_MAX.
    if (delta > 0 && cur > MONEY_MAX - delta) return o.fail("Limite de dinheiro atingido.");
    data[field] = cur + delta;
    return true;
}

bool backpack_fits(const Economy& eco, const Json& data, const std::string& item, int64_t qty) {
    double w = bag_weight(json_at(data, "items"), eco) + eco.item_weight(item) * double(qty);
    return w <= eco.rule("max_weight", DEFAULT_MAX_WEIGHT) + 1e-9;
}

std::string display_name(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

}  // namespace vel::server
