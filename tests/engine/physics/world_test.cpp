#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/physics/character_body.h"
#include "engine/physics/spring_arm.h"
#include "physics_fixture.h"

namespace vel {
namespace {

using test::Soup;

TEST(PhysicsWorld, RaysRespectLayersExclusionsAndHandles) {
    PhysicsWorld w;
    Soup near_box, far_box;
    test::add_box(near_box, {-1, -1, 4}, {1, 1, 5});
    test::add_box(far_box, {-1, -1, 9}, {1, 1, 10});
    int tag = 0;
    BodyId a = test::add_static(w, near_box, LAYER_DEFAULT, {7, &tag});
    BodyId b = test::add_static(w, far_box, 1u << 3, {8, nullptr});
    const glm::vec3 from{0, 0, 0}, to{0, 0, 20};

    struct Case {
        const char* name;
        uint32_t mask;
        bool exclude_a;
        float z;  // expected hit, 0 for none
        uint64_t id;
    };
    const Case cases[] = {
        {"all layers", ALL_LAYERS, false, 4, 7},
        {"world only", LAYER_DEFAULT, false, 4, 7},
        {"other layer only", 1u << 3, false, 9, 8},
        {"player layer only", LAYER_OTHER, false, 0, 0},
        {"near excluded", ALL_LAYERS, true, 9, 8},
        {"near excluded, world only", LAYER_DEFAULT, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BodyId ex[] = {a};
        QueryFilter f{c.mask,
                      c.exclude_a ? std::span<const BodyId>(ex) : std::span<const BodyId>()};
        auto hit = w.ray_cast(from, to, f);
        if (c.z == 0) {
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->point.z, c.z, 1e-3f);
        EXPECT_NEAR(hit->fraction, c.z / 20.0f, 1e-4f);
        EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);  // faces the ray's origin
        EXPECT_EQ(hit->user.id, c.id);
        EXPECT_EQ(hit->body, c.id == 7 ? a : b);
    }
    EXPECT_EQ(w.ray_cast(from, to)->user.ptr, &tag);
    // From behind the mesh the normal still faces the ray.
    EXPECT_NEAR(w.ray_cast({0, 0, 7}, {0, 0, 0})->normal.z, 1.0f, 1e-4f);

    // Removing a body: rays pass, its stale handle does nothing, a new body gets a new handle.
    EXPECT_TRUE(w.remove_body(a));
    EXPECT_FALSE(w.remove_body(a));
    EXPECT_FALSE(w.has_body(a));
    w.set_body_transform(a, Transform3D(glm::vec3(5)));
    EXPECT_EQ(w.ray_cast(from, to)->body, b);
    BodyId c = test::add_static(w, near_box);
    EXPECT_EQ(c.index, a.index);
    EXPECT_NE(c, a);
    EXPECT_FALSE(w.has_body(a));
    EXPECT_EQ(w.body_count(), 2u);
}

TEST(PhysicsWorld, ShapesBuiltOnWorkersAreSharedByBodies) {
    std::vector<ShapeRef> shapes(4);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < shapes.size(); ++i)
        workers.emplace_back([&shapes, i] {
            Soup s;
            for (int k = 0; k < 50; ++k)  // a row of small boxes
                test::add_box(s, {float(k) * 2, 0, 0}, {float(k) * 2 + 1, float(i + 1), 1});
            shapes[i] = CollisionShape::triangle_soup(s);
        });
    for (auto& t : workers)
        t.join();

    PhysicsWorld w;
    for (auto& s : shapes) {
        ASSERT_TRUE(s);
        EXPECT_EQ(s->triangle_count(), 50u * 12u);
    }
    // One shape, many bodies: each at its own transform, the shape shared, not copied.
    std::vector<BodyId> bodies;
    for (int i = 0; i < 5; ++i) {
        StaticBodyDesc d;
        d.shape = shapes[2];
        d.transform = Transform3D(glm::vec3(0, 0, i * 10.0f));
        bodies.push_back(w.add_static_body(d));
    }
    EXPECT_EQ(shapes[2].use_count(), 6);
    for (int i = 0; i < 5; ++i) {
        auto hit = w.ray_cast({0.5f, 10, i * 10.0f + 0.5f}, {0.5f, -1, i * 10.0f + 0.5f});
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->point.y, 3.0f, 1e-3f);
        EXPECT_EQ(hit->body, bodies[size_t(i)]);
    }
    for (BodyId b : bodies)
        w.remove_body(b);
    EXPECT_EQ(shapes[2].use_count(), 1);

    // Broken input gives no shape rather than a crash.
    const glm::vec3 v[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const uint32_t bad[] = {0, 1, 3};
    EXPECT_FALSE(CollisionShape::triangle_mesh(v, bad));
    EXPECT_FALSE(CollisionShape::triangle_soup(std::span<const glm::vec3>(v, 2)));
    EXPECT_FALSE(w.add_static_body(StaticBodyDesc{}).valid());
}

TEST(PhysicsWorld, ShapeCastReportsFractionAndNormal) {
    PhysicsWorld w;
    Soup s;
    test::add_floor(s, 10);
    test::add_box(s, {-5, 0, -6}, {5, 4, -5});  // wall face at z = -5
    test::add_static(w, s);
    auto sphere = CollisionShape::sphere(0.5f);
    auto hit = w.shape_cast(*sphere, Transform3D(glm::vec3(0, 2, 0)), {0, 0, -10});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->fraction, 0.45f, 0.01f);
    EXPECT_NEAR(hit->normal.z, 1.0f, 0.01f);
    EXPECT_FALSE(
        w.shape_cast(*sphere, Transform3D(glm::vec3(0, 2, 0)), {0, 0, -10}, {LAYER_OTHER}));
    auto down = w.sphere_cast(0.25f, {2, 3, 0}, {0, -5, 0});
    ASSERT_TRUE(down);
    EXPECT_NEAR(down->fraction, (3 - 0.25f) / 5, 0.01f);
    EXPECT_NEAR(down->normal.y, 1.0f, 0.01f);
}

TEST(PhysicsWorld, RigidBodiesFallRestFreezeAndTakeImpulses) {
    PhysicsWorld w;
    w.set_gravity({0, -9.8f, 0});
    Soup s;
    test::add_floor(s, 50);
    test::add_static(w, s);
    RigidBodyDesc d;
    d.shape = CollisionShape::box({0.5f, 0.5f, 0.5f});
    d.mass = 10;
    d.transform = Transform3D(glm::vec3(0, 3, 0));
    d.center_of_mass = {0, -0.2f, 0};
    d.continuous = true;
    d.angular_damping = 0.5f;
    BodyId box = w.add_rigid_body(d);
    ASSERT_TRUE(box.valid());
    RigidBodyDesc massless = d;
    massless.mass = 0;
    EXPECT_FALSE(w.add_rigid_body(massless).valid());

    for (int i = 0; i < 180; ++i)
        w.step(1.0f / 60);
    // The model transform, not the centre of mass: the box rests with its origin 0.5 up.
    EXPECT_NEAR(w.body_transform(box).origin.y, 0.5f, 0.05f);
    EXPECT_LT(glm::length(w.linear_velocity(box)), 0.05f);

    // A character overlapping it on the player layer (not on the box's mask) does not push it
    // (as a player seated inside a car must not).
    CharacterBody seated(w, {}, {0, 0, 0});
    seated.set_layer(0, LAYER_DEFAULT);
    CharacterBody beside(w, {}, {0.6f, 0, 0});
    glm::vec3 rest = w.body_transform(box).origin;
    for (int i = 0; i < 60; ++i)
        w.step(1.0f / 60);
    EXPECT_LT(glm::length(w.body_transform(box).origin - rest), 1e-3f);

    // An off-centre impulse moves and spins it.
    w.apply_impulse(box, {0, 0, 20}, w.body_transform(box).origin + glm::vec3(0, 0.4f, 0));
    w.step(1.0f / 60);
    EXPECT_GT(w.linear_velocity(box).z, 1.0f);
    EXPECT_GT(std::abs(w.angular_velocity(box).x), 0.5f);

    // Frozen in mid-air it stays put, and still blocks rays; thawed it falls again.
    w.set_body_transform(box, Transform3D(glm::vec3(3, 5, 3)));
    w.set_frozen(box, true);
    for (int i = 0; i < 30; ++i)
        w.step(1.0f / 60);
    EXPECT_NEAR(w.body_transform(box).origin.y, 5.0f, 1e-4f);
    EXPECT_TRUE(w.ray_cast({3, 10, 3}, {3, 0, 3}).has_value());
    w.set_frozen(box, false);
    for (int i = 0; i < 30; ++i)
        w.step(1.0f / 60);
    EXPECT_LT(w.body_transform(box).origin.y, 4.0f);

    // A pushing force accelerates it.
    w.set_body_transform(box, Transform3D(glm::vec3(0, 0.55f, 0)));
    w.set_linear_velocity(box, {});
    for (int i = 0; i < 60; ++i) {
        w.apply_central_force(box, {0, 0, -400});
        w.step(1.0f / 60);
    }
    EXPECT_LT(w.linear_velocity(box).z, -1.0f);
}

TEST(SpringArm, ShortensInFrontOfAWallAndIgnoresGivenBodies) {
    PhysicsWorld w;
    Soup s;
    test::add_floor(s, 20);
    test::add_static(w, s);
    CharacterBody player(w);  // the arm starts inside the player's own capsule
    const BodyId self[] = {player.body()};
    const glm::vec3 pivot{0, 1.55f, 0}, back{0, 0, 1};
    QueryFilter world_only{LAYER_DEFAULT, self};

    EXPECT_FLOAT_EQ(spring_arm_length(w, pivot, back, 4.6f, 0.35f, 0.2f, world_only), 4.6f);

    Soup wall;
    test::add_box(wall, {-5, 0, 2.5f}, {5, 4, 3});
    BodyId wall_id = test::add_static(w, wall);
    // Ray arm: the hit distance less the margin. Sphere arm: the sphere's contact less it.
    EXPECT_NEAR(spring_arm_length(w, pivot, back, 4.6f, 0.35f, 0.0f, world_only), 2.15f, 1e-3f);
    EXPECT_NEAR(spring_arm_length(w, pivot, back, 4.6f, 0.35f, 0.2f, world_only), 1.95f, 0.01f);
    // Another body in the way (a second character behind the player) counts unless ignored.
    CharacterBody other(w, {}, {0, 0, 1.2f});
    QueryFilter everything{ALL_LAYERS, self};
    // The ray meets its top half sphere 0.328 m before its axis: 1.2 - 0.328 - 0.35.
    EXPECT_NEAR(spring_arm_length(w, pivot, back, 4.6f, 0.35f, 0.0f, everything), 0.522f, 2e-3f);
    const BodyId both[] = {player.body(), other.body()};
    EXPECT_NEAR(spring_arm_length(w, pivot, back, 4.6f, 0.35f, 0.0f, {ALL_LAYERS, both}), 2.15f,
                1e-3f);
    // A wall closer than the margin: the arm folds to zero, never negative.
    w.set_body_transform(wall_id, Transform3D(glm::vec3(0, 0, -2.3f)));
    EXPECT_FLOAT_EQ(spring_arm_length(w, pivot, back, 4.6f, 0.35f, 0.0f, world_only), 0.0f);

    // The node: children go to the reached length along the arm's +z.
    SpringArm3D arm("Arm", &w);
    arm.spring_length = 4.6f;
    arm.margin = 0.35f;
    arm.probe_radius = 0.0f;
    arm.excluded = {player.body()};
    arm.set_position(pivot);
    Node3D* cam = arm.emplace<Node3D>("Camera");
    w.set_body_transform(wall_id, Transform3D(glm::vec3(0, 0, -1.0f)));  // face at z = 1.5
    arm.update();
    EXPECT_NEAR(arm.current_length(), 1.15f, 1e-3f);
    EXPECT_NEAR(cam->global_position().z, 1.15f, 1e-3f);
}

}  // namespace
}  // namespace vel
