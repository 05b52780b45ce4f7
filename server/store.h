#pragma once
// Persistent storage of the game server behind one interface. Two stores implement it: SQLite
// (store_sqlite.cpp), one embedded file for one server, and PostgreSQL (store_postgres.cpp), one
// database shared by several servers. Everything an outcome changes is written by one `commit`
// in one transaction, so a crash either keeps the whole outcome or none of it: money and items
// are never half moved. Every statement binds its values as parameters. A store object is used
// from one thread at a time (the server's loop thread); stores that work in the background keep
// their own connections for it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"

namespace vel::server {

struct AccountRow {
    int64_t id = 0;
    std::string name;
    Json look;  // null when never sent
    Json data;  // wallet, bank, items, chest, vehicles, hunger, thirst, jail, last_pos, org...
};

struct HouseRow {
    std::string id;
    int64_t owner = 0;
    std::string owner_name;
    Json vault = Json::object();
};

struct RecordRow {  // police records
    int64_t account = 0;
    std::string kind, text, by;
    int64_t at = 0;
};

struct MessageRow {
    std::string from, to, text;
    int64_t at = 0;
};

struct PostRow {
    std::string author, text;
    int64_t at = 0;
};

struct BanRow {
    int64_t account = 0;
    std::string name, by, reason;
    int64_t at = 0;
};

// Money and items sent by another server to an account that this server holds, not yet added
// to the account's record.
struct Credit {
    int64_t id = 0, account = 0;
    Json delta;  // {"wallet": n, "bank": n, "items": {id: n}}, every member optional
};

// Everything one outcome writes.
struct Change {
    std::map<int64_t, AccountRow> accounts;                 // whole rows, written back
    std::map<std::string, std::optional<HouseRow>> houses;  // nullopt = the house is for sale
    std::map<std::string, int64_t> factions;                // faction name -> vault balance
    std::vector<RecordRow> records;
    std::vector<MessageRow> messages;
    std::vector<PostRow> posts;
    std::map<std::pair<std::string, std::string>, int64_t> stock;  // (shop, item) -> count
    // What the writer saw before the change, so a store shared with other servers writes the
    // difference to what is stored now, or refuses when it no longer applies:
    std::map<int64_t, Json> bases;                // data of accounts not held here, as read
    std::map<std::string, int64_t> house_was;     // house id -> owner seen (0 = for sale)
    std::map<std::string, int64_t> factions_was;  // faction -> vault seen
    std::map<std::pair<std::string, std::string>, int64_t> stock_was;
    std::vector<int64_t> credits_taken;  // credits now part of the account records written
    std::vector<int64_t> release;        // accounts whose lease ends with this write
    bool empty() const {
        return accounts.empty() && houses.empty() && factions.empty() && records.empty() &&
               messages.empty() && posts.empty() && stock.empty() && credits_taken.empty() &&
               release.empty();
    }
};

// Every row of a store, for copying one store into another.
struct StoreDump {
    struct Account {
        AccountRow row;
        std::string token_hash;
        int64_t created = 0;
    };
    std::vector<Account> accounts;
    std::vector<HouseRow> houses;
    std::map<std::string, int64_t> factions;
    std::vector<RecordRow> records;
    std::vector<MessageRow> messages;
    std::vector<PostRow> posts;
    std::map<std::pair<std::string, std::string>, int64_t> stock;
    std::map<std::string, int64_t> counters;
    std::vector<BanRow> bans;
};

struct StoreOptions {
    bool full_sync = true;      // SQLite: synchronous=FULL rather than NORMAL
    std::string server_id;      // names this server in account leases (shared stores)
    double lease_seconds = 30;  // a lease not renewed for this long is free to take over
};

class Store {
  public:
    virtual ~Store() = default;
    // Opens or creates a store: a "postgresql://" or "postgres://" URL, otherwise the path of an
    // SQLite file (":memory:" for one in memory). On failure returns null and sets error; the
    // error never holds the URL's password.
    static std::unique_ptr<Store> open(const std::string& where, const StoreOptions& opt,
                                       std::string* error);
    static std::unique_ptr<Store> open(const std::string& path, bool full_sync,
                                       std::string* error) {
        StoreOptions o;
        o.full_sync = full_sync;
        return open(path, o, error);
    }
    static bool is_url(const std::string& where);

    virtual const char* kind() const = 0;  // "sqlite" or "postgresql"

    virtual std::optional<AccountRow> account_by_token(const std::string& token_hash) = 0;
    virtual std::optional<AccountRow> account_by_name(const std::string& name) = 0;
    virtual std::optional<AccountRow> account_by_id(int64_t id) = 0;
    // An account whose name differs from name at most in letter case ("Ana_SOuza").
    virtual std::optional<AccountRow> account_by_name_any_case(const std::string& name) = 0;
    // Creates an account; nullopt when the name or token is taken or the write failed.
    virtual std::optional<AccountRow> create_account(const std::string& name,
                                                     const std::string& token_hash,
                                                     const Json& data) = 0;
    virtual bool save_look(int64_t account, const Json& look) = 0;

    virtual std::vector<HouseRow> houses() = 0;
    virtual std::map<std::string, int64_t> factions() = 0;
    virtual std::vector<RecordRow> records_of(int64_t account, int limit) = 0;
    virtual std::vector<MessageRow> messages_of(const std::string& name, int limit) = 0;
    virtual std::vector<PostRow> recent_posts(int limit) = 0;  // oldest first
    virtual std::map<std::pair<std::string, std::string>, int64_t> stock() = 0;
    virtual int64_t next_counter(const std::string& key) = 0;  // persistent sequence from 1

    // Deletes old rows beyond these counts: messages kept per sender and per recipient, posts
    // kept in all, police records kept per account. False on a storage error.
    struct PruneLimits {
        int messages_per_name = 200, posts = 1000, records_per_account = 100;
    };
    virtual bool prune(const PruneLimits& keep) = 0;
    virtual int64_t count_rows(const std::string& table) = 0;  // "messages", "posts", "records"

    // Writes everything in one transaction; false (and nothing written) on failure. A refusal
    // because another server changed what the change was based on sets `last_conflict`.
    virtual bool commit(const Change& c) = 0;

    // Background commits, for a store that offers them: `commit_later` queues a change for a
    // thread of the store's own, which writes the queue in order on a connection of its own;
    // `finished` hands back what was written since the last call, in the same order, waiting
    // for all of the queue when wait is set. Never call `commit` while the queue holds a change
    // that touches the same rows; wait for it first.
    struct Done {
        uint64_t ticket = 0;
        bool ok = false, conflict = false;
        std::string error;
        double seconds = 0;
    };
    virtual bool background_commits() const { return false; }
    virtual uint64_t commit_later(Change) { return 0; }
    virtual std::vector<Done> finished(bool /*wait*/) { return {}; }

    // Leases: an account is online on one server at a time. Taking the lease of an account
    // that another live server holds answers Busy; a lease that was not renewed in time (its
    // server died) is taken over. Taking a lease adds the credits waiting for the account to
    // its record, and acct is then read again. Leases are renewed in the background.
    enum class Lease { Taken, Busy, Error };
    virtual Lease take_lease(AccountRow& acct) = 0;
    // Credits that arrived for accounts held here since the last call (never blocks).
    virtual std::vector<Credit> take_credits() = 0;
    // Hands a credit back, to come again from the next `take_credits`.
    virtual void return_credit(Credit) {}

    // Bans by account, shared by every server of the store.
    virtual bool set_ban(const BanRow& ban) = 0;
    virtual bool lift_ban(int64_t account) = 0;
    virtual std::optional<BanRow> ban_of(int64_t account) = 0;
    virtual std::vector<BanRow> bans() = 0;

    // Copying: every row out, and every row into an empty store. false + last_error on failure.
    virtual bool dump(StoreDump& out) = 0;
    virtual bool load(const StoreDump& in) = 0;

    const std::string& last_error() const { return error_; }
    bool last_conflict() const { return conflict_; }

  protected:
    std::string error_;
    bool conflict_ = false;
};

// Copies every row of from into the empty store to. Returns an error text, empty on success.
std::string copy_store(Store& from, Store& to);

// Money and items as a difference of two account records: {"wallet", "bank", "items"} when
// nothing else differs, nullopt otherwise. apply_delta adds one to a record.
std::optional<Json> account_delta(const Json& before, const Json& after);
void apply_delta(Json& data, const Json& delta);

}  // namespace vel::server
