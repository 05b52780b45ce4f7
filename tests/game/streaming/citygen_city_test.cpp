// Streams the generated small city around its spawn point: the path the game takes from
// start-up to the grounded spawn.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/test_city.h"

#include "tests/game/streaming/stream_harness.h"

using namespace vel;
using namespace vel::streaming;

namespace {

// The physics world belongs to the fixture; the streamer gets only a pointer to it, so the test
// can cast rays into the same world the bodies go to.
struct GeneratedCity : vel::test::StreamHarness {
    PhysicsWorld physics;
};

TEST_F(GeneratedCity, FirstRingCollisionAndGround) {
    const std::string problem = use_generated_city();
    // rfind from position 0 matches only at the start, and substr(6) drops that prefix to leave
    // the reason. Other non-empty text fails the next check.
    if (problem.rfind("skip: ", 0) == 0) GTEST_SKIP() << problem.substr(6);
    ASSERT_EQ(problem, "");

    start(quality("low"), &physics, false);
    ASSERT_TRUE(s->tables().world_ok);
    const Json& spawn = json_at(s->tables().world, "spawn");
    ASSERT_TRUE(spawn.is_array() && spawn.size() == 3);
    const glm::vec3 p(spawn[0].get<float>(), spawn[1].get<float>(), spawn[2].get<float>());
    player.set_global_position(p);
    settle();
    EXPECT_EQ(initial, 1);
    EXPECT_GT(s->loaded_tile_count(), 0);
    EXPECT_GT(s->model_cache().model_count(), 0u);
    EXPECT_GT(s->model_cache().material_count(), 0u);

    // Regular updates decode on workers and add bodies some frames later; the forced one has them
    // in place on return.
    s->force_collision_update();
    EXPECT_GT(s->collision_body_count(), 0u);
    // The ray runs 480 m straight down, so the spawn's own height plays no part.
    auto hit = physics.ray_cast({p.x, 420.0f, p.z}, {p.x, -60.0f, p.z});
    EXPECT_TRUE(hit);
    EXPECT_NE(s->prof_report().find("decode="), std::string::npos);

    // Walking away empties the city again.
    move(-5000, -5000);
    settle();
    EXPECT_EQ(s->loaded_tile_count(), 0);
    EXPECT_EQ(s->collision_body_count(), 0u);
    EXPECT_EQ(s->model_cache().model_count(), 0u);
    EXPECT_EQ(s->model_cache().material_count(), 0u);
}

}  // namespace
