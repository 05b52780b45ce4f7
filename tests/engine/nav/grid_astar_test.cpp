#include "engine/nav/grid_astar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/support/grid_dijkstra.h"

namespace vel {
namespace {

// Grid from rows of text: '#' blocked, 'S' start, 'G' goal, anything else free.
struct Parsed {
    GridAStar grid;
    GridCell start, goal;
};

Parsed parse(const std::vector<std::string>& rows) {
    Parsed p;
    p.grid.resize(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[size_t(y)].size()); ++x) {
            char ch = rows[size_t(y)][size_t(x)];
            if (ch == '#') p.grid.set_blocked({x, y}, true);
            if (ch == 'S') p.start = {x, y};
            if (ch == 'G') p.goal = {x, y};
        }
    return p;
}

// Every step goes to a free neighbour, and a diagonal step has both side cells free.
void expect_valid(const GridAStar& g, const std::vector<GridCell>& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        ASSERT_FALSE(g.is_blocked(path[i])) << "cell " << i;
        if (i == 0) continue;
        int dx = path[i].x - path[i - 1].x, dy = path[i].y - path[i - 1].y;
        ASSERT_TRUE(std::abs(dx) <= 1 && std::abs(dy) <= 1 && (dx || dy)) << "step " << i;
        if (dx && dy) {
            EXPECT_FALSE(g.is_blocked({path[i - 1].x + dx, path[i - 1].y})) << "corner " << i;
            EXPECT_FALSE(g.is_blocked({path[i - 1].x, path[i - 1].y + dy})) << "corner " << i;
        }
    }
}

TEST(GridAStar, OptimalPathsOnSmallGrids) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        double cost;  // expected optimal cost, -1 when unreachable
    };
    const double R2 = std::sqrt(2.0);
    const Case cases[] = {
        {"straight", {"S...G"}, 4},
        {"same cell", {"..S.."}, 0},
        {"pure diagonal", {"S...", "....", "....", "...G"}, 3 * R2},
        {"octile mix", {"S.....", "......", ".....G"}, 3 + 2 * R2},
        {"around a wall", {"S.#..", "..#..", "..#.G", "....."}, 4 + 2 * R2},
        // The only gap is a diagonal between two blocked cells: not passable.
        {"no corner cutting", {"S#..", "#...", "...G"}, -1},
        // A single blocked cell beside the diagonal forces a straight detour.
        {"corner detour", {"S#", ".G"}, 2},
        // Every diagonal here would cut a wall corner, so the path is all straight steps.
        {"corridor", {"S########", ".#.....#G", "...###..."}, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.rows);
        if (std::string(c.name) == "same cell") p.goal = p.start;
        auto path = p.grid.find_path(p.start, p.goal);
        if (c.cost < 0) {
            EXPECT_TRUE(path.empty());
            continue;
        }
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), p.start);
        EXPECT_EQ(path.back(), p.goal);
        expect_valid(p.grid, path);
        EXPECT_NEAR(GridAStar::path_cost(path), c.cost, 1e-4);
        EXPECT_NEAR(test::dijkstra_cost(p.grid, p.start, p.goal), c.cost, 1e-6);
    }
}

TEST(GridAStar, MatchesDijkstraOnRandomGridsAndReusesState) {
    std::mt19937 rng(7);
    GridAStar g(40, 30);  // one object for every query: generations must isolate them
    for (int round = 0; round < 60; ++round) {
        g.fill_blocked(false);
        std::bernoulli_distribution wall(0.3);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                g.set_blocked({x, y}, wall(rng));
        GridCell s{int(rng() % 40), int(rng() % 30)}, t{int(rng() % 40), int(rng() % 30)};
        g.set_blocked(s, false);
        g.set_blocked(t, false);
        double want = test::dijkstra_cost(g, s, t);
        auto path = g.find_path(s, t);
        if (want < 0) {
            EXPECT_TRUE(path.empty()) << round;
            continue;
        }
        ASSERT_FALSE(path.empty()) << round;
        expect_valid(g, path);
        EXPECT_NEAR(GridAStar::path_cost(path), want, 1e-3) << round;
    }
}

TEST(GridAStar, PartialPathWhenWalledOff) {
    Parsed p = parse({
        "S....#...",
        ".....#.G.",
        ".....#...",
    });
    EXPECT_TRUE(p.grid.find_path(p.start, p.goal).empty());
    auto path = p.grid.find_path(p.start, p.goal, true);
    ASSERT_FALSE(path.empty());
    expect_valid(p.grid, path);
    EXPECT_EQ(path.front(), p.start);
    EXPECT_EQ(path.back(), (GridCell{4, 1}));  // the reachable cell nearest the goal

    // A blocked goal cell gives the nearest reachable cell too; a blocked start gives nothing.
    p.grid.set_blocked(p.goal, true);
    EXPECT_EQ(p.grid.find_path(p.start, p.goal, true).back(), (GridCell{4, 1}));
    EXPECT_TRUE(p.grid.find_path({5, 0}, p.start, true).empty());
    EXPECT_TRUE(p.grid.find_path({-1, 0}, p.start, true).empty());
    // A goal outside the grid is unreachable, so partial paths head for its nearest cell.
    EXPECT_EQ(p.grid.find_path(p.start, {-5, 1}, true).back(), (GridCell{0, 1}));
}

}  // namespace
}  // namespace vel
