// The car through the GL device on the offscreen EGL context, in the game scene on the small
// generated city: a parked car by day, the same car at night with its headlights, and the car
// HUD with live mirrors on a phone-sized screen. The pictures land in the test's scratch folder
// (or in VELMORA_SHOTS when set).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/core/json.h"
#include "engine/input/app.h"
#include "engine/input/input.h"
#include "engine/os/paths.h"
#include "engine/physics/physics_world.h"
#include "engine/render/gl_device.h"
#include "engine/render/viewport.h"
#include "engine/render/window.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/player/player.h"
#include "game/root/game_root.h"
#include "game/vehicles/car_hud.h"
#include "game/vehicles/driving.h"
#include "tests/game/vehicles/car_res.h"
#include "tests/game/vehicles/game_frame.h"
#include "tests/support/gl_variant.h"
#include "tests/support/test_city.h"

using namespace vel;

namespace {

// The low quality level, as the slower machines run it.
GameOptions low_quality() {
    GameOptions o;
    o.quality = "low";
    return o;
}

std::string shot_path(const std::string& name) {
    const char* dir = std::getenv("VELMORA_SHOTS");
    if (!dir) dir = std::getenv("VELMORA_TEST_SCRATCH");
    std::string d = dir ? dir : "/tmp";
    std::filesystem::create_directories(d);
    return d + "/" + name;
}

float luminance(const Image& img, int x, int y) {
    const uint8_t* c = img.at(x, y);
    return (0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]) / 255.0f;
}

// How much bluer than red a rectangle is on average (the accent fill of held controls).
float blueness(const Image& img, const Rect2& r) {
    double sum = 0;
    int n = 0;
    for (int y = int(r.position.y); y < int(r.end().y); ++y)
        for (int x = int(r.position.x); x < int(r.end().x); ++x) {
            const uint8_t* c = img.at(x, y);
            sum += (c[2] - c[0]) / 255.0;
            ++n;
        }
    return n ? float(sum / n) : 0.0f;
}

}  // namespace

TEST(DrivingGl, CarByDayAtNightAndTheHudWithMirrors) {
    std::string err;
    const int W = 1600, H = 720;  // a phone held sideways
    auto window = Window::create(test::gl_window_options("car test", W, H), &err);
    if (!window) GTEST_SKIP() << "no GL context: " << err;
    auto device = create_gl_device(*window, &err);
    ASSERT_TRUE(device) << err;
    test::use_car_res();
    ASSERT_EQ(test::generate_small_city(os::user_data_dir() + "assets"), "");
    AssetPath::reset();
    Input::get().reset();
    // A player with a character: no creation screen covers the street.
    Game().look = parse_json(R"({"gender":"female","skin":2})");

    SceneTree tree;
    auto* game = static_cast<GameRoot*>(
        tree.set_root(std::make_unique<GameRoot>(device.get(), low_quality())));
    auto viewport = Viewport::for_window(W, H);
    game->viewport = viewport.get();
    viewport->scene = &game->scene();
    game->start();
    MainLoop loop(tree);
    loop.event_source = [](std::vector<InputEvent>&) {};
    loop.render = [&](double) {
        test::draw_game_frame(*game, *viewport, *device, glm::vec2(W, H));
    };
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            loop.iteration(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!game->world_is_ready() && std::chrono::steady_clock::now() < until)
        frames(1);
    ASSERT_TRUE(game->world_is_ready());
    Driving* d = game->subsystem<Driving>();
    ASSERT_TRUE(d);
    game->rig.time_scale = 0.0;
    game->set_time_of_day(11.0);
    // Other overlays stay out of the pictures of the car itself.
    for (const char* name : {"HUD", "TouchLayer"})
        if (auto* l = dynamic_cast<CanvasLayer*>(game->find_child(name))) l->set_visible(false);
    until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!d->parked.count(5) && std::chrono::steady_clock::now() < until)
        frames(1);
    ASSERT_TRUE(d->parked.count(5));
    Vehicle* car = d->parked.at(5);
    Player* player = game->player();
    const glm::vec3 side = car->to_world({-4.0f, 0, 2.0f});
    player->teleport(side);
    frames(120);

    // A three-quarter view from the front left, at eye height.
    auto* photo = game->emplace<Camera3D>("PhotoCamera");
    photo->fov = 50.0f;
    photo->far = 600.0f;
    const glm::vec3 eye = car->to_world({-3.6f, 0.9f, -4.6f});
    photo->set_global_transform(Transform3D::looking_at(eye, car->to_world({0, 0.1f, 0})));
    photo->make_current();
    d->layer()->set_visible(false);
    frames(30);
    ASSERT_TRUE(device->capture_png(*viewport, shot_path("car_day.png"), &err)) << err;
    test::expect_file_like_desktop(shot_path("car_day.png"));

    // Night: the headlights off, then on.
    game->set_time_of_day(22.5);
    car->lights_on = false;
    frames(10);
    Image dark;
    ASSERT_TRUE(device->read_pixels(*viewport, dark));
    car->lights_on = true;
    frames(10);
    ASSERT_TRUE(device->capture_png(*viewport, shot_path("car_night_headlights.png"), &err)) << err;
    test::expect_file_like_desktop(shot_path("car_night_headlights.png"));
    Image lit;
    ASSERT_TRUE(device->read_pixels(*viewport, lit));
    // Somewhere on the front of the car the headlights now glow.
    float gain = 0.0f;
    for (int y = H / 3; y < 2 * H / 3; y += 2)
        for (int x = W / 4; x < 3 * W / 4; x += 2)
            gain = std::max(gain, luminance(lit, x, y) - luminance(dark, x, y));
    EXPECT_GT(gain, 0.3f);

    // In the car by day: the chase camera, the car HUD and its mirrors.
    game->set_time_of_day(16.0);
    d->layer()->set_visible(true);
    d->enter_car(car);
    ASSERT_TRUE(d->chase_camera()->is_current());
    frames(60);
    ASSERT_TRUE(d->car_hud()->mirror_view());
    EXPECT_TRUE(d->car_hud()->mirror_view()->has_picture());
    EXPECT_EQ(d->car_hud()->mirror_view()->width(), CarHud::MIRROR_W);
    ASSERT_TRUE(device->capture_png(*viewport, shot_path("car_hud_mirrors.png"), &err)) << err;
    test::expect_file_like_desktop(shot_path("car_hud_mirrors.png"));
    Image hud;
    ASSERT_TRUE(device->read_pixels(*viewport, hud));
    // The centre mirror shows a picture: its pixels vary.
    float lo = 1.0f, hi = 0.0f;
    for (int x = W / 2 - 90; x <= W / 2 + 90; x += 3)
        for (int y = 25; y <= 70; y += 3) {
            lo = std::min(lo, luminance(hud, x, y));
            hi = std::max(hi, luminance(hud, x, y));
        }
    EXPECT_GT(hi - lo, 0.08f);
    // A held control fills with the accent: the handbrake box, idle and then under a finger.
    const Rect2 hand = CarHud::control_rect(CarHud::HAND, glm::vec2(W, H));
    ASSERT_TRUE(d->car_hud()->touch_press(6, hand.center()));
    frames(2);
    Image held;
    ASSERT_TRUE(device->read_pixels(*viewport, held));
    ASSERT_TRUE(device->capture_png(*viewport, shot_path("car_hud_handbrake.png"), &err)) << err;
    d->car_hud()->touch_release(6);
    EXPECT_GT(blueness(held, hand), blueness(hud, hand) + 0.15f);
    // Driving away at night with the lights switched on by "FAROL", for the record; the
    // button is filled with the accent while the lights are on.
    const Rect2 farol = CarHud::control_rect(CarHud::LIGHTS, glm::vec2(W, H));
    EXPECT_TRUE(d->car_hud()->touch_press(5, farol.center()));
    EXPECT_TRUE(car->lights_on);
    car->throttle = 1.0f;
    game->set_time_of_day(21.0);
    frames(120);
    car->throttle = 0.0f;
    ASSERT_TRUE(device->capture_png(*viewport, shot_path("car_hud_night.png"), &err)) << err;
    test::expect_file_like_desktop(shot_path("car_hud_night.png"));
    Image night;
    ASSERT_TRUE(device->read_pixels(*viewport, night));
    EXPECT_GT(blueness(night, farol), blueness(hud, farol) + 0.2f);
    d->exit_car();
}
