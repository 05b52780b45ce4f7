/*
 * Carries a request's edits from private copies to the live game. The accessors copy an account,
 * house, vault or stock entry into `change_` on first use and hand back that same copy afterwards,
 * so edits build up there. `commit` then drops accounts and houses that ended up unchanged,
 * attaches the values the edits started from, and writes at once or through the background queue.
 * Both routes end in `written`, the one place where the result reaches live state. A handler that
 * gives up calls `fail`, and `refuse` then sends the notices without writing.
 */
#include "server/outcome.h"

#include <cstdlib>

#include "engine/core/log.h"

namespace vel::server {

std::string money_text(int64_t amount) {
    // Negating in unsigned arithmetic keeps the lowest int64_t valid, where a plain `-amount`
    // would overflow.
    uint64_t v = amount < 0 ? uint64_t(0) - uint64_t(amount) : uint64_t(amount);
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever a multiple of three digits remains: 12000 has five digits, so at
        // i = 2 three are left and the text becomes "12.000". The i > 0 test keeps 123456 from
        // starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(digits[i]);
    }
    return (amount < 0 ? "-$ " : "$ ") + out;
}

Outcome::Outcome(ServerCore& s, Player& a) : server(s), actor(a) {
    // `me()` looks the actor up with `at`, which throws on a missing key, so the actor's row has
    // to be here from the start.
    change_.accounts[actor.acct.id] = actor.acct;
}

AccountRow* Outcome::account_of(Player& p) {
    auto it = change_.accounts.find(p.acct.id);
    if (it != change_.accounts.end()) return &it->second;
    return &(change_.accounts[p.acct.id] = p.acct);
}

AccountRow* Outcome::account(const std::string& name) {
    if (Player* p = server.player_by_name(name)) return account_of(*p);
    // An offline account loaded earlier in this request is found here. Reading it from the store
    // again would overwrite the edits already made to its copy.
    for (auto& [id, row] : change_.accounts)
        if (row.name == name) return &row;
    auto row = server.store().account_by_name(name);
    if (!row) return nullptr;
    int64_t id = row->id;
    // The untouched data is kept before the row is moved away and edited; `commit` sends it along
    // as the base of the change. Online accounts get no base here.
    bases_[id] = row->data;
    return &(change_.accounts[id] = std::move(*row));
}

std::optional<HouseRow>& Outcome::house(const std::string& id) {
    auto it = change_.houses.find(id);
    if (it != change_.houses.end()) return it->second;
    // Indexing creates an empty slot, which stays nullopt when the house has no live entry.
    // Assigning a HouseRow to it gives the house an owner, and resetting it takes the owner away.
    auto& slot = change_.houses[id];
    auto live = server.houses().find(id);
    if (live != server.houses().end())
        slot = HouseRow{id, live->second.owner, live->second.owner_name, live->second.vault};
    return slot;
}

int64_t& Outcome::faction_bank(const std::string& name) {
    auto it = change_.factions.find(name);
    if (it != change_.factions.end()) return it->second;
    auto live = server.factions().find(name);
    // A faction without a live entry starts at a balance of 0. The returned reference points into
    // `change_`, so the caller edits the pending balance directly.
    return change_.factions[name] = live == server.factions().end() ? 0 : live->second;
}

int64_t& Outcome::stock(const std::string& shop, const std::string& item) {
    auto key = std::make_pair(shop, item);
    auto it = change_.stock.find(key);
    if (it != change_.stock.end()) return it->second;
    auto live = server.stock().find(key);
    return change_.stock[key] = live == server.stock().end() ? 0 : live->second;
}

bool Outcome::fail(std::string text) {
    notice(proto::NOTICE_ERROR, std::move(text));
    return false;
}

void Outcome::refuse() {
    // Notices for accounts that are not online are dropped.
    for (const auto& n : notices_)
        if (Player* p = server.player_by_account(n.account)) server.notice(*p, n.kind, n.text);
}

bool Outcome::commit() {
    // Write only what really changed.
    Change write = change_;
    changed_.clear();
    for (auto it = write.accounts.begin(); it != write.accounts.end();) {
        Player* live = server.player_by_account(it->first);
        // An account nobody here is playing has no live copy to compare with, so its row is kept
        // in the write even if it was only read.
        if (live && live->acct.data == it->second.data) {
            it = write.accounts.erase(it);
        } else {
            changed_.push_back(it->first);
            ++it;
        }
    }
    for (auto it = write.houses.begin(); it != write.houses.end();) {
        auto live = server.houses().find(it->first);
        bool was = live != server.houses().end();
        bool same =
            was == it->second.has_value() && (!was || (live->second.owner == it->second->owner &&
                                                       live->second.vault == it->second->vault));
        it = same ? write.houses.erase(it) : std::next(it);
    }
    // `houses_changed()` tests this map for entries, so houses that were merely looked at must go
    // from it too.
    change_.houses = write.houses;
    // What this server saw, so that a store shared with other servers moves money, houses,
    // vaults and stock by the difference, or refuses when another server got there first.
    for (const auto& [id, _] : write.accounts)
        if (auto b = bases_.find(id); b != bases_.end()) write.bases[id] = b->second;
    for (const auto& [id, _] : write.houses) {
        auto live = server.houses().find(id);
        // An owner of 0 stands for a house that had no live entry.
        write.house_was[id] = live == server.houses().end() ? 0 : live->second.owner;
    }
    for (const auto& [name, _] : write.factions) {
        auto live = server.factions().find(name);
        write.factions_was[name] = live == server.factions().end() ? 0 : live->second;
    }
    for (const auto& [key, _] : write.stock) {
        auto live = server.stock().find(key);
        write.stock_was[key] = live == server.stock().end() ? 0 : live->second;
    }
    // Written in the background: another outcome on rows still being written was worked out
    // from what they are about to stop being.
    bool later = server.background() && !write.empty();
    // This comes before the budget is taken, so a request that is put off spends nothing on this
    // attempt. A deferred request returns false without any notice, since it will run again from
    // the start.
    if (later && server.busy(write)) {
        changed_.clear();
        if (server.defer_current(actor)) return false;  // runs again after those writes
        server.notice(actor, proto::NOTICE_ERROR,
                      "Servidor ocupado. Tente novamente em instantes.");
        return false;
    }
    // Writes are budgeted server-wide, so a flood of requests cannot queue up synced commits
    // that stall the tick.
    if (!write.empty()) {
        // `message_` tells the budget call whether this is a text message or post. An outcome with
        // nothing to write skips the budget altogether.
        auto budget = server.take_write_budget(actor, message_);
        if (budget != ServerCore::Budget::ok) {
            server.metrics.budget_refusals.fetch_add(1);
            server.notice(actor, proto::NOTICE_ERROR,
                          budget == ServerCore::Budget::account_spent
                              ? "Aguarde um pouco antes de tentar de novo."
                              : "Servidor ocupado. Tente novamente em instantes.");
            changed_.clear();
            return false;
        }
    }
    if (later) {
        // Applied once written; the actor is still here then (leaving waits for its writes).
        auto self = std::make_shared<Outcome>(*this);
        // The callback may run after the caller's Outcome is gone, so it holds a shared copy, made
        // once `changed_` and the house list are final. Returning true here means queued: a later
        // failure reaches the actor only through `written`.
        server.submit(std::move(write),
                      [self](const Store::Done& d) { self->written(d.ok, d.conflict, d.error); });
        return true;
    }
    // An outcome with nothing to write also comes this way in background mode, so its callbacks
    // and effects still run before `commit` returns.
    bool ok = server.timed_commit(write);
    return written(ok, server.store().last_conflict(), server.store().last_error());
}

bool Outcome::written(bool ok, bool conflict, const std::string& error) {
    if (!ok) {
        changed_.clear();
        if (conflict) {
            logf("[server]", "{}: {}", actor.acct.name, error);
            // The live copies proved out of date, so they are reloaded before the actor is asked
            // to try again; a retry from the old values could conflict again.
            server.reload_shared();
            server.notice(actor, proto::NOTICE_ERROR,
                          "Isso acabou de mudar em outro servidor. Tente novamente.");
            return false;
        }
        warnf("[server] storage failure: {}", error);
        server.notice(actor, proto::NOTICE_ERROR, "Erro ao salvar. Tente novamente.");
        return false;
    }
    // Session callbacks run in the order they were added, only after a successful write and before
    // `applied` sees the outcome.
    for (auto& f : then_)
        f();
    server.applied(*this);
    return true;
}

}  // namespace vel::server
