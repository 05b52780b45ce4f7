// The session and the remote avatars over a bad network: a relay between client and server
// loses, delays and reorders datagrams; the server is stopped and started again.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/physics/physics_world.h"
#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/net/remote_players.h"
#include "game/player/player.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/net/udp_relay.h"

using namespace vel;
using namespace vel::test;

namespace {

using Clock = std::chrono::steady_clock;

// Frames of about 1/60 s of real time for every session given, until cond holds.
bool frames(std::vector<NetSession*> sessions, const std::function<bool()>& cond, double timeout_s,
            const std::function<void(double)>& each = {}) {
    const auto until = Clock::now() + std::chrono::duration<double>(timeout_s);
    auto last = Clock::now();
    while (!cond()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        for (NetSession* s : sessions)
            s->update(dt);
        if (each) each(dt);
    }
    return true;
}

}  // namespace

TEST(SessionFaults, LossDelayAndReorderKeepAvatarsSmooth) {
    LoopbackServer server("net-relay");
    Game().start();
    UdpRelay relay(server.port(), {0.10, 150, 40, 7});
    NetSession walker, viewer;
    viewer.device_token = [] { return std::string(48, 'b'); };
    walker.join("127.0.0.1", relay.port(), "Ana_Souza");
    viewer.join("127.0.0.1", server.port(), "Bruno_Lima");
    ASSERT_TRUE(frames(
        {&walker, &viewer}, [&] { return walker.is_online() && viewer.is_online(); }, 8));

    PhysicsWorld world;
    Player body(world), still(world);
    glm::vec3 p{0, 31, -40};
    body.teleport(p);
    still.teleport({2, 31, -40});
    walker.set_local_player(&body);
    viewer.set_local_player(&still);
    RemotePlayers avatars(viewer);
    // Walks at 5 m/s along x for 4 s; the viewer's avatar must follow without jumps.
    float worst_speed = 0.0f;  // of the shown avatar, m/s
    glm::vec3 last_shown{NAN};
    const auto start = Clock::now();
    frames(
        {&walker, &viewer}, [&] { return Clock::now() - start > std::chrono::seconds(4); }, 6,
        [&](double dt) {
            p.x += 5.0f * float(dt);
            body.teleport(p);
            avatars.process(dt);
            auto it = avatars.avatars().find(walker.my_id);
            if (it == avatars.avatars().end()) return;
            const glm::vec3 shown = it->second.root->position();
            if (!std::isnan(last_shown.x))
                worst_speed = std::max(worst_speed, glm::length(shown - last_shown) / float(dt));
            last_shown = shown;
        });
    ASSERT_FALSE(std::isnan(last_shown.x)) << "the walker never appeared";
    EXPECT_GT(relay.dropped(), 0u);
    EXPECT_TRUE(walker.is_online());
    // The walker moves at 5 m/s and snapshots come 0.5 m apart: shown without smoothing the
    // avatar would leap 0.5 m in one 16 ms frame (30 m/s). A late snapshot may make it hurry.
    EXPECT_LT(worst_speed, 20.0f) << "the avatar must glide, not leap";
    // Behind by about the delay and the smoothing, not more.
    EXPECT_LT(std::abs(last_shown.x - p.x), 4.0f);
    walker.set_local_player(nullptr);
    viewer.set_local_player(nullptr);
}

TEST(SessionFaults, ServerRestartAndReconnectKeepTheAccount) {
    LoopbackServer server("net-restart");
    Game().start();
    NetSession net;
    std::vector<std::string> lost;
    net.disconnected.connect([&](const std::string& r) { lost.push_back(r); });
    net.join("127.0.0.1", server.port(), "Carlos_Silva");
    ASSERT_TRUE(frames(
        {&net}, [&] { return !Game().account.empty(); }, 8));
    const int64_t wallet = json_int(Game().account, "wallet", -1);
    ASSERT_GT(wallet, 0);

    server.stop();
    ASSERT_TRUE(frames(
        {&net}, [&] { return !lost.empty(); }, 40));
    EXPECT_EQ(lost[0], "Conexao com o servidor perdida.");
    // The overlay's reconnect: the last address, port and name.
    server.restart();
    net.join(net.server_addr, net.server_port, net.my_name);
    ASSERT_TRUE(frames(
        {&net}, [&] { return !Game().account.empty(); }, 8));
    EXPECT_EQ(json_int(Game().account, "wallet", -1), wallet);
    EXPECT_EQ(net.names[net.my_id], "Carlos_Silva");
}
