// Health and jobs against the real game server on loopback: a delivery job and a race from
// start to completion with the wallet paid by the server's rules, death by hunger with the
// spawn choice before it and the hospital after it, and a handcuffed (and hooded) player whose
// hospital trip the server refuses until the police take the cuffs off.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "game/core/profile.h"
#include "game/hud/gps.h"
#include "game/net/net.h"
#include "game/systems/health.h"
#include "game/systems/jobs.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/systems/health_scene.h"
#include "tests/game/systems/rules_server.h"

namespace vel {
namespace {

using clock_type = std::chrono::steady_clock;

double ms_now() {
    return std::chrono::duration<double, std::milli>(clock_type::now().time_since_epoch()).count();
}

// One online player: the scene, the session, and the health and jobs parts fed by the
// session's account updates in the effects' order.
struct Online : test::HealthScene {
    NetSession net;
    Health health{host};
    Jobs jobs{host};
    std::vector<std::pair<int, std::string>> notices;
    std::vector<test::Watcher*> bots;
    int records = 0;

    Online() {
        host.session = &net;
        jobs.setup();
        net.notice.connect([this](uint8_t k, const std::string& t) { notices.push_back({k, t}); });
        net.account_changed.connect([this](const Json& fx) {
            ++records;
            test::apply_effects(health, jobs, fx);
        });
    }
    ~Online() {
        net.set_local_player(nullptr);
        net.leave();
        Game().eco = Json::object();
    }

    bool join(const test::RulesServer& server, const std::string& name, glm::vec3 at) {
        Game().start();
        Game().eco = server.economy();
        player->teleport(at);
        net.device_token = [name] { return test::RulesServer::token_for(name); };
        net.set_local_player(player);
        net.join("127.0.0.1", server.port(), name);
        return pump([&] { return net.is_online() && !Game().account.empty(); }, 8);
    }

    // Frames until cond holds: the session, the bots, the countdown and the checkpoint test.
    bool pump(const std::function<bool()>& cond, double timeout_s, double dt = 1.0 / 60.0) {
        const auto until = clock_type::now() + std::chrono::duration<double>(timeout_s);
        while (!cond()) {
            if (clock_type::now() > until) return false;
            frame(dt);
        }
        return true;
    }
    void frame(double dt = 1.0 / 60.0) {
        health.countdown(dt);
        jobs.checkpoint(ms_now());
        net.update(dt);
        for (test::Watcher* b : bots)
            b->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    void wait(double seconds) {
        const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
        pump([&] { return clock_type::now() > until; }, seconds + 1);
    }
    // Walks at about 50 m/s, within the server's speed rule.
    void walk_to(glm::vec3 to) {
        for (int i = 0; i < 400; ++i) {
            const glm::vec3 p = player->global_position();
            const glm::vec3 d = to - p;
            if (glm::length(d) < 0.01f) break;
            player->teleport(p + d * std::min(1.0f, 5.0f / glm::length(d)));
            wait(0.1);
        }
        wait(0.25);
    }
    int64_t wallet() const { return json_int(Game().account, "wallet", -1); }
    bool noticed(const std::string& text) const {
        for (const auto& n : notices)
            if (n.second == text) return true;
        return false;
    }
};

TEST(HealthJobsServer, DeliveryRoundsAndARaceToTheEnd) {
    test::RulesServer server("systems-jobs");
    Online me;
    ASSERT_TRUE(me.join(server, "Joana_Lopes", {0, 30, 0}));
    ASSERT_EQ(me.wallet(), 5000);

    // The delivery job from its spot: the server hands out the run and the route.
    me.walk_to({20, 30, -20});
    me.jobs.spot_button("entrega")->pressed.emit();
    ASSERT_TRUE(me.pump([&] { return me.jobs.marker() != nullptr; }, 5));
    EXPECT_TRUE(me.noticed("Você começou a trabalhar: Entregador. Siga o GPS."));
    EXPECT_EQ(me.jobs.status()->text(), "Entregador\nEntrega 1/2  •  ganho $0  •  /sairemprego");
    EXPECT_EQ(me.hud->gps()->waypoint, glm::vec2(40, 20));

    // Each point reached is paid 100 and moves the marker on; the route goes round.
    const glm::vec3 points[] = {{40, 30, -20}, {60, 30, -20}, {40, 30, -20}};
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 m = me.jobs.marker()->global_position();
        EXPECT_NEAR(glm::distance(m, points[i]), 0, 1e-3) << i;
        me.walk_to(m + glm::vec3(2, 0, 2));
        ASSERT_TRUE(me.pump([&] { return json_int(me.jobs.run(), "idx", 0) == i + 1; }, 6)) << i;
        EXPECT_EQ(me.wallet(), 5000 + 100 * (i + 1));
    }
    EXPECT_EQ(me.jobs.status()->text(), "Entregador\nEntrega 4/2  •  ganho $300  •  /sairemprego");

    // Leaving ends the run: no marker, no waypoint, no status.
    auto leave = me.jobs.spot_button("entrega");
    EXPECT_EQ(leave->text(), "Sair do emprego");
    leave->pressed.emit();
    ASSERT_TRUE(me.pump([&] { return !me.jobs.running(); }, 5));
    EXPECT_EQ(me.jobs.marker(), nullptr);
    EXPECT_FALSE(me.jobs.status()->is_visible());
    EXPECT_FALSE(me.hud->gps()->has_waypoint);

    // The race: its only checkpoint ends it with the prize.
    me.walk_to({-20, 30, -20});
    auto start = me.jobs.spot_button("corrida");
    EXPECT_EQ(start->text(), "Iniciar Corrida");
    start->pressed.emit();
    ASSERT_TRUE(me.pump([&] { return me.jobs.marker() != nullptr; }, 5));
    EXPECT_EQ(me.jobs.status()->text(), "Corrida\nCheckpoint 1/1  •  tempo 60s  •  /sairemprego");
    me.walk_to({-30, 30, -12});  // 8 m off: inside a race's 12 m
    ASSERT_TRUE(me.pump([&] { return !me.jobs.running(); }, 6));
    EXPECT_EQ(me.wallet(), 5800);
    EXPECT_FALSE(me.jobs.status()->is_visible());
    EXPECT_FALSE(me.hud->gps()->has_waypoint);
    bool finished = false;
    for (const auto& n : me.notices)
        finished |= n.second.rfind("Corrida concluída em ", 0) == 0;
    EXPECT_TRUE(finished);
}

// Hunger reaches 0 a few seconds after joining, and then each bite of it costs 100 health.
const Json STARVING = {{"hunger_per_min", 1500.0}, {"starve_damage", 100.0}};

TEST(HealthJobsServer, SpawnChoiceThenDeathByHungerAndTheHospital) {
    test::RulesServer server("systems-death", STARVING);
    Online me;
    ASSERT_TRUE(me.join(server, "Lucas_Prado", {0, 30, 0}));

    // A new player: no stored position, no house.
    me.host.open("spawn");
    me.health.fill_spawn(*me.host.content);
    EXPECT_EQ(
        test::texts_of(*me.host.content),
        (std::vector<std::string>{"Ficar aqui", "Praça Central", "Aeroporto", "Dunmar", "Brevik"}));
    test::find_button(*me.host.content, "Praça Central")->pressed.emit();
    EXPECT_FALSE(me.host.is_open());
    EXPECT_NEAR(glm::distance(me.player->global_position(), glm::vec3(178.5f, 30.7f, 982.1f)), 0,
                1e-3);
    me.host.clear_content();

    // The server's hunger damage kills (its first bite comes 30 s after joining).
    ASSERT_TRUE(me.pump([&] { return me.health.dead(); }, 50));
    EXPECT_TRUE(me.noticed("Você está com fome!"));
    EXPECT_NEAR(me.hp(), 0, 0.01);
    EXPECT_TRUE(me.player->input_locked());
    Button* go = me.health.hospital_button();
    ASSERT_TRUE(go);
    EXPECT_TRUE(go->is_disabled());

    // Online, the paramedic call is a chat line the server answers.
    me.health.paramedic_button()->pressed.emit();
    ASSERT_TRUE(me.pump([&] { return me.noticed("Nenhum paramédico em serviço no momento."); }, 5));

    // After the countdown the hospital asks the server, which revives and moves the player.
    me.health.countdown(30);
    EXPECT_FALSE(go->is_disabled());
    go->pressed.emit();
    EXPECT_TRUE(me.health.dead());  // until the server answers
    ASSERT_TRUE(me.pump([&] { return !me.health.dead(); }, 5));
    EXPECT_TRUE(me.noticed("Você foi levado ao hospital."));
    EXPECT_NEAR(me.hp(), 100, 0.01);
    EXPECT_FALSE(me.player->input_locked());
    EXPECT_NEAR(glm::distance(me.player->global_position(), glm::vec3(0, 31, -40)), 0, 1e-3);
    EXPECT_EQ(me.wallet(), 5000);  // no hospital fee in these rules
}

TEST(HealthJobsServer, CuffedPlayerIsRefusedTheHospital) {
    test::RulesServer server("systems-cuffs", STARVING);
    Online me;
    ASSERT_TRUE(me.join(server, "Rita_Mendes", {0, 30, 0}));
    test::Watcher police;
    ASSERT_TRUE(police.join(server.port(), "Pol_Icial"));
    me.bots.push_back(&police);
    police.place({1.5f, 30, 0});
    me.wait(0.3);

    police.send_chat("/algemar Rita_Mendes");
    ASSERT_TRUE(me.pump([&] { return me.player->cuffed(); }, 5));
    EXPECT_TRUE(me.player->input_locked());
    EXPECT_TRUE(me.noticed("Você foi algemado."));
    police.send_chat("/capuz Rita_Mendes");
    ASSERT_TRUE(me.pump([&] { return me.health.hood() != nullptr; }, 5));

    // Knocked out by hunger while cuffed (the server's first bite comes 30 s after joining).
    ASSERT_TRUE(me.pump([&] { return me.health.dead(); }, 50));
    me.health.countdown(30);
    me.health.hospital_button()->pressed.emit();
    ASSERT_TRUE(me.pump([&] { return me.noticed("Você está algemado."); }, 5));
    me.wait(0.3);
    EXPECT_TRUE(me.health.dead());
    EXPECT_TRUE(me.health.unconscious());

    // Cuffs and hood off: still unconscious (and still unable to walk) until the hospital
    // takes the player.
    police.send_chat("/algemar Rita_Mendes");
    ASSERT_TRUE(me.pump([&] { return !me.player->cuffed(); }, 5));
    EXPECT_TRUE(me.player->input_locked());
    police.send_chat("/capuz Rita_Mendes");
    ASSERT_TRUE(me.pump([&] { return me.health.hood() == nullptr; }, 5));
    me.health.hospital_button()->pressed.emit();
    ASSERT_TRUE(me.pump([&] { return !me.health.dead(); }, 5));
    EXPECT_FALSE(me.player->input_locked());
}

}  // namespace
}  // namespace vel
