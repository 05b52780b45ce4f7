#pragma once
// The action table: every request of the vocabulary has one handler. A handler reads the
// request (already checked for its keys and their types), checks every rule against the live
// state and either refuses (`return o.fail(text)`) or edits the outcome's working copies and
// returns true, after which the outcome is committed in one transaction and answered.
#include <optional>
#include <string>

#include <fmt/format.h>

#include "game/records/action.h"
#include "server/outcome.h"

namespace vel::server {

using ActionHandler = bool (*)(Outcome& o, const Json& req);

void run_action(ServerCore& server, Player& p, const ActionShape& shape, const Json& req);

// --- shared rules ---
constexpr int64_t MONEY_MAX = 1'000'000'000'000;  // no balance grows beyond this
constexpr int64_t QTY_MAX = 1000;                 // most items moved by one request

// A positive amount of at most max from req[key]; nullopt after refusing with a notice.
std::optional<int64_t> req_amount(Outcome& o, const Json& req, const char* key,
                                  int64_t max = MONEY_MAX);
std::optional<int64_t> req_qty(Outcome& o, const Json& req);
// Adds to a balance field, refusing when it would pass MONEY_MAX or go below 0.
bool add_money(Outcome& o, Json& data, const char* field, int64_t delta);
// True when items of that weight still fit in the backpack of data.
bool backpack_fits(const Economy& eco, const Json& data, const std::string& item, int64_t qty);
std::string display_name(const std::string& name);  // underscore as a space
// Moves qty of item from one bag to another whose weight and capacity are given; refuses with
// full_text when it would not fit.
bool move_items(Outcome& o, Json& from, Json& to, const std::string& item, int64_t qty,
                double to_weight, double to_max, const char* full_text);

// --- handlers, by group ---
bool act_pay(Outcome&, const Json&);
bool act_buy(Outcome&, const Json&);
bool act_deposit(Outcome&, const Json&);
bool act_withdraw(Outcome&, const Json&);
bool act_transfer(Outcome&, const Json&);
bool act_org_deposit(Outcome&, const Json&);
bool act_org_withdraw(Outcome&, const Json&);

bool act_use(Outcome&, const Json&);
bool act_show_id(Outcome&, const Json&);
bool act_give(Outcome&, const Json&);
bool act_drop(Outcome&, const Json&);
bool act_chest_put(Outcome&, const Json&);
bool act_chest_take(Outcome&, const Json&);

bool act_garage_out(Outcome&, const Json&);
bool act_garage_in(Outcome&, const Json&);
bool act_buy_vehicle(Outcome&, const Json&);
bool act_repaint(Outcome&, const Json&);
bool act_house_buy(Outcome&, const Json&);
bool act_house_sell(Outcome&, const Json&);
bool act_house_put(Outcome&, const Json&);
bool act_house_take(Outcome&, const Json&);

bool act_job_start(Outcome&, const Json&);
bool act_job_stop(Outcome&, const Json&);
bool act_job_point(Outcome&, const Json&);
bool act_rob(Outcome&, const Json&);
bool act_rob_bank(Outcome&, const Json&);
bool act_launder(Outcome&, const Json&);
bool act_respawn(Outcome&, const Json&);

bool act_sms(Outcome&, const Json&);
bool act_tweet(Outcome&, const Json&);
bool act_mdt(Outcome&, const Json&);

// Ends the actor's job: the effects that close the job display and take the work car back.
void end_job(Outcome& o);

// The MDT record of an account (for the "mdt" effect).
Json mdt_record(ServerCore& server, const AccountRow& row);

}  // namespace vel::server
