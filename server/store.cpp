#include "server/store.h"

#include <sqlite3.h>

namespace vel::server {

namespace {

const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  token_hash TEXT NOT NULL UNIQUE,
  look TEXT,
  data TEXT NOT NULL,
  created INTEGER NOT NULL DEFAULT (strftime('%s','now')));
CREATE TABLE IF NOT EXISTS houses (
  id TEXT PRIMARY KEY, owner INTEGER NOT NULL, owner_name TEXT NOT NULL, vault TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS factions (name TEXT PRIMARY KEY, bank INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS records (
  id INTEGER PRIMARY KEY, account INTEGER NOT NULL, kind TEXT NOT NULL, text TEXT NOT NULL,
  by TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS records_account ON records(account);
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY, sender TEXT NOT NULL, recipient TEXT NOT NULL, text TEXT NOT NULL,
  at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS messages_sender ON messages(sender);
CREATE INDEX IF NOT EXISTS messages_recipient ON messages(recipient);
CREATE TABLE IF NOT EXISTS posts (
  id INTEGER PRIMARY KEY, author TEXT NOT NULL, text TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS stock (
  shop TEXT NOT NULL, item TEXT NOT NULL, count INTEGER NOT NULL, PRIMARY KEY (shop, item));
CREATE TABLE IF NOT EXISTS counters (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS accounts_name_nocase ON accounts(name COLLATE NOCASE);
)sql";

std::string col_text(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, i))
             : std::string();
}

void bind_value(sqlite3_stmt* st, int i, const std::string& s) {
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}
void bind_value(sqlite3_stmt* st, int i, int64_t v) {
    sqlite3_bind_int64(st, i, v);
}
// Binds the values to ?1, ?2, ... in order.
template <class... V>
void bind_values(sqlite3_stmt* st, const V&... v) {
    int i = 0;
    (bind_value(st, ++i, v), ...);
}

// Resets a cached statement when the scope ends, whatever the path out.
struct Reset {
    sqlite3_stmt* st;
    ~Reset() {
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
};

// Binds the values to a prepared statement and hands it on; nullptr (preparing failed) passes.
template <class... V>
sqlite3_stmt* bound(sqlite3_stmt* st, const V&... v) {
    if (st) bind_values(st, v...);
    return st;
}

// Hands every result row to `row`, then resets the statement; nullptr yields no rows.
template <class F>
void each_row(sqlite3_stmt* st, F&& row) {
    if (!st) return;
    Reset r{st};
    while (sqlite3_step(st) == SQLITE_ROW)
        row(st);
}

}  // namespace

Store::~Store() {
    for (auto& [_, st] : stmts_)
        sqlite3_finalize(st);
    if (db_) sqlite3_close(db_);
}

std::unique_ptr<Store> Store::open(const std::string& path, bool full_sync, std::string* error) {
    std::unique_ptr<Store> s(new Store());
    if (sqlite3_open_v2(path.c_str(), &s->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        if (error) *error = s->db_ ? sqlite3_errmsg(s->db_) : "cannot open database";
        return nullptr;
    }
    sqlite3_busy_timeout(s->db_, 2000);
    bool ok = s->exec("PRAGMA journal_mode=WAL;") &&
              s->exec(full_sync ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=NORMAL;") &&
              s->exec("PRAGMA foreign_keys=ON;") && s->exec(SCHEMA);
    if (!ok) {
        if (error) *error = s->error_;
        return nullptr;
    }
    return s;
}

bool Store::exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        error_ = msg ? msg : "sqlite error";
        sqlite3_free(msg);
        return false;
    }
    return true;
}

sqlite3_stmt* Store::prep(const char* sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(db_);
        return nullptr;
    }
    stmts_[sql] = st;
    return st;
}

std::optional<AccountRow> Store::read_account(sqlite3_stmt* st) {
    if (!st) return std::nullopt;
    Reset r{st};
    if (sqlite3_step(st) != SQLITE_ROW) return std::nullopt;
    AccountRow a;
    a.id = sqlite3_column_int64(st, 0);
    a.name = col_text(st, 1);
    if (sqlite3_column_type(st, 2) != SQLITE_NULL) {
        auto look = parse_json_object(col_text(st, 2));
        if (look) a.look = std::move(*look);
    }
    auto data = parse_json_object(col_text(st, 3));
    a.data = data ? std::move(*data) : Json::object();
    return a;
}

std::optional<AccountRow> Store::account_by_token(const std::string& token_hash) {
    return read_account(
        bound(prep("SELECT id, name, look, data FROM accounts WHERE token_hash = ?1"), token_hash));
}

std::optional<AccountRow> Store::account_by_name(const std::string& name) {
    return read_account(
        bound(prep("SELECT id, name, look, data FROM accounts WHERE name = ?1"), name));
}

std::optional<AccountRow> Store::account_by_name_any_case(const std::string& name) {
    return read_account(bound(
        prep("SELECT id, name, look, data FROM accounts WHERE name = ?1 COLLATE NOCASE LIMIT 1"),
        name));
}

std::optional<AccountRow> Store::account_by_id(int64_t id) {
    return read_account(bound(prep("SELECT id, name, look, data FROM accounts WHERE id = ?1"), id));
}

std::optional<AccountRow> Store::create_account(const std::string& name,
                                                const std::string& token_hash, const Json& data) {
    sqlite3_stmt* st = prep("INSERT INTO accounts (name, token_hash, data) VALUES (?1, ?2, ?3)");
    if (!st) return std::nullopt;
    {
        Reset r{st};
        bind_values(st, name, token_hash, json_dump(data));
        if (sqlite3_step(st) != SQLITE_DONE) {
            error_ = sqlite3_errmsg(db_);
            return std::nullopt;
        }
    }
    AccountRow a;
    a.id = sqlite3_last_insert_rowid(db_);
    a.name = name;
    a.data = data;
    return a;
}

bool Store::save_look(int64_t account, const Json& look) {
    sqlite3_stmt* st = prep("UPDATE accounts SET look = ?2 WHERE id = ?1");
    if (!st) return false;
    Reset r{st};
    bind_values(st, account, json_dump(look));
    return sqlite3_step(st) == SQLITE_DONE;
}

std::vector<HouseRow> Store::houses() {
    std::vector<HouseRow> out;
    each_row(prep("SELECT id, owner, owner_name, vault FROM houses ORDER BY id"), [&](auto* st) {
        HouseRow h;
        h.id = col_text(st, 0);
        h.owner = sqlite3_column_int64(st, 1);
        h.owner_name = col_text(st, 2);
        auto v = parse_json_object(col_text(st, 3));
        if (v) h.vault = std::move(*v);
        out.push_back(std::move(h));
    });
    return out;
}

std::map<std::string, int64_t> Store::factions() {
    std::map<std::string, int64_t> out;
    each_row(prep("SELECT name, bank FROM factions"),
             [&](auto* st) { out[col_text(st, 0)] = sqlite3_column_int64(st, 1); });
    return out;
}

std::vector<RecordRow> Store::records_of(int64_t account, int limit) {
    std::vector<RecordRow> out;
    const char* sql =
        "SELECT kind, text, by, at FROM (SELECT id, kind, text, by, at FROM records WHERE account "
        "= ?1 ORDER BY id DESC LIMIT ?2) ORDER BY id";
    each_row(bound(prep(sql), account, int64_t(limit)), [&](auto* st) {
        out.push_back({account, col_text(st, 0), col_text(st, 1), col_text(st, 2),
                       sqlite3_column_int64(st, 3)});
    });
    return out;
}

std::vector<MessageRow> Store::messages_of(const std::string& name, int limit) {
    std::vector<MessageRow> out;
    const char* sql =
        "SELECT sender, recipient, text, at FROM (SELECT id, sender, recipient, text, at FROM "
        "messages WHERE sender = ?1 OR recipient = ?1 ORDER BY id DESC LIMIT ?2) ORDER BY id";
    each_row(bound(prep(sql), name, int64_t(limit)), [&](auto* st) {
        out.push_back(
            {col_text(st, 0), col_text(st, 1), col_text(st, 2), sqlite3_column_int64(st, 3)});
    });
    return out;
}

std::vector<PostRow> Store::recent_posts(int limit) {
    std::vector<PostRow> out;
    const char* sql =
        "SELECT author, text, at FROM (SELECT id, author, text, at FROM posts ORDER BY id DESC "
        "LIMIT ?1) ORDER BY id";
    each_row(bound(prep(sql), int64_t(limit)), [&](auto* st) {
        out.push_back({col_text(st, 0), col_text(st, 1), sqlite3_column_int64(st, 2)});
    });
    return out;
}

std::map<std::pair<std::string, std::string>, int64_t> Store::stock() {
    std::map<std::pair<std::string, std::string>, int64_t> out;
    each_row(prep("SELECT shop, item, count FROM stock"), [&](auto* st) {
        out[{col_text(st, 0), col_text(st, 1)}] = sqlite3_column_int64(st, 2);
    });
    return out;
}

bool Store::prune(const PruneLimits& keep) {
    bool ok = true;
    auto run = [&](sqlite3_stmt* st) {
        if (!st) {
            ok = false;
            return;
        }
        Reset r{st};
        if (sqlite3_step(st) != SQLITE_DONE) {
            error_ = sqlite3_errmsg(db_);
            ok = false;
        }
    };
    // Messages: the newest of everyone's conversations (the inbox shows far fewer).
    run(bound(prep("DELETE FROM messages WHERE id NOT IN (SELECT m1.id FROM messages m1 WHERE "
                   "m1.sender = messages.sender ORDER BY m1.id DESC LIMIT ?1) AND id NOT IN "
                   "(SELECT m2.id FROM messages m2 WHERE m2.recipient = messages.recipient ORDER "
                   "BY m2.id DESC LIMIT ?1)"),
              int64_t(keep.messages_per_name)));
    run(bound(prep("DELETE FROM posts WHERE id <= (SELECT id FROM posts ORDER BY id DESC LIMIT 1 "
                   "OFFSET ?1)"),
              int64_t(keep.posts)));
    run(bound(prep("DELETE FROM records WHERE id NOT IN (SELECT r2.id FROM records r2 WHERE "
                   "r2.account = records.account ORDER BY r2.id DESC LIMIT ?1)"),
              int64_t(keep.records_per_account)));
    return ok;
}

int64_t Store::count_rows(const std::string& table) {
    const char* sql = table == "messages" ? "SELECT count(*) FROM messages"
                      : table == "posts"  ? "SELECT count(*) FROM posts"
                                          : "SELECT count(*) FROM records";
    int64_t n = 0;
    each_row(prep(sql), [&](auto* st) { n = sqlite3_column_int64(st, 0); });
    return n;
}

int64_t Store::next_counter(const std::string& key) {
    sqlite3_stmt* st = prep(
        "INSERT INTO counters (key, value) VALUES (?1, 1) ON CONFLICT(key) DO UPDATE SET value = "
        "value + 1 RETURNING value");
    if (!st) return 0;
    Reset r{st};
    bind_value(st, 1, key);
    int64_t v = 0;
    if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    return v;
}

bool Store::commit(const Change& c) {
    if (c.empty()) return true;
    if (!exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    // Steps one bound write; after the first failure the rest are only reset.
    auto run = [&](sqlite3_stmt* st) {
        Reset r{st};
        if (!ok || !st) {
            ok = false;
            return;
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            error_ = sqlite3_errmsg(db_);
            ok = false;
        }
    };
    for (const auto& [id, a] : c.accounts)
        run(bound(prep("UPDATE accounts SET data = ?2 WHERE id = ?1"), id, json_dump(a.data)));
    for (const auto& [id, h] : c.houses)
        if (h)
            run(bound(prep("INSERT INTO houses (id, owner, owner_name, vault) VALUES (?1, ?2, ?3, "
                           "?4) ON CONFLICT(id) DO UPDATE SET owner = ?2, owner_name = ?3, vault = "
                           "?4"),
                      id, h->owner, h->owner_name, json_dump(h->vault)));
        else
            run(bound(prep("DELETE FROM houses WHERE id = ?1"), id));
    for (const auto& [name, bank] : c.factions)
        run(bound(prep("INSERT INTO factions (name, bank) VALUES (?1, ?2) ON CONFLICT(name) DO "
                       "UPDATE SET bank = ?2"),
                  name, bank));
    for (const auto& r : c.records)
        run(bound(prep("INSERT INTO records (account, kind, text, by, at) VALUES (?1, ?2, ?3, ?4, "
                       "?5)"),
                  r.account, r.kind, r.text, r.by, r.at));
    for (const auto& m : c.messages)
        run(bound(
            prep("INSERT INTO messages (sender, recipient, text, at) VALUES (?1, ?2, ?3, ?4)"),
            m.from, m.to, m.text, m.at));
    for (const auto& p : c.posts)
        run(bound(prep("INSERT INTO posts (author, text, at) VALUES (?1, ?2, ?3)"), p.author,
                  p.text, p.at));
    for (const auto& [key, count] : c.stock)
        run(bound(
            prep("INSERT INTO stock (shop, item, count) VALUES (?1, ?2, ?3) ON CONFLICT(shop, "
                 "item) DO UPDATE SET count = ?3"),
            key.first, key.second, count));
    if (!ok) {
        exec("ROLLBACK");
        return false;
    }
    if (!exec("COMMIT")) {
        exec("ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace vel::server
