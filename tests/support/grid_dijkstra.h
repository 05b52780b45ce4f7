#pragma once
// A plain Dijkstra over a GridAStar's cells and moves (8 neighbours, no corner cutting, cost 1
// straight and sqrt 2 diagonal), with fresh arrays per query and no estimate: the reference the
// A* tests check against and the baseline its benchmark is measured against.
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "engine/nav/grid_astar.h"

namespace vel::test {

// The cheapest cost from s to t, or -1 when t cannot be reached.
inline double dijkstra_cost(const GridAStar& g, GridCell s, GridCell t) {
    int w = g.width(), h = g.height();
    std::vector<double> dist(size_t(w * h), 1e30);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    dist[size_t(s.y * w + s.x)] = 0;
    q.push({0, s.y * w + s.x});
    while (!q.empty()) {
        auto [d, i] = q.top();
        q.pop();
        if (d > dist[size_t(i)]) continue;
        GridCell c{i % w, i / w};
        if (c == t) return d;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dy) continue;
                GridCell n{c.x + dx, c.y + dy};
                if (g.is_blocked(n)) continue;
                if (dx && dy && (g.is_blocked({c.x + dx, c.y}) || g.is_blocked({c.x, c.y + dy})))
                    continue;
                double nd = d + ((dx && dy) ? std::sqrt(2.0) : 1.0);
                if (nd < dist[size_t(n.y * w + n.x)]) {
                    dist[size_t(n.y * w + n.x)] = nd;
                    q.push({nd, n.y * w + n.x});
                }
            }
    }
    return -1;
}

}  // namespace vel::test
