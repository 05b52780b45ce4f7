#include "game/core/spawn_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

using namespace vel;

TEST(DebugSpawn, FieldsAndDefaults) {
    auto d = parse_debug_spawn("10,20,30,22\n");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->position, glm::vec3(10, 20, 30));
    EXPECT_EQ(d->clock, 22.0f);
    EXPECT_EQ(d->yaw_degrees, 0.0f);
    EXPECT_FALSE(d->pitch);
    auto e = parse_debug_spawn(" 10, 20, 30, 22, 90, -0.3");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->yaw_degrees, 90.0f);
    EXPECT_FLOAT_EQ(*e->pitch, -0.3f);
    EXPECT_FALSE(parse_debug_spawn("10,20,30"));
    EXPECT_FALSE(parse_debug_spawn(""));
    EXPECT_FALSE(parse_debug_spawn("a,b,c,d"));
}

TEST(SpawnGrounding, RoofThenGroundAndFallback) {
    const glm::vec3 spawn(0, 50, 0);
    // The first column meets a roof at 130 m, the second (x + 40) the ground at 20 m.
    auto roof_then_ground = [](const glm::vec3& from,
                               const glm::vec3&) -> std::optional<glm::vec3> {
        if (from.x == 0 && from.z == 0) return glm::vec3(0, 130, 0);
        if (from.x == 40 && from.z == 0) return glm::vec3(40, 20, 0);
        return std::nullopt;
    };
    auto g = ground_spawn_point(spawn, roof_then_ground);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->fallback);
    EXPECT_EQ(g->ground, glm::vec3(40, 20, 0));  // the spawn goes to 21.1 m

    // Every hit at 100 m or higher: the first hit is the fallback.
    int calls = 0;
    auto all_high = [&](const glm::vec3& from, const glm::vec3& to) -> std::optional<glm::vec3> {
        ++calls;
        EXPECT_EQ(from.y, 420.0f);
        EXPECT_EQ(to.y, -60.0f);
        return glm::vec3(from.x, 100.0f + calls, from.z);
    };
    g = ground_spawn_point(spawn, all_high);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->fallback);
    EXPECT_EQ(g->ground.y, 101.0f);
    EXPECT_EQ(calls, 11);

    EXPECT_FALSE(ground_spawn_point(
        spawn, [](const glm::vec3&, const glm::vec3&) { return std::optional<glm::vec3>(); }));
}

TEST(SpawnSpread, JoinersTakeDifferentFreePlaces) {
    const glm::vec3 ground(10, 20, -5);
    // Flat ground everywhere at the spawn's height, except a wall of roofs east of x = 14.
    auto ray = [](const glm::vec3& from, const glm::vec3&) -> std::optional<glm::vec3> {
        if (from.x > 14.0f) return glm::vec3(from.x, 32.0f, from.z);
        return glm::vec3(from.x, 20.2f, from.z);
    };
    std::vector<glm::vec3> taken;
    auto free_of_taken = [&](const glm::vec3& p) {
        for (const glm::vec3& t : taken)
            if (glm::distance(t, p) < 1.0f) return false;
        return true;
    };
    // Offline (slot 0) the grounded spawn itself; each joiner's id picks another place.
    EXPECT_EQ(spread_spawn(ground, 0, ray, free_of_taken), ground);
    for (uint32_t id : {0u, 1u, 2u, 37u, 38u, 5u}) {
        const glm::vec3 p = spread_spawn(ground, id, ray, free_of_taken);
        EXPECT_LT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(ground.x, ground.z)), 7.6f);
        EXPECT_LE(p.x, 14.0f) << "a roof 12 m up is no place to stand";
        EXPECT_TRUE(free_of_taken(p)) << "id " << id;
        taken.push_back(p);
    }
    // Ring places stand on the ground the ray found, not at the spawn's height.
    EXPECT_FLOAT_EQ(spread_spawn(ground, 1, ray, {}).y, 20.2f);
    // Nothing free: the spawn itself.
    EXPECT_EQ(spread_spawn(ground, 3, ray, [](const glm::vec3&) { return false; }), ground);
}
