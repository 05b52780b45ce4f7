#pragma once
// Persistent storage of the game server in one SQLite database (WAL journal). Everything an
// outcome changes is written by one `commit` in one transaction, so a crash either keeps the
// whole outcome or none of it: money and items are never half moved. Every statement is a
// prepared statement with bound parameters. Used from the server's thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"

struct sqlite3;
struct sqlite3_stmt;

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

// Everything one outcome writes.
struct Change {
    std::map<int64_t, AccountRow> accounts;                 // whole rows, written back
    std::map<std::string, std::optional<HouseRow>> houses;  // nullopt = the house is for sale
    std::map<std::string, int64_t> factions;                // faction name -> vault balance
    std::vector<RecordRow> records;
    std::vector<MessageRow> messages;
    std::vector<PostRow> posts;
    std::map<std::pair<std::string, std::string>, int64_t> stock;  // (shop, item) -> count
    bool empty() const {
        return accounts.empty() && houses.empty() && factions.empty() && records.empty() &&
               messages.empty() && posts.empty() && stock.empty();
    }
};

class Store {
  public:
    ~Store();
    // Opens or creates the database. full_sync: synchronous=FULL (survives power loss) rather
    // than NORMAL (survives a crash of the process). On failure returns null and sets error.
    static std::unique_ptr<Store> open(const std::string& path, bool full_sync, std::string* error);

    std::optional<AccountRow> account_by_token(const std::string& token_hash);
    std::optional<AccountRow> account_by_name(const std::string& name);
    std::optional<AccountRow> account_by_id(int64_t id);
    // An account whose name differs from name at most in letter case ("Ana_SOuza").
    std::optional<AccountRow> account_by_name_any_case(const std::string& name);
    // Creates an account; nullopt when the name or token is taken or the write failed.
    std::optional<AccountRow> create_account(const std::string& name, const std::string& token_hash,
                                             const Json& data);
    bool save_look(int64_t account, const Json& look);

    std::vector<HouseRow> houses();
    std::map<std::string, int64_t> factions();
    std::vector<RecordRow> records_of(int64_t account, int limit);
    std::vector<MessageRow> messages_of(const std::string& name, int limit);  // oldest first
    std::vector<PostRow> recent_posts(int limit);                             // oldest first
    std::map<std::pair<std::string, std::string>, int64_t> stock();
    int64_t next_counter(const std::string& key);  // persistent sequence, starts at 1

    // Deletes old rows beyond these counts: messages kept per sender and per recipient, posts
    // kept in all, police records kept per account. False on a storage error.
    struct PruneLimits {
        int messages_per_name = 200, posts = 1000, records_per_account = 100;
    };
    bool prune(const PruneLimits& keep);
    int64_t count_rows(const std::string& table);  // "messages", "posts" or "records"

    // Writes everything in one transaction; false (and nothing written) on failure.
    bool commit(const Change& c);

    const std::string& last_error() const { return error_; }

  private:
    Store() = default;
    sqlite3_stmt* prep(const char* sql);
    bool exec(const char* sql);
    std::optional<AccountRow> read_account(sqlite3_stmt* st);

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> stmts_;  // found without a copy of the SQL
    std::string error_;
};

}  // namespace vel::server
