// Route queries on a 512 x 512 road-like grid: our A* against a plain Dijkstra over the same
// grid and moves (fresh arrays per query, no estimate), run on the same query list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "engine/nav/grid_astar.h"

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

float dijkstra(const GridAStar& g, GridCell s, GridCell t) {
    std::vector<float> dist(size_t(N * N), 1e30f);
    std::vector<uint8_t> done(size_t(N * N), 0);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    dist[size_t(s.y * N + s.x)] = 0;
    open.push({0.0f, s.y * N + s.x});
    while (!open.empty()) {
        auto [d, i] = open.top();
        open.pop();
        if (done[size_t(i)]) continue;
        done[size_t(i)] = 1;
        GridCell c{i % N, i / N};
        if (c == t) return d;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dy) continue;
                GridCell n{c.x + dx, c.y + dy};
                if (g.is_blocked(n)) continue;
                if (dx && dy && (g.is_blocked({c.x + dx, c.y}) || g.is_blocked({c.x, c.y + dy})))
                    continue;
                float nd = d + ((dx && dy) ? 1.41421356f : 1.0f);
                size_t ni = size_t(n.y * N + n.x);
                if (nd < dist[ni]) {
                    dist[ni] = nd;
                    open.push({nd, int(ni)});
                }
            }
    }
    return -1;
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
        benchmark::DoNotOptimize(dijkstra(g, a, b));
    }
}
BENCHMARK(BM_DijkstraBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
