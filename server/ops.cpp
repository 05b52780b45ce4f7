// What the core does for operators: timed commits, state shared with other servers (leases,
// credits, houses and vaults read again after a conflict), bans and the admin actions.
#include <chrono>

#include "engine/core/log.h"
#include "server/core.h"
#include "server/outcome.h"
#include "server/text_clean.h"

namespace vel::server {

using namespace proto;

namespace {
// Names the houses, factions and shop stock a change touches, so that `busy` and `submit` speak of
// them in the same way. The prefix keeps a house and a faction with the same text apart: house
// "12" gives "h:12", faction "12" gives "f:12". Accounts are not listed, as they are counted by id
// in a map of their own.
std::vector<std::string> shared_keys(const Change& c) {
    std::vector<std::string> keys;
    for (const auto& [id, _] : c.houses)
        keys.push_back("h:" + id);
    for (const auto& [name, _] : c.factions)
        keys.push_back("f:" + name);
    for (const auto& [key, _] : c.stock)
        keys.push_back("s:" + key.first + "/" + key.second);
    return keys;
}
}  // namespace

// Queues a write and marks what it touches as in flight until `finish_commits` sees its result.
// The ids and keys are read before `c` is moved into the store. Counters are used, not flags,
// because two writes of one account may be queued at once.
void ServerCore::submit(Change c, std::function<void(const Store::Done&)> done) {
    InFlight f;
    for (const auto& [id, _] : c.accounts)
        f.accounts.push_back(id);
    f.keys = shared_keys(c);
    for (int64_t id : f.accounts)
        ++inflight_accounts_[id];
    for (const auto& k : f.keys)
        ++inflight_keys_[k];
    f.done = std::move(done);
    uint64_t ticket = store_->commit_later(std::move(c));
    inflight_[ticket] = std::move(f);
}

bool ServerCore::busy(const Change& c) const {
    for (const auto& [id, _] : c.accounts)
        if (inflight_accounts_.count(id)) return true;
    for (const auto& k : shared_keys(c))
        if (inflight_keys_.count(k)) return true;
    return false;
}

// Takes in the results of queued writes, then replays requests that were put off. With `wait` true
// it does only the first half.
void ServerCore::finish_commits(bool wait) {
    if (inflight_.empty() && deferred_.empty()) return;
    for (const auto& d : store_->finished(wait)) {
        auto it = inflight_.find(d.ticket);
        if (it == inflight_.end()) continue;
        // Taken out of the map, and its counters lowered, before the callback runs, so the
        // callback no longer finds its own write in flight.
        InFlight f = std::move(it->second);
        inflight_.erase(it);
        // An entry must go at zero, because `busy` only asks whether the key exists. With two
        // writes of account 7 queued, the count goes 2, 1, then the entry is erased.
        for (int64_t id : f.accounts)
            if (--inflight_accounts_[id] <= 0) inflight_accounts_.erase(id);
        for (const auto& k : f.keys)
            if (--inflight_keys_[k] <= 0) inflight_keys_.erase(k);
        metrics.commit_seconds.observe(d.seconds);
        if (!d.ok) (d.conflict ? metrics.commit_conflicts : metrics.commit_errors).fetch_add(1);
        // Called on failure too; the callback has to look at `d.ok`.
        if (f.done) f.done(d);
    }
    // Requests that waited for writes, one per player, in the order they came. Not while
    // waiting for everything (a player leaving, a synchronous write): what they write would
    // land after that.
    if (wait) return;
    // The ids are gathered first because a replayed request can add to or erase from `deferred_`,
    // which would upset a loop over it.
    std::vector<int64_t> ready;
    for (const auto& [id, q] : deferred_)
        if (!busy_account(id)) ready.push_back(id);
    for (int64_t id : ready) {
        // Looked up again for each id, since an earlier replay may have changed the map. When the
        // player is gone, the whole queue is dropped.
        auto it = deferred_.find(id);
        Player* p = player_by_account(id);
        if (it == deferred_.end() || !p) {
            deferred_.erase(id);
            continue;
        }
        // Moved into a local because `replaying_` points at it during the call, while its place in
        // the queue is already gone.
        Deferred req = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) deferred_.erase(it);
        replaying_ = &req;
        handle_action(*p, {reinterpret_cast<const uint8_t*>(req.data.data()), req.data.size()});
        replaying_ = nullptr;
    }
}

// Puts the request being handled back at the front of its player's queue, ahead of those that came
// later. False means it was not put off and the caller must answer it now.
bool ServerCore::defer_current(Player& p) {
    // Only a request of the player's own, and not for ever: after two seconds it is refused.
    if (!current_ || current_->account != p.acct.id) return false;
    // A replayed request keeps the time it was first put off, so repeated delays add up. First put
    // off at 100.0 and replayed at 101.5, it may wait again; at 102.1 it may not.
    double since = replaying_ ? replaying_->since : now_;
    if (now_ - since > 2.0) return false;
    deferred_[p.acct.id].push_front({current_->data, since});
    return true;
}

// True means the request is dealt with here, queued or turned away with a notice; false means the
// caller handles it now.
bool ServerCore::defer_action(Player& p, Bytes data) {
    if (!background()) return false;
    auto q = deferred_.find(p.acct.id);
    // A new request queues behind older ones even when the account is free again, which keeps a
    // player's requests in order. A replayed one is exempt, or it would go behind those that
    // followed it.
    bool waiting = !replaying_ && q != deferred_.end() && !q->second.empty();
    if (!waiting && !busy_account(p.acct.id)) return false;
    auto& list = deferred_[p.acct.id];
    // Eight requests may wait per player; the ninth is dropped with a notice.
    if (list.size() >= 8) {
        notice(p, NOTICE_ERROR, "Servidor ocupado. Tente novamente em instantes.");
        return true;
    }
    list.push_back({std::string(reinterpret_cast<const char*>(data.data()), data.size()), now_});
    return true;
}

// Writes at once and waits for the result. Queued writes are finished first so that this one lands
// after them; that wait is not part of the measured time.
bool ServerCore::timed_commit(const Change& c) {
    if (background()) finish_commits(true);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = store_->commit(c);
    metrics.commit_seconds.observe(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!ok)
        (store_->last_conflict() ? metrics.commit_conflicts : metrics.commit_errors).fetch_add(1);
    return ok;
}

// Houses are rebuilt from nothing, so one that the store no longer has disappears here too.
// Factions and stock are only overwritten key by key: an entry the store does not return keeps its
// value.
void ServerCore::reload_shared() {
    houses_.clear();
    for (auto& h : store_->houses())
        houses_[h.id] = HouseState{h.owner, h.owner_name, std::move(h.vault)};
    for (auto& [name, bank] : store_->factions())
        factions_[name] = bank;
    for (auto& [key, count] : store_->stock())
        stock_[key] = count;
}

// The ban is looked up before the lease, so a banned account never takes one. Whenever this
// returns false, the player has already been rejected with a reason.
bool ServerCore::admit(Player& p, AccountRow& acct) {
    if (auto ban = store_->ban_of(acct.id)) {
        reject(p, ban->reason.empty()
                      ? std::string("Esta conta esta banida deste servidor.")
                      : "Esta conta esta banida deste servidor. Motivo: " + ban->reason);
        return false;
    }
    switch (store_->take_lease(acct)) {
        case Store::Lease::Taken:
            return true;
        case Store::Lease::Busy:
            reject(p, "Esta conta ja esta conectada em outro servidor da cidade.");
            return false;
        case Store::Lease::Error:
            break;
    }
    warnf("[server] cannot take the lease of {}: {}", acct.name, store_->last_error());
    reject(p, "Erro interno do servidor. Tente mais tarde.");
    return false;
}

void ServerCore::apply_credits() {
    for (auto& credit : store_->take_credits()) {
        Player* p = player_by_account(credit.account);
        if (!p) continue;  // left meanwhile: the credit waits in the store for the next lease
        // The credit is applied to a copy. The live record changes only in `credited`, once the
        // write has succeeded.
        AccountRow row = p->acct;
        apply_delta(row.data, credit.delta);
        Change c;
        c.accounts[row.id] = row;
        // The credit is marked as taken in the same change that carries the new balance, so both
        // go to the store in one commit.
        c.credits_taken.push_back(credit.id);
        // Used for the notice only: bank 500 and wallet -100 announce 400, and a total of zero or
        // less announces nothing.
        int64_t money = json_int(credit.delta, "bank", 0) + json_int(credit.delta, "wallet", 0);
        // Holds the account id, not the `Player` pointer, because the player may leave before a
        // queued write is done.
        auto credited = [this, id = row.id, delta = credit.delta, money] {
            Player* p = player_by_account(id);
            if (!p) return;
            apply_delta(p->acct.data, delta);  // on what it is now: needs moved on meanwhile
            if (money > 0) notice(*p, NOTICE_OK, "Você recebeu " + money_text(money) + ".");
            send_account(*p);
        };
        if (background()) {
            // Not now while a request of the player is being written: the next round of credits
            // brings it again (the store keeps it until it is taken).
            if (busy(c)) {
                store_->return_credit(credit);
                continue;
            }
            submit(std::move(c), [credited](const Store::Done& d) {
                if (d.ok) credited();
            });
        } else if (timed_commit(c)) {
            credited();
        }
    }
}

// Operator texts shown to players: printable, bounded.
static std::string operator_text(const std::string& s, size_t max = 200) {
    return clean_player_text(s, max);
}

// Returns an empty text on success and the error otherwise, as `ban`, `unban` and `mute` do. The
// notice goes out before `leave`, and the peer id is copied first because `p` is not used after
// it.
std::string ServerCore::kick(const std::string& name, const std::string& by,
                             const std::string& why) {
    Player* p = player_by_name(name);
    if (!p) return name + " is not online here";
    std::string reason = operator_text(why);
    logf("[admin]", "{} kicked {}{}", by, name, reason.empty() ? "" : " (" + reason + ")");
    notice(*p, NOTICE_ERROR,
           reason.empty() ? std::string("Você foi removido do servidor.")
                          : "Você foi removido do servidor: " + reason);
    PeerId peer = p->peer;
    leave(*p);
    peers_.erase(peer);
    out_.disconnect(peer);
    return {};
}

// Looks the name up in the store, so an offline account can be banned. The ban is stored before
// the kick: a player who reconnects at once meets it in `admit`, and a storage failure leaves the
// player online.
std::string ServerCore::ban(const std::string& name, const std::string& by,
                            const std::string& why) {
    auto row = store_->account_by_name(name);
    if (!row) return "no account named " + name;
    BanRow b{row->id, row->name, by, operator_text(why, 120), unix_now()};
    if (!store_->set_ban(b)) return "storage failure: " + store_->last_error();
    logf("[admin]", "{} banned {}{}", by, name, b.reason.empty() ? "" : " (" + b.reason + ")");
    if (player_by_name(name)) kick(name, by, b.reason.empty() ? "banido" : b.reason);
    return {};
}

std::string ServerCore::unban(const std::string& name, const std::string& by) {
    auto row = store_->account_by_name(name);
    if (!row) return "no account named " + name;
    if (!store_->lift_ban(row->id)) return "storage failure: " + store_->last_error();
    logf("[admin]", "{} lifted the ban of {}", by, name);
    return {};
}

std::string ServerCore::mute(const std::string& name, double seconds, const std::string& by) {
    Player* p = player_by_name(name);
    if (!p) return name + " is not online here";
    // Zero or less lifts the mute.
    if (seconds <= 0) {
        muted_until_.erase(p->acct.id);
        logf("[admin]", "{} unmuted {}", by, name);
        return {};
    }
    muted_until_[p->acct.id] = now_ + seconds;
    logf("[admin]", "{} muted {} for {:.0f} s", by, name, seconds);
    notice(*p, NOTICE_ERROR, "Você foi silenciado por um administrador.");
    return {};
}

// An expired mute is erased when it is next asked about: 600 s given at 1000 ends at 1600. The
// player is told at most about once every two seconds, however often this is called.
bool ServerCore::muted(Player& p) {
    auto it = muted_until_.find(p.acct.id);
    if (it == muted_until_.end()) return false;
    if (now_ >= it->second) {
        muted_until_.erase(it);
        return false;
    }
    if (now_ - p.last_rate_notice > 2) {
        p.last_rate_notice = now_;
        notice(p, NOTICE_ERROR, "Você está silenciado.");
    }
    return true;
}

void ServerCore::announce(const std::string& text, const std::string& by) {
    std::string line = operator_text(text);
    // Tested after cleaning, so a text with nothing left to show is neither logged nor sent.
    if (line.empty()) return;
    logf("[admin]", "{} announced: {}", by, line);
    for (auto& [_, p] : by_id_) {
        system_line(*p, "[Aviso] " + line);
        notice(*p, NOTICE_INFO, line);
    }
}

// With `background()` on, the save is only queued here, and a failure shows up in the log later.
void ServerCore::save_now(const std::string& by) {
    logf("[admin]", "{} saved {} players", by, joined_count_);
    save_positions();
}

}  // namespace vel::server
