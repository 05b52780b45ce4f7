#include "server/store_postgres.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/log.h"

namespace vel::server {

namespace {

// Tables of the shared store. Lease columns sit on the account row itself, so locking the row
// also locks its lease.
const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  token_hash TEXT NOT NULL UNIQUE,
  look TEXT,
  data TEXT NOT NULL,
  created BIGINT NOT NULL DEFAULT extract(epoch from now())::bigint,
  lease_server TEXT,
  lease_until TIMESTAMPTZ);
CREATE UNIQUE INDEX IF NOT EXISTS accounts_name_lower ON accounts (lower(name));
CREATE INDEX IF NOT EXISTS accounts_lease ON accounts (lease_server);
CREATE TABLE IF NOT EXISTS houses (
  id TEXT PRIMARY KEY, owner BIGINT NOT NULL, owner_name TEXT NOT NULL, vault TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS factions (name TEXT PRIMARY KEY, bank BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS records (
  id BIGSERIAL PRIMARY KEY, account BIGINT NOT NULL, kind TEXT NOT NULL, text TEXT NOT NULL,
  "by" TEXT NOT NULL, at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS records_account ON records(account);
CREATE TABLE IF NOT EXISTS messages (
  id BIGSERIAL PRIMARY KEY, sender TEXT NOT NULL, recipient TEXT NOT NULL, text TEXT NOT NULL,
  at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS messages_sender ON messages(sender);
CREATE INDEX IF NOT EXISTS messages_recipient ON messages(recipient);
CREATE TABLE IF NOT EXISTS posts (
  id BIGSERIAL PRIMARY KEY, author TEXT NOT NULL, text TEXT NOT NULL, at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS stock (
  shop TEXT NOT NULL, item TEXT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY (shop, item));
CREATE TABLE IF NOT EXISTS counters (key TEXT PRIMARY KEY, value BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS credits (
  id BIGSERIAL PRIMARY KEY, account BIGINT NOT NULL, delta TEXT NOT NULL,
  at BIGINT NOT NULL DEFAULT extract(epoch from now())::bigint);
CREATE INDEX IF NOT EXISTS credits_account ON credits(account);
CREATE TABLE IF NOT EXISTS bans (
  account BIGINT PRIMARY KEY, name TEXT NOT NULL, "by" TEXT NOT NULL, reason TEXT NOT NULL,
  at BIGINT NOT NULL);
)sql";

constexpr int64_t SCHEMA_LOCK = 0x56454c4d;  // advisory lock: servers starting together

using Param = std::optional<std::string>;  // nullopt = SQL NULL

struct Result {
    PGresult* r = nullptr;
    Result() = default;
    explicit Result(PGresult* p) : r(p) {}
    Result(Result&& o) noexcept : r(std::exchange(o.r, nullptr)) {}
    Result& operator=(Result&& o) noexcept {
        std::swap(r, o.r);
        return *this;
    }
    ~Result() {
        if (r) PQclear(r);
    }
    bool ok() const {
        auto s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return r ? PQntuples(r) : 0; }
    int64_t affected() const {
        const char* t = r ? PQcmdTuples(r) : "";
        return *t ? std::atoll(t) : 0;
    }
    bool null(int row, int col) const { return PQgetisnull(r, row, col); }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r, row, col), size_t(PQgetlength(r, row, col)));
    }
    int64_t num(int row, int col) const { return std::atoll(PQgetvalue(r, row, col)); }
    // The SQLSTATE of a failure ("23505" = unique violation).
    std::string state() const {
        const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        return s ? s : "";
    }
};

Result run(PGconn* c, const char* sql, const std::vector<Param>& params = {}) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    return Result(
        PQexecParams(c, sql, int(params.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

std::string num(int64_t v) {
    return std::to_string(v);
}

std::string id_array(const std::vector<int64_t>& ids) {
    std::string s = "{";
    for (size_t i = 0; i < ids.size(); ++i)
        s += (i ? "," : "") + num(ids[i]);
    return s + "}";
}

Json object_or_empty(const std::string& text) {
    auto j = parse_json_object(text);
    return j ? std::move(*j) : Json::object();
}

PGconn* connect(const std::string& url, std::string* error) {
    PGconn* c = PQconnectdb(url.c_str());
    if (!c || PQstatus(c) != CONNECTION_OK) {
        // libpq's message names host and user, never the password.
        if (error) *error = c ? PQerrorMessage(c) : "out of memory";
        while (error && !error->empty() && (error->back() == '\n' || error->back() == ' '))
            error->pop_back();
        if (c) PQfinish(c);
        return nullptr;
    }
    // Notices ("relation already exists, skipping") are not errors: keep them off the output.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    return c;
}

class PgStore final : public Store {
  public:
    ~PgStore() override {
        {
            std::lock_guard lk(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        if (keeper_.joinable()) keeper_.join();
        if (writer_thread_.joinable()) writer_thread_.join();  // the queue is written first
        writer_.reset();
        if (keep_conn_) PQfinish(keep_conn_);
        if (db_ && writer_only_) {
            PQfinish(db_);
        } else if (db_) {
            // Leases of this server end with it: the players were saved by then.
            run(db_,
                "UPDATE accounts SET lease_server = NULL, lease_until = NULL WHERE "
                "lease_server = $1",
                {opt_.server_id});
            PQfinish(db_);
        }
    }

    static std::unique_ptr<Store> open(const std::string& url, const StoreOptions& opt,
                                       std::string* error) {
        std::unique_ptr<PgStore> s(new PgStore());
        s->opt_ = opt;
        if (s->opt_.server_id.empty()) s->opt_.server_id = "velmora";
        s->db_ = connect(url, error);
        if (!s->db_) return nullptr;
        Result lock = run(s->db_, "SELECT pg_advisory_lock($1)", {num(SCHEMA_LOCK)});
        Result schema(PQexec(s->db_, SCHEMA));
        Result unlock = run(s->db_, "SELECT pg_advisory_unlock($1)", {num(SCHEMA_LOCK)});
        if (!schema.ok()) {
            if (error) *error = PQerrorMessage(s->db_);
            return nullptr;
        }
        s->keep_conn_ = connect(url, error);
        if (!s->keep_conn_) return nullptr;
        // The writer: the same commits on a connection of its own, on its own thread.
        s->writer_.reset(new PgStore());
        s->writer_->opt_ = s->opt_;
        s->writer_->writer_only_ = true;
        s->writer_->db_ = connect(url, error);
        if (!s->writer_->db_) return nullptr;
        s->keeper_ = std::thread([p = s.get()] { p->keep(); });
        s->writer_thread_ = std::thread([p = s.get()] { p->write_queue(); });
        return s;
    }

    bool background_commits() const override { return writer_ != nullptr; }

    uint64_t commit_later(Change c) override {
        std::lock_guard lk(mu_);
        queue_.emplace_back(++ticket_, std::move(c));
        cv_.notify_all();
        return ticket_;
    }

    std::vector<Done> finished(bool wait) override {
        std::unique_lock lk(mu_);
        if (wait) done_cv_.wait(lk, [&] { return queue_.empty() && !writing_; });
        return std::exchange(done_, {});
    }

    const char* kind() const override { return "postgresql"; }

    std::optional<AccountRow> account_by_token(const std::string& token_hash) override {
        return read_account("SELECT id, name, look, data FROM accounts WHERE token_hash = $1",
                            token_hash);
    }
    std::optional<AccountRow> account_by_name(const std::string& name) override {
        return read_account("SELECT id, name, look, data FROM accounts WHERE name = $1", name);
    }
    std::optional<AccountRow> account_by_id(int64_t id) override {
        return read_account("SELECT id, name, look, data FROM accounts WHERE id = $1", num(id));
    }
    std::optional<AccountRow> account_by_name_any_case(const std::string& name) override {
        return read_account(
            "SELECT id, name, look, data FROM accounts WHERE lower(name) = lower($1) LIMIT 1",
            name);
    }

    std::optional<AccountRow> create_account(const std::string& name, const std::string& token_hash,
                                             const Json& data) override {
        Result r = run(db_,
                       "INSERT INTO accounts (name, token_hash, data) VALUES ($1, $2, $3) "
                       "RETURNING id",
                       {name, token_hash, json_dump(data)});
        if (!fail_unless(r) || r.rows() != 1) return std::nullopt;
        return AccountRow{r.num(0, 0), name, nullptr, data};
    }

    bool save_look(int64_t account, const Json& look) override {
        return fail_unless(run(db_, "UPDATE accounts SET look = $2 WHERE id = $1",
                               {num(account), json_dump(look)}));
    }

    std::vector<HouseRow> houses() override {
        std::vector<HouseRow> out;
        Result r = run(db_, "SELECT id, owner, owner_name, vault FROM houses ORDER BY id");
        for (int i = 0; fail_unless(r) && i < r.rows(); ++i)
            out.push_back({r.text(i, 0), r.num(i, 1), r.text(i, 2), object_or_empty(r.text(i, 3))});
        return out;
    }

    std::map<std::string, int64_t> factions() override {
        std::map<std::string, int64_t> out;
        Result r = run(db_, "SELECT name, bank FROM factions");
        for (int i = 0; fail_unless(r) && i < r.rows(); ++i)
            out[r.text(i, 0)] = r.num(i, 1);
        return out;
    }

    std::vector<RecordRow> records_of(int64_t account, int limit) override {
        std::vector<RecordRow> out;
        Result r = run(db_,
                       "SELECT kind, text, \"by\", at FROM (SELECT id, kind, text, \"by\", at FROM "
                       "records WHERE account = $1 ORDER BY id DESC LIMIT $2) t ORDER BY id",
                       {num(account), num(limit)});
        for (int i = 0; fail_unless(r) && i < r.rows(); ++i)
            out.push_back({account, r.text(i, 0), r.text(i, 1), r.text(i, 2), r.num(i, 3)});
        return out;
    }

    std::vector<MessageRow> messages_of(const std::string& name, int limit) override {
        std::vector<MessageRow> out;
        Result r = run(db_,
                       "SELECT sender, recipient, text, at FROM (SELECT id, sender, recipient, "
                       "text, at FROM messages WHERE sender = $1 OR recipient = $1 ORDER BY id "
                       "DESC LIMIT $2) t ORDER BY id",
                       {name, num(limit)});
        for (int i = 0; fail_unless(r) && i < r.rows(); ++i)
            out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.num(i, 3)});
        return out;
    }

    std::vector<PostRow> recent_posts(int limit) override {
        std::vector<PostRow> out;
        Result r = run(db_,
                       "SELECT author, text, at FROM (SELECT id, author, text, at FROM posts ORDER "
                       "BY id DESC LIMIT $1) t ORDER BY id",
                       {num(limit)});
        for (int i = 0; fail_unless(r) && i < r.rows(); ++i)
            out.push_back({r.text(i, 0), r.text(i, 1), r.num(i, 2)});
        return out;
    }

    std::map<std::pair<std::string, std::string>, int64_t> stock() override {
        std::map<std::pair<std::string, std::string>, int64_t> out;
        Result r = run(db_, "SELECT shop, item, count FROM stock");
        for (int i = 0; fail_unless(r) && i < r.rows(); ++i)
            out[{r.text(i, 0), r.text(i, 1)}] = r.num(i, 2);
        return out;
    }

    int64_t next_counter(const std::string& key) override {
        Result r = run(db_,
                       "INSERT INTO counters (key, value) VALUES ($1, 1) ON CONFLICT (key) DO "
                       "UPDATE SET value = counters.value + 1 RETURNING value",
                       {key});
        return fail_unless(r) && r.rows() == 1 ? r.num(0, 0) : 0;
    }

    // Pruning is slow on big tables and nothing waits for it: the keeper thread does it on its
    // own connection.
    bool prune(const PruneLimits& keep) override {
        std::lock_guard lk(mu_);
        prune_ = keep;
        cv_.notify_all();
        return true;
    }

    int64_t count_rows(const std::string& table) override {
        const char* sql = table == "messages" ? "SELECT count(*) FROM messages"
                          : table == "posts"  ? "SELECT count(*) FROM posts"
                                              : "SELECT count(*) FROM records";
        Result r = run(db_, sql);
        return fail_unless(r) && r.rows() == 1 ? r.num(0, 0) : 0;
    }

    bool commit(const Change& c) override;
    Lease take_lease(AccountRow& acct) override;

    std::vector<Credit> take_credits() override {
        std::lock_guard lk(mu_);
        return std::exchange(credits_, {});
    }
    void return_credit(Credit c) override {
        std::lock_guard lk(mu_);
        credits_.push_back(std::move(c));
    }

    bool set_ban(const BanRow& b) override {
        return fail_unless(run(db_,
                               "INSERT INTO bans (account, name, \"by\", reason, at) VALUES ($1, "
                               "$2, $3, $4, $5) ON CONFLICT (account) DO UPDATE SET \"by\" = $3, "
                               "reason = $4, at = $5",
                               {num(b.account), b.name, b.by, b.reason, num(b.at)}));
    }
    bool lift_ban(int64_t account) override {
        return fail_unless(run(db_, "DELETE FROM bans WHERE account = $1", {num(account)}));
    }
    std::optional<BanRow> ban_of(int64_t account) override {
        auto list =
            read_bans("SELECT account, name, \"by\", reason, at FROM bans WHERE account = $1",
                      {num(account)});
        if (list.empty()) return std::nullopt;
        return list[0];
    }
    std::vector<BanRow> bans() override {
        return read_bans("SELECT account, name, \"by\", reason, at FROM bans ORDER BY account", {});
    }

    bool dump(StoreDump& d) override;
    bool load(const StoreDump& d) override;

  private:
    PgStore() = default;

    bool fail_unless(const Result& r) {
        if (r.ok()) return true;
        error_ = PQerrorMessage(db_);
        while (!error_.empty() && error_.back() == '\n')
            error_.pop_back();
        return false;
    }

    std::optional<AccountRow> read_account(const char* sql, const std::string& key) {
        Result r = run(db_, sql, {key});
        if (!fail_unless(r) || r.rows() != 1) return std::nullopt;
        AccountRow a;
        a.id = r.num(0, 0);
        a.name = r.text(0, 1);
        if (!r.null(0, 2))
            if (auto look = parse_json_object(r.text(0, 2))) a.look = std::move(*look);
        a.data = object_or_empty(r.text(0, 3));
        return a;
    }

    std::vector<BanRow> read_bans(const char* sql, const std::vector<Param>& params) {
        std::vector<BanRow> out;
        Result r = run(db_, sql, params);
        for (int i = 0; fail_unless(r) && i < r.rows(); ++i)
            out.push_back({r.num(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.num(i, 4)});
        return out;
    }

    // Ends the open transaction; returns false so callers can `return rollback();`.
    bool rollback() {
        std::string why = error_;
        Result r(PQexec(db_, "ROLLBACK"));
        error_ = why;
        return false;
    }

    // The keeper thread: renews this server's leases and fetches the credits sent to them.
    void keep();
    // The writer thread: commits the queue in order.
    void write_queue();

    PGconn* db_ = nullptr;
    PGconn* keep_conn_ = nullptr;
    StoreOptions opt_;
    std::thread keeper_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::vector<Credit> credits_;
    int64_t credits_seen_ = 0;          // the newest credit id handed over
    std::optional<PruneLimits> prune_;  // asked for, not yet done
    bool writer_only_ = false;          // the writer's own store: no leases of its own to end
    std::unique_ptr<PgStore> writer_;
    std::thread writer_thread_;
    std::deque<std::pair<uint64_t, Change>> queue_;
    std::vector<Done> done_;
    std::condition_variable done_cv_;
    bool writing_ = false;
    uint64_t ticket_ = 0;
};

bool prune_on(PGconn* c, const Store::PruneLimits& keep) {
    return run(c,
               "DELETE FROM messages WHERE id NOT IN (SELECT m1.id FROM messages m1 WHERE "
               "m1.sender = messages.sender ORDER BY m1.id DESC LIMIT $1) AND id NOT IN (SELECT "
               "m2.id FROM messages m2 WHERE m2.recipient = messages.recipient ORDER BY m2.id DESC "
               "LIMIT $1)",
               {num(keep.messages_per_name)})
               .ok() &&
           run(c,
               "DELETE FROM posts WHERE id <= (SELECT id FROM posts ORDER BY id DESC LIMIT 1 "
               "OFFSET $1)",
               {num(keep.posts)})
               .ok() &&
           run(c,
               "DELETE FROM records WHERE id NOT IN (SELECT r2.id FROM records r2 WHERE "
               "r2.account = records.account ORDER BY r2.id DESC LIMIT $1)",
               {num(keep.records_per_account)})
               .ok();
}

void PgStore::write_queue() {
    std::unique_lock lk(mu_);
    for (;;) {
        cv_.wait(lk, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything queued is written
        auto [ticket, change] = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        lk.unlock();
        auto t0 = std::chrono::steady_clock::now();
        Done d;
        d.ticket = ticket;
        d.ok = writer_->commit(change);
        d.conflict = writer_->last_conflict();
        if (!d.ok) d.error = writer_->last_error();
        d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        lk.lock();
        done_.push_back(std::move(d));
        writing_ = false;
        done_cv_.notify_all();
    }
}

void PgStore::keep() {
    using namespace std::chrono;
    const double renew = std::max(0.2, opt_.lease_seconds / 3);
    auto next_renew = steady_clock::now();
    std::unique_lock lk(mu_);
    while (!stop_) {
        lk.unlock();
        if (steady_clock::now() >= next_renew) {
            next_renew = steady_clock::now() +
                         duration_cast<steady_clock::duration>(duration<double>(renew));
            Result r = run(keep_conn_,
                           "UPDATE accounts SET lease_until = now() + make_interval(secs => $2) "
                           "WHERE lease_server = $1",
                           {opt_.server_id, std::to_string(opt_.lease_seconds)});
            if (!r.ok()) {
                warnf("[server] lease renewal failed: {}", PQerrorMessage(keep_conn_));
                PQreset(keep_conn_);
            }
        }
        std::optional<PruneLimits> prune;
        {
            std::lock_guard g(mu_);
            prune = std::exchange(prune_, std::nullopt);
        }
        if (prune && !prune_on(keep_conn_, *prune))
            warnf("[server] pruning failed: {}", PQerrorMessage(keep_conn_));
        Result r = run(keep_conn_,
                       "SELECT c.id, c.account, c.delta FROM credits c JOIN accounts a ON a.id = "
                       "c.account WHERE a.lease_server = $1 AND c.id > $2 ORDER BY c.id",
                       {opt_.server_id, num(credits_seen_)});
        lk.lock();
        if (r.ok())
            for (int i = 0; i < r.rows(); ++i) {
                credits_.push_back({r.num(i, 0), r.num(i, 1), object_or_empty(r.text(i, 2))});
                credits_seen_ = std::max(credits_seen_, r.num(i, 0));
            }
        cv_.wait_for(lk, milliseconds(250), [&] { return stop_; });
    }
}

Store::Lease PgStore::take_lease(AccountRow& acct) {
    Result b(PQexec(db_, "BEGIN"));
    if (!fail_unless(b)) return Lease::Error;
    Result r = run(db_,
                   "SELECT lease_server, lease_server IS NOT NULL AND lease_until > now(), data, "
                   "look FROM accounts WHERE id = $1 FOR UPDATE",
                   {num(acct.id)});
    if (!fail_unless(r) || r.rows() != 1) {
        rollback();
        return Lease::Error;
    }
    if (r.text(0, 1) == "t" && r.text(0, 0) != opt_.server_id) {
        rollback();
        return Lease::Busy;
    }
    Json data = object_or_empty(r.text(0, 2));
    Json look = r.null(0, 3) ? Json() : parse_json_object(r.text(0, 3)).value_or(Json());
    // Credits that arrived while nobody held the account become part of it now.
    Result cr = run(db_, "DELETE FROM credits WHERE account = $1 RETURNING delta", {num(acct.id)});
    if (!fail_unless(cr)) {
        rollback();
        return Lease::Error;
    }
    for (int i = 0; i < cr.rows(); ++i)
        apply_delta(data, object_or_empty(cr.text(i, 0)));
    Result u =
        run(db_,
            "UPDATE accounts SET data = $2, lease_server = $3, lease_until = now() + "
            "make_interval(secs => $4) WHERE id = $1",
            {num(acct.id), json_dump(data), opt_.server_id, std::to_string(opt_.lease_seconds)});
    Result c(PQexec(db_, "COMMIT"));
    if (!fail_unless(u) || !fail_unless(c)) {
        rollback();
        return Lease::Error;
    }
    acct.data = std::move(data);
    acct.look = std::move(look);
    return Lease::Taken;
}

bool PgStore::commit(const Change& c) {
    conflict_ = false;
    if (c.empty()) return true;
    auto conflict = [&](std::string why) {
        conflict_ = true;
        error_ = std::move(why);
        return rollback();
    };
    Result b(PQexec(db_, "BEGIN"));
    if (!fail_unless(b)) return false;
    // Account rows are locked in the order of their ids, the same order on every server, so two
    // transfers in opposite directions wait for each other instead of deadlocking.
    std::vector<int64_t> ids;
    for (const auto& [id, _] : c.accounts)
        ids.push_back(id);
    struct Locked {
        std::string server;
        bool live = false;
        Json data;
    };
    std::map<int64_t, Locked> locked;
    if (!ids.empty()) {
        Result r = run(db_,
                       "SELECT id, coalesce(lease_server, ''), lease_server IS NOT NULL AND "
                       "lease_until > now(), data FROM accounts WHERE id = ANY($1::bigint[]) "
                       "ORDER BY id FOR UPDATE",
                       {id_array(ids)});
        if (!fail_unless(r)) return rollback();
        for (int i = 0; i < r.rows(); ++i)
            locked[r.num(i, 0)] = {r.text(i, 1), r.text(i, 2) == "t",
                                   object_or_empty(r.text(i, 3))};
    }
    for (const auto& [id, row] : c.accounts) {
        auto l = locked.find(id);
        if (l == locked.end()) return conflict("account " + num(id) + " is gone");
        const Locked& now = l->second;
        auto base = c.bases.find(id);
        bool mine = now.server == opt_.server_id;
        Json write;
        if (mine || base == c.bases.end()) {
            // A record held here is written whole; so is one nobody holds that the writer did
            // not read as someone else's (an operator's change).
            if (!mine && now.live) return conflict(row.name + " is online on another server");
            write = row.data;
        } else {
            auto delta = account_delta(base->second, row.data);
            if (now.live) {
                // Held by another server: the money and items go as a credit it picks up.
                if (!delta) return conflict(row.name + " is online on another server");
                if (delta->empty()) continue;
                Result r = run(db_, "INSERT INTO credits (account, delta) VALUES ($1, $2)",
                               {num(id), json_dump(*delta)});
                if (!fail_unless(r)) return rollback();
                continue;
            }
            // Offline: the difference goes onto what is stored now, which may have moved since
            // it was read.
            if (delta) {
                write = now.data;
                apply_delta(write, *delta);
            } else if (now.data == base->second) {
                write = row.data;
            } else {
                return conflict(row.name + " changed meanwhile");
            }
        }
        Result r =
            run(db_, "UPDATE accounts SET data = $2 WHERE id = $1", {num(id), json_dump(write)});
        if (!fail_unless(r)) return rollback();
    }
    for (const auto& [id, h] : c.houses) {
        auto was = c.house_was.find(id);
        Result r;
        if (was == c.house_was.end()) {
            r = h ? run(db_,
                        "INSERT INTO houses (id, owner, owner_name, vault) VALUES ($1, $2, $3, $4) "
                        "ON CONFLICT (id) DO UPDATE SET owner = $2, owner_name = $3, vault = $4",
                        {id, num(h->owner), h->owner_name, json_dump(h->vault)})
                  : run(db_, "DELETE FROM houses WHERE id = $1", {id});
            if (!fail_unless(r)) return rollback();
            continue;
        }
        // A house changes hands only from the owner this server saw: two servers selling one
        // house for sale at once, the second finds it sold.
        if (h && was->second == 0)
            r = run(db_,
                    "INSERT INTO houses (id, owner, owner_name, vault) VALUES ($1, $2, $3, $4) ON "
                    "CONFLICT (id) DO NOTHING",
                    {id, num(h->owner), h->owner_name, json_dump(h->vault)});
        else if (h)
            r = run(db_,
                    "UPDATE houses SET owner = $2, owner_name = $3, vault = $4 WHERE id = $1 AND "
                    "owner = $5",
                    {id, num(h->owner), h->owner_name, json_dump(h->vault), num(was->second)});
        else if (was->second != 0)
            r = run(db_, "DELETE FROM houses WHERE id = $1 AND owner = $2", {id, num(was->second)});
        else
            continue;
        if (!fail_unless(r)) return rollback();
        if (r.affected() != 1) return conflict("house " + id + " changed hands meanwhile");
    }
    // Vaults and stock shared by every server change by their difference, never below zero.
    for (const auto& [name, bank] : c.factions) {
        auto was = c.factions_was.find(name);
        int64_t d = was == c.factions_was.end() ? 0 : bank - was->second;
        Result r =
            was == c.factions_was.end()
                ? run(db_,
                      "INSERT INTO factions (name, bank) VALUES ($1, $2) ON CONFLICT (name) "
                      "DO UPDATE SET bank = $2",
                      {name, num(bank)})
                : run(db_,
                      "INSERT INTO factions (name, bank) VALUES ($1, $2) ON CONFLICT (name) "
                      "DO UPDATE SET bank = factions.bank + $3 WHERE factions.bank + $3 >= 0",
                      {name, num(std::max<int64_t>(bank, 0)), num(d)});
        if (!fail_unless(r)) return rollback();
        if (r.affected() != 1) return conflict("the vault of " + name + " changed meanwhile");
    }
    for (const auto& [key, count] : c.stock) {
        auto was = c.stock_was.find(key);
        int64_t d = was == c.stock_was.end() ? 0 : count - was->second;
        Result r = was == c.stock_was.end()
                       ? run(db_,
                             "INSERT INTO stock (shop, item, count) VALUES ($1, $2, $3) ON "
                             "CONFLICT (shop, item) DO UPDATE SET count = $3",
                             {key.first, key.second, num(count)})
                       : run(db_,
                             "INSERT INTO stock (shop, item, count) VALUES ($1, $2, $3) ON "
                             "CONFLICT (shop, item) DO UPDATE SET count = stock.count + $4 WHERE "
                             "stock.count + $4 >= 0",
                             {key.first, key.second, num(std::max<int64_t>(count, 0)), num(d)});
        if (!fail_unless(r)) return rollback();
        if (r.affected() != 1) return conflict("the stock of " + key.first + " changed meanwhile");
    }
    for (const auto& rec : c.records)
        if (!fail_unless(run(db_,
                             "INSERT INTO records (account, kind, text, \"by\", at) VALUES ($1, "
                             "$2, $3, $4, $5)",
                             {num(rec.account), rec.kind, rec.text, rec.by, num(rec.at)})))
            return rollback();
    for (const auto& m : c.messages)
        if (!fail_unless(run(db_,
                             "INSERT INTO messages (sender, recipient, text, at) VALUES ($1, $2, "
                             "$3, $4)",
                             {m.from, m.to, m.text, num(m.at)})))
            return rollback();
    for (const auto& p : c.posts)
        if (!fail_unless(run(db_, "INSERT INTO posts (author, text, at) VALUES ($1, $2, $3)",
                             {p.author, p.text, num(p.at)})))
            return rollback();
    for (int64_t id : c.credits_taken) {
        Result r = run(db_, "DELETE FROM credits WHERE id = $1", {num(id)});
        if (!fail_unless(r)) return rollback();
        if (r.affected() != 1) return conflict("credit " + num(id) + " was already taken");
    }
    for (int64_t id : c.release)
        if (!fail_unless(run(db_,
                             "UPDATE accounts SET lease_server = NULL, lease_until = NULL WHERE id "
                             "= $1 AND lease_server = $2",
                             {num(id), opt_.server_id})))
            return rollback();
    Result e(PQexec(db_, "COMMIT"));
    if (!fail_unless(e)) return rollback();
    return true;
}

bool PgStore::dump(StoreDump& d) {
    d = StoreDump{};
    Result r =
        run(db_, "SELECT id, name, look, data, token_hash, created FROM accounts ORDER BY id");
    if (!fail_unless(r)) return false;
    for (int i = 0; i < r.rows(); ++i) {
        StoreDump::Account a;
        a.row.id = r.num(i, 0);
        a.row.name = r.text(i, 1);
        if (!r.null(i, 2))
            if (auto look = parse_json_object(r.text(i, 2))) a.row.look = *look;
        a.row.data = object_or_empty(r.text(i, 3));
        a.token_hash = r.text(i, 4);
        a.created = r.num(i, 5);
        d.accounts.push_back(std::move(a));
    }
    // Credits not yet picked up belong to their accounts in the copy.
    Result cr = run(db_, "SELECT account, delta FROM credits ORDER BY id");
    if (!fail_unless(cr)) return false;
    for (int i = 0; i < cr.rows(); ++i)
        for (auto& a : d.accounts)
            if (a.row.id == cr.num(i, 0)) apply_delta(a.row.data, object_or_empty(cr.text(i, 1)));
    d.houses = houses();
    d.factions = factions();
    Result rec = run(db_, "SELECT account, kind, text, \"by\", at FROM records ORDER BY id");
    Result msg = run(db_, "SELECT sender, recipient, text, at FROM messages ORDER BY id");
    Result pst = run(db_, "SELECT author, text, at FROM posts ORDER BY id");
    Result cnt = run(db_, "SELECT key, value FROM counters");
    if (!fail_unless(rec) || !fail_unless(msg) || !fail_unless(pst) || !fail_unless(cnt))
        return false;
    for (int i = 0; i < rec.rows(); ++i)
        d.records.push_back(
            {rec.num(i, 0), rec.text(i, 1), rec.text(i, 2), rec.text(i, 3), rec.num(i, 4)});
    for (int i = 0; i < msg.rows(); ++i)
        d.messages.push_back({msg.text(i, 0), msg.text(i, 1), msg.text(i, 2), msg.num(i, 3)});
    for (int i = 0; i < pst.rows(); ++i)
        d.posts.push_back({pst.text(i, 0), pst.text(i, 1), pst.num(i, 2)});
    d.stock = stock();
    for (int i = 0; i < cnt.rows(); ++i)
        d.counters[cnt.text(i, 0)] = cnt.num(i, 1);
    d.bans = bans();
    return true;
}

bool PgStore::load(const StoreDump& d) {
    Result n = run(db_, "SELECT count(*) FROM accounts");
    if (!fail_unless(n)) return false;
    if (n.num(0, 0) > 0) {
        error_ = "the target store already holds accounts";
        return false;
    }
    Result b(PQexec(db_, "BEGIN"));
    if (!fail_unless(b)) return false;
    auto ok = [&](Result r) { return fail_unless(r); };
    for (const auto& a : d.accounts)
        if (!ok(run(db_,
                    "INSERT INTO accounts (id, name, token_hash, look, data, created) VALUES ($1, "
                    "$2, $3, $4, $5, $6)",
                    {num(a.row.id), a.row.name, a.token_hash,
                     a.row.look.is_null() ? Param() : Param(json_dump(a.row.look)),
                     json_dump(a.row.data), num(a.created)})))
            return rollback();
    for (const auto& h : d.houses)
        if (!ok(run(db_,
                    "INSERT INTO houses (id, owner, owner_name, vault) VALUES ($1, $2, $3, $4)",
                    {h.id, num(h.owner), h.owner_name, json_dump(h.vault)})))
            return rollback();
    for (const auto& [name, bank] : d.factions)
        if (!ok(run(db_, "INSERT INTO factions (name, bank) VALUES ($1, $2)", {name, num(bank)})))
            return rollback();
    for (const auto& r : d.records)
        if (!ok(run(db_,
                    "INSERT INTO records (account, kind, text, \"by\", at) VALUES ($1, $2, $3, $4, "
                    "$5)",
                    {num(r.account), r.kind, r.text, r.by, num(r.at)})))
            return rollback();
    for (const auto& m : d.messages)
        if (!ok(run(db_,
                    "INSERT INTO messages (sender, recipient, text, at) VALUES ($1, $2, $3, $4)",
                    {m.from, m.to, m.text, num(m.at)})))
            return rollback();
    for (const auto& p : d.posts)
        if (!ok(run(db_, "INSERT INTO posts (author, text, at) VALUES ($1, $2, $3)",
                    {p.author, p.text, num(p.at)})))
            return rollback();
    for (const auto& [key, count] : d.stock)
        if (!ok(run(db_, "INSERT INTO stock (shop, item, count) VALUES ($1, $2, $3)",
                    {key.first, key.second, num(count)})))
            return rollback();
    for (const auto& [key, value] : d.counters)
        if (!ok(run(db_,
                    "INSERT INTO counters (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE "
                    "SET value = $2",
                    {key, num(value)})))
            return rollback();
    for (const auto& bn : d.bans)
        if (!ok(run(db_,
                    "INSERT INTO bans (account, name, \"by\", reason, at) VALUES ($1, $2, $3, $4, "
                    "$5)",
                    {num(bn.account), bn.name, bn.by, bn.reason, num(bn.at)})))
            return rollback();
    // New rows continue after the copied ids.
    for (const char* t : {"accounts", "records", "messages", "posts"}) {
        std::string sql = std::string("SELECT setval(pg_get_serial_sequence('") + t +
                          "', 'id'), coalesce((SELECT max(id) FROM " + t + "), 0) + 1, false)";
        if (!ok(Result(PQexec(db_, sql.c_str())))) return rollback();
    }
    return ok(Result(PQexec(db_, "COMMIT"))) || rollback();
}

}  // namespace

std::unique_ptr<Store> open_postgres(const std::string& url, const StoreOptions& opt,
                                     std::string* error) {
    return PgStore::open(url, opt, error);
}

std::string redact_url(const std::string& url) {
    // scheme://user:password@host/db?password=... -> both passwords as ***
    std::string out = url;
    auto scheme = out.find("://");
    if (scheme != std::string::npos) {
        auto at = out.find('@', scheme + 3);
        auto colon = out.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            out = out.substr(0, colon + 1) + "***" + out.substr(at);
    }
    for (size_t p = out.find("password="); p != std::string::npos;
         p = out.find("password=", p + 1)) {
        size_t end = out.find('&', p);
        out = out.substr(0, p + 9) + "***" + (end == std::string::npos ? "" : out.substr(end));
    }
    return out;
}

}  // namespace vel::server
