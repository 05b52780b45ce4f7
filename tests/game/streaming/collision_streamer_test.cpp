#include "game/streaming/collision_streamer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/world/collision_layers.h"
#include "tests/game/streaming/stream_harness.h"

using namespace vel;
using namespace vel::streaming;
using vel::test::StreamHarness;

namespace {

struct Collision : StreamHarness {
    PhysicsWorld physics;
    // The item: model "floor" (radius 8) at grid (2300, 2060), square 18_16.
    void city_with_floor() {
        city.flat("floor", 8.0f);
        city.collider("floor", 8.0f);
        city.place("floor", 2300, 2060);
        city.flat("deco", 1.0f);  // not in collision.json: no body
        city.place("deco", 2310, 2060);
    }
    size_t bodies() const { return s->collision_body_count(); }
};

TEST_F(Collision, ReachAndHysteresis) {
    city_with_floor();
    move(2300 - 81, 2060);
    start({}, &physics);
    settle();
    ASSERT_TRUE(s->is_loaded("18_16"));
    struct Step {
        double dx;
        float height;
        size_t expect;
    } steps[] = {
        {81, 0, 0},     // beyond 72 + 8
        {80, 0, 1},     // within reach: created
        {95.9, 0, 1},   // kept up to reach + 16
        {96.1, 0, 0},   // removed
        {90, 0, 0},     // not created again beyond reach
        {0, 90, 0},     // height counts
        {10, 79.0, 1},  // within reach in three dimensions
    };
    for (const Step& st : steps) {
        move(2300 - st.dx, 2060, st.height);
        s->force_collision_update();
        EXPECT_EQ(bodies(), st.expect) << st.dx << " " << st.height;
        EXPECT_EQ(physics.body_count(), st.expect);
    }
    const std::string id = CollisionStreamer::body_id("18_16", 0);
    EXPECT_EQ(id, "18_16/0");
    auto* body = s->find_child_as<CollisionBody>(CollisionStreamer::body_name(id));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->name(), "Col_18_16_0");
    EXPECT_EQ(body->model(), "floor");
    EXPECT_EQ(physics.body_layer(body->body()), LAYER_WORLD);
    EXPECT_EQ(physics.body_mask(body->body()), 0u);
    EXPECT_EQ(s->collision().shape_users("floor"), 1);
    // A ray down onto the floor hits the body.
    const glm::vec3 at = vel::test::at_grid(2300, 2060);
    auto hit = physics.ray_cast(at + glm::vec3(1, 50, 1), at + glm::vec3(1, -50, 1));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-3f);
    EXPECT_EQ(hit->user.ptr, body);
}

// A spent budget leaves new bodies for the next update and keeps the ones there are.
TEST_F(Collision, SpentBudgetDefersNewBodies) {
    city_with_floor();
    start({}, &physics);
    CollisionStreamer col(&physics, WorkerPool::shared());
    Node3D parent("Parent");
    const std::string key = "18_16";
    const std::vector<CollisionItem> items = {
        {"floor", Transform3D(vel::test::at_grid(2300, 2060)), 8.0f},
        {"floor", Transform3D(vel::test::at_grid(2400, 2060)), 8.0f}};
    const CollisionCell cells[] = {{&key, &items, std::nullopt, 0.0f}};
    const StepClock clock = [] { return uint64_t(0); };
    const FrameBudget spent(clock, 0.0);

    EXPECT_TRUE(col.update(vel::test::at_grid(2300, 2060), cells, parent, true));
    EXPECT_EQ(col.body_count(), 1u);  // the second is 100 m away
    EXPECT_FALSE(col.update(vel::test::at_grid(2350, 2060), cells, parent, false, &spent));
    EXPECT_EQ(col.body_count(), 1u);
    EXPECT_TRUE(col.has_body("18_16/0"));
    EXPECT_TRUE(col.update(vel::test::at_grid(2350, 2060), cells, parent, false));
    EXPECT_EQ(col.body_count(), 2u);
    EXPECT_EQ(col.shape_users("floor"), 2);
    // Out of reach: with the budget spent the bodies stay until an update with budget left.
    EXPECT_FALSE(col.update(vel::test::at_grid(2700, 2060), cells, parent, false, &spent));
    EXPECT_EQ(col.body_count(), 2u);
    EXPECT_TRUE(col.update(vel::test::at_grid(2700, 2060), cells, parent, false));
    EXPECT_EQ(col.body_count(), 0u);
}

// A cell handed with its square's bounds is passed over when the square is beyond reach, and
// keeps and drops exactly the bodies it would without them.
TEST_F(Collision, CellBoundsChangeNothing) {
    city_with_floor();
    start({}, &physics);
    const std::string key = "18_16";
    const std::vector<CollisionItem> items = {
        {"floor", Transform3D(vel::test::at_grid(2300, 2060)), 8.0f}};
    const CollisionCell plain[] = {{&key, &items, std::nullopt, 0.0f}};
    const CollisionCell bounded[] = {{&key, &items, glm::dvec2(2250.0, 2000.0), 8.0f}};
    CollisionStreamer a(&physics, WorkerPool::shared()), b(&physics, WorkerPool::shared());
    Node3D pa("A"), pb("B");
    struct Step {
        double gx;
        size_t bodies;
    } steps[] = {
        {2300, 1},  // on it
        {2375, 1},  // 75 m: within 72 + 8
        {2395, 1},  // 95 m: kept within the 16 m margin
        {2500, 0},  // gone
        {2350, 1},  // back
        {3000, 0},  // the square far beyond reach
    };
    for (const Step& st : steps) {
        a.update(vel::test::at_grid(st.gx, 2060), plain, pa, true);
        b.update(vel::test::at_grid(st.gx, 2060), bounded, pb, true);
        EXPECT_EQ(a.body_count(), st.bodies) << st.gx;
        EXPECT_EQ(b.body_count(), st.bodies) << st.gx;
    }
}

TEST_F(Collision, RegularUpdateDecodesOnWorkers) {
    city_with_floor();
    city.place("floor", 2320, 2060);  // a second instance shares the shape
    move(2300, 2060);
    start({}, &physics);
    settle();
    EXPECT_EQ(bodies(), 0u);  // the regular update has not run yet
    frame(0.2);               // starts the decoding task
    EXPECT_EQ(bodies(), 0u);
    for (int i = 0; i < 200 && bodies() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frame(0.2);
    }
    EXPECT_EQ(bodies(), 2u);
    EXPECT_EQ(s->collision().shape_count(), 1u);
    EXPECT_EQ(s->collision().shape_users("floor"), 2);

    // Unloading the cell removes its bodies at once, and the unused shape goes.
    move(6000, 2060);
    frame();
    EXPECT_FALSE(s->is_loaded("18_16"));
    EXPECT_EQ(bodies(), 0u);
    EXPECT_EQ(physics.body_count(), 0u);
    EXPECT_EQ(s->collision().shape_count(), 0u);
}

TEST_F(Collision, BrokenCollisionFiles) {
    city_with_floor();
    city.flat("short", 8.0f);
    city.collision["short"] = {{"radius", 8.0}};
    world::CollisionData c;
    c.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    c.triangles = {{0, 1, 2}, {0, 2, 1}};
    const std::string bytes = world::write_collision(c);
    city.file("collision/short.ktc", bytes.substr(0, bytes.size() - 4));
    city.place("short", 2290, 2060);
    city.flat("absent", 8.0f);
    city.collision["absent"] = {{"radius", 8.0}};
    city.place("absent", 2280, 2060);
    // Indices outside the vertex list collapse to the origin instead of failing the file.
    city.flat("odd", 8.0f);
    city.collision["odd"] = {{"radius", 8.0}};
    c.triangles = {{0, 1, 7}, {0, -1, 2}};
    city.file("collision/odd.ktc", world::write_collision(c));
    city.place("odd", 2270, 2060);
    move(2300, 2060);
    testing::internal::CaptureStdout();
    start({}, &physics);
    settle();
    EXPECT_EQ(decode_collision_shape("short"), nullptr);
    EXPECT_EQ(decode_collision_shape("absent"), nullptr);
    ShapeRef odd = decode_collision_shape("odd");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->triangle_count(), 2u);
    s->force_collision_update();
    EXPECT_EQ(bodies(), 2u);  // floor and odd
    // A failed decode is tried again: still nothing, nothing cached.
    s->force_collision_update();
    EXPECT_EQ(bodies(), 2u);
    EXPECT_EQ(s->collision().shape_users("short"), -1);
    // Named in the log once each, however often they are tried.
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : {"[stream] collision/short.ktc: cut short or damaged, left out",
                             "[stream] collision/absent.ktc: missing, left out"}) {
        const size_t at = out.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << out;
        EXPECT_EQ(out.find(line, at + 1), std::string::npos) << line << "\n" << out;
    }
}

TEST_F(Collision, ChangeToBigRemovesBodies) {
    city.flat("mall", 70.0f);  // big, size class "_M"
    city.collider("mall", 8.0f);
    city.place("mall", 2300, 2060);
    move(2300, 2060);
    start(quality("high"), &physics);
    far->built = true;
    far->keys = {"0_0"};
    settle();
    s->force_collision_update();
    EXPECT_EQ(bodies(), 1u);
    move(2300 - 560, 2060);  // 510 - 70 = 440 > 430: beyond the detailed distance
    frame();
    EXPECT_EQ(s->wanted_level("18_16_M"), CellLevel::Big);
    EXPECT_EQ(bodies(), 0u);
    settle();
    EXPECT_EQ(s->loaded_level("18_16_M"), CellLevel::Big);
    s->force_collision_update();
    EXPECT_EQ(bodies(), 0u);  // big cells have no collision
}

// Unloading a cell takes out every body it still has, also after updates removed some of them.
TEST_F(Collision, UnloadTakesTheCellsRemainingBodies) {
    city.flat("post", 1.0f);
    city.collider("post", 1.0f);
    for (double x : {2260.0, 2300.0, 2340.0})
        city.place("post", x, 2060);
    move(2300, 2060);
    start({}, &physics);
    settle();
    ASSERT_TRUE(s->is_loaded("18_16"));
    s->force_collision_update();
    EXPECT_EQ(bodies(), 3u);
    move(2350, 2060);  // the post at 2260 is 90 m away, beyond 72 + 1 + 16
    s->force_collision_update();
    EXPECT_EQ(bodies(), 2u);
    move(2340 + 600, 2060);  // the cell is beyond the detailed distance
    frame();
    EXPECT_FALSE(s->is_loaded("18_16"));
    EXPECT_EQ(bodies(), 0u);
    EXPECT_EQ(physics.body_count(), 0u);
}

}  // namespace

namespace {

TEST(CollisionInTree, LeavingTheTreeTakesBodiesOut) {
    vel::test::CityFixture city;
    city.flat("floor", 8.0f);
    city.collider("floor", 8.0f);
    city.place("floor", 2300, 2060);
    city.write();
    Args::set(std::vector<std::string>{});
    PhysicsWorld physics;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node3D>("Root"));
    Node3D* walker = root->add(std::make_unique<Node3D>("Player"));
    walker->set_global_position(vel::test::at_grid(2300, 2060));
    auto* streamer = root->add(std::make_unique<WorldStreamer>(&physics));
    streamer->setup(walker);
    for (int i = 0; i < 100 && streamer->loaded_tile_count() == 0; ++i) {
        streamer->wait_for_batch();
        tree.process(0.016);
    }
    streamer->force_collision_update();
    ASSERT_EQ(physics.body_count(), 1u);
    // A body removed while in the tree goes from the world at once, its node after the frame.
    walker->set_global_position(vel::test::at_grid(2300, 2060, 200.0f));
    streamer->force_collision_update();
    EXPECT_EQ(physics.body_count(), 0u);
    EXPECT_TRUE(streamer->find_child("Col_18_16_0"));
    tree.flush_deletions();
    EXPECT_FALSE(streamer->find_child("Col_18_16_0"));

    walker->set_global_position(vel::test::at_grid(2300, 2060));
    streamer->force_collision_update();
    ASSERT_EQ(physics.body_count(), 1u);
    tree.set_root(nullptr);
    EXPECT_EQ(physics.body_count(), 0u);
}

}  // namespace

// Decoding runs at most MAX_COL_TASKS files at a time, so a ring of new shapes never takes
// every worker from the cells; every body still arrives.
TEST_F(Collision, DecodingTasksStayWithinTheLimit) {
    for (int i = 0; i < 6; ++i) {
        const std::string name = fmt::format("floor{}", i);
        city.flat(name, 8.0f);
        city.collider(name, 8.0f);
        city.place(name, 2300 + 10 * i, 2060);  // all within the 72 m reach
    }
    move(2300, 2060);
    start({}, &physics);
    settle();
    size_t most = 0;
    for (int i = 0; i < 400 && bodies() < 6; ++i) {
        frame(0.2);
        most = std::max(most, s->collision().pending_tasks());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(bodies(), 6u);
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, size_t(streaming::MAX_COL_TASKS));
}
