// The client's network session against the real game server on loopback: join, rejection, the
// two join deadlines, the state sent ten times a second, leave, a lost server, and malformed
// server messages handled without touching the tables.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/net/enet_host.h"
#include "engine/os/paths.h"
#include "engine/physics/physics_world.h"
#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "tests/game/net/server_fixture.h"
#include "tools/bot/bot_client.h"

using namespace vel;
using namespace vel::test;
using State = NetSession::State;

namespace {

// Updates the session (and keeps the test's bot clients serviced) until cond holds.
bool pump(NetSession& net, const std::function<bool()>& cond, double timeout_s,
          std::vector<Watcher*> bots = {}) {
    using clock = std::chrono::steady_clock;
    auto until = clock::now() + std::chrono::duration<double>(timeout_s);
    auto last = clock::now();
    while (!cond()) {
        if (clock::now() > until) return false;
        const auto now = clock::now();
        net.update(std::chrono::duration<double>(now - last).count());
        last = now;
        for (Watcher* b : bots)
            b->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return true;
}

struct Events {
    int joined = 0;
    std::vector<std::string> failed, lost;
    std::vector<std::pair<int, std::string>> notices;
    explicit Events(NetSession& n) {
        n.joined.connect([this] { ++joined; });
        n.join_failed.connect([this](const std::string& r) { failed.push_back(r); });
        n.disconnected.connect([this](const std::string& r) { lost.push_back(r); });
        n.notice.connect([this](uint8_t k, const std::string& t) { notices.push_back({k, t}); });
    }
};

}  // namespace

TEST(ClientSession, JoinsSendsStateAndLeavesCleanly) {
    LoopbackServer server("net-join");
    Game().start();
    NetSession net;
    Events ev(net);
    net.join("127.0.0.1", server.port(), "Carlos_Silva");
    EXPECT_EQ(net.state, State::CONNECTING);
    ASSERT_TRUE(pump(
        net, [&] { return ev.joined > 0 || !ev.failed.empty(); }, 5));
    ASSERT_TRUE(ev.failed.empty()) << ev.failed.front();
    EXPECT_TRUE(net.is_online());
    EXPECT_NE(net.my_id, 0);
    EXPECT_EQ(net.server_name, "Teste RP");
    EXPECT_EQ(net.names[net.my_id], "Carlos_Silva");
    ASSERT_TRUE(pump(
        net, [&] { return !Game().account.empty(); }, 3));
    EXPECT_EQ(json_int(Game().account, "wallet", -1), 5000);
    EXPECT_FALSE(Game().account.contains("fx"));

    // Money the game spends online is a payment to the server, shown at once and then
    // confirmed by the next record.
    net.serve_profile(Game());
    int records = 0;
    net.account_changed.connect([&](const Json&) { ++records; });
    Game().add_money(-300);
    EXPECT_EQ(Game().money(), 4700);
    ASSERT_TRUE(pump(
        net, [&] { return records > 0 && json_int(Game().account, "wallet", -1) == 4700; }, 3));

    // A second player sees our state, sent ten times a second while we have a local player.
    PhysicsWorld world;
    Player player(world);
    player.teleport({3, 31, -38});
    net.set_local_player(&player);
    Watcher watcher;
    ASSERT_TRUE(watcher.join(server.port(), "Bruno_Lima"));
    watcher.place({0, 31, -40});
    ASSERT_TRUE(pump(net, [&] { return net.names.count(watcher.id()) > 0; }, 3, {&watcher}));
    const uint64_t sent_before = net.bytes_sent();
    auto t0 = std::chrono::steady_clock::now();
    pump(net, [&] { return std::chrono::steady_clock::now() - t0 > std::chrono::seconds(1); }, 2,
         {&watcher});
    const uint64_t states = (net.bytes_sent() - sent_before) / proto::STATE_SIZE;
    EXPECT_GE(states, 7u);  // a loaded machine may skip a frame or two
    EXPECT_LE(states, 11u);
    auto seen = watcher.seen(net.my_id);
    ASSERT_TRUE(seen);
    EXPECT_NEAR(seen->x, 3.0f, 0.01f);
    // The other player is in our tables, and our own entry never is.
    ASSERT_TRUE(pump(net, [&] { return net.others.count(watcher.id()) > 0; }, 3, {&watcher}));
    EXPECT_EQ(net.others.count(net.my_id), 0u);

    // Leaving raises nothing, forgets the tables and the account, and the server sees it.
    const uint16_t me = net.my_id;
    net.leave();
    EXPECT_EQ(net.state, State::OFFLINE);
    EXPECT_TRUE(net.names.empty());
    EXPECT_TRUE(Game().account.empty());
    EXPECT_EQ(ev.lost.size() + ev.failed.size(), 0u);
    Game().add_money(-100);  // offline again: the offline wallet
    EXPECT_EQ(Game().money(), 4900);
    EXPECT_TRUE(pump(net, [&] { return watcher.saw_leave(me); }, 3, {&watcher}));
    net.set_local_player(nullptr);
}

TEST(ClientSession, LooksInARowEndOnTheLatestEverywhere) {
    // Five purchases confirmed at once: the session sends no faster than the server takes
    // (three at once, then one every two seconds), and the other player ends on the fifth.
    LoopbackServer server("net-looks");
    Game().start();
    NetSession net;
    Events ev(net);
    net.join("127.0.0.1", server.port(), "Lia_Costa");
    ASSERT_TRUE(pump(
        net, [&] { return !Game().account.empty(); }, 5));
    PhysicsWorld world;
    Player player(world);
    player.teleport({2, 31, -39});
    net.set_local_player(&player);
    Watcher watcher;
    ASSERT_TRUE(watcher.join(server.port(), "Rui_Alves"));
    watcher.place({0, 31, -40});
    ASSERT_TRUE(pump(net, [&] { return watcher.seen(net.my_id).has_value(); }, 3, {&watcher}));

    const uint64_t before = net.looks_sent();
    for (int skin = 1; skin <= 5; ++skin)
        net.send_look(Json{{"gender", "female"}, {"skin", skin}, {"owned", {"hat|x"}}});
    EXPECT_EQ(net.looks_sent() - before, 3u);
    EXPECT_TRUE(net.look_waiting());
    ASSERT_TRUE(pump(net, [&] { return watcher.look_skin(net.my_id) == 3; }, 3, {&watcher}));
    auto t0 = std::chrono::steady_clock::now();
    pump(net,
         [&] { return std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(1500); }, 2,
         {&watcher});
    EXPECT_EQ(net.looks_sent() - before, 3u);  // still waiting for the rate
    ASSERT_TRUE(pump(net, [&] { return watcher.look_skin(net.my_id) == 5; }, 4, {&watcher}));
    EXPECT_EQ(net.looks_sent() - before, 4u);  // the fourth never left: the fifth replaced it
    EXPECT_FALSE(net.look_waiting());
    EXPECT_TRUE(ev.notices.empty());

    // Leaving forgets a waiting look; the next session starts with the full burst.
    net.send_look(Json{{"gender", "female"}, {"skin", 6}});
    net.leave();
    EXPECT_FALSE(net.look_waiting());
    net.set_local_player(nullptr);
}

TEST(ClientSession, FailuresCarryTheirTexts) {
    LoopbackServer server("net-fail");
    Game().start();
    NetSession net;
    Events ev(net);

    // The server's reason, unchanged.
    net.join("127.0.0.1", server.port(), "carlos_silva");
    ASSERT_TRUE(pump(
        net, [&] { return !ev.failed.empty(); }, 5));
    EXPECT_EQ(ev.failed.back(), "Nome invalido. Use o formato Nome_Sobrenome (ex: Carlos_Silva).");
    EXPECT_EQ(net.state, State::OFFLINE);

    // An address that is no address: raised inside the call.
    net.join("no.such.host.invalid", server.port(), "Carlos_Silva");
    EXPECT_EQ(ev.failed.back(), "Endereco do servidor nao encontrado (no.such.host.invalid).");
    EXPECT_EQ(net.state, State::OFFLINE);

    // Offline, an action is an error notice and sends nothing.
    const uint64_t sent = net.bytes_sent();
    net.action({{"a", "buy"}});
    ASSERT_EQ(ev.notices.size(), 1u);
    EXPECT_EQ(ev.notices[0],
              (std::pair<int, std::string>{proto::NOTICE_ERROR, "Sem conexao com o servidor."}));
    EXPECT_EQ(net.bytes_sent(), sent);

    // A server that vanishes while we are online: the session is lost, not a failed join.
    net.join("127.0.0.1", server.port(), "Carlos_Silva");
    ASSERT_TRUE(pump(
        net, [&] { return net.is_online(); }, 5));
    server.stop();
    ASSERT_TRUE(pump(
        net, [&] { return !ev.lost.empty(); }, 40));
    EXPECT_EQ(ev.lost.back(), "Conexao com o servidor perdida.");
    EXPECT_EQ(net.state, State::OFFLINE);
}

TEST(ClientSession, JoinDeadlinesNameTheStateTheyEndedIn) {
    Game().start();
    // Nobody answers on this port: the connection never completes.
    const uint16_t silent_port = free_port_pair();
    // An ENet host that accepts connections but never answers the hello.
    const uint16_t mute_port = free_port_pair();
    ENetAddress addr{};
    enet_address_set_host(&addr, "127.0.0.1");
    addr.port = mute_port;
    EnetHostPtr mute = make_enet_host(&addr, 4, proto::CHANNELS);
    ASSERT_TRUE(mute);

    NetSession a, b;
    Events ea(a), eb(b);
    auto t0 = std::chrono::steady_clock::now();
    a.join("127.0.0.1", silent_port, "Ana_Souza");
    b.join("127.0.0.1", mute_port, "Bia_Lima");
    auto both = [&] { return !ea.failed.empty() && !eb.failed.empty(); };
    while (!both() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(12)) {
        a.update(1.0 / 60.0);
        b.update(1.0 / 60.0);
        ENetEvent e;
        while (enet_host_service(mute.get(), &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(both());
    EXPECT_EQ(ea.failed.back(), "O servidor nao respondeu.");
    EXPECT_EQ(eb.failed.back(), "O servidor nao aceitou a conexao.");
    EXPECT_GE(waited, 7.9);
    EXPECT_EQ(a.state, State::OFFLINE);
    EXPECT_EQ(b.state, State::OFFLINE);
}

TEST(ClientSession, ServerMessagesUpdateTablesAndBrokenOnesChangeNothing) {
    Game().start();
    NetSession net;
    Events ev(net);
    std::vector<std::string> chats;
    net.chat_received.connect(
        [&](uint16_t, uint8_t kind, const std::string& name, const std::string& text) {
            chats.push_back(std::to_string(kind) + " " + name + ": " + text);
        });
    // As if the hello had been answered.
    net.state = State::HELLO;
    net.my_name = "Carlos_Silva";
    net.handle_message(proto::make_welcome({7, "Servidor", 100, 13.5f}));
    ASSERT_TRUE(net.is_online());
    EXPECT_EQ(net.my_id, 7);
    EXPECT_DOUBLE_EQ(net.server_time_of_day, 13.5);

    std::vector<std::pair<uint16_t, std::string>> list = {{7, "Carlos_Silva"}, {9, "Ana_Souza"}};
    net.handle_message(proto::make_join(list));
    std::vector<proto::SnapEntry> entries = {{9, {1, 2, 3, 0, proto::ANIM_RUN, 2}},
                                             {7, {50, 50, 50, 0, 0, 0}}};
    net.handle_message(proto::make_snap(2, entries));
    ASSERT_EQ(net.others.size(), 1u);  // our own entry is ignored
    EXPECT_EQ(net.others[9].anim, proto::ANIM_RUN);
    EXPECT_EQ(net.online_count, 2);

    // Truncated or corrupt messages of every kind: dropped, the tables stay as they were.
    const auto names = net.names;
    const uint64_t serial = net.snapshot_serial;
    std::vector<proto::Packet> broken = {
        {proto::S_SNAP, 2},
        {proto::S_JOIN},
        {proto::S_LEAVE, 9},
        {proto::S_LOOK, 9, 0, 3, 0, '[', ']', '!'},
        {proto::S_ACCOUNT, 4, 0, 'n', 'u', 'l', 'l'},
        {proto::S_WELCOME, 1},
        {proto::S_CHAT, 1},
        {proto::S_NOTICE},
        {},
        {250, 1, 2, 3},
    };
    for (const auto& p : broken)
        net.handle_message(p);
    EXPECT_EQ(net.names, names);
    EXPECT_EQ(net.others.size(), 1u);
    EXPECT_EQ(net.snapshot_serial, serial);
    EXPECT_TRUE(net.is_online());
    EXPECT_TRUE(chats.empty());
    EXPECT_TRUE(ev.failed.empty());

    // A snapshot without Ana removes her from the others at once; her name stays until she
    // leaves.
    net.handle_message(proto::make_snap(1, {}));
    EXPECT_TRUE(net.others.empty());
    EXPECT_EQ(net.names.count(9), 1u);
    net.handle_message(proto::make_leave(9));
    EXPECT_EQ(net.names.count(9), 0u);

    // Chat is passed on as sent; a chat line is text, never interpreted here.
    net.handle_message(proto::make_server_chat({9, proto::CHAT_OOC, "Ana_Souza", "<b>oi</b>"}));
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0], "1 Ana_Souza: <b>oi</b>");

    // A rejection while online is a failed join, not a lost session.
    net.handle_message(proto::make_reject("Voce foi expulso."));
    EXPECT_EQ(net.state, State::OFFLINE);
    ASSERT_EQ(ev.failed.size(), 1u);
    EXPECT_EQ(ev.failed[0], "Voce foi expulso.");
    EXPECT_TRUE(ev.lost.empty());
}

// Joining with a character we already made: the first account record uploads our look unless
// the server sent one for us first; later records never do. The look the server sends back for
// our own id becomes the local look; another player's does not.
TEST(ClientSession, FirstAccountUploadsOurLookAndOurLookSentBackIsAdopted) {
    // The adopted look is saved; the profile is left without a character for later runs.
    struct ForgetTheLook {
        ~ForgetTheLook() {
            Game().look = Json::object();
            Game().save();
        }
    } forget;
    const Json mine{{"gender", "female"}, {"skin", 4}};
    const struct {
        const char* what;
        bool has_character, server_sent_ours;
        uint64_t uploads;
    } cases[] = {
        {"a character, nothing on the server", true, false, 1},
        {"the server already has our look", true, true, 0},
        {"no character yet", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game().start();
        Game().look = c.has_character ? mine : Json::object();
        NetSession net;
        net.state = State::HELLO;
        net.my_name = "Carlos_Silva";
        net.handle_message(proto::make_welcome({7, "Servidor", 100, 12.0f}));
        ASSERT_TRUE(net.is_online());
        if (c.server_sent_ours) net.handle_message(proto::make_server_look(7, mine));
        const uint64_t before = net.looks_sent();
        net.handle_message(proto::make_account(Json{{"wallet", 5000}}));
        net.handle_message(proto::make_account(Json{{"wallet", 4000}}));
        EXPECT_EQ(net.looks_sent() - before + (net.look_waiting() ? 1 : 0), c.uploads);
        net.leave();
    }

    Game().start();
    Game().look = mine;
    NetSession net;
    net.state = State::HELLO;
    net.my_name = "Carlos_Silva";
    net.handle_message(proto::make_welcome({7, "Servidor", 100, 12.0f}));
    const Json theirs{{"gender", "male"}, {"skin", 9}};
    net.handle_message(proto::make_server_look(9, theirs));
    EXPECT_EQ(Game().look, mine);
    EXPECT_EQ(net.looks[9], theirs);
    const Json back{{"gender", "female"}, {"skin", 5}, {"hair", "h2"}};
    net.handle_message(proto::make_server_look(7, back));
    EXPECT_EQ(Game().look, back);
    net.leave();
}

TEST(ClientSession, StateMessageFollowsThePlayer) {
    PhysicsWorld world;
    Player p(world);
    p.teleport({1, 2, 3});
    struct Case {
        const char* what;
        bool driving, swimming, aiming;
        glm::vec3 velocity;
        uint8_t anim;
    };
    const Case cases[] = {
        {"driving wins", true, true, true, {9, 0, 0}, proto::ANIM_DRIVE},
        {"swimming", false, true, true, {0, 0, 0}, proto::ANIM_SWIM},
        {"aiming", false, false, true, {9, 0, 0}, proto::ANIM_AIM},
        {"in the air", false, false, false, {0, -3, 0}, proto::ANIM_AIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.set_meta(Player::META_DRIVING, c.driving);
        p.swimming = c.swimming;
        p.aiming = c.aiming;
        p.velocity() = c.velocity;
        EXPECT_EQ(NetSession::state_of(p).anim, c.anim);
    }
    p.set_meta(Player::META_WEAPON, 3);
    proto::PlayerState s = NetSession::state_of(p);
    EXPECT_EQ(s.weapon, 3);
    EXPECT_FLOAT_EQ(s.x, 1.0f);
    EXPECT_FLOAT_EQ(s.z, 3.0f);
}
