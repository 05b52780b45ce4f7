#include "server/store_sqlite.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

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
CREATE TABLE IF NOT EXISTS bans (
  account INTEGER PRIMARY KEY, name TEXT NOT NULL, by TEXT NOT NULL, reason TEXT NOT NULL,
  at INTEGER NOT NULL);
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

// The embedded store: one file, one server (the data folder's lock keeps a second one out), so
// a lease is always free and no other server sends credits.
class SqliteStore final : public Store {
  public:
    ~SqliteStore() override;
    static std::unique_ptr<SqliteStore> open(const std::string& path, bool full_sync,
                                             std::string* error);
    const char* kind() const override { return "sqlite"; }

    std::optional<AccountRow> account_by_token(const std::string& token_hash) override;
    std::optional<AccountRow> account_by_name(const std::string& name) override;
    std::optional<AccountRow> account_by_id(int64_t id) override;
    std::optional<AccountRow> account_by_name_any_case(const std::string& name) override;
    std::optional<AccountRow> create_account(const std::string& name, const std::string& token_hash,
                                             const Json& data) override;
    bool save_look(int64_t account, const Json& look) override;
    std::vector<HouseRow> houses() override;
    std::map<std::string, int64_t> factions() override;
    std::vector<RecordRow> records_of(int64_t account, int limit) override;
    std::vector<MessageRow> messages_of(const std::string& name, int limit) override;
    std::vector<PostRow> recent_posts(int limit) override;
    std::map<std::pair<std::string, std::string>, int64_t> stock() override;
    int64_t next_counter(const std::string& key) override;
    bool prune(const PruneLimits& keep) override;
    int64_t count_rows(const std::string& table) override;
    bool commit(const Change& c) override;
    Lease take_lease(AccountRow&) override { return Lease::Taken; }
    std::vector<Credit> take_credits() override { return {}; }
    bool set_ban(const BanRow& ban) override;
    bool lift_ban(int64_t account) override;
    std::optional<BanRow> ban_of(int64_t account) override;
    std::vector<BanRow> bans() override;
    bool dump(StoreDump& out) override;
    bool load(const StoreDump& in) override;

  private:
    SqliteStore() = default;
    sqlite3_stmt* prep(const char* sql);
    // Adds the log rows (records, messages, posts) of a change or a copied store, each write
    // through run.
    template <class Rows, class Run>
    void insert_logs(Run& run, const Rows& rows);
    bool exec(const char* sql);
    bool step_done(sqlite3_stmt* st);
    std::optional<AccountRow> read_account(sqlite3_stmt* st);

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> stmts_;  // found without a copy of the SQL
};

}  // namespace

SqliteStore::~SqliteStore() {
    for (auto& [_, st] : stmts_)
        sqlite3_finalize(st);
    if (db_) sqlite3_close(db_);
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, bool full_sync,
                                               std::string* error) {
    std::unique_ptr<SqliteStore> s(new SqliteStore());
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

bool SqliteStore::exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        error_ = msg ? msg : "sqlite error";
        sqlite3_free(msg);
        return false;
    }
    return true;
}

template <class Rows, class Run>
void SqliteStore::insert_logs(Run& run, const Rows& rows) {
    for (const auto& r : rows.records)
        run(bound(prep("INSERT INTO records (account, kind, text, by, at) VALUES (?1, ?2, ?3, ?4, "
                       "?5)"),
                  r.account, r.kind, r.text, r.by, r.at));
    for (const auto& m : rows.messages)
        run(bound(
            prep("INSERT INTO messages (sender, recipient, text, at) VALUES (?1, ?2, ?3, ?4)"),
            m.from, m.to, m.text, m.at));
    for (const auto& p : rows.posts)
        run(bound(prep("INSERT INTO posts (author, text, at) VALUES (?1, ?2, ?3)"), p.author,
                  p.text, p.at));
}

sqlite3_stmt* SqliteStore::prep(const char* sql) {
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

std::optional<AccountRow> SqliteStore::read_account(sqlite3_stmt* st) {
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

std::optional<AccountRow> SqliteStore::account_by_token(const std::string& token_hash) {
    return read_account(
        bound(prep("SELECT id, name, look, data FROM accounts WHERE token_hash = ?1"), token_hash));
}

std::optional<AccountRow> SqliteStore::account_by_name(const std::string& name) {
    return read_account(
        bound(prep("SELECT id, name, look, data FROM accounts WHERE name = ?1"), name));
}

std::optional<AccountRow> SqliteStore::account_by_name_any_case(const std::string& name) {
    return read_account(bound(
        prep("SELECT id, name, look, data FROM accounts WHERE name = ?1 COLLATE NOCASE LIMIT 1"),
        name));
}

std::optional<AccountRow> SqliteStore::account_by_id(int64_t id) {
    return read_account(bound(prep("SELECT id, name, look, data FROM accounts WHERE id = ?1"), id));
}

std::optional<AccountRow> SqliteStore::create_account(const std::string& name,
                                                      const std::string& token_hash,
                                                      const Json& data) {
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

bool SqliteStore::save_look(int64_t account, const Json& look) {
    sqlite3_stmt* st = prep("UPDATE accounts SET look = ?2 WHERE id = ?1");
    if (!st) return false;
    Reset r{st};
    bind_values(st, account, json_dump(look));
    return sqlite3_step(st) == SQLITE_DONE;
}

std::vector<HouseRow> SqliteStore::houses() {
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

std::map<std::string, int64_t> SqliteStore::factions() {
    std::map<std::string, int64_t> out;
    each_row(prep("SELECT name, bank FROM factions"),
             [&](auto* st) { out[col_text(st, 0)] = sqlite3_column_int64(st, 1); });
    return out;
}

std::vector<RecordRow> SqliteStore::records_of(int64_t account, int limit) {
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

std::vector<MessageRow> SqliteStore::messages_of(const std::string& name, int limit) {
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

std::vector<PostRow> SqliteStore::recent_posts(int limit) {
    std::vector<PostRow> out;
    const char* sql =
        "SELECT author, text, at FROM (SELECT id, author, text, at FROM posts ORDER BY id DESC "
        "LIMIT ?1) ORDER BY id";
    each_row(bound(prep(sql), int64_t(limit)), [&](auto* st) {
        out.push_back({col_text(st, 0), col_text(st, 1), sqlite3_column_int64(st, 2)});
    });
    return out;
}

std::map<std::pair<std::string, std::string>, int64_t> SqliteStore::stock() {
    std::map<std::pair<std::string, std::string>, int64_t> out;
    each_row(prep("SELECT shop, item, count FROM stock"), [&](auto* st) {
        out[{col_text(st, 0), col_text(st, 1)}] = sqlite3_column_int64(st, 2);
    });
    return out;
}

bool SqliteStore::prune(const PruneLimits& keep) {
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

int64_t SqliteStore::count_rows(const std::string& table) {
    const char* sql = table == "messages" ? "SELECT count(*) FROM messages"
                      : table == "posts"  ? "SELECT count(*) FROM posts"
                                          : "SELECT count(*) FROM records";
    int64_t n = 0;
    each_row(prep(sql), [&](auto* st) { n = sqlite3_column_int64(st, 0); });
    return n;
}

int64_t SqliteStore::next_counter(const std::string& key) {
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

bool SqliteStore::commit(const Change& c) {
    conflict_ = false;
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
    insert_logs(run, c);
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

bool SqliteStore::step_done(sqlite3_stmt* st) {
    if (!st) return false;
    Reset r{st};
    if (sqlite3_step(st) != SQLITE_DONE) {
        error_ = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteStore::set_ban(const BanRow& b) {
    return step_done(bound(prep("INSERT INTO bans (account, name, by, reason, at) VALUES (?1, ?2, "
                                "?3, ?4, ?5) ON CONFLICT(account) DO UPDATE SET by = ?3, reason = "
                                "?4, at = ?5"),
                           b.account, b.name, b.by, b.reason, b.at));
}

bool SqliteStore::lift_ban(int64_t account) {
    return step_done(bound(prep("DELETE FROM bans WHERE account = ?1"), account));
}

std::vector<BanRow> SqliteStore::bans() {
    std::vector<BanRow> out;
    each_row(prep("SELECT account, name, by, reason, at FROM bans ORDER BY account"),
             [&](auto* st) {
                 out.push_back({sqlite3_column_int64(st, 0), col_text(st, 1), col_text(st, 2),
                                col_text(st, 3), sqlite3_column_int64(st, 4)});
             });
    return out;
}

std::optional<BanRow> SqliteStore::ban_of(int64_t account) {
    std::optional<BanRow> out;
    each_row(
        bound(prep("SELECT account, name, by, reason, at FROM bans WHERE account = ?1"), account),
        [&](auto* st) {
            out = BanRow{sqlite3_column_int64(st, 0), col_text(st, 1), col_text(st, 2),
                         col_text(st, 3), sqlite3_column_int64(st, 4)};
        });
    return out;
}

bool SqliteStore::dump(StoreDump& d) {
    d = StoreDump{};
    each_row(prep("SELECT id, name, look, data, token_hash, created FROM accounts ORDER BY id"),
             [&](auto* st) {
                 StoreDump::Account a;
                 a.row.id = sqlite3_column_int64(st, 0);
                 a.row.name = col_text(st, 1);
                 if (sqlite3_column_type(st, 2) != SQLITE_NULL)
                     if (auto look = parse_json_object(col_text(st, 2))) a.row.look = *look;
                 auto data = parse_json_object(col_text(st, 3));
                 a.row.data = data ? *data : Json::object();
                 a.token_hash = col_text(st, 4);
                 a.created = sqlite3_column_int64(st, 5);
                 d.accounts.push_back(std::move(a));
             });
    d.houses = houses();
    d.factions = factions();
    each_row(prep("SELECT account, kind, text, by, at FROM records ORDER BY id"), [&](auto* st) {
        d.records.push_back({sqlite3_column_int64(st, 0), col_text(st, 1), col_text(st, 2),
                             col_text(st, 3), sqlite3_column_int64(st, 4)});
    });
    each_row(prep("SELECT sender, recipient, text, at FROM messages ORDER BY id"), [&](auto* st) {
        d.messages.push_back(
            {col_text(st, 0), col_text(st, 1), col_text(st, 2), sqlite3_column_int64(st, 3)});
    });
    each_row(prep("SELECT author, text, at FROM posts ORDER BY id"), [&](auto* st) {
        d.posts.push_back({col_text(st, 0), col_text(st, 1), sqlite3_column_int64(st, 2)});
    });
    d.stock = stock();
    each_row(prep("SELECT key, value FROM counters"),
             [&](auto* st) { d.counters[col_text(st, 0)] = sqlite3_column_int64(st, 1); });
    d.bans = bans();
    return true;
}

bool SqliteStore::load(const StoreDump& d) {
    int64_t n = 0;
    each_row(prep("SELECT count(*) FROM accounts"),
             [&](auto* st) { n = sqlite3_column_int64(st, 0); });
    if (n > 0) {
        error_ = "the target store already holds accounts";
        return false;
    }
    if (!exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    auto run = [&](sqlite3_stmt* st) { ok = ok && step_done(st); };
    for (const auto& a : d.accounts) {
        sqlite3_stmt* st = prep(
            "INSERT INTO accounts (id, name, token_hash, look, data, created) VALUES (?1, ?2, "
            "?3, ?4, ?5, ?6)");
        if (st) {
            bind_values(st, a.row.id, a.row.name, a.token_hash, std::string(),
                        json_dump(a.row.data), a.created);
            if (a.row.look.is_null())
                sqlite3_bind_null(st, 4);
            else
                bind_value(st, 4, json_dump(a.row.look));
        }
        run(st);
    }
    for (const auto& h : d.houses)
        run(bound(prep("INSERT INTO houses (id, owner, owner_name, vault) VALUES (?1, ?2, ?3, ?4)"),
                  h.id, h.owner, h.owner_name, json_dump(h.vault)));
    for (const auto& [name, bank] : d.factions)
        run(bound(prep("INSERT INTO factions (name, bank) VALUES (?1, ?2)"), name, bank));
    insert_logs(run, d);
    for (const auto& [key, count] : d.stock)
        run(bound(prep("INSERT INTO stock (shop, item, count) VALUES (?1, ?2, ?3)"), key.first,
                  key.second, count));
    for (const auto& [key, value] : d.counters)
        run(bound(prep("INSERT OR REPLACE INTO counters (key, value) VALUES (?1, ?2)"), key,
                  value));
    for (const auto& b : d.bans)
        run(bound(prep("INSERT INTO bans (account, name, by, reason, at) VALUES (?1, ?2, ?3, ?4, "
                       "?5)"),
                  b.account, b.name, b.by, b.reason, b.at));
    if (!ok) {
        std::string why = error_;
        exec("ROLLBACK");
        error_ = why;
        return false;
    }
    return exec("COMMIT");
}

std::unique_ptr<Store> open_sqlite(const std::string& path, bool full_sync, std::string* error) {
    return SqliteStore::open(path, full_sync, error);
}

std::string backup_sqlite(const std::string& db_path, const std::string& to) {
    // A connection of its own, so the backup runs beside the server's writes (WAL lets it read
    // while they go on); it copies a batch of pages at a time and restarts when a write lands
    // in between, so the file is one consistent moment of the database.
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    std::string err;
    std::string tmp = to + ".part";
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    if (sqlite3_open_v2(db_path.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        err = "cannot open " + db_path;
    else if (sqlite3_open_v2(tmp.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr) != SQLITE_OK)
        err = "cannot create " + tmp;
    if (err.empty()) {
        sqlite3_busy_timeout(src, 2000);
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
        if (!b) {
            err = sqlite3_errmsg(dst);
        } else {
            int rc;
            do {
                rc = sqlite3_backup_step(b, 256);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            if (rc != SQLITE_DONE) err = sqlite3_errstr(rc);
            sqlite3_backup_finish(b);
        }
    }
    if (dst) sqlite3_close(dst);
    if (src) sqlite3_close(src);
    if (err.empty()) {
        std::filesystem::rename(tmp, to, ec);  // a finished file or none under the final name
        if (ec) err = "cannot rename " + tmp + ": " + ec.message();
    }
    if (!err.empty()) std::filesystem::remove(tmp, ec);
    return err;
}

}  // namespace vel::server
