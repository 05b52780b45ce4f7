/*
 * Loads the world state at start-up and provides the lookups, sending, rate limits and place
 * searches that the rest of the core builds on. The constructor copies houses, factions, posts and
 * stock from the store into memory, and the operator's faction leaders are written back to it.
 * peers_ owns the players, while the other maps and the roster hold plain pointers to them. Token
 * buckets refill only when asked, from the time passed since the last call, so no timer has to
 * feed them.
 */
#include "server/core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <set>

#include "engine/core/log.h"
#include "game/records/account.h"
#include "server/actions.h"
#include "server/outcome.h"
#include "server/snapshot.h"
#include "server/token_hash.h"
#include "server/workers.h"

namespace vel::server {

using namespace proto;

namespace {
constexpr int FEED_MAX = 30;

// The organisation record of a leader the operator named in the configuration.
Json leader_org(const std::string& faction) {
    return Json{{"name", faction}, {"rank", "Líder"}, {"leader", true}};
}
}  // namespace

// An empty bucket with rate 0.1 and burst 10 has its next token after 10 s and is full after 100
// s. A clock that steps back adds nothing, as the elapsed time is cut off at 0.
bool TokenBucket::ready(double now) {
    tokens = std::min(burst, tokens + std::max(0.0, now - last) * rate);
    last = now;
    return tokens >= 1.0;
}

bool TokenBucket::take(double now) {
    if (!ready(now)) return false;
    tokens -= 1.0;
    return true;
}

// The initialisers read cfg_, not cfg, which has been moved from by then; this relies on cfg_
// being declared before the buckets. Rates are per second, so 60 accounts a minute become 1 a
// second with a burst of 60.
ServerCore::ServerCore(ServerConfig cfg, Economy eco, std::unique_ptr<Store> store, Outbox& out)
    : cfg_(std::move(cfg)),
      eco_(std::move(eco)),
      store_(std::move(store)),
      out_(out),
      all_new_accounts_(cfg_.accounts_per_minute / 60.0, cfg_.accounts_per_minute),
      writes_(cfg_.commits_per_second, cfg_.commits_per_second),
      message_writes_(cfg_.messages_per_second, cfg_.messages_per_second),
      ooc_lines_(cfg_.ooc_per_second, 2.0 * cfg_.ooc_per_second) {
    max_speed_ = eco_.rule("max_speed", 70.0);
    for (auto& h : store_->houses())
        houses_[h.id] = HouseState{h.owner, h.owner_name, std::move(h.vault)};
    factions_ = store_->factions();
    for (auto& p : store_->recent_posts(FEED_MAX))
        feed_.push_back(Json{{"n", p.author}, {"t", p.text}});
    refresh_feed_view();
    stock_ = store_->stock();
    // Shops with a starting stock that the database does not know yet start full.
    const Json& shops = json_at(eco_.data(), "shops");
    if (shops.is_object())
        for (auto s = shops.begin(); s != shops.end(); ++s) {
            const Json& st = json_at(s.value(), "stock");
            if (!st.is_object()) continue;
            // try_emplace leaves counts read from the store alone, so an item stored at 0 stays
            // sold out after a restart.
            for (auto i = st.begin(); i != st.end(); ++i)
                if (auto n = eco_.shop_stock(s.key(), i.key()))
                    stock_.try_emplace({s.key(), i.key()}, *n);
        }
    // Must follow the loading of factions_: a faction not found there is written with a bank of 0,
    // which would wipe a stored balance.
    apply_leaders();
}

// Defined here because unique_ptr needs the complete Workers type, which the header only declares.
ServerCore::~ServerCore() = default;

void ServerCore::apply_leaders() {
    Change c;
    for (const auto& [faction, names] : cfg_.leaders) {
        if (!factions_.count(faction)) c.factions[faction] = 0;
        for (const auto& n : names) {
            auto row = store_->account_by_name(n);
            if (!row) continue;
            Json& org = row->data["org"];
            // Leaders already in place are left out of the change, so a restart does not rewrite
            // their accounts.
            if (json_str(org, "name") == faction && json_bool(org, "leader")) continue;
            // Replaces the whole record, so membership of another organisation ends here.
            org = leader_org(faction);
            c.accounts[row->id] = std::move(*row);
        }
    }
    // The factions in memory follow only once the commit has succeeded, so they never show one the
    // store refused.
    if (store_->commit(c))
        for (const auto& [f, bank] : c.factions)
            factions_[f] = bank;
}

// Wall-clock time, which can jump when the system time is set; the rate limits use now_ instead.
int64_t ServerCore::unix_now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string ServerCore::status_json() const {
    return json_dump(Json{{"players", joined_count_},
                          {"max", cfg_.max_players},
                          {"name", cfg_.name},
                          {"version", VERSION}});
}

// The pointer is borrowed from peers_ and dies with the entry there, so it must not be kept past
// the peer's removal.
Player* ServerCore::player_by_peer(PeerId peer) {
    auto it = peers_.find(peer);
    return it == peers_.end() ? nullptr : it->second.get();
}
Player* ServerCore::player_by_id(uint16_t id) {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}
Player* ServerCore::player_by_name(const std::string& name) {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}
Player* ServerCore::player_by_account(int64_t account) {
    auto it = by_account_.find(account);
    return it == by_account_.end() ? nullptr : it->second;
}

// A copy, so the caller can go on walking it while players join or leave the roster.
std::vector<Player*> ServerCore::players() {
    return roster_;
}

void ServerCore::send(Player& p, uint8_t channel, bool reliable, const Packet& pk) {
    out_.send(p.peer, channel, reliable, pk);
}

void ServerCore::send_many(std::span<Player* const> to, uint8_t channel, bool reliable,
                           const Packet& pk) {
    // The buffer is reused to save an allocation per call; the span passed on is good only until
    // the next send_many.
    fanout_.clear();
    for (Player* p : to)
        fanout_.push_back(p->peer);
    out_.send_many(fanout_, channel, reliable, pk);
}

bool ServerCore::take_ooc() {
    return ooc_lines_.take(now_);
}

void ServerCore::notice(Player& p, uint8_t kind, const std::string& text) {
    send(p, CH_RELIABLE, true, make_notice(kind, text));
}

void ServerCore::system_line(Player& p, const std::string& text) {
    send(p, CH_CHAT, true, make_server_chat({0, CHAT_SYSTEM, "", text}));
}

// All budgets are checked before a token is taken, so a refusal costs nothing. The account's own
// bucket comes first, so a spent account hears account_spent even when the server is busy too.
ServerCore::Budget ServerCore::take_write_budget(const Player& p, bool message) {
    double rate = cfg_.commits_per_account, burst = 5.0 * rate;
    auto [it, fresh] = account_writes_.try_emplace(p.acct.id, rate, burst);
    if (fresh) it->second.last = now_;
    TokenBucket& mine = it->second;
    if (!mine.ready(now_)) return Budget::account_spent;
    // Accounts that have written more than a couple of times lately leave the last quarter of
    // the server-wide budget to those that have not.
    bool busy = mine.tokens < burst - 2.0;
    // With the defaults the account's burst is 10, so three quick writes leave 7, below 8, and
    // mark it busy. It then needs 101 of the 400 server-wide tokens, while a quiet account needs
    // 1.
    double keep = busy ? 0.25 * writes_.burst : 0.0;
    if (!writes_.ready(now_) || writes_.tokens < 1.0 + keep ||
        (message && !message_writes_.ready(now_)))
        return Budget::server_busy;
    mine.tokens -= 1;
    writes_.tokens -= 1;
    if (message) message_writes_.tokens -= 1;
    return Budget::ok;
}

TokenBucket& ServerCore::inbox_rate(const std::string& name) {
    auto [it, fresh] = inbox_rates_.try_emplace(name, 6.0 / 60.0, 10.0);
    if (fresh) it->second.last = now_;
    return it->second;
}

void ServerCore::log_action(const Player& p, std::string_view what) {
    logf("[server]", "{} (id {}) {}", p.acct.name, p.id, what);
}

// --- places ---

std::optional<Vec3d> ServerCore::nearest_spot(const Player& p, std::string_view kind,
                                              double range) const {
    // A spot exactly at range counts. p.pos is used without looking at has_pos, so the caller has
    // to check that first, as near_spot does.
    std::optional<Vec3d> best;
    double best_d = range;
    for (const auto& s : eco_.spots(kind)) {
        double d = distance(p.pos, s);
        if (d <= best_d) {
            best_d = d;
            best = s;
        }
    }
    return best;
}

bool ServerCore::near_spot(const Player& p, std::initializer_list<std::string_view> kinds,
                           double range) const {
    if (!p.has_pos) return false;
    for (auto k : kinds)
        if (nearest_spot(p, k, range).has_value()) return true;
    return false;
}

bool ServerCore::in_group(const Player& p, std::string_view flag) const {
    std::string org = json_str(json_at(p.acct.data, "org"), "name");
    return !org.empty() && eco_.group_flag(org, flag);
}

// Unlike nearest_spot, a player exactly at range is not found, because the comparison is strict.
Player* ServerCore::nearest_player(Player& p, double range) {
    Player* best = nullptr;
    double best_d = range;
    for (auto& [id, other] : by_id_) {
        if (other == &p || !other->has_pos) continue;
        double d = distance(p.pos, other->pos);
        if (d < best_d) {
            best_d = d;
            best = other;
        }
    }
    return best;
}

Vec3d ServerCore::hospital_for(const Player& p) const {
    auto list = eco_.spots("hospital");
    if (list.empty()) return SPAWNS[0].pos;
    const Vec3d* best = &list[0];
    for (const auto& h : list)
        if (distance(p.pos, h) < distance(p.pos, *best)) best = &h;
    return *best;
}

Vec3d ServerCore::jail_pos() const {
    return eco_.rule_pos("jail").value_or(Vec3d{400, 30, 900});
}

Vec3d ServerCore::jail_exit() const {
    return eco_.rule_pos("jail_exit").value_or(SPAWNS[0].pos);
}

// The last four digits of the counter become the number and the rest three base-23 letters,
// without I, O and Q. 12345 gives AAB-2345, and AAA-9999 is followed by AAB-0000. Plates repeat
// after 23 * 23 * 23 * 10000 = 121,670,000 numbers.
std::string ServerCore::new_plate() {
    int64_t n = store_->next_counter("plate");
    static const char* L = "ABCDEFGHJKLMNPRSTUVWXYZ";
    std::string s;
    int64_t k = n / 10000;
    for (int i = 0; i < 3; ++i) {
        s.insert(s.begin(), L[k % 23]);
        k /= 23;
    }
    return fmt::format("{}-{:04d}", s, n % 10000);
}

}  // namespace vel::server
