// The GPS and the minimap: building the road grid from a 512 x 512 mask (as the worker does),
// a cross-city route with A* beside a plain Dijkstra on the same grid, and the minimap's
// renders per second at 60 frames per second standing still and walking (counter "renders/s"),
// with the cost of one frame's update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "engine/core/args.h"
#include "engine/image/png_write.h"
#include "engine/physics/physics_world.h"
#include "game/hud/gps.h"
#include "game/hud/minimap.h"
#include "game/player/player.h"
#include "tests/support/grid_dijkstra.h"

namespace {

using namespace vel;

// Streets every 24 cells (2 wide), two diagonal avenues and closed segments: a city's mask.
Image city_mask() {
    constexpr int N = Gps::RES;
    Image m{N, N, 1, std::vector<uint8_t>(size_t(N) * N, 0)};
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            if ((x % 24) < 2 || (y % 24) < 2 || std::abs(x - y) < 2 || std::abs(x + y - N) < 2)
                *m.at(x, y) = 255;
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
        const int x = int(rng() % (N - 3)), y = int(rng() % (N - 3));
        for (int k = 0; k < 6; ++k)
            *m.at(x + k % 3, y + k / 3) = 0;
    }
    return m;
}

const std::string& mask_file() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "bench_gps_roads.png").string();
        write_png(city_mask(), p);
        return p;
    }();
    return path;
}

void BM_GridBuild(benchmark::State& state) {
    const std::string& path = mask_file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gps::load_grid(path));
    }
}
BENCHMARK(BM_GridBuild)->Unit(benchmark::kMillisecond);

// Corner to corner of the map, both on road cells.
struct CrossCity {
    std::unique_ptr<GpsGrid> grid = Gps::build_grid(city_mask());
    GridCell a = *Gps::nearest_road(*grid, {2, 2});
    GridCell b = *Gps::nearest_road(*grid, {509, 500});
};
CrossCity& cross() {
    static CrossCity c;
    return c;
}

void BM_CrossCityAStar(benchmark::State& state) {
    CrossCity& c = cross();
    for (auto _ : state)
        benchmark::DoNotOptimize(Gps::simplify(c.grid->finder.find_path(c.a, c.b, true)));
}
BENCHMARK(BM_CrossCityAStar)->Unit(benchmark::kMicrosecond);

void BM_CrossCityDijkstraBaseline(benchmark::State& state) {
    CrossCity& c = cross();
    for (auto _ : state)
        benchmark::DoNotOptimize(test::dijkstra_cost(c.grid->finder, c.a, c.b));
}
BENCHMARK(BM_CrossCityDijkstraBaseline)->Unit(benchmark::kMicrosecond);

// One minimap frame at 60 frames per second; arg 0 stands still, 1 walks at 1.4 m/s and
// turns the camera slowly.
void BM_MinimapFrame(benchmark::State& state) {
    Args::set(std::vector<std::string>{});
    PhysicsWorld world;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("Root"));
    auto* player = root->emplace<Player>(world);
    auto* map = root->emplace<Minimap>();
    map->setup(player, nullptr);
    map->set_rect(Rect2(18, 18, 232, 144));
    const bool walking = state.range(0) != 0;
    DrawList2D list;
    uint64_t frame = 0;
    for (auto _ : state) {
        if (walking) {
            player->set_global_position(player->global_position() + glm::vec3(0, 0, -1.4f / 60));
            player->camera_yaw += 0.2f / 60;
        }
        map->update(frame++, 1.0f, 0.0f, nullptr);
        list.clear();
        Canvas c(list);
        map->drawer()->draw(c);
    }
    state.counters["renders/s"] = double(map->drawer()->paint_count()) * 60.0 / double(frame);
}
BENCHMARK(BM_MinimapFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
