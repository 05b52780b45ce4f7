// Route queries on a 512 x 512 road-like grid: our A* against a plain Dijkstra over the same
// grid and moves (the tests' reference), run on the same query list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/nav/grid_astar.h"
#include "tests/support/grid_dijkstra.h"

namespace {

using vel::GridAStar;
using vel::GridCell;

constexpr int N = 512;

// A street grid every 24 cells (3 wide), some diagonal avenues, a few blocks cut out, and
// scattered small obstacles: the shape of a city's road mask.
GridAStar& road_grid() {
    static GridAStar g = [] {
        GridAStar grid(N, N);
        grid.fill_blocked(true);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                bool road =
                    (x % 24) < 3 || (y % 24) < 3 || std::abs(x - y) < 2 || std::abs(x + y - N) < 2;
                if (road) grid.set_blocked({x, y}, false);
            }
        std::mt19937 rng(3);
        for (int i = 0; i < 300; ++i) {  // closed street segments
            int x = int(rng() % N), y = int(rng() % N);
            for (int k = 0; k < 6; ++k)
                grid.set_blocked({x + k % 3, y + k / 3}, true);
        }
        return grid;
    }();
    return g;
}

std::vector<std::pair<GridCell, GridCell>> queries() {
    GridAStar& g = road_grid();
    std::mt19937 rng(11);
    std::vector<std::pair<GridCell, GridCell>> q;
    auto pick = [&] {
        for (;;) {
            GridCell c{int(rng() % N), int(rng() % N)};
            if (!g.is_blocked(c)) return c;
        }
    };
    while (q.size() < 64)
        q.push_back({pick(), pick()});
    return q;
}

void BM_AStar(benchmark::State& state) {
    GridAStar& g = road_grid();
    auto q = queries();
    size_t i = 0;
    for (auto _ : state) {
        auto& [a, b] = q[i++ % q.size()];
        benchmark::DoNotOptimize(g.find_path(a, b, true));
    }
}
BENCHMARK(BM_AStar)->Unit(benchmark::kMicrosecond);

void BM_DijkstraBaseline(benchmark::State& state) {
    GridAStar& g = road_grid();
    auto q = queries();
    size_t i = 0;
    for (auto _ : state) {
        auto& [a, b] = q[i++ % q.size()];
        benchmark::DoNotOptimize(vel::test::dijkstra_cost(g, a, b));
    }
}
BENCHMARK(BM_DijkstraBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
