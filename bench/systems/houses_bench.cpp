// The houses' costs on the main thread:
//   scan/<side>   one scan of the doors around a player walking down a street, in a square
//                 city <side> metres wide with a door every 30 m along every street (one street
//                 every 60 m); the grid keeps the cost of a scan to the nine cells around the
//                 player, so the 12 km city costs what the 1 km district does. Counter
//                 "doors" is the size of the list and "frame_share" the scan's share of a
//                 16.7 ms frame (it runs four times a second, not every frame).
//   vault_fill    the vault panel built from a record with 30 item kinds in the backpack and
//                 30 in the vault, as after every account update while it is open.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench/systems/panel_bench.h"
#include "engine/physics/physics_world.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/custom/ui_kit.h"
#include "game/player/player.h"
#include "game/systems/houses.h"
#include "tests/game/systems/panel_fixture.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"

namespace vel {
namespace {

void use_fonts() {
    static bool done = [] {
        const std::string base =
            std::filesystem::temp_directory_path().string() + "/velmora-bench-houses";
        const std::string res = base + "/res/", user = base + "/user";
        if (!std::filesystem::exists(res + "ui")) {
            art::Output out(base + "/assets/", res);
            art::copy_fonts(out, "/usr/share/fonts");
        }
        std::filesystem::create_directories(user);
        setenv("VELMORA_RES_DIR", res.c_str(), 1);
        setenv("VELMORA_USER_DIR", user.c_str(), 1);
        AssetPath::reset();
        UIKit::reset();
        Game().start();
        return true;
    }();
    (void)done;
}

Json city(double side) {
    Json houses = Json::array();
    int n = 0;
    for (double z = -side / 2; z < side / 2; z += 60)
        for (double x = -side / 2; x < side / 2; x += 30)
            houses.push_back(Json::array({"casa_" + std::to_string(n++), x, 30, z + 4, 1 + n % 3}));
    return Json{{"houses", houses}, {"house_levels", {{"1", {{"price", 45000}}}}}};
}

void BM_scan(benchmark::State& state) {
    use_fonts();
    const double side = double(state.range(0));
    const Json eco = city(side);
    PhysicsWorld physics;
    Player player(physics);
    test::TestHost host;
    host.player_ = &player;
    Houses houses(host);
    houses.setup(eco);
    double x = -side / 4;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Walking down a street at 8 m/s, a scan every 0.25 s.
        x += 2.0;
        if (x > side / 4) x = -side / 4;
        player.teleport({float(x), 30.0f, 0.0f});
        benchmark::DoNotOptimize(houses.scan());
    }
    state.counters["doors"] = double(houses.houses().size());
    state.counters["frame_share"] = bench::frame_share(state, t0);
}
BENCHMARK(BM_scan)->Arg(1000)->Arg(12000)->Unit(benchmark::kMicrosecond);

void BM_vault_fill(benchmark::State& state) {
    use_fonts();
    Json items = Json::object(), vault = Json::object(), catalogue = Json::object();
    for (int i = 0; i < 30; ++i) {
        const std::string a = "item_" + std::to_string(i), b = "cofre_" + std::to_string(i);
        items[a] = 1 + i % 4;
        vault[b] = 1 + i % 3;
        catalogue[a] = Json{{"name", "Item " + std::to_string(i)}, {"weight", 0.5}};
        catalogue[b] = Json{{"name", "Guardado " + std::to_string(i)}, {"weight", 0.5}};
    }
    Game().eco = Json{{"items", catalogue}};
    Game().account = Json{
        {"items", items},
        {"house", {{"id", "casa_1"}, {"vault", vault}, {"vault_weight", 30}, {"vault_max", 50}}}};
    test::TestHost host;
    Houses houses(host);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        host.clear_content();
        houses.fill_vault(*host.content);
        benchmark::DoNotOptimize(host.content->child_count());
    }
    state.counters["frame_share"] = bench::frame_share(state, t0);
    Game().account = Json::object();
}
BENCHMARK(BM_vault_fill)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
