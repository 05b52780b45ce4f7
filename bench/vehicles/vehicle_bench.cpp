// Cars, in one run each against its own baseline:
//   BM_PhysicsStep/cars    one 60 Hz step of the physics world over a street floor: 0 cars
//                          (the baseline), the driven car alone, the driven car with the six
//                          parked cars of the spots around it
//   BM_Frame/mirrors       one game frame (fixed step, update, render) in a car on the small
//                          generated city, without (baseline) and with the live mirrors
// Run from the build's bin folder (it calls velmora-citygen beside it); with
// SDL_VIDEODRIVER=offscreen for the frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/input/app.h"
#include "engine/input/input.h"
#include "engine/os/paths.h"
#include "engine/physics/physics_world.h"
#include "engine/render/gl_device.h"
#include "engine/render/viewport.h"
#include "engine/render/window.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/asset_path.h"
#include "game/player/player.h"
#include "game/root/game_root.h"
#include "game/vehicles/car_hud.h"
#include "game/vehicles/driving.h"
#include "tests/game/vehicles/flat_floor.h"
#include "tests/game/vehicles/game_frame.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"

namespace {

// The low quality level, as the slower machines run it.
vel::GameOptions low_quality() {
    vel::GameOptions o;
    o.quality = "low";
    return o;
}

using namespace vel;
namespace fs = std::filesystem;

const std::string& scratch() {
    static const std::string dir = [] {
        std::string d = (fs::temp_directory_path() / "velmora-bench-vehicles").string() + "/";
        fs::create_directories(d + "user");
        std::error_code ec;
        for (const char* part : {"shaders", "config"})
            if (!fs::exists(d + "res/" + part)) {
                fs::create_directories(d + "res");
                fs::create_directory_symlink(std::string(VELMORA_SOURCE_DIR) + "/res/" + part,
                                             d + "res/" + part, ec);
            }
        art::Output out(d + "res/assets/", d + "res/");
        art::make_car(out);
        setenv("VELMORA_RES_DIR", (d + "res/").c_str(), 1);
        setenv("VELMORA_USER_DIR", (d + "user/").c_str(), 1);
        return d;
    }();
    return dir;
}

void BM_PhysicsStep(benchmark::State& state) {
    scratch();
    const int cars = int(state.range(0));
    PhysicsWorld world;
    test::add_flat_floor(world, 100, 2);
    Player driver(world);
    driver.automated = true;
    std::vector<std::unique_ptr<Vehicle>> fleet;
    for (int i = 0; i < cars; ++i) {
        auto v = Vehicle::create(world);
        v->place({-30.0f + 10.0f * float(i), 0.8f, 20.0f}, 0.0f);
        fleet.push_back(std::move(v));
    }
    if (!fleet.empty()) {
        fleet[0]->place({0, 0.8f, 0}, 0.0f);
        fleet[0]->driver = &driver;
        fleet[0]->throttle = 0.4f;
        fleet[0]->steer_in = 1.0f;  // round in a circle on the floor
    }
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 120; ++i) {  // settled: the parked cars rest on their wheels
        world.step(dt);
        for (auto& v : fleet)
            v->step(dt);
    }
    double kmh = 0.0;
    int64_t n = 0;
    for (auto _ : state) {
        world.step(dt);
        for (auto& v : fleet)
            v->step(dt);
        if (fleet.empty()) continue;
        kmh += fleet[0]->kmh;
        // Back to the start now and then, so the driven car never leaves the floor.
        if (++n % 1200 == 0) fleet[0]->place({0, 0.8f, 0}, 0.0f);
    }
    state.counters["driven_kmh"] = n ? kmh / double(n) : 0.0;
}
BENCHMARK(BM_PhysicsStep)->ArgName("cars")->Arg(0)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond);

struct FrameScene {
    std::unique_ptr<Window> window;
    std::unique_ptr<RenderDevice> device;
    SceneTree tree;
    GameRoot* game = nullptr;
    std::unique_ptr<Viewport> viewport;
    std::unique_ptr<MainLoop> loop;
    Driving* driving = nullptr;
    static constexpr int W = 1600, H = 720;

    bool start(std::string& err) {
        const std::string dir = scratch();
        const std::string tool = os::executable_dir() + "velmora-citygen";
        const std::string cmd =
            "'" + tool + "' --small --seed 1 --cached --out '" + dir + "user/assets' >/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            err = "velmora-citygen failed (run from the build's bin folder)";
            return false;
        }
        window = Window::create({"bench", W, H, true, false, false}, &err);
        if (!window) return false;
        device = create_gl_device(*window, &err);
        if (!device) return false;
        AssetPath::reset();
        game = static_cast<GameRoot*>(
            tree.set_root(std::make_unique<GameRoot>(device.get(), low_quality())));
        viewport = Viewport::for_window(W, H);
        game->viewport = viewport.get();
        viewport->scene = &game->scene();
        game->start();
        loop = std::make_unique<MainLoop>(tree);
        loop->event_source = [](std::vector<InputEvent>&) {};
        loop->render = [this](double) {
            test::draw_game_frame(*game, *viewport, *device, glm::vec2(W, H));
            window->swap();
        };
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!game->world_is_ready() && std::chrono::steady_clock::now() < until) {
            loop->iteration(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        driving = game->subsystem<Driving>();
        if (!game->world_is_ready() || !driving) {
            err = "the world did not load";
            return false;
        }
        for (int i = 0; i < 600 && !driving->parked.count(5); ++i)
            loop->iteration(1.0 / 60.0);
        if (!driving->parked.count(5)) {
            err = "no parked car near the spawn";
            return false;
        }
        driving->enter_car(driving->parked.at(5));
        for (int i = 0; i < 120; ++i)  // everything around is loaded and uploaded
            loop->iteration(1.0 / 60.0);
        return true;
    }
};

void BM_Frame(benchmark::State& state) {
    static FrameScene* scene = nullptr;
    static std::string err;
    if (!scene) {
        scene = new FrameScene();
        if (!scene->start(err)) {
            state.SkipWithError(err.c_str());
            return;
        }
    }
    if (!err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    scene->driving->car_hud()->set_mirrors_enabled(state.range(0) != 0);
    for (int i = 0; i < 10; ++i)
        scene->loop->iteration(1.0 / 60.0);
    for (auto _ : state)
        scene->loop->iteration(1.0 / 60.0);
    state.counters["draws"] = scene->device->frame_stats().draw_calls;
    state.counters["viewports"] = scene->device->frame_stats().viewports;
}
BENCHMARK(BM_Frame)->ArgName("mirrors")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
