// Several game servers on one PostgreSQL database: an account online on one server at a time,
// money moved between players on different servers without any created or lost (also when one
// server is killed), houses sold once, and copying a store between SQLite and PostgreSQL.

#include <random>

#include "server/store_sqlite.h"
#include "tests/server/pg_cluster.h"
#include "tests/server/spawned.h"
#include "tests/server/test_support.h"

using namespace vel;
using namespace vel::server;
using namespace vel::test;

namespace {

ServerConfig shared_config(const std::filesystem::path& dir, const std::string& url,
                           const std::string& id) {
    std::filesystem::create_directories(dir);
    ServerConfig cfg = fixture_config(dir);
    cfg.db_path = url;
    cfg.server_id = id;
    cfg.lease_seconds = 2;
    return cfg;
}

// Money of every account in the store, credits not yet picked up included.
int64_t store_money(const std::string& url) {
    std::string err;
    auto s = Store::open(url, StoreOptions{}, &err);
    EXPECT_TRUE(s) << err;
    StoreDump d;
    if (!s || !s->dump(d)) return -1;
    int64_t sum = 0;
    for (const auto& a : d.accounts)
        sum += json_int(a.row.data, "wallet", 0) + json_int(a.row.data, "bank", 0);
    return sum;
}

}  // namespace

TEST(SharedStore, AccountOnlineOnOneServerAtATime) {
    PgCluster pg;
    VELMORA_NEED_POSTGRES(pg);
    auto dir = scratch("shared-lease");
    std::string url = pg.database("lease");
    TestServer a(shared_config(dir / "a", url, "a"));
    TestServer b(shared_config(dir / "b", url, "b"));
    Client first;
    ASSERT_TRUE(first.join(a.port(), "Ana_Souza"));
    Client second;
    EXPECT_FALSE(second.join(b.port(), "Ana_Souza"));
    EXPECT_EQ(second.c.rejected.value_or(""),
              "Esta conta ja esta conectada em outro servidor da cidade.");
    // A name is unique across the servers too, whatever its letter case.
    Client other;
    EXPECT_FALSE(other.join(b.port(), "Ana_SOUZA", token_for("someone-else")));
    EXPECT_EQ(other.c.rejected.value_or(""),
              "O nome Ana_SOUZA ja pertence a outro jogador. Escolha outro.");
    first.c.leave();
    Client again;
    EXPECT_TRUE(join_retry(again, b.port(), "Ana_Souza", 30));
}

TEST(SharedStore, TradingAcrossServersCreatesAndLosesNothing) {
    PgCluster pg;
    VELMORA_NEED_POSTGRES(pg);
    auto dir = scratch("shared-trade");
    std::string url = pg.database("trade");
    TestServer a(shared_config(dir / "a", url, "a"));
    TestServer b(shared_config(dir / "b", url, "b"));
    constexpr int N = 20;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::string> names;
    for (int i = 0; i < N; ++i) {
        names.push_back(std::string("Jogador_") + char('A' + i) + "ab");
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->join(i % 2 ? b.port() : a.port(), names.back())) << i;
    }
    // Everyone starts with 5000 in the wallet and 10000 in the bank.
    const int64_t start = N * (5000 + 10000);
    EXPECT_EQ(store_money(url), start);
    std::mt19937 rng(7);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int sent = 0;
    while (std::chrono::steady_clock::now() < until) {
        int from = int(rng() % N), to = int(rng() % N);
        if (from == to) continue;
        clients[from]->c.send_action(
            Json{{"a", "transfer"}, {"to", names[to]}, {"amount", int(1 + rng() % 400)}});
        ++sent;
        // About 1.4 requests a second per player: within what one account may write.
        clients[from]->settle(35);
    }
    clients[0]->settle(3000);  // the last credits are picked up
    int64_t seen = 0, on_b = 0;
    size_t done = 0;
    for (int i = 0; i < N; ++i) {
        seen += clients[i]->wallet() + clients[i]->bank();
        if (i % 2) on_b += clients[i]->wallet() + clients[i]->bank();
        for (const auto& n : clients[i]->c.notices)
            done += n.text.rfind("Transferência de", 0) == 0;
    }
    EXPECT_EQ(seen, start) << sent << " transfers";
    // Most went through, and money crossed between the servers.
    EXPECT_GT(done, size_t(sent) / 2) << sent << " sent";
    EXPECT_NE(on_b, start / 2);
    for (auto& c : clients)
        c->c.leave();
    clients[0]->settle(500);
    EXPECT_EQ(store_money(url), start);
}

TEST(SharedStore, KilledServerLosesNoMoneyAndItsLeasesExpire) {
    PgCluster pg;
    VELMORA_NEED_POSTGRES(pg);
    const char* env = std::getenv("VELMORA_BIN_DIR");
    std::string bin = env ? env : program_dir();
    ASSERT_TRUE(std::filesystem::exists(bin + "/velmora-server")) << bin;
    auto dir = scratch("shared-kill");
    std::string url = pg.database("kill");
    TestServer b(shared_config(dir / "b", url, "b"));
    std::filesystem::create_directories(dir / "a");
    uint16_t port = free_port_pair();
    std::vector<std::string> args = {bin + "/velmora-server",
                                     "--data",
                                     (dir / "a").string(),
                                     "--economy",
                                     write_economy(dir / "a"),
                                     "--port",
                                     std::to_string(port),
                                     "--bind",
                                     "127.0.0.1",
                                     "--perf-log",
                                     "0",
                                     "--db",
                                     url,
                                     "--server-id",
                                     "a",
                                     "--lease-seconds",
                                     "2"};
    Process server(args, (dir / "a.log").string());
    Client ana, bruno;
    ASSERT_TRUE(join_retry(ana, port, "Ana_Souza"));
    ASSERT_TRUE(bruno.join(b.port(), "Bruno_Lima"));
    const int64_t start = 2 * (5000 + 10000);
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        bool from_ana = rng() % 2;
        Client& from = from_ana ? ana : bruno;
        from.c.send_action(Json{{"a", "transfer"},
                                {"to", from_ana ? "Bruno_Lima" : "Ana_Souza"},
                                {"amount", int(1 + rng() % 300)}});
        from.settle(4);
        if (i == 150) server.kill_hard();  // in the middle of the stream
    }
    // Ana's lease runs out two seconds after the crash; then she may join the other server.
    Client back;
    ASSERT_TRUE(join_retry(back, b.port(), "Ana_Souza", 80));
    bruno.settle(1500);
    EXPECT_EQ(back.wallet() + back.bank() + bruno.wallet() + bruno.bank(), start);
    EXPECT_NE(bruno.bank(), 10000);  // the transfers did move money
}

TEST(SharedStore, HouseSoldOnceWhenTwoServersSellItTogether) {
    PgCluster pg;
    VELMORA_NEED_POSTGRES(pg);
    auto dir = scratch("shared-house");
    std::string url = pg.database("house");
    TestServer a(shared_config(dir / "a", url, "a"));
    TestServer b(shared_config(dir / "b", url, "b"));
    Client ana, bruno;
    ASSERT_TRUE(ana.join(a.port(), "Ana_Souza"));
    ASSERT_TRUE(bruno.join(b.port(), "Bruno_Lima"));
    ana.place(-40, 30, 40);
    bruno.place(-40, 30, 40);
    ana.c.send_action(Json{{"a", "house_buy"}, {"id", "h1"}});
    bruno.c.send_action(Json{{"a", "house_buy"}, {"id", "h1"}});
    ana.settle(800);
    bool ana_owns = json_str(json_at(ana.c.account, "house"), "id") == "h1";
    bool bruno_owns = json_str(json_at(bruno.c.account, "house"), "id") == "h1";
    EXPECT_NE(ana_owns, bruno_owns);
    // The one who lost paid nothing (the house costs 1000).
    EXPECT_EQ(ana.wallet() + bruno.wallet(), 2 * 5000 - 1000);
}

TEST(SharedStore, CopyRoundTripKeepsEveryRow) {
    PgCluster pg;
    VELMORA_NEED_POSTGRES(pg);
    auto dir = scratch("shared-copy");
    std::string db = (dir / "source.db").string();
    {
        std::string err;
        auto s = Store::open(db, false, &err);
        ASSERT_TRUE(s) << err;
        auto ana = s->create_account("Ana_Souza", "hash-ana", Json{{"wallet", 4000}, {"bank", 7}});
        auto bruno = s->create_account("Bruno_Lima", "hash-bruno", Json{{"wallet", 1}});
        ASSERT_TRUE(ana && bruno);
        ASSERT_TRUE(s->save_look(ana->id, Json{{"gender", "f"}}));
        Change c;
        c.houses["h1"] = HouseRow{"h1", ana->id, "Ana_Souza", Json{{"agua", 2}}};
        c.messages.push_back({"Ana_Souza", "Bruno_Lima", "oi", 5});
        c.records.push_back({bruno->id, "multa", "excesso", "Pol_Icial", 6});
        c.factions["Policia"] = 250;
        c.stock[{"departamento", "sanduiche"}] = 2;
        ASSERT_TRUE(s->commit(c));
        EXPECT_EQ(s->next_counter("plate"), 1);
        ASSERT_TRUE(s->set_ban(BanRow{bruno->id, "Bruno_Lima", "Op", "teste", 1}));
    }
    std::string err;
    auto src = Store::open(db, false, &err);
    ASSERT_TRUE(src) << err;
    std::string url = pg.database("copy");
    auto mid = Store::open(url, StoreOptions{}, &err);
    ASSERT_TRUE(mid) << err;
    ASSERT_EQ(copy_store(*src, *mid), "");
    EXPECT_NE(copy_store(*src, *mid), "");  // never into a store that holds accounts
    auto back = Store::open((dir / "back.db").string(), false, &err);
    ASSERT_TRUE(back) << err;
    ASSERT_EQ(copy_store(*mid, *back), "");
    StoreDump d1, d2;
    ASSERT_TRUE(src->dump(d1));
    ASSERT_TRUE(back->dump(d2));
    ASSERT_EQ(d2.accounts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(d2.accounts[i].row.id, d1.accounts[i].row.id);
        EXPECT_EQ(d2.accounts[i].row.name, d1.accounts[i].row.name);
        EXPECT_EQ(d2.accounts[i].token_hash, d1.accounts[i].token_hash);
        EXPECT_EQ(d2.accounts[i].row.data, d1.accounts[i].row.data);
    }
    ASSERT_EQ(d2.houses.size(), 1u);
    EXPECT_EQ(d2.houses[0].id, "h1");
    EXPECT_EQ(d2.houses[0].owner_name, "Ana_Souza");
    EXPECT_EQ(d2.houses[0].vault, parse_json(R"({"agua":2})"));
    EXPECT_EQ(d2.accounts[0].row.look, parse_json(R"({"gender":"f"})"));
    ASSERT_EQ(d2.messages.size(), 1u);
    EXPECT_EQ(d2.messages[0].text, "oi");
    ASSERT_EQ(d2.records.size(), 1u);
    EXPECT_EQ(d2.records[0].by, "Pol_Icial");
    EXPECT_EQ(d2.factions.at("Policia"), 250);
    EXPECT_EQ((d2.stock.at({"departamento", "sanduiche"})), 2);
    EXPECT_EQ(d2.counters.at("plate"), 1);
    ASSERT_EQ(d2.bans.size(), 1u);
    EXPECT_EQ(d2.bans[0].name, "Bruno_Lima");
    // Ids go on after the copied ones.
    auto c = mid->create_account("Caio_Reis", "hash-caio", Json::object());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, 3);
}

TEST(SharedStore, AccountDeltas) {
    struct Case {
        const char* before;
        const char* after;
        const char* delta;  // "" = not a money-and-items change
    } cases[] = {
        {R"({"wallet":10,"bank":5})", R"({"wallet":10,"bank":25})", R"({"bank":20})"},
        {R"({"wallet":10,"items":{"agua":2}})", R"({"wallet":4,"items":{"agua":1,"kit":1}})",
         R"({"wallet":-6,"items":{"agua":-1,"kit":1}})"},
        {R"({"wallet":10})", R"({"wallet":10})", "{}"},
        {R"({"wallet":10,"jail":0})", R"({"wallet":10,"jail":5})", ""},
        {R"({"wallet":10})", R"({"wallet":"x"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        auto d = account_delta(parse_json(c.before), parse_json(c.after));
        if (!*c.delta) {
            EXPECT_FALSE(d);
            continue;
        }
        ASSERT_TRUE(d);
        EXPECT_EQ(*d, parse_json(c.delta));
        Json applied = parse_json(c.before);
        apply_delta(applied, *d);
        EXPECT_EQ(applied, parse_json(c.after));
    }
}

TEST(SharedStore, PrunesInTheBackground) {
    PgCluster pg;
    VELMORA_NEED_POSTGRES(pg);
    std::string err;
    auto s = Store::open(pg.database("prune"), StoreOptions{}, &err);
    ASSERT_TRUE(s) << err;
    Change c;
    for (int i = 0; i < 5; ++i)
        c.posts.push_back({"Ana_Souza", "post " + std::to_string(i), i});
    ASSERT_TRUE(s->commit(c));
    Store::PruneLimits keep;
    keep.posts = 2;
    ASSERT_TRUE(s->prune(keep));
    for (int i = 0; i < 100 && s->count_rows("posts") != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s->count_rows("posts"), 2);
    auto left = s->recent_posts(10);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].text, "post 3");
}
