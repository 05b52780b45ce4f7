// The driving rules case by case, the car files (the generated demo car and broken ones) and
// the car HUD's touch map.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "engine/core/node.h"
#include "engine/os/files.h"
#include "engine/physics/physics_world.h"
#include "game/vehicles/car_hud.h"
#include "game/vehicles/car_model.h"
#include "game/vehicles/drive_rules.h"
#include "game/vehicles/headlights.h"
#include "game/vehicles/vehicle.h"
#include "tests/game/vehicles/car_res.h"
#include "tests/game/vehicles/flat_floor.h"

using namespace vel;

TEST(DriveRules, ForcesFromPedals) {
    struct Case {
        const char* what;
        drive::Inputs in;
        float v;
        float force, brake;
    };
    const float fade50 = 5200.0f * (1.0f - 50.0f / 175.0f);
    const Case cases[] = {
        {"full throttle at rest", {1, 0, 0, false}, 0.0f, 5200, 0},
        {"throttle fades with speed", {1, 0, 0, false}, 50.0f / 3.6f, fade50, 0},
        {"no force at top speed", {1, 0, 0, false}, 175.0f / 3.6f, 0, 0},
        {"throttle brakes rolling backwards", {0.5f, 0, 0, false}, -2.0f, 0, 20},
        {"brake pedal brakes forwards", {0, 1, 0, false}, 5.0f, 0, 40},
        {"brake pedal reverses at rest", {0, 1, 0, false}, 0.0f, -2860, 0},
        {"reverse fades out at 40 km/h", {0, 1, 0, false}, -40.0f / 3.6f, 0, 0},
        {"both pedals moving: drive and full brake",
         {1, 1, 0, false},
         5.0f,
         5200.0f * (1.0f - 18.0f / 175.0f),
         40},
        {"both pedals at rest: reverse wins", {1, 1, 0, false}, 0.0f, -2860, 0},
        {"handbrake holds at least 24", {0, 0, 0, true}, 0.0f, 0, 24},
        {"handbrake under a full brake", {0, 1, 0, true}, 5.0f, 0, 40},
    };
    for (const Case& c : cases) {
        drive::Forces f = drive::forces(c.in, c.v);
        EXPECT_NEAR(f.force, c.force, 1.0f) << c.what;
        EXPECT_NEAR(f.brake, c.brake, 1e-3f) << c.what;
    }
}

TEST(DriveRules, SteeringGearsAndLights) {
    EXPECT_FLOAT_EQ(drive::steer_lock(0), 0.6f);
    EXPECT_NEAR(drive::steer_lock(65), 0.37f, 1e-4f);
    EXPECT_FLOAT_EQ(drive::steer_lock(130), 0.14f);
    EXPECT_FLOAT_EQ(drive::steer_lock(200), 0.14f);
    // Out at 3.2 rad/s, back at 5.0 rad/s.
    EXPECT_NEAR(drive::steer_toward(0.0f, 0.6f, 0.1f), 0.32f, 1e-5f);
    EXPECT_NEAR(drive::steer_toward(0.6f, 0.0f, 0.1f), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(drive::steer_toward(0.1f, 0.12f, 0.1f), 0.12f);

    struct GearCase {
        float kmh;
        float throttle;
        int gear;
    };
    const GearCase gears[] = {{0.5f, 0, 0}, {0.5f, 1, 1}, {21.9f, 1, 1}, {22, 1, 2},
                              {42, 0, 3},   {66, 1, 4},   {95, 1, 5},    {140, 1, 5}};
    for (const GearCase& g : gears)
        EXPECT_EQ(drive::gear(g.kmh / 3.6f, g.throttle), g.gear) << g.kmh;
    EXPECT_EQ(drive::gear(-0.6f, 0), -1);

    EXPECT_FLOAT_EQ(drive::tail_light_strength(24, false), 3.0f);  // parked: handbrake
    EXPECT_FLOAT_EQ(drive::tail_light_strength(0, true), 0.8f);
    EXPECT_FLOAT_EQ(drive::tail_light_strength(0, false), 0.0f);
    EXPECT_FLOAT_EQ(drive::head_light_strength(true), 2.5f);
}

TEST(CarFiles, DemoCarLoadsWithEveryPartAndRole) {
    test::use_car_res();
    clear_car_caches();
    CarModelRef m = load_car_model("gol");
    ASSERT_TRUE(m);
    ASSERT_FALSE(m->parts.empty());
    EXPECT_FALSE(m->wheel.empty());
    std::set<std::string> roles;
    for (const auto& p : m->parts)
        for (const auto& s : p.surfaces)
            roles.insert(s.role);
    for (const char* r : {"paint1", "glass", "hlight", "tlight", "chrome", "black"})
        EXPECT_TRUE(roles.count(r)) << r;
    EXPECT_NEAR(m->layout.wheel_radius, 0.31f, 1e-4f);
    EXPECT_LT(m->layout.wheels[0].x, 0);  // left
    EXPECT_LT(m->layout.wheels[0].z, 0);  // front
    // Paint materials are shared per colour; the lights are each car's own.
    const glm::vec4 grey(0.8f);
    EXPECT_EQ(car_material("paint1", {1, 0, 0}, grey), car_material("paint1", {1, 0, 0}, grey));
    EXPECT_NE(car_material("paint1", {1, 0, 0}, grey), car_material("paint1", {0, 0, 1}, grey));

    PhysicsWorld w;
    Vehicle a(w, m, DEFAULT_PAINT), b(w, m, DEFAULT_PAINT);
    EXPECT_NEAR(a.ground_drop, 0.35f + 0.31f, 1e-4f);
    EXPECT_EQ(a.wheel_count(), 4u);
    EXPECT_NE(a.find_child("body"), nullptr);
    EXPECT_NE(a.find_child("steering_wheel", true), nullptr);
    auto light_of = [](Vehicle& v) {
        auto* mi = dynamic_cast<MeshInstance3D*>(v.find_child("hlight", true));
        return mi ? mi->material_override : nullptr;
    };
    ASSERT_TRUE(light_of(a));
    EXPECT_NE(light_of(a), light_of(b));
}

TEST(CarFiles, BrokenFilesRenderWhatExists) {
    const std::string res = test::use_car_res();
    clear_car_caches();
    // A model whose wheel dummy and one part are missing still makes a four-wheeled car.
    const std::string dir = res + "vehicles/broken/";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(res + "vehicles/gol/body.ktm", dir + "body.ktm",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(os::write_file(dir + "broken.json",
                               R"({"bounds": {"min": [-0.9, -0.7, -2], "max": [0.9, 0.8, 2]},
        "parts": {"body": {"pivot": [0, 0, 0]}, "spoiler": {"pivot": [0, 1, 1]}, "wheel": {}},
        "dummies": {"wheel_lf_dummy": [-0.7, -0.35, -1.2], "wheel_rf_dummy": [0.7, -0.35, -1.2],
                    "wheel_lb_dummy": [-0.7, -0.35, 1.2]}})"));
    CarModelRef m = load_car_model("broken");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->parts.size(), 1u);  // the spoiler's file is missing
    EXPECT_TRUE(m->wheel.empty());
    EXPECT_GT(m->layout.wheels[3].x, 0.0f);  // taken from the bounds
    EXPECT_GT(m->layout.wheels[3].z, 0.0f);
    PhysicsWorld w;
    Vehicle v(w, m, DEFAULT_PAINT);
    EXPECT_EQ(v.wheel_count(), 4u);

    // Layouts that cannot make a car, and names that are not folders.
    for (const char* text : {"", "[1, 2]", "{\"parts\": {}, \"dummies\": {}}",
                             "{\"bounds\": {\"min\": [0, 0], \"max\": [1, 1, 1]}, \"parts\": {}, "
                             "\"dummies\": {}}"})
        EXPECT_FALSE(parse_car_layout(text)) << text;
    EXPECT_FALSE(load_car_model("nonexistent"));
    EXPECT_FALSE(load_car_model("../gol"));
    EXPECT_FALSE(load_car_model(""));
    EXPECT_FALSE(Vehicle::create(w, "nonexistent"));
    // A part file cut short is left out, never read past its end.
    auto bytes = os::read_file(res + "vehicles/gol/body.ktm");
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(os::write_file(dir + "body.ktm", bytes->substr(0, bytes->size() / 2)));
    clear_car_caches();
    m = load_car_model("broken");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->parts.empty());
}

TEST(CarHudTouch, HitMapAndHeldControls) {
    const glm::vec2 s(1280, 720);
    EXPECT_EQ(CarHud::hit({1180, 720 - 250 - 10}, s), CarHud::GAS);  // 10 px outside
    EXPECT_EQ(CarHud::hit({1280 - 160 - 13, 720 - 40}, s), CarHud::BRAKE);
    EXPECT_EQ(CarHud::hit({1180, 720 - 250 - 13}, s), CarHud::NONE);
    EXPECT_EQ(CarHud::hit({640, 360}, s), CarHud::NONE);
    EXPECT_EQ(CarHud::hit({1280 - 50, 200}, s), CarHud::EXIT);
    // Where pads overlap in their margins the earlier control wins.
    EXPECT_EQ(CarHud::hit({202, 600}, s), CarHud::LEFT);
    // Every mirror shows its slice of the rear picture flipped left to right, as a mirror
    // does: the centre one from u 0.68 at its left edge to 0.32 at its right, and only rows
    // 0.12 to 0.88 of the picture.
    const struct {
        float u_left, u_right;
    } slices[] = {{0.68f, 0.32f}, {1.0f, 0.72f}, {0.28f, 0.0f}};
    for (size_t m = 0; m < 3; ++m) {
        const CarHud::MirrorShape& shape = CarHud::mirror_shapes()[m];
        ASSERT_EQ(shape.points.size(), shape.uvs.size());
        size_t lo = 0, hi = 0;
        float v_lo = 1, v_hi = 0;
        for (size_t i = 0; i < shape.points.size(); ++i) {
            if (shape.points[i].x < shape.points[lo].x) lo = i;
            if (shape.points[i].x > shape.points[hi].x) hi = i;
            v_lo = std::min(v_lo, shape.uvs[i].y);
            v_hi = std::max(v_hi, shape.uvs[i].y);
        }
        EXPECT_NEAR(shape.uvs[lo].x, slices[m].u_left, 1e-3f) << m;
        EXPECT_NEAR(shape.uvs[hi].x, slices[m].u_right, 1e-3f) << m;
        EXPECT_NEAR(v_lo, 0.12f, 1e-3f) << m;
        EXPECT_NEAR(v_hi, 0.88f, 1e-3f) << m;
    }

    test::use_car_res();
    PhysicsWorld w;
    std::unique_ptr<Vehicle> car = Vehicle::create(w);
    ASSERT_TRUE(car);
    CarHud hud;
    hud.set_size(s);
    EXPECT_FALSE(hud.touch_press(0, {100, 600}));  // hidden: nothing
    hud.attach(car.get());
    EXPECT_TRUE(hud.mirror_view());
    ASSERT_TRUE(hud.touch_press(0, {100, 600}));  // left
    ASSERT_TRUE(hud.touch_press(1, {290, 600}));  // right too: no steering
    EXPECT_EQ(car->steer_in, 0.0f);
    hud.touch_release(1);
    EXPECT_EQ(car->steer_in, 1.0f);
    // A finger sliding from the throttle onto the brake switches; onto empty screen it keeps.
    hud.touch_press(2, {1200, 600});
    EXPECT_EQ(car->throttle, 1.0f);
    hud.touch_drag(2, {1050, 650});
    EXPECT_EQ(car->throttle, 0.0f);
    EXPECT_EQ(car->brake_in, 1.0f);
    hud.touch_drag(2, {640, 300});
    EXPECT_EQ(car->brake_in, 1.0f);
    hud.touch_release(2);
    EXPECT_EQ(car->brake_in, 0.0f);
    // "FAROL" twice leaves the lights as they were; "SAIR" raises the event.
    const bool lights = car->lights_on;
    hud.touch_press(3, {1280 - 47, 279});
    EXPECT_NE(car->lights_on, lights);
    hud.touch_press(3, {1280 - 47, 279});
    EXPECT_EQ(car->lights_on, lights);
    int exits = 0;
    hud.exit_pressed.connect([&] {
        ++exits;
        hud.detach();
    });
    EXPECT_TRUE(hud.touch_press(4, {1280 - 47, 209}));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(hud.is_visible());
    EXPECT_FALSE(hud.mirror_view());
    EXPECT_FALSE(hud.wants_touch({1200, 600}));
}

// Dropped onto a floor from its spawn lift, the car settles upright at its resting height.
TEST(CarOnAFloor, SettlesUprightAtItsRestingHeight) {
    test::use_car_res();
    PhysicsWorld w;
    test::add_flat_floor(w, 50, 5);
    std::unique_ptr<Vehicle> car = Vehicle::create(w);
    ASSERT_TRUE(car);
    car->place({0, car->ground_drop + 0.15f, 0}, 0.0f);
    for (int i = 0; i < 120; ++i) {
        w.step(1.0f / 60.0f);
        car->step(1.0f / 60.0f);
    }
    EXPECT_GT(car->up().y, 0.99f);
    EXPECT_NEAR(car->global_position().y, car->ground_drop, 0.05f);
}

// A frozen car (a remote avatar's) hangs where its owner put it: no ray or box query finds it,
// nothing simulates it, while a live car beside it falls onto the floor.
TEST(CarOnAFloor, FrozenCarIsLooksOnly) {
    test::use_car_res();
    PhysicsWorld w;
    StaticBodyDesc floor;
    floor.shape = CollisionShape::box({50.0f, 0.5f, 50.0f});
    floor.transform = Transform3D(glm::mat3(1.0f), {0, -0.5f, 0});
    w.add_static_body(floor);
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node3D>("Root"));
    auto* frozen = root->add(Vehicle::create(w, "gol", {0.85f, 0.65f, 0.1f}));
    auto* live = root->add(Vehicle::create(w));
    ASSERT_TRUE(frozen && live);
    const size_t bodies = w.body_count();
    frozen->freeze();
    EXPECT_TRUE(frozen->frozen());
    EXPECT_FALSE(frozen->body().valid());
    EXPECT_EQ(w.body_count(), bodies - 1);
    const Transform3D at = Transform3D::from_yaw(3.14159265f, {0, 2.0f, 0});
    frozen->set_global_transform(at);
    live->place({6, 2.0f, 0}, 0.0f);
    for (int i = 0; i < 120; ++i) {
        w.step(1.0f / 60.0f);
        tree.physics_process(1.0f / 60.0f);
    }
    EXPECT_EQ(frozen->global_position(), at.origin);
    EXPECT_NEAR(std::abs(frozen->heading()), 3.14159265f, 1e-4f);
    EXPECT_EQ(frozen->velocity(), glm::vec3(0.0f));
    EXPECT_LT(live->global_position().y, 1.0f);  // the same car unfrozen has dropped
    // Rays through the frozen car reach the floor; no box or shape query finds anything but it.
    for (const glm::vec3& from : {glm::vec3(0, 5, 0), glm::vec3(0.4f, 5, 1)}) {
        auto hit = w.ray_cast(from, from - glm::vec3(0, 10, 0), QueryFilter(ALL_LAYERS));
        ASSERT_TRUE(hit);
        EXPECT_LT(hit->point.y, 0.01f);
    }
    EXPECT_FALSE(w.ray_cast({0, 2, -5}, {0, 2, 5}, QueryFilter(ALL_LAYERS)));  // along the car
    const std::vector<BodyId> in_box =
        w.bodies_in_box({-2, 1, -3}, {2, 3.5f, 3}, QueryFilter(ALL_LAYERS));
    EXPECT_TRUE(in_box.empty());
    const ShapeRef probe = CollisionShape::box({1.0f, 0.5f, 2.0f});
    EXPECT_TRUE(w.penetrations(*probe, at, QueryFilter(ALL_LAYERS)).empty());
}

// The nearest lit cars' headlights become the world's spot lights: two per car, nearest car
// first, four at most; unlit and frozen cars throw no light.
TEST(Headlights, NearestLitCarsLightTheRoad) {
    test::use_car_res();
    PhysicsWorld w;
    struct Car {
        float x;
        bool lit, frozen;
    } setup[] = {
        {2, false, false}, {40, true, false}, {5, true, false}, {20, true, false}, {3, true, true}};
    std::vector<std::unique_ptr<Vehicle>> owned;
    std::vector<Vehicle*> cars = {nullptr};
    for (const Car& c : setup) {
        owned.push_back(Vehicle::create(w));
        ASSERT_TRUE(owned.back());
        owned.back()->place({c.x, 1.0f, 0.0f}, 0.0f);  // facing -z
        owned.back()->lights_on = c.lit;
        if (c.frozen) owned.back()->freeze();
        cars.push_back(owned.back().get());
    }
    const std::vector<HeadlightSpot> spots = headlight_spots(cars, {0, 1, 0});
    ASSERT_EQ(spots.size(), 4u);
    const glm::vec3 at[4] = {{4.51f, 1.075f, -2.0f},
                             {5.49f, 1.075f, -2.0f},
                             {19.51f, 1.075f, -2.0f},
                             {20.49f, 1.075f, -2.0f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_LT(glm::distance(spots[size_t(k)].position, at[k]), 0.01f) << k;
        EXPECT_LT(spots[size_t(k)].direction.z, -0.98f) << k;  // ahead, dipped to the road
        EXPECT_LT(spots[size_t(k)].direction.y, -0.1f) << k;
    }
    GlobalShaderInputs globals;
    HeadlightLights lights;
    lights.update(cars, {0, 1, 0}, &globals);
    const ShaderValue* n = globals.get("g_spot_count");
    ASSERT_TRUE(n);
    EXPECT_EQ(std::get<float>(*n), 4.0f);
    EXPECT_TRUE(globals.get("g_spots"));
    EXPECT_TRUE(headlight_spots(cars, {500, 1, 0}).empty());  // beyond the reach
    for (Vehicle* v : cars)
        if (v) v->lights_on = false;
    lights.update(cars, {0, 1, 0}, &globals);
    EXPECT_EQ(std::get<float>(*globals.get("g_spot_count")), 0.0f);
}
