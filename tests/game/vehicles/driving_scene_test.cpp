// Cars on the small generated city, with the game root running headless (null renderer):
// parked cars by distance, rest without drift, entering and leaving (round the car when
// boxed in), owned cars, and a calibration drive down a downtown street across two tile
// borders at top speed. The figures of the drive are printed as "[test]" lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <SDL_scancode.h>

#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/os/paths.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_device.h"
#include "engine/ui/button.h"
#include "game/characters/character_body.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/player/player.h"
#include "game/player/touch_controls.h"
#include "game/player/ui_draw.h"
#include "game/root/game_root.h"
#include "game/vehicles/car_hud.h"
#include "game/vehicles/driving.h"
#include "game/world/collision_layers.h"
#include "tests/game/vehicles/car_res.h"
#include "tests/support/test_city.h"

using namespace vel;

namespace {

// The low quality level, as the slower machines run it.
GameOptions low_quality() {
    GameOptions o;
    o.quality = "low";
    return o;
}

constexpr double DT = 1.0 / 60.0;
constexpr float PI = 3.14159265f;
// The downtown street of the drive tests and where on it they start.
constexpr float STREET_Z = 1000.0f, STREET_X0 = -380.0f;

struct Scene {
    std::unique_ptr<RenderDevice> device = RenderDevice::create_null();
    SceneTree tree;
    GameRoot* game = nullptr;
    std::unique_ptr<MainLoop> loop;
    Driving* driving = nullptr;

    Scene() {
        // A returning player: a new one meets the creation screen, which holds the controls.
        if (!Game().has_character()) Game().set_look(Json{{"gender", "male"}});
        game = static_cast<GameRoot*>(
            tree.set_root(std::make_unique<GameRoot>(device.get(), low_quality())));
        game->start();
        loop = std::make_unique<MainLoop>(tree);
        loop->event_source = [](std::vector<InputEvent>&) {};
        driving = game->subsystem<Driving>();
    }
    Player& player() { return *game->player(); }
    // Frames of 1/60 s; paced in real time so the collision tasks on the workers keep up
    // as they would in play.
    void frames(int n, bool paced = false) {
        for (int i = 0; i < n; ++i) {
            auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
            loop->iteration(DT);
            if (paced) std::this_thread::sleep_until(next);
        }
    }
    bool run_until(const std::function<bool()>& done, double seconds = 30) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < until) {
            loop->iteration(DT);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // The ground under a point (the car standing there left out).
    std::optional<glm::vec3> ground(const glm::vec3& at, const Vehicle* car = nullptr) {
        const BodyId self[] = {car ? car->body() : BodyId{}};
        auto hit = game->physics().ray_cast(at + glm::vec3(0, 3, 0), at - glm::vec3(0, 8, 0),
                                            QueryFilter(LAYER_WORLD, self));
        return hit ? std::optional<glm::vec3>(hit->point) : std::nullopt;
    }
    // Moves the player on foot and waits until the collision under it is there.
    bool walk_to(float x, float z) {
        player().teleport({x, 60.0f, z});
        player().velocity() = glm::vec3(0.0f);
        return run_until([&] {
            auto g = game->physics().ray_cast({x, 200, z}, {x, -50, z}, QueryFilter(LAYER_WORLD));
            if (!g) return false;
            player().teleport(g->point + glm::vec3(0, 0.05f, 0));
            return true;
        });
    }
    // On foot at the start of the downtown street, once the whole street around it streamed in.
    bool at_street_start() {
        if (!walk_to(STREET_X0, STREET_Z)) return false;
        frames(120, true);
        return true;
    }
    void press_f() {
        loop->push_event(InputEvent::key_event(SDL_SCANCODE_F, true));
        frames(1);
        loop->push_event(InputEvent::key_event(SDL_SCANCODE_F, false));
    }
};

class DrivingScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::use_car_res();
        ASSERT_EQ(test::generate_small_city(os::user_data_dir() + "assets"), "");
        AssetPath::reset();
        scene = new Scene();
        ASSERT_TRUE(scene->driving);
        ASSERT_TRUE(scene->run_until([] { return scene->game->world_is_ready(); }));
    }
    static void TearDownTestSuite() {
        delete scene;
        scene = nullptr;
    }
    static Scene* scene;
};
Scene* DrivingScene::scene = nullptr;

TEST_F(DrivingScene, ParkedCarsNearTheSpawnRestWithoutDrift) {
    Scene& s = *scene;
    Driving& d = *s.driving;
    EXPECT_EQ(d.name(), "Driving");
    // Spots 3, 4 and 5 lie within 140 m of the spawn (x and z); 0 to 2 do not.
    ASSERT_TRUE(s.run_until([&] { return d.parked.size() >= 3; }));
    for (int i : {3, 4, 5})
        EXPECT_TRUE(d.parked.count(i)) << i;
    for (int i : {0, 1, 2})
        EXPECT_FALSE(d.parked.count(i)) << i;
    s.frames(240);  // settle from the spawn lift
    Vehicle* car = d.parked.at(5);
    const glm::vec3 before = car->global_position();
    s.frames(120);
    const glm::vec3 after = car->global_position();
    logf("[test]", "rest drift over 120 steps: {:.4f} m", glm::distance(before, after));
    EXPECT_LT(glm::distance(before, after), 0.01f);
    auto g = s.ground(after, car);
    ASSERT_TRUE(g);
    logf("[test]", "rest height {:.3f} m (ground_drop {:.3f})", after.y - g->y, car->ground_drop);
    EXPECT_NEAR(after.y - g->y, car->ground_drop, 0.06f);  // no sinking into the road
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(car->wheel(i).in_contact) << i;
    // Driverless: handbrake on, tail lights at 3.0, facing its spot's heading.
    EXPECT_FLOAT_EQ(car->applied().brake, 24.0f);
    EXPECT_FLOAT_EQ(car->tail_light(), 3.0f);
    EXPECT_NEAR(std::remainder(car->heading() - 160.0f * PI / 180.0f, 2 * PI), 0.0f, 0.02f);
}

TEST_F(DrivingScene, EnterWithFAndLeaveOnAFreeSide) {
    Scene& s = *scene;
    Driving& d = *s.driving;
    ASSERT_TRUE(s.run_until([&] { return d.parked.count(5) > 0; }));
    Vehicle* car = d.parked.at(5);
    const glm::vec3 door = car->to_world(Driving::DOOR_POINT);
    ASSERT_TRUE(s.walk_to(door.x, door.z));
    s.frames(2);
    EXPECT_EQ(d.nearest_car(), car);
    EXPECT_TRUE(d.enter_button()->is_visible());
    // Far from every door, no car and no button.
    const glm::vec3 away = car->to_world({-5.5f, 0, 0});
    ASSERT_TRUE(s.walk_to(away.x, away.z));
    s.frames(2);
    EXPECT_EQ(d.nearest_car(), nullptr);
    EXPECT_FALSE(d.enter_button()->is_visible());

    // The dressed figure (made even when no look could be built here).
    Player& p = s.player();
    p.set_look(Json::object());
    auto* figure = dynamic_cast<CharBody*>(p.character);
    ASSERT_NE(figure, nullptr);
    ASSERT_TRUE(s.walk_to(door.x, door.z));
    s.press_f();
    s.frames(30);  // F held down for many frames enters once
    ASSERT_EQ(d.car(), car);
    EXPECT_TRUE(figure->seated());
    EXPECT_EQ(p.meta_bool(Player::META_DRIVING), std::optional<bool>(true));
    EXPECT_FALSE(p.visible());
    EXPECT_FALSE(p.is_processing());
    EXPECT_FALSE(p.controls_enabled);
    EXPECT_TRUE(d.chase_camera()->is_current());
    // Standing still, the chase camera waits 4.9 m behind the car and 1.55 m up.
    const glm::vec3 cam = d.chase_camera()->global_position() - car->global_position();
    EXPECT_NEAR(glm::length(glm::vec2(cam.x, cam.z)), 4.9f, 0.05f);
    EXPECT_NEAR(cam.y, 1.55f, 0.05f);
    EXPECT_LT(glm::dot(glm::normalize(cam), car->forward()), -0.9f);
    // With speed it backs off 0.01 m and widens 0.06 degrees per km/h from 68 degrees, the
    // view no wider past 160 km/h; the height stays.
    struct Speed {
        float kmh, behind, fov;
    } speeds[] = {{0, 4.9f, 68.0f}, {100, 5.9f, 74.0f}, {160, 6.5f, 77.6f}, {250, 7.4f, 77.6f}};
    for (const Speed& sp : speeds) {
        for (int k = 0; k < 600; ++k) {
            car->kmh = sp.kmh;
            d.physics_process(1.0 / 60.0);
        }
        const glm::vec3 off = d.chase_camera()->global_position() - car->global_position();
        EXPECT_NEAR(glm::length(glm::vec2(off.x, off.z)), sp.behind, 0.02f) << sp.kmh;
        EXPECT_NEAR(off.y, 1.55f, 0.02f) << sp.kmh;
        EXPECT_LT(glm::dot(glm::normalize(off), car->forward()), -0.9f) << sp.kmh;
        EXPECT_NEAR(d.chase_camera()->fov, sp.fov, 0.05f) << sp.kmh;
    }
    car->kmh = 0.0f;
    EXPECT_TRUE(d.car_hud()->is_visible());
    EXPECT_EQ(car->driver, &p);
    // The body waits under the car, on the ground.
    EXPECT_LT(
        glm::distance(p.global_position(), car->global_position() - car->up() * car->ground_drop),
        0.05f);

    s.press_f();
    s.frames(2);
    ASSERT_EQ(d.car(), nullptr);
    EXPECT_EQ(p.meta_bool(Player::META_DRIVING), std::optional<bool>(false));
    EXPECT_TRUE(p.visible());
    EXPECT_FALSE(figure->seated());
    EXPECT_TRUE(p.camera->is_current());
    EXPECT_FALSE(d.car_hud()->is_visible());
    EXPECT_EQ(car->driver, nullptr);
    const glm::vec3 local = car->global_transform().inverse().xform(p.global_position());
    EXPECT_LT(local.x, -1.2f);  // the driver's side

    // Walls round the car: out at the first free place of driver's door, other door, behind,
    // in front and the roof, and on the driver's side when every one is blocked.
    auto wall = [&](glm::vec3 at, glm::vec3 half) {
        StaticBodyDesc w;
        w.shape = CollisionShape::box(half);
        w.transform = Transform3D(car->global_transform().basis, car->to_world(at));
        return s.game->physics().add_static_body(w);
    };
    const CarLayout& l = car->layout();
    const glm::vec3 side(0.3f, 1.5f, 2.5f), end(2.5f, 1.5f, 0.3f);
    const float no = 1e6f;
    struct Case {
        glm::vec3 at, half;  // the wall added before this leaving
        glm::vec3 lo, hi;    // where the player then stands, in the car's frame
    } cases[] = {
        {{-1.7f, 0.5f, 0}, side, {1.2f, -no, -no}, {no, no, no}},
        {{1.7f, 0.5f, 0}, side, {-no, -no, l.bounds_max.z}, {no, no, no}},
        {{0, 0.5f, l.bounds_max.z + 0.7f}, end, {-no, -no, -no}, {no, no, l.bounds_min.z}},
        {{0, 0.5f, l.bounds_min.z - 0.7f}, end, {-no, l.bounds_max.y, -no}, {no, no, no}},
        {{0, l.bounds_max.y + 1.2f, 0}, {1.2f, 0.3f, 2.5f}, {-no, -no, -no}, {-1.2f, no, no}},
    };
    std::vector<BodyId> walls;
    for (const Case& c : cases) {
        walls.push_back(wall(c.at, c.half));
        d.enter_car(car);
        ASSERT_TRUE(d.exit_car()) << walls.size();
        EXPECT_EQ(d.car(), nullptr);
        const glm::vec3 at = car->global_transform().inverse().xform(p.global_position());
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(at[k], c.lo[k]) << walls.size() << " axis " << k;
            EXPECT_LT(at[k], c.hi[k]) << walls.size() << " axis " << k;
        }
    }
    for (BodyId w : walls)
        s.game->physics().remove_body(w);
}

// Seated at 1280 x 720, touches on empty screen and where the run button sits reach nothing
// of the on-foot controls; a finger held on the stick while getting in lets go of it.
TEST_F(DrivingScene, OnFootTouchControlsAreOffWhileDriving) {
    Scene& s = *scene;
    Driving& d = *s.driving;
    ASSERT_TRUE(s.run_until([&] { return d.parked.count(5) > 0; }));
    Vehicle* car = d.parked.at(5);
    auto* touch = s.game->subsystem<TouchLayer>();
    ASSERT_NE(touch, nullptr);
    touch->layout({1280, 720});
    auto finger = [&](InputType t, int f, glm::vec2 p) {
        InputEvent e;
        e.type = t;
        e.finger = f;
        e.position = p;
        s.loop->push_event(e);
        s.frames(1);
    };
    Player& p = s.player();
    finger(InputType::TouchPress, 3, {200, 500});
    ASSERT_EQ(touch->controls()->stick_finger(), 3);
    d.enter_car(car);
    ASSERT_EQ(d.car(), car);
    EXPECT_FALSE(touch->controls()->enabled);
    EXPECT_EQ(touch->controls()->stick_finger(), std::nullopt);
    finger(InputType::TouchRelease, 3, {200, 500});

    const float pitch = p.camera_pitch;
    finger(InputType::TouchPress, 0, {900, 300});
    finger(InputType::TouchDrag, 0, {900, 360});
    finger(InputType::TouchRelease, 0, {900, 360});
    EXPECT_FLOAT_EQ(p.camera_pitch, pitch);
    finger(InputType::TouchPress, 1, {1054, 528});  // the run button's centre
    EXPECT_FALSE(p.sprinting);
    finger(InputType::TouchRelease, 1, {1054, 528});

    // Out again, the stick answers a new finger.
    ASSERT_TRUE(d.exit_car());
    EXPECT_TRUE(touch->controls()->enabled);
    finger(InputType::TouchPress, 2, {200, 500});
    EXPECT_EQ(touch->controls()->stick_finger(), 2);
    finger(InputType::TouchRelease, 2, {200, 500});

    // The on-foot controls come back into sight only on a touch screen, as at start-up.
    for (bool touchscreen : {false, true}) {
        act_as_touchscreen(touchscreen);
        d.enter_car(car);
        EXPECT_FALSE(touch->controls()->is_visible());
        ASSERT_TRUE(d.exit_car());
        EXPECT_EQ(touch->controls()->is_visible(), touchscreen);
    }
    act_as_touchscreen(false);
}

TEST_F(DrivingScene, OwnedCarsComeAndGoByKey) {
    Scene& s = *scene;
    Driving& d = *s.driving;
    ASSERT_TRUE(s.walk_to(178.5f, 982.1f));
    Vehicle* first = d.spawn_owned(Driving::WORK_VEHICLE_KEY);
    ASSERT_TRUE(first);
    EXPECT_LT(glm::distance(first->global_position(), s.player().global_position()), 7.0f);
    EXPECT_EQ(first->paint(), Driving::OWNED_PAINT);
    // The same key again replaces the car, putting the driver out first.
    d.enter_car(first);
    Vehicle* second = d.spawn_owned(Driving::WORK_VEHICLE_KEY, "gol", {1, 1, 0});
    ASSERT_TRUE(second);
    EXPECT_EQ(d.car(), nullptr);
    EXPECT_EQ(d.owned.size(), 1u);
    EXPECT_TRUE(s.player().visible());
    // An unknown model is refused and nothing changes.
    EXPECT_EQ(d.spawn_owned(3, "tesla"), nullptr);
    EXPECT_EQ(d.owned.count(3), 0u);
    d.remove_owned(Driving::WORK_VEHICLE_KEY);
    d.remove_owned(Driving::WORK_VEHICLE_KEY);  // already gone: nothing
    EXPECT_TRUE(d.owned.empty());
}

// Full throttle from rest along the downtown street at z = 1000, eastwards across the tile
// borders at x = 0 and x = 500, then full braking to a stop.
TEST_F(DrivingScene, CalibrationDrive) {
    Scene& s = *scene;
    Driving& d = *s.driving;
    const float z = STREET_Z, x0 = STREET_X0;
    ASSERT_TRUE(s.at_street_start());
    Vehicle* car = d.spawn_owned(1);
    ASSERT_TRUE(car);
    auto g = s.ground(s.player().global_position());
    ASSERT_TRUE(g);
    g->z = z;
    car->place(*g + glm::vec3(0, car->ground_drop + 0.05f, 0), -PI / 2);  // facing +x
    s.frames(60);
    d.enter_car(car);
    car->throttle = 1.0f;
    int gear = car->gear;
    float lowest = 1e9f;
    float kmh_at_20 = 0.0f;
    std::vector<float> bare;
    std::vector<std::pair<int, float>> shifts;
    int steps = 0;
    for (; car->global_position().x < 770.0f && steps < 60 * 60; ++steps) {
        s.frames(1, true);
        if (car->gear != gear) {
            shifts.push_back({car->gear, car->kmh});
            gear = car->gear;
        }
        if (steps == 20 * 60) kmh_at_20 = car->kmh;
        if (auto under = s.ground(car->global_position(), car))
            lowest = std::min(lowest, car->global_position().y - under->y);
        else if (car->global_position().x > x0 + 30.0f)  // under way: the start may be loading
            bare.push_back(car->global_position().x);
        ASSERT_GT(car->global_position().y, 0.0f) << "fell out of the world at step " << steps;
    }
    std::string text;
    for (auto [n, k] : shifts)
        text += fmt::format(" {}@{:.1f}", n, k);
    logf("[test]", "gears:{}; {:.1f} km/h after 20 s; {:.1f} km/h after {:.0f} m in {:.1f} s", text,
         kmh_at_20, car->kmh, car->global_position().x - x0, steps / 60.0);
    logf("[test]",
         "lowest body height over the ground while driving: {:.3f} m; {} steps over "
         "no collision{}",
         lowest, bare.size(),
         bare.empty() ? "" : fmt::format(" (first at x = {:.0f})", bare.front()));
    EXPECT_GT(lowest, 0.3f);  // never sank or fell through, across both tile borders
    EXPECT_LT(bare.size(), 10u);
    ASSERT_GE(shifts.size(), 4u);
    for (size_t i = 0; i < shifts.size(); ++i)
        EXPECT_EQ(shifts[i].first, int(i) + 1);
    const float thresholds[] = {0, 22, 42, 66, 95};
    for (auto [n, k] : shifts)
        if (n >= 2) {
            EXPECT_NEAR(k, thresholds[n - 1], 1.5f) << n;
        }
    EXPECT_GT(car->kmh, 140.0f);
    EXPECT_LT(car->kmh, 175.0f);

    // Braking from speed to a stop.
    car->throttle = 0.0f;
    car->brake_in = 1.0f;
    const float brake_kmh = car->kmh;
    const glm::vec3 brake_at = car->global_position();
    int brake_steps = 0;
    while (car->forward_speed() > 0.5f && brake_steps < 60 * 20) {
        s.frames(1, true);
        ++brake_steps;
    }
    logf("[test]", "braking from {:.1f} km/h: {:.1f} m in {:.2f} s", brake_kmh,
         glm::distance(brake_at, car->global_position()), brake_steps / 60.0);
    EXPECT_LT(brake_steps, 60 * 10);
    car->brake_in = 0.0f;
    d.exit_car();
}

TEST_F(DrivingScene, EmptyTankReversesAndRefuelsAtTheStation) {
    Scene& s = *scene;
    Driving& d = *s.driving;
    const glm::vec3 station = drive::GAS_STATIONS[0];
    // Away from the station first: an empty tank there would fill up again at once.
    ASSERT_TRUE(s.walk_to(178.5f, 982.1f));
    Vehicle* car = d.spawn_owned(2);
    ASSERT_TRUE(car);
    ASSERT_GT(glm::distance(car->global_position(), station), drive::REFUEL_RANGE);
    s.frames(90);
    d.enter_car(car);
    car->fuel = 0.0f;
    car->throttle = 1.0f;
    s.frames(60);
    EXPECT_LT(car->kmh, 1.0f);  // the throttle does nothing on an empty tank
    car->throttle = 0.0f;
    car->brake_in = 1.0f;
    s.frames(45);
    EXPECT_LT(car->forward_speed(), -1.0f);  // but the brake still reverses
    EXPECT_EQ(car->gear, -1);
    car->brake_in = 0.0f;
    car->handbrake = true;
    ASSERT_TRUE(s.run_until([&] { return car->kmh < 0.5f; }));
    // Standing still at the filling station.
    d.exit_car();
    ASSERT_TRUE(s.walk_to(station.x + 2.0f, station.z));
    auto g = s.ground(s.player().global_position());
    ASSERT_TRUE(g);
    car->place(*g + glm::vec3(0, car->ground_drop + 0.05f, 0), 0.0f);
    s.frames(60);
    d.enter_car(car);
    ASSERT_LT(glm::distance(car->global_position(), station), drive::REFUEL_RANGE);
    car->fuel = 0.0f;
    int steps = 0;
    while (car->fuel < 100.0f && steps < 60 * 20) {
        s.frames(1);
        ++steps;
    }
    logf("[test]", "refuel from empty: {:.2f} s", steps / 60.0);
    EXPECT_NEAR(steps / 60.0, 12.5, 0.1);
    // Full throttle burns 0.06 % a second.
    car->handbrake = false;
    car->throttle = 1.0f;
    s.frames(60);
    EXPECT_NEAR(car->fuel, 100.0f - 0.06f, 0.005f);
    car->throttle = 0.0f;
    // A station reaches 14 m from the car's origin.
    for (auto [off, fills] : {std::pair{13.4f, true}, {14.6f, false}}) {
        d.exit_car();
        ASSERT_TRUE(s.walk_to(station.x + off, station.z + 4.0f));
        auto under = s.ground({station.x + off, s.player().global_position().y, station.z});
        ASSERT_TRUE(under);
        car->place(*under + glm::vec3(0, car->ground_drop + 0.05f, 0), 0.0f);
        s.frames(60);
        d.enter_car(car);
        const float dist = glm::distance(car->global_position(), station);
        if (fills)
            ASSERT_LT(dist, 13.9f);
        else
            ASSERT_GT(dist, 14.1f);
        car->handbrake = true;
        car->fuel = 50.0f;
        s.frames(30);
        EXPECT_EQ(car->fuel > 53.0f, fills) << dist << " m: " << car->fuel;
    }
    d.exit_car();
    d.remove_owned(2);
}

TEST_F(DrivingScene, ParkedCarsVanishFarAwayAndComeBack) {
    Scene& s = *scene;
    Driving& d = *s.driving;
    ASSERT_TRUE(s.walk_to(178.5f, 982.1f));
    ASSERT_TRUE(s.run_until([&] { return d.parked.count(5) > 0; }));
    // Driven 300 m away and abandoned, the car stays until the player is 260 m from it.
    Vehicle* car = d.parked.at(5);
    ASSERT_TRUE(s.walk_to(205.0f, 1045.0f - 300.0f));
    s.frames(2);
    EXPECT_FALSE(d.parked.count(5));
    EXPECT_FALSE(d.parked.count(3));
    (void)car;
    ASSERT_TRUE(s.walk_to(178.5f, 982.1f));
    ASSERT_TRUE(s.run_until([&] { return d.parked.count(5) > 0; }));
    // Collision streamed out under a parked car: it is held, not dropped.
    Vehicle* held = d.parked.at(5);
    s.frames(60);
    const glm::vec3 at = held->global_position();
    ASSERT_TRUE(s.walk_to(205.0f - 200.0f, 1045.0f));  // 200 m: beyond the collision reach
    s.frames(240);
    ASSERT_TRUE(d.parked.count(5));
    EXPECT_LT(glm::distance(d.parked.at(5)->global_position(), at), 0.05f);
}

// From 60 km/h at full lock (the lock of that speed), the handbrake lets the rear tyres slide:
// the car turns further in the same time than on the steering alone.
TEST_F(DrivingScene, HandbrakeSlidesTheRear) {
    Scene& s = *scene;
    Driving& d = *s.driving;
    const float z = STREET_Z, x0 = STREET_X0;
    ASSERT_TRUE(s.at_street_start());
    Vehicle* car = d.spawn_owned(4);
    ASSERT_TRUE(car);
    auto turn = [&](bool handbrake) {
        auto g = s.ground(s.player().global_position(), car);
        EXPECT_TRUE(g);
        if (!g) return 0.0f;
        car->place(glm::vec3(x0, g->y + car->ground_drop + 0.05f, z), -PI / 2);
        s.frames(30);
        d.enter_car(car);
        car->throttle = 1.0f;
        while (car->kmh < 60.0f)
            s.frames(1, true);
        car->throttle = 0.0f;
        const float h0 = car->heading();
        car->steer_in = 1.0f;
        car->handbrake = handbrake;
        float rear_slip = 0.0f;
        for (int i = 0; i < 36; ++i) {
            s.frames(1, true);
            if (handbrake && i == 5)
                rear_slip = car->vehicle_body()->wheel_settings(2).friction_slip;
        }
        if (handbrake) {
            EXPECT_FLOAT_EQ(rear_slip, drive::SLIDE_FRICTION);
        }
        // The wheels turn only as far as the speed allows.
        logf("[test]", "steering at {:.1f} km/h: {:.3f} rad (lock {:.3f})", car->kmh,
             car->steering(), drive::steer_lock(car->kmh));
        EXPECT_NEAR(car->steering(), drive::steer_lock(car->kmh), 0.03f);
        const float turned = std::abs(std::remainder(car->heading() - h0, 2 * PI));
        car->steer_in = 0.0f;
        car->handbrake = true;
        s.run_until([&] { return car->kmh < 1.0f; });
        car->handbrake = false;
        d.exit_car();
        s.walk_to(x0, z);
        return turned;
    };
    const float plain = turn(false), slide = turn(true);
    logf("[test]", "0.6 s of full lock from 60 km/h: {:.2f} rad, with the handbrake {:.2f} rad",
         plain, slide);
    EXPECT_GT(slide, plain * 1.2f);
    d.remove_owned(4);
}

}  // namespace
