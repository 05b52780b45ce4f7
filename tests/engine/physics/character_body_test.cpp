#include "engine/physics/character_body.h"
#include "engine/physics/character_body_3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"

namespace vel {
namespace {

using test::Soup;

constexpr float DT = 1.0f / 60.0f;
constexpr float GRAVITY = 22.0f;

// The player's settings: capsule 0.34 x 1.8, snap 0.5 m, floors up to 50 degrees.
CharacterSettings player_settings() {
    CharacterSettings s;
    s.radius = 0.34f;
    s.height = 1.8f;
    s.floor_snap_length = 0.5f;
    s.floor_max_angle = 50.0f * 3.14159265f / 180.0f;
    return s;
}

// One step the way the player drives its body: gravity only off the floor, the horizontal
// velocity held at the wanted walk.
void walk_step(CharacterBody& c, glm::vec3 walk) {
    c.velocity.x = walk.x;
    c.velocity.z = walk.z;
    if (!c.is_on_floor()) c.velocity.y -= GRAVITY * DT;
    c.move_and_slide(DT);
}

TEST(CharacterBody, LandsSnapsAndWalksAlongAWall) {
    PhysicsWorld w;
    Soup s;
    test::add_floor(s, 30);
    test::add_box(s, {-10, 0, -3}, {10, 3, -2});  // a wall whose face is the plane z = -2
    test::add_static(w, s);

    CharacterBody c(w, player_settings(), {0, 2, 0});
    for (int i = 0; i < 60; ++i)
        walk_step(c, {});
    ASSERT_TRUE(c.is_on_floor());
    EXPECT_NEAR(c.position().y, 0.0f, 0.03f);
    EXPECT_GE(c.position().y, 0.0f);
    EXPECT_NEAR(c.velocity.y, 0.0f, 1e-4f);

    // Walk diagonally into the wall for two seconds: blocked across it, free along it.
    for (int i = 0; i < 120; ++i)
        walk_step(c, {3, 0, -3});
    EXPECT_TRUE(c.is_on_floor());
    EXPECT_NEAR(c.position().z, -2.0f + 0.34f, 0.03f);
    EXPECT_GT(c.position().x, 3 * 2.0f * 0.9f);  // the full speed along the wall
    EXPECT_NEAR(c.position().y, 0.0f, 0.03f);

    // Jumping beside the wall while pushing into it: the wall does not hold the body up.
    c.velocity.y = 8.0f;
    float peak = 0;
    int steps = 0;
    for (; steps < 200; ++steps) {
        walk_step(c, {0, 0, -3});
        peak = std::max(peak, c.position().y);
        if (steps > 5 && c.is_on_floor()) break;
    }
    EXPECT_LT(steps, 60);  // up 8 m/s against 22 m/s^2 and back: about 44 steps
    EXPECT_GT(peak, 1.2f);
    EXPECT_NEAR(c.position().y, 0.0f, 0.03f);
}

TEST(CharacterBody, TestMoveAndCeilings) {
    PhysicsWorld w;
    Soup s;
    test::add_floor(s, 30);
    test::add_box(s, {-10, 0, -3}, {10, 3, -2});  // wall face at z = -2
    test::add_box(s, {4, 2.4f, -2}, {8, 3, 2});   // a low ceiling, 2.4 m up, over x 4..8
    test::add_static(w, s);
    CharacterBody c(w, player_settings(), {0, 0.02f, 0});

    // From a given place, without moving the body: travel short of the wall by the margin.
    auto hit = c.test_move(glm::vec3(0, 0.02f, 0), {0, 0, -3});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->normal.z, 1.0f, 1e-3f);
    EXPECT_NEAR(glm::length(hit->travel), 2.0f - 0.34f - 0.01f, 0.005f);
    EXPECT_NEAR(hit->fraction, glm::length(hit->travel) / 3.0f, 1e-5f);
    EXPECT_NEAR(glm::length(hit->remainder + hit->travel), 3.0f, 1e-5f);
    EXPECT_FALSE(c.test_move(glm::vec3(0, 0.02f, 0), {0, 0, 1}));
    EXPECT_EQ(c.position(), glm::vec3(0, 0.02f, 0));
    // The transform's basis turns the capsule: lying along z it reaches the wall sooner.
    glm::mat3 lying(glm::vec3(1, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    auto lying_hit = c.test_move(Transform3D(lying, {0, 0.5f, 0}), {0, 0, -3});
    ASSERT_TRUE(lying_hit);
    EXPECT_LT(glm::length(lying_hit->travel), glm::length(hit->travel) - 0.5f);

    // A jump under the ceiling stops rising there and falls back.
    c.set_position({6, 0.02f, 0});
    for (int i = 0; i < 10; ++i)
        walk_step(c, {});
    c.velocity.y = 8.0f;
    bool hit_ceiling = false;
    for (int i = 0; i < 60; ++i) {
        walk_step(c, {});
        hit_ceiling |= c.is_on_ceiling();
        EXPECT_LE(c.position().y + 1.8f, 2.4f);
    }
    EXPECT_TRUE(hit_ceiling);
    EXPECT_TRUE(c.is_on_floor());
}

TEST(CharacterBody, StandsStillWithoutJitter) {
    PhysicsWorld w;
    Soup s;
    test::add_floor(s, 20);
    test::add_static(w, s);
    // Both ways of driving it: gravity only in the air, and gravity applied every step.
    for (bool always_gravity : {false, true}) {
        SCOPED_TRACE(always_gravity);
        CharacterBody c(w, player_settings(), {1, 0.3f, 1});
        for (int i = 0; i < 30; ++i) {
            if (always_gravity || !c.is_on_floor()) c.velocity.y -= GRAVITY * DT;
            c.move_and_slide(DT);
        }
        ASSERT_TRUE(c.is_on_floor());
        float lo = c.position().y, hi = lo;
        for (int i = 0; i < 120; ++i) {
            if (always_gravity || !c.is_on_floor()) c.velocity.y -= GRAVITY * DT;
            c.move_and_slide(DT);
            EXPECT_TRUE(c.is_on_floor()) << i;
            lo = std::min(lo, c.position().y);
            hi = std::max(hi, c.position().y);
        }
        EXPECT_LT(hi - lo, 1e-3f);
        EXPECT_GE(lo, 0.0f);  // never sinks into the floor
        EXPECT_LT(lo, 0.03f);
        EXPECT_NEAR(c.position().x, 1.0f, 1e-4f);
    }
}

TEST(CharacterBody, WalksUpGentleRampsAndIsStoppedBySteepOnes) {
    struct Case {
        float degrees;
        bool climbs;
    };
    for (Case k : {Case{30, true}, Case{60, false}}) {
        SCOPED_TRACE(k.degrees);
        PhysicsWorld w;
        Soup s;
        test::add_floor(s, 30);
        test::add_ramp(s, 2.0f, k.degrees, 8.0f, 6.0f);
        test::add_static(w, s);
        CharacterBody c(w, player_settings(), {0, 0.05f, 0});
        for (int i = 0; i < 90; ++i)
            walk_step(c, {5.4f, 0, 0});  // stays on the ramp
        if (k.climbs) {
            EXPECT_GT(c.position().y, 1.5f);
            EXPECT_TRUE(c.is_on_floor());
        } else {
            EXPECT_LT(c.position().y, 0.3f);
            EXPECT_LT(c.position().x, 2.2f);
            EXPECT_TRUE(c.is_on_floor());  // stands at the foot, does not slide up or away
        }
        // Standing on the slope (or at its foot) without input: no sliding down.
        glm::vec3 before = c.position();
        for (int i = 0; i < 60; ++i)
            walk_step(c, {});
        EXPECT_LT(glm::length(c.position() - before), 0.02f);
    }
}

// The player's own step-up: probe forward, check head room, probe from a raised position and
// settle down on the step. test_move is all it needs.
bool try_step_up(CharacterBody& c, glm::vec3 h) {
    const float STEP = 0.45f;
    if (glm::length(h) < 0.5f || !c.is_on_floor()) return false;
    glm::vec3 m = h * DT + glm::normalize(h) * 0.06f;
    glm::vec3 p = c.position();
    auto face = c.test_move(p, m);
    if (!face || std::abs(face->normal.y) > 0.6f) return false;
    if (c.test_move(p, {0, STEP, 0})) return false;
    glm::vec3 raised = p + glm::vec3(0, STEP, 0);
    if (c.test_move(raised, m)) return false;
    auto down = c.test_move(raised + m, {0, -0.5f, 0});
    if (!down || down->normal.y <= 0.7f) return false;
    c.set_position(raised + m + down->travel);
    c.move_and_slide(0.0f);  // finds the floor again at the new place
    return true;
}

TEST(CharacterBody, TestMoveSupportsClimbingKerbs) {
    struct Case {
        float kerb;
        bool climbed;
    };
    // A ledge well above the step height stops the player.
    for (Case k : {Case{0.2f, true}, Case{0.4f, true}, Case{0.8f, false}}) {
        SCOPED_TRACE(k.kerb);
        PhysicsWorld w;
        Soup s;
        test::add_floor(s, 30);
        test::add_box(s, {2, 0, -5}, {12, k.kerb, 5});
        test::add_static(w, s);
        CharacterBody c(w, player_settings(), {0, 0.02f, 0});
        glm::vec3 walk{5.4f, 0, 0};
        for (int i = 0; i < 90; ++i) {
            try_step_up(c, walk);
            walk_step(c, walk);
        }
        if (k.climbed) {
            EXPECT_NEAR(c.position().y, k.kerb, 0.03f);
            EXPECT_GT(c.position().x, 5.0f);
        } else {
            EXPECT_LT(c.position().y, 0.05f);
            EXPECT_LT(c.position().x, 2.0f);
        }
        EXPECT_TRUE(c.is_on_floor());
    }
}

TEST(CharacterBody, SnapsDownSmallDropsAndFallsOffLedges) {
    struct Case {
        float drop;
        bool stays_on_floor;
    };
    for (Case k : {Case{0.3f, true}, Case{1.5f, false}}) {
        SCOPED_TRACE(k.drop);
        PhysicsWorld w;
        Soup s;
        test::add_floor(s, 30, -k.drop);
        test::add_box(s, {-10, -k.drop, -5}, {1, 0, 5});  // a platform ending at x = 1
        test::add_static(w, s);
        CharacterBody c(w, player_settings(), {0, 0.02f, 0});
        for (int i = 0; i < 5; ++i)
            walk_step(c, {});
        ASSERT_TRUE(c.is_on_floor());
        bool ever_off = false;
        for (int i = 0; i < 30; ++i) {
            walk_step(c, {5.4f, 0, 0});
            ever_off |= !c.is_on_floor();
        }
        EXPECT_GT(c.position().x, 2.0f);
        EXPECT_EQ(ever_off, !k.stays_on_floor);
        for (int i = 0; i < 60; ++i)
            walk_step(c, {});
        EXPECT_NEAR(c.position().y, -k.drop, 0.03f);
    }
}

TEST(CharacterBody, RecoversFromOverlapAndIsSeenByRays) {
    PhysicsWorld w;
    Soup s;
    test::add_floor(s, 20);
    test::add_static(w, s);
    CharacterSettings cs = player_settings();
    cs.user.id = 42;
    CharacterBody c(w, cs, {0, -0.2f, 0});  // spawned 0.2 m into the floor
    for (int i = 0; i < 10; ++i)
        walk_step(c, {});
    EXPECT_GE(c.position().y, -0.005f);
    EXPECT_LT(c.position().y, 0.05f);
    EXPECT_TRUE(c.is_on_floor());

    auto hit = w.ray_cast({0, 1, 5}, {0, 1, -5}, {LAYER_OTHER});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->user.id, 42u);
    EXPECT_NEAR(hit->point.z, 0.34f, 0.01f);
    c.set_layer(0, 0);  // seated in a car: out of every query
    EXPECT_FALSE(w.ray_cast({0, 1, 5}, {0, 1, -5}, {ALL_LAYERS}).has_value() &&
                 w.ray_cast({0, 1, 5}, {0, 1, -5}, {ALL_LAYERS})->user.id == 42u);
}

TEST(CharacterBody, NodeFollowsItsBody) {
    PhysicsWorld w;
    Soup s;
    test::add_floor(s, 20);
    test::add_static(w, s);
    Node3D root("Root");
    root.set_position({10, 0, 0});  // the node's global position is what follows the body
    auto* node = root.emplace<CharacterBody3D>("Player", w, player_settings());
    node->teleport({0, 1, 0});
    EXPECT_NEAR(node->position().x, -10.0f, 1e-5f);
    for (int i = 0; i < 40; ++i) {
        if (!node->is_on_floor()) node->velocity().y -= GRAVITY * DT;
        node->velocity().x = 3;
        node->move_and_slide(DT);
    }
    EXPECT_TRUE(node->is_on_floor());
    EXPECT_NEAR(node->global_position().x, node->body().position().x, 1e-5f);
    EXPECT_NEAR(node->global_position().y, 0.0f, 0.03f);
    EXPECT_GT(node->global_position().x, 1.5f);
}

}  // namespace
}  // namespace vel
