// Remote avatars and the chat panel driven by a session whose tables the test fills, headless.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/node.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "engine/ui/label.h"
#include "engine/ui/label_3d.h"
#include "engine/ui/line_edit.h"
#include "game/net/chat_ui.h"
#include "game/net/game_net.h"
#include "game/net/net.h"
#include "game/net/remote_players.h"
#include "game/player/player.h"
#include "game/vehicles/vehicle.h"
#include "tests/game/vehicles/car_res.h"

using namespace vel;

namespace {

// A session that looks online, fed by hand.
struct FakeSession {
    NetSession net;
    FakeSession() {
        net.state = NetSession::State::ONLINE;
        net.my_id = 1;
    }
    void snap(std::map<uint16_t, NetSession::Other> others) {
        net.others = std::move(others);
        ++net.snapshot_serial;
    }
};

NetSession::Other at(glm::vec3 p, uint8_t anim = proto::ANIM_IDLE, float yaw = 0) {
    NetSession::Other o;
    o.position = p;
    o.anim = anim;
    o.yaw = yaw;
    return o;
}

// A character body double that reports what it was asked.
struct FakeBody : AvatarBody {
    int* looks_applied;
    int* weapon;
    FakeBody(int* n, int* w) : looks_applied(n), weapon(w) {}
    void set_weapon(int index) override { *weapon = index; }
    std::unique_ptr<Node3D> take_node() override { return std::make_unique<Node3D>("Char"); }
    bool set_look(const Json&) override {
        ++*looks_applied;
        return true;
    }
    float speed = -1;
    bool on_floor = false;
    void animate(float, float v, bool floor) override {
        speed = v;
        on_floor = floor;
    }
    void set_visible(bool) override {}
};

}  // namespace

TEST(RemotePlayers, PlacesGlidesJumpsAndForgets) {
    FakeSession s;
    RemotePlayers rp(s.net);
    s.net.names[5] = "Ana_Souza";
    s.snap({{5, at({10, 0, 10})}, {1, at({99, 0, 99})}});
    rp.process(1.0 / 60.0);
    // Our own id never gets an avatar; a first snapshot places without gliding.
    ASSERT_EQ(rp.avatars().size(), 1u);
    const auto& a = rp.avatars().at(5);
    EXPECT_EQ(a.root->position(), glm::vec3(10, 0, 10));
    EXPECT_EQ(a.tag->text(), "Ana Souza (5)");

    struct Case {
        float move;
        bool jumps;
    };
    for (Case c : {Case{29.0f, false}, Case{31.0f, true}}) {
        SCOPED_TRACE(c.move);
        const glm::vec3 from = a.root->position();
        s.snap({{5, at(from + glm::vec3(c.move, 0, 0))}});
        rp.process(1.0 / 60.0);
        const float covered = a.root->position().x - from.x;
        if (c.jumps) {
            EXPECT_FLOAT_EQ(covered, c.move);
        } else {
            // About 18 % of the gap per frame at 60 frames a second.
            EXPECT_NEAR(covered / c.move, 1.0f - std::exp(-12.0f / 60.0f), 1e-4f);
            for (int i = 0; i < 120; ++i)
                rp.process(1.0 / 60.0);
        }
    }
    // Gone from the snapshot: gone from the world; back again: a fresh avatar.
    s.snap({});
    rp.process(1.0 / 60.0);
    EXPECT_TRUE(rp.avatars().empty());
    s.snap({{5, at({0, 0, 0})}});
    rp.process(1.0 / 60.0);
    EXPECT_EQ(rp.avatars().at(5).root->position(), glm::vec3(0));
    // Offline: every avatar goes.
    s.net.state = NetSession::State::OFFLINE;
    rp.process(1.0 / 60.0);
    EXPECT_TRUE(rp.avatars().empty());
}

TEST(RemotePlayers, LooksNamesAndCars) {
    FakeSession s;
    RemotePlayers rp(s.net);
    int looks = 0, weapon = -1;
    rp.body_factory = [&] { return std::make_unique<FakeBody>(&looks, &weapon); };
    int cars = 0;
    rp.car_factory = [&](const glm::vec3& paint) {
        ++cars;
        EXPECT_EQ(paint, RemotePlayers::car_paint(6));
        return AvatarCar{std::make_unique<Node3D>("Car"), 0.4f};
    };
    // A look that came before the first snapshot is used when the avatar is made; a name that
    // comes later does not change the tag.
    s.net.looks[6] = {{"gender", "male"}};
    s.snap({{6, at({0, 0, 0})}, {7, at({3, 0, 0})}});
    rp.process(1.0 / 60.0);
    s.net.names[7] = "Bia_Lima";
    rp.process(1.0 / 60.0);
    EXPECT_EQ(looks, 1);
    EXPECT_FALSE(rp.avatars().at(6).placeholder->visible());
    EXPECT_TRUE(rp.avatars().at(7).placeholder->visible());
    EXPECT_EQ(rp.avatars().at(7).tag->text(), "? (7)");
    s.net.looks[7] = {{"gender", "female"}};
    s.net.look_changed.emit(7);
    EXPECT_EQ(looks, 2);
    // The weapon index of the snapshot reaches the body's pose.
    NetSession::Other armed = at({3, 0, 0});
    armed.weapon = 2;
    s.snap({{6, at({0, 0, 0})}, {7, armed}});
    rp.process(1.0 / 60.0);
    EXPECT_EQ(weapon, 2);

    // Driving: a car under the body, the tag lower; then back.
    s.snap({{6, at({0, 0, 0}, proto::ANIM_DRIVE)}, {7, at({3, 0, 0})}});
    rp.process(1.0 / 60.0);
    const auto& a = rp.avatars().at(6);
    ASSERT_NE(a.car, nullptr);
    EXPECT_EQ(cars, 1);
    EXPECT_FLOAT_EQ(a.tag->position().y, RemotePlayers::TAG_HEIGHT_DRIVING);
    s.snap({{6, at({0, 0, 0}, proto::ANIM_WALK)}, {7, at({3, 0, 0})}});
    rp.process(1.0 / 60.0);
    EXPECT_EQ(a.car, nullptr);
    EXPECT_FLOAT_EQ(a.tag->position().y, RemotePlayers::TAG_HEIGHT);
    // Leaving removes the avatar at once.
    s.net.player_left.emit(7);
    EXPECT_EQ(rp.avatars().count(7), 0u);
}

// Our ground speed picks the code others play back: running above 5.5 m/s, walking above
// 0.4 m/s. Their avatars' characters then step at 1.6 m/s for a walk and 5.5 m/s for a run,
// and leave the floor only for the airborne code.
TEST(RemotePlayers, AnimationCodesAndTheirSpeeds) {
    PhysicsWorld world;
    StaticBodyDesc floor;
    floor.shape = CollisionShape::box({50, 0.5f, 50});
    floor.transform = Transform3D(glm::mat3(1.0f), {0, -0.5f, 0});
    floor.layer = 1;
    world.add_static_body(floor);
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
    GameOptions test_run;
    test_run.test = true;
    auto* me = root->emplace<Player>(world, test_run);
    me->set_spawn({0, 0.05f, 0}, 0);
    me->controls_enabled = true;
    for (int i = 0; i < 30; ++i)
        tree.physics_process(1.0 / 60.0);
    ASSERT_TRUE(me->is_on_floor());
    const struct {
        float speed;
        uint8_t anim;
    } ours[] = {{0.3f, proto::ANIM_IDLE},
                {0.5f, proto::ANIM_WALK},
                {5.4f, proto::ANIM_WALK},
                {5.6f, proto::ANIM_RUN},
                {9.6f, proto::ANIM_RUN}};
    for (const auto& c : ours) {
        me->velocity() = glm::vec3(0.6f, 0, -0.8f) * c.speed;
        EXPECT_EQ(NetSession::state_of(*me).anim, c.anim) << c.speed;
    }

    FakeSession s;
    RemotePlayers rp(s.net);
    int looks = 0, weapon = -1;
    FakeBody* body = nullptr;
    rp.body_factory = [&] {
        auto b = std::make_unique<FakeBody>(&looks, &weapon);
        body = b.get();
        return b;
    };
    s.net.looks[6] = {{"gender", "male"}};
    const struct {
        uint8_t anim;
        float speed;
        bool on_floor;
    } theirs[] = {{proto::ANIM_IDLE, 0.0f, true}, {proto::ANIM_WALK, 1.6f, true},
                  {proto::ANIM_RUN, 5.5f, true},  {proto::ANIM_AIR, 0.0f, false},
                  {proto::ANIM_AIM, 0.0f, true},  {proto::ANIM_SWIM, 0.0f, true}};
    for (const auto& c : theirs) {
        s.snap({{6, at({0, 0, 0}, c.anim)}});
        rp.process(1.0 / 60.0);
        ASSERT_NE(body, nullptr);
        EXPECT_FLOAT_EQ(body->speed, c.speed) << int(c.anim);
        EXPECT_EQ(body->on_floor, c.on_floor) << int(c.anim);
    }
}

// The glue's real car: a frozen gol in the id's paint, turned by pi at its ground drop, that
// adds nothing to the physics world and keeps still.
TEST(RemotePlayers, DrivingAvatarShowsAFrozenCar) {
    test::use_car_res();
    PhysicsWorld world;
    FakeSession s;
    RemotePlayers rp(s.net);
    rp.car_factory = [&](const glm::vec3& paint) { return frozen_avatar_car(world, paint); };
    s.snap({{6, at({4, 0, 2}, proto::ANIM_DRIVE)}});
    rp.process(1.0 / 60.0);
    const auto& a = rp.avatars().at(6);
    auto* car = dynamic_cast<Vehicle*>(a.car);
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->frozen());
    EXPECT_EQ(car->model(), "gol");
    EXPECT_EQ(car->paint(), glm::vec3(0.08f, 0.2f, 0.5f));  // paint 6 mod 4, the blue
    EXPECT_EQ(world.body_count(), 0u);
    const Transform3D local = car->transform();
    EXPECT_FLOAT_EQ(local.origin.y, car->ground_drop);
    EXPECT_NEAR(local.basis[2].z, -1.0f, 1e-5f);  // turned by pi
    EXPECT_FALSE(a.placeholder->visible());
    const glm::vec3 before = car->global_position();
    for (int i = 0; i < 120; ++i) {
        world.step(1.0f / 60.0f);
        rp.process(1.0 / 60.0);
    }
    EXPECT_EQ(car->global_position(), before);
}

TEST(ChatPanel, LinesFormatsFadeAndSubmit) {
    FakeSession s;
    s.net.server_name = "Velmora RP";
    ChatPanel chat(s.net, nullptr);
    ASSERT_EQ(chat.lines().size(), 1u);
    EXPECT_EQ(chat.lines()[0].label->text(), "Conectado a Velmora RP. Seu ID: 1");

    struct Case {
        uint8_t kind;
        const char* shown;
    };
    const Case cases[] = {
        {proto::CHAT_LOCAL, "Ana Souza diz: oi"},
        {proto::CHAT_OOC, "(( Ana Souza: oi ))"},
        {proto::CHAT_SYSTEM, "oi"},
        {proto::CHAT_ME, "* Ana Souza oi"},
        {proto::CHAT_DO, "* oi (( Ana Souza ))"},
        {77, "Ana Souza diz: oi"},
    };
    for (const Case& c : cases) {
        Color colour;
        EXPECT_EQ(ChatPanel::format_line(c.kind, "Ana_Souza", "oi", &colour), c.shown);
    }
    // Markup is shown as typed.
    s.net.chat_received.emit(2, proto::CHAT_LOCAL, "Ana_Souza", "[color=red]x[/color]");
    EXPECT_EQ(chat.lines().back().label->text(), "Ana Souza diz: [color=red]x[/color]");
    for (int i = 0; i < 7; ++i)
        chat.add_line("linha " + std::to_string(i), COLOR_WHITE);
    ASSERT_EQ(chat.lines().size(), ChatPanel::LINES);
    EXPECT_EQ(chat.lines().front().label->text(), "linha 0");

    // The status follows the session's counts.
    s.net.online_count = 3;
    s.net.max_players = 500;
    chat.process(0.0);
    EXPECT_EQ(chat.status()->text(), "3/500 online");
    s.net.online_count = 4;
    chat.process(0.0);
    EXPECT_EQ(chat.status()->text(), "4/500 online");
    s.net.state = NetSession::State::OFFLINE;
    chat.process(0.0);
    EXPECT_EQ(chat.status()->text(), "offline");
    s.net.state = NetSession::State::ONLINE;

    // 15 s later, closed: half faded; open: fully shown.
    chat.process(15.0);
    EXPECT_NEAR(chat.lines().back().label->modulate.a, 0.5f, 1e-4f);
    chat.toggle();
    chat.process(0.0);
    EXPECT_FLOAT_EQ(chat.lines().back().label->modulate.a, 1.0f);
    // Only spaces: nothing is sent and the panel closes.
    const uint64_t sent = s.net.bytes_sent();
    chat.field()->set_text("   ");
    chat.field()->text_submitted.emit(chat.field()->text());
    EXPECT_FALSE(chat.is_open());
    EXPECT_EQ(s.net.bytes_sent(), sent);
}
