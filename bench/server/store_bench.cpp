// The stores compared: commits per second of a two-account transfer, and the cost of the
// server's tick with 500 players online (periodic saves included: a run covers two save
// periods). Argument 0: SQLite, synchronous=FULL; 1: SQLite, NORMAL; 2: PostgreSQL, a server
// this benchmark starts in a scratch folder (skipped when PostgreSQL is not installed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "server/core.h"
#include "tests/server/pg_cluster.h"

using namespace vel;
using namespace vel::server;

namespace {

struct Quiet : Outbox {
    void send(PeerId, uint8_t, bool, const proto::Packet&) override {}
    void disconnect(PeerId) override {}
    void drop(PeerId) override {}
};

vel::test::PgCluster& cluster() {
    static vel::test::PgCluster pg;
    return pg;
}

// A fresh store of the kind; null (and the benchmark skipped) when it cannot be had.
std::unique_ptr<Store> make_store(benchmark::State& state, const std::string& tag) {
    static int serial = 0;
    std::string err;
    StoreOptions opt;
    opt.server_id = "bench";
    std::unique_ptr<Store> s;
    if (state.range(0) == 2) {
        auto& pg = cluster();
        if (!pg.running()) {
            state.SkipWithError("PostgreSQL is not installed or did not start");
            return nullptr;
        }
        s = Store::open(pg.database(tag + std::to_string(++serial)), opt, &err);
    } else {
        auto dir = std::filesystem::temp_directory_path() / "velmora-bench";
        std::filesystem::create_directories(dir);
        auto path = dir / (tag + std::to_string(++serial) + ".db");
        std::filesystem::remove(path);
        opt.full_sync = state.range(0) == 0;
        s = Store::open(path.string(), opt, &err);
    }
    if (!s) state.SkipWithError(err.c_str());
    return s;
}

const char* kind_name(int64_t k) {
    return k == 0 ? "sqlite_full" : k == 1 ? "sqlite_normal" : "postgresql";
}

void BM_Commit(benchmark::State& state) {
    auto store = make_store(state, "commit");
    if (!store) return;
    auto a = store->create_account("Ana_Souza", "hash-a", Json{{"wallet", 0}, {"bank", 1000000}});
    auto b = store->create_account("Bruno_Lima", "hash-b", Json{{"wallet", 0}, {"bank", 1000000}});
    AccountRow ra = *a, rb = *b;
    store->take_lease(ra);
    store->take_lease(rb);
    int64_t n = 0;
    for (auto _ : state) {
        ++n;
        ra.data["bank"] = 1000000 - n;
        rb.data["bank"] = 1000000 + n;
        Change c;
        c.accounts[ra.id] = ra;
        c.accounts[rb.id] = rb;
        if (!store->commit(c)) state.SkipWithError(store->last_error().c_str());
    }
    state.counters["commits_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
    state.SetLabel(kind_name(state.range(0)));
}

// The shared store's writer thread: commits queued without waiting, written one after another.
void BM_CommitBackground(benchmark::State& state) {
    auto store = make_store(state, "later");
    if (!store) return;
    if (!store->background_commits()) {
        state.SkipWithError("this store commits on the caller's thread");
        return;
    }
    auto a = store->create_account("Ana_Souza", "hash-a", Json{{"wallet", 0}, {"bank", 1000000}});
    auto b = store->create_account("Bruno_Lima", "hash-b", Json{{"wallet", 0}, {"bank", 1000000}});
    AccountRow ra = *a, rb = *b;
    store->take_lease(ra);
    store->take_lease(rb);
    int64_t n = 0;
    // One round: 1000 commits queued, then every one of them written.
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            ++n;
            ra.data["bank"] = 1000000 - n;
            rb.data["bank"] = 1000000 + n;
            Change c;
            c.accounts[ra.id] = ra;
            c.accounts[rb.id] = rb;
            store->commit_later(std::move(c));
        }
        store->finished(true);
    }
    state.counters["commits_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
    state.SetLabel(kind_name(state.range(0)));
}

void BM_Tick500(benchmark::State& state) {
    auto store = make_store(state, "tick");
    if (!store) return;
    Quiet out;
    ServerConfig cfg;
    cfg.accounts_per_address = cfg.accounts_per_minute = 100000;
    cfg.pending_per_address = 100000;
    cfg.max_players = 600;
    ServerCore core(cfg, Economy(Json::object()), std::move(store), out);
    double now = 1000;
    for (PeerId p = 1; p <= 500; ++p) {
        core.on_connect(p, now, 0x0100007f);
        std::string name = "Jogador_" + std::string(1, char('A' + p % 26)) +
                           std::string(1, char('a' + p / 26 % 26)) + "x";
        std::string token = fmt::format("bench-token-{:036d}", p);
        core.on_message(p, proto::CH_RELIABLE, proto::make_hello({proto::VERSION, name, token}),
                        now);
    }
    if (core.online() != 500) state.SkipWithError("not every player joined");
    int64_t ticks = 0;
    double worst = 0;  // the tick that saved everyone, for a store that saves on the tick
    for (auto _ : state) {
        now += 0.1;
        // Every player moves a little each tick, as they would.
        for (PeerId p = 1; p <= 500; ++p)
            core.on_message(p, proto::CH_STATE,
                            proto::make_state({float(p % 50), 30, float(ticks % 20), 0, 1, 0}),
                            now);
        auto t0 = std::chrono::steady_clock::now();
        core.tick(now);
        worst = std::max(
            worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        ++ticks;
    }
    core.finish_commits(true);
    state.counters["players"] = double(core.online());
    state.counters["slowest_tick_ms"] = worst * 1000;
    state.SetLabel(kind_name(state.range(0)));
}

}  // namespace

BENCHMARK(BM_Commit)->Arg(0)->Arg(1)->Arg(2)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CommitBackground)->Arg(2)->Iterations(5)->UseRealTime();
// 600 ticks = 60 s of server time = two periodic saves of all 500 players.
BENCHMARK(BM_Tick500)->Arg(0)->Arg(1)->Arg(2)->Iterations(600)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
