// Kills the server process (SIGKILL) in the middle of a stream of transfers, gifts and chest
// moves, restarts it and checks that no money and no item was created or lost.

#include <random>

#include "tests/server/spawned.h"
#include "tests/server/test_support.h"

using namespace vel;
using namespace vel::server;
using namespace vel::proto;
using namespace vel::test;

namespace {

struct Totals {
    int64_t money = 0, water = 0;
};

Totals totals(const Client& a, const Client& b) {
    Totals t;
    for (const Client* c : {&a, &b}) {
        t.money += c->wallet() + c->bank();
        t.water += c->item("agua") + json_int(json_at(c->c.account, "chest"), "agua", 0);
    }
    return t;
}

// Joins both players to a (re)started server and checks that nothing was created or lost.
void join_both_and_check(Client& a, Client& b, uint16_t port, const Totals& start) {
    ASSERT_TRUE(join_retry(a, port, "Ana_Souza"));
    ASSERT_TRUE(join_retry(b, port, "Bruno_Lima"));
    Totals now = totals(a, b);
    EXPECT_EQ(now.money, start.money);
    EXPECT_EQ(now.water, start.water);
}

}  // namespace

TEST(ServerCrash, KillDuringTradesConservesMoneyAndItems) {
    // The programs lie beside the tests unless the environment says otherwise.
    const char* env = std::getenv("VELMORA_BIN_DIR");
    std::string bin = env ? env : program_dir();
    ASSERT_TRUE(std::filesystem::exists(bin + "/velmora-server")) << bin;
    auto dir = scratch("crash");
    std::string eco = write_economy(dir);
    uint16_t port = free_port_pair();
    ASSERT_NE(port, 0);
    std::vector<std::string> args = {std::string(bin) + "/velmora-server",
                                     "--data",
                                     (dir / "data").string(),
                                     "--economy",
                                     eco,
                                     "--port",
                                     std::to_string(port),
                                     "--bind",
                                     "127.0.0.1",
                                     "--sync",
                                     "full",
                                     "--perf-log",
                                     "0"};
    std::string log = (dir / "server.log").string();
    const Totals start{2 * (5000 + 10000), 2 * 2};
    std::mt19937 rng(12345);
    int committed_rounds = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Process server(args, log);
        ASSERT_GT(server.pid, 0);
        Client a, b;
        ASSERT_NO_FATAL_FAILURE(join_both_and_check(a, b, port, start));
        a.place(60, 30, 20);
        b.place(61, 30, 20);

        // Stream until a random number of outcomes has been confirmed, then kill.
        size_t kill_after = 4 + rng() % 12;
        auto oks = [&] {
            size_t n = 0;
            for (const Client* c : {&a, &b})
                for (const auto& x : c->c.notices)
                    n += x.kind == NOTICE_OK;
            return n;
        };
        for (int i = 0; i < 400 && oks() < kill_after; ++i) {
            a.c.send_action({{"a", "transfer"}, {"to", "Bruno_Lima"}, {"amount", 7}});
            b.c.send_action({{"a", "transfer"}, {"to", "Ana_Souza"}, {"amount", 5}});
            a.c.send_action({{"a", "give"}, {"item", "agua"}, {"qty", 1}, {"to", b.id()}});
            b.c.send_action({{"a", "give"}, {"item", "agua"}, {"qty", 1}, {"to", a.id()}});
            a.c.send_action({{"a", "chest_put"}, {"item", "agua"}, {"qty", 1}});
            b.c.send_action({{"a", "chest_take"}, {"item", "agua"}, {"qty", 1}});
            a.c.send_state(a.st);
            b.c.send_state(b.st);
            a.settle(int(20 + rng() % 40));
        }
        EXPECT_GE(oks(), kill_after);
        server.kill_hard();
        a.c.leave();
        b.c.leave();

        Process again(args, log);
        Client a2, b2;
        ASSERT_NO_FATAL_FAILURE(join_both_and_check(a2, b2, port, start));
        if (a2.bank() != 10000 || b2.bank() != 10000) ++committed_rounds;
        a2.c.leave();
        b2.c.leave();
        a2.settle(50);
        again.kill_hard();
    }
    // The kills did not just land before anything was written.
    EXPECT_GT(committed_rounds, 0);
}
