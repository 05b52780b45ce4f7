#pragma once
// The city plan: where the districts, roads, water and named world points are. Everything else
// (terrain, buildings, maps) is derived from it. Built once on the main thread, then read-only,
// so generator threads may share it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace vel::citygen {

// World square covered by the city and its maps.
inline constexpr double WORLD_X0 = -6000.0, WORLD_X1 = 6000.0;
inline constexpr double WORLD_Z0 = -7800.0, WORLD_Z1 = 4200.0;
inline constexpr double TILE = 500.0;
inline constexpr double GRID_ORIGIN = -12000.0;

// Downtown street grid.
inline constexpr double DT_X0 = -400.0, DT_Z0 = 400.0, DT_STEP = 120.0;
inline constexpr int DT_LINES = 11;
inline constexpr double DT_ROAD_HALF = 7.0, DT_WALK = 4.0;

// Headings (degrees; 0 faces -z) of the parked-car spots, for the bays painted under them.
struct SpotHeading {
    double x, z, heading;
};
inline constexpr SpotHeading CAR_SPOT_HEADINGS[] = {{256, 744, 0},   {262, 744, 0},
                                                    {244, 758, 90},  {128, 1098, 90},
                                                    {140, 1112, 90}, {205, 1045, 160}};

struct NamedPoint {
    glm::dvec3 pos;
    std::string kind;   // "spawn", "car_spot", "fuel", "spot:<kind>", "job", "route", "house", ...
    std::string label;  // shown on the map for blipped points
};

// seaside: the avenue along the main beach, with a promenade PROMENADE metres wide between
// its roadway and the sand, on the normal (-dir.z, dir.x) of its segments.
enum class RoadKind { downtown, street, highway, country, seaside };
inline constexpr double PROMENADE = 12.0;  // width of the seaside promenade

struct Road {
    std::vector<glm::dvec2> pts;  // centre line in world x, z
    double half_width = 5.0;      // roadway half width
    RoadKind kind = RoadKind::street;
    std::vector<double> profile;  // smoothed height every PROFILE_STEP metres (set by terrain)
};
inline constexpr double PROFILE_STEP = 10.0;

struct Rect {
    double x0, z0, x1, z1;
    bool contains(double x, double z, double m = 0) const {
        return x >= x0 - m && x <= x1 + m && z >= z0 - m && z <= z1 + m;
    }
    // Distance from a point outside the rectangle to it; 0 inside.
    double dist(double x, double z) const;
};

// A lake or river: its outline (a noisy round lake, or a meandering river along a centre
// line) and the rectangles that describe its surface in water.json, filled in by the terrain
// from the outline.
struct Lake {
    std::vector<Rect> rects;
    double h = 0;
    std::string name;
    glm::dvec2 centre{0, 0};
    glm::dvec2 radii{0, 0};          // round lake: half extents before the shore noise
    std::vector<glm::dvec2> course;  // river: centre line, west to east
    double half_width = 0;           // river: half width
    Rect box{0, 0, 0, 0};            // bounds of the outline
    // Signed distance to the shore: negative on the water, positive on land.
    double shore_dist(double x, double z, uint64_t seed) const;
};

// Where a road crosses water: the stretch (metres along the road) carried by a bridge deck.
struct Bridge {
    int road = -1;
    double from = 0, to = 0;
    double deck = 0;  // road level on the deck
    double water = 0;
};

// A morro of the countryside: a rounded hill, stretched along `angle` into a ridge, whose
// slopes reach the surrounding land at its foot.
struct Hill {
    glm::dvec2 centre{0, 0};
    glm::dvec2 radii{0, 0};  // foot half extents along and across the ridge
    double angle = 0;        // of the ridge, radians from +x
    double height = 0;       // of the top above the land around it
    double rise(double x, double z, uint64_t seed) const;               // 0 beyond the foot
    double reach() const { return std::max(radii.x, radii.y) * 1.15; }  // foot, with its wobble
};

struct Town {
    std::string name;
    glm::dvec3 centre;
    double radius;
};

struct CityPlan {
    uint64_t seed = 1;
    std::vector<NamedPoint> points;
    std::vector<Road> roads;
    std::vector<Lake> lakes;  // lakes and the river, in water.json order
    std::vector<Town> towns;
    std::vector<Bridge> bridges;  // found by the terrain
    std::vector<Hill> hills;
    Rect downtown{-520, 280, 920, 1720};
    Rect airport{-2500, 2450, 300, 3250};
    Rect runway{-2300, 2985, 0, 3045};
    glm::dvec3 spawn{178.5, 30.7, 982.1};
    double spawn_yaw = 0.0;
    // Economy and places texts, kept for the blip catalogue.
    std::vector<std::string> spot_kinds;
};

// Builds the plan for a seed. economy_path / places_path may name missing or broken files:
// those simply add no points (a warning is printed for a broken one).
CityPlan make_plan(uint64_t seed, const std::string& economy_path, const std::string& places_path);

// What the hills together add to the land at a point; `near`, when given, lists the only
// hills that may reach it.
double hills_rise(const std::vector<Hill>& hills, uint64_t seed, double x, double z,
                  const std::vector<int>* near = nullptr);

// Signed distance inland from the island's coast in metres (negative at sea).
double coast_dist(uint64_t seed, double x, double z);

// The point `along` metres down a road's centre line (clamped to its ends).
glm::dvec2 point_along(const Road& road, double along);

// Tile key ("%d_%d") and tile indices of a world point.
int tile_x(double x);
int tile_y(double z);
std::string tile_key(int tx, int ty);
// World-space rectangle of a tile.
Rect tile_rect(int tx, int ty);

}  // namespace vel::citygen
