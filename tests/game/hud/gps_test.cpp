// The GPS headless: the grid from small masks, A* with simplification on tables of small grids,
// routes before and after the grid, arrival and straying at the one-second check, off-road and
// out-of-map waypoints, and a missing mask.
#include "game/hud/gps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <glm/geometric.hpp>

#include "engine/image/png_write.h"
#include "tests/support/scratch_file.h"

namespace vel {
namespace {

// A 512 x 512 grey mask with an east-west road on row 100 (x 10..450) and a north-south road
// on column 300 (rows 100..400), each one cell wide.
Image tee_mask() {
    Image m{Gps::RES, Gps::RES, 1, std::vector<uint8_t>(size_t(Gps::RES) * Gps::RES, 0)};
    for (int x = 10; x <= 450; ++x)
        *m.at(x, 100) = 255;
    for (int y = 100; y <= 400; ++y)
        *m.at(300, y) = 200;
    return m;
}

std::string tee_mask_file() {
    static const std::string path = [] {
        std::string p = test::scratch_file("gps_tee_roads.png");
        EXPECT_TRUE(write_png(tee_mask(), p));
        return p;
    }();
    return path;
}

TEST(GpsGrid, BuiltFromMaskOrRefused) {
    auto grid = Gps::build_grid(tee_mask());
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->finder.is_blocked({60, 100}));
    EXPECT_FALSE(grid->finder.is_blocked({300, 399}));
    EXPECT_TRUE(grid->finder.is_blocked({60, 101}));
    // A grey of exactly 127 is not road; an RGB mask averages its channels.
    Image rgb{Gps::RES, Gps::RES, 3, std::vector<uint8_t>(size_t(Gps::RES) * Gps::RES * 3, 0)};
    rgb.at(5, 5)[0] = 127;
    rgb.at(5, 5)[1] = 127;
    rgb.at(5, 5)[2] = 127;
    std::fill_n(rgb.at(9, 9), 3, uint8_t(250));
    auto g2 = Gps::build_grid(rgb);
    ASSERT_TRUE(g2);
    EXPECT_TRUE(g2->finder.is_blocked({5, 5}));
    EXPECT_FALSE(g2->finder.is_blocked({9, 9}));
    // Wrong size or no road at all: no grid.
    EXPECT_FALSE(Gps::build_grid(Image{16, 16, 1, std::vector<uint8_t>(256, 255)}));
    EXPECT_FALSE(Gps::build_grid(
        Image{Gps::RES, Gps::RES, 1, std::vector<uint8_t>(size_t(Gps::RES) * Gps::RES, 0)}));
    const auto missing = Gps::load_grid(test::scratch_file("no_such_roads.png"));
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing"), std::string::npos);
}

TEST(GpsGrid, CellMapping) {
    EXPECT_EQ(Gps::cell_of({-6000, 7800}), (GridCell{0, 0}));
    EXPECT_EQ(Gps::cell_of({5999.9f, -4199.9f}), (GridCell{511, 511}));
    EXPECT_EQ(Gps::cell_of({-1e30f, 1e30f}), (GridCell{0, 0}));
    EXPECT_EQ(Gps::cell_of({1e9f, -1e9f}), (GridCell{511, 511}));
    const glm::vec2 c = Gps::cell_center({10, 20});
    EXPECT_FLOAT_EQ(c.x, -6000 + 10.5f * Gps::CELL);
    EXPECT_FLOAT_EQ(c.y, 7800 - 20.5f * Gps::CELL);
}

// Small grids drawn as text: '#' blocked, '.' free, 'S' start, 'T' target.
struct PathCase {
    const char* name;
    std::vector<std::string> rows;
    bool partial;
    std::vector<GridCell> simplified;  // expected turning cells, first and last included
};

TEST(GpsPaths, AStarThenSimplify) {
    const std::vector<PathCase> cases = {
        {"straight", {"S....T"}, false, {{0, 0}, {5, 0}}},
        {"one turn", {"S..#", "##.#", "##.T"}, false, {{0, 0}, {2, 0}, {2, 2}, {3, 2}}},
        {"two turns", {"S.##", "#.##", "#..T"}, false, {{0, 0}, {1, 0}, {1, 2}, {3, 2}}},
        {"unreachable, no partial", {"S.#T"}, false, {}},
        {"unreachable, partial to nearest", {"S.#T"}, true, {{0, 0}, {1, 0}}},
        {"same cell", {"S"}, false, {{0, 0}}},
    };
    for (const PathCase& pc : cases) {
        const int h = int(pc.rows.size()), w = int(pc.rows[0].size());
        GridAStar g(w, h);
        GridCell s{}, t{};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const char ch = pc.rows[size_t(y)][size_t(x)];
                g.set_blocked({x, y}, ch == '#');
                if (ch == 'S') s = {x, y};
                if (ch == 'T') t = {x, y};
            }
        if (std::string(pc.name) == "same cell") t = s;
        const auto path = Gps::simplify(g.find_path(s, t, pc.partial));
        ASSERT_EQ(path.size(), pc.simplified.size()) << pc.name;
        for (size_t i = 0; i < path.size(); ++i)
            EXPECT_EQ(path[i], pc.simplified[i]) << pc.name << " #" << i;
    }
}

TEST(GpsPaths, DrawnRouteStraightensStaircases) {
    // A staircase of half-cell steps collapses; a street corner stays.
    std::vector<glm::vec2> stairs;
    for (int i = 0; i < 10; ++i) {
        stairs.push_back({i * 20.0f, i * 20.0f});
        stairs.push_back({i * 20.0f + 20, i * 20.0f});
    }
    stairs.push_back({200, 200});
    stairs.push_back({200, 600});  // a right turn north
    stairs.push_back({600, 600});
    const auto out = Gps::straighten(stairs, Gps::DRAW_TOLERANCE);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], glm::vec2(0, 0));
    EXPECT_LE(glm::length(out[1] - glm::vec2(200, 200)), 20.0f);
    EXPECT_EQ(out[2], glm::vec2(200, 600));
    EXPECT_EQ(out[3], glm::vec2(600, 600));
}

TEST(GpsPaths, NearestRoadRings) {
    auto grid = Gps::build_grid(tee_mask());
    ASSERT_TRUE(grid);
    EXPECT_EQ(*Gps::nearest_road(*grid, {60, 100}), (GridCell{60, 100}));
    EXPECT_EQ(*Gps::nearest_road(*grid, {60, 110}), (GridCell{60, 100}));
    // Equal rings: the smaller squared offset wins.
    EXPECT_EQ(*Gps::nearest_road(*grid, {305, 300}), (GridCell{300, 300}));
    EXPECT_EQ(*Gps::nearest_road(*grid, {60, 139}), (GridCell{60, 100}));
    EXPECT_FALSE(Gps::nearest_road(*grid, {60, 140}));
}

// A GPS on the tee mask with a player the test moves.
struct GpsRig {
    Gps gps;
    glm::vec2 player{0};
    int changes = 0;
    explicit GpsRig(std::string mask = tee_mask_file()) {
        gps.position_source = [this] { return player; };
        gps.route_changed.connect([this] { ++changes; });
        gps.setup(nullptr, std::move(mask));
    }
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.1)
            gps.process(0.1);
    }
};

glm::vec2 road_point(int cx, int cy) {
    return Gps::cell_center({cx, cy});
}

TEST(GpsRoute, StraightUntilTheGridThenAlongTheRoads) {
    GpsRig rig;
    rig.player = road_point(60, 110);  // 10 cells south of the road
    // Set before the first update collects the build: a straight pair.
    rig.gps.set_waypoint(road_point(300, 380));
    if (!rig.gps.grid_ready()) {
        EXPECT_EQ(rig.gps.route.size(), 2u);
        EXPECT_EQ(rig.changes, 1);
    }
    rig.gps.wait_for_grid();
    ASSERT_TRUE(rig.gps.grid_ready());
    // player, first cell, the corner, last cell, waypoint
    ASSERT_EQ(rig.gps.route.size(), 5u);
    EXPECT_EQ(rig.gps.route[1], road_point(60, 100));
    EXPECT_EQ(rig.gps.route[2], road_point(300, 100));
    EXPECT_EQ(rig.gps.route[3], road_point(300, 380));
    // Drawn: the same corners (the waypoint on the last cell's centre is one point there).
    ASSERT_EQ(rig.gps.drawn_route().size(), 4u);
    EXPECT_EQ(rig.gps.drawn_route()[2], road_point(300, 100));
    EXPECT_EQ(rig.gps.drawn_route().back(), rig.gps.waypoint);
    EXPECT_NEAR(rig.gps.route_length, (10 + 240 + 280) * Gps::CELL, 0.05f);
    EXPECT_NEAR(rig.gps.remaining(), rig.gps.route_length, 0.05f);
    // Walking towards the second point shrinks what remains, without a new route.
    const int before = rig.changes;
    rig.player = road_point(60, 105);
    EXPECT_NEAR(rig.gps.remaining(), (5 + 240 + 280) * Gps::CELL, 0.05f);
    rig.run(1.0);
    EXPECT_EQ(rig.changes, before);
}

TEST(GpsRoute, StraightRoadGivesFourPoints) {
    GpsRig rig;
    rig.gps.wait_for_grid();
    rig.player = road_point(60, 100) + glm::vec2(3, 2);
    rig.gps.set_waypoint(road_point(400, 100) + glm::vec2(0, -5));
    ASSERT_EQ(rig.gps.route.size(), 4u);
    EXPECT_EQ(rig.gps.route[1], road_point(60, 100));
    EXPECT_EQ(rig.gps.route[2], road_point(400, 100));
    EXPECT_EQ(rig.gps.route.back(), road_point(400, 100) + glm::vec2(0, -5));
}

TEST(GpsRoute, ArrivalAndStrayingAtTheCheck) {
    struct Case {
        float off_waypoint;  // metres from the waypoint along the road
        float off_route;     // metres beside the route (north)
        bool cleared;
        bool rerouted;
    };
    const Case cases[] = {
        {24, 0, true, false},
        {26, 0, false, false},
        {2000, 39, false, false},
        {2000, 41, false, true},
    };
    for (const Case& c : cases) {
        GpsRig rig;
        rig.gps.wait_for_grid();
        const glm::vec2 wp = road_point(400, 100);
        rig.player = road_point(60, 100);
        rig.gps.set_waypoint(wp);
        const int before = rig.changes;
        rig.player = wp - glm::vec2(c.off_waypoint, 0) + glm::vec2(0, c.off_route);
        rig.run(0.9);
        EXPECT_EQ(rig.changes, before) << "nothing before a second passed";
        rig.run(0.2);
        EXPECT_EQ(!rig.gps.has_waypoint, c.cleared) << c.off_waypoint << " " << c.off_route;
        EXPECT_EQ(rig.changes > before && rig.gps.has_waypoint, c.rerouted)
            << c.off_waypoint << " " << c.off_route;
        if (c.cleared) {
            EXPECT_TRUE(rig.gps.route.empty());
            EXPECT_EQ(rig.gps.route_length, 0.0f);
            EXPECT_EQ(rig.gps.remaining(), 0.0f);
        }
    }
}

TEST(GpsRoute, OffRoadAndOutsideWaypoints) {
    GpsRig rig;
    rig.gps.wait_for_grid();
    rig.player = road_point(60, 100);
    // 10 cells beside the road: snaps to it, the route still ends at the point itself.
    const glm::vec2 near = road_point(200, 110);
    rig.gps.set_waypoint(near);
    EXPECT_EQ(rig.gps.route.back(), near);
    EXPECT_EQ(rig.gps.route[rig.gps.route.size() - 2], road_point(200, 100));
    // No road within 39 rings (about 900 m): set all the same, with a straight route there.
    const glm::vec2 sea = road_point(100, 300);
    rig.gps.set_waypoint(sea);
    EXPECT_TRUE(rig.gps.has_waypoint);
    EXPECT_EQ(rig.gps.waypoint, sea);
    EXPECT_EQ(rig.gps.route, (std::vector<glm::vec2>{rig.player, sea}));
    EXPECT_NEAR(rig.gps.route_length, glm::length(sea - rig.player), 0.01f);
    // West of the map: the border cell (0, 100) snaps to the road's end at (10, 100).
    const glm::vec2 west{-7000, road_point(0, 100).y};
    rig.gps.set_waypoint(west);
    EXPECT_EQ(rig.gps.route.back(), west);
    EXPECT_EQ(rig.gps.route[rig.gps.route.size() - 2], road_point(10, 100));
}

TEST(GpsRoute, MissingOrBlankMaskLeavesStraightRoutes) {
    Image blank{Gps::RES, Gps::RES, 1, std::vector<uint8_t>(size_t(Gps::RES) * Gps::RES, 0)};
    const std::string blank_path = test::scratch_file("gps_blank_roads.png");
    ASSERT_TRUE(write_png(blank, blank_path));
    for (const std::string& path : {test::scratch_file("gps_missing_roads.png"), blank_path}) {
        GpsRig rig(path);
        rig.gps.wait_for_grid();
        EXPECT_TRUE(rig.gps.grid_failed());
        rig.player = {0, 0};
        rig.gps.set_waypoint({500, 500});
        ASSERT_EQ(rig.gps.route.size(), 2u);
        EXPECT_NEAR(rig.gps.route_length, std::sqrt(2.0f) * 500, 0.01f);
    }
}

}  // namespace
}  // namespace vel
