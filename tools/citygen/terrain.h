#pragma once
// Terrain height of the city: island coast and sea floor, rolling countryside, flat districts
// whose level follows the named points in them, carved lakes and the river, roads levelled
// along their smoothed profiles, and, last, a smooth plateau just under every named point so
// that rays and spawns find ground there. Read-only after construction; any thread may query.
#include <optional>
#include <vector>

#include "tools/citygen/plan.h"

namespace vel::citygen {

// Ground sits this far below each named point, flat within POINT_FLAT metres of it.
inline constexpr double POINT_DROP = 0.3;
inline constexpr double POINT_SAME = 0.2;  // points closer in height share a level
inline constexpr double POINT_FLAT = 18.0;
inline constexpr double POINT_BLEND = 50.0;
inline constexpr double ROAD_LIFT = 0.08;       // road surface above the terrain
inline constexpr double ROAD_MAX_GRADE = 0.09;  // rise per metre along a road, at most
inline constexpr double PAVEMENT = 0.22;  // downtown pavement slab above the terrain: a 14 cm kerb

enum class Ground { grass, field, sand, rock, urban };

class Terrain {
  public:
    // Fills every road's height profile in plan (so it takes a mutable plan once).
    explicit Terrain(CityPlan& plan);

    double height(double x, double z) const;  // final terrain height
    Ground ground(double x, double z, double h) const;
    // Distance to the nearest road centre line minus its half width (negative on the road);
    // large when no road is near. road_index receives the road, when given.
    double road_clearance(double x, double z, int* road_index = nullptr) const;
    // Height of road r's surface profile at the point nearest to (x, z).
    double road_height(int r, double x, double z) const;
    double road_height_at(int r, double along) const;
    bool in_water(double x, double z, double margin = 0) const;
    // Signed distance to the nearest shore (negative on water); large far from any water.
    double water_dist(double x, double z) const;
    // Deck level when road r is carried by a bridge at `along` metres.
    std::optional<double> bridge_deck(int r, double along) const;
    // Metres along road r of the point nearest to (x, z).
    double road_along(int r, double x, double z) const;
    double urban(double x, double z) const;  // 0 countryside .. 1 built-up district
    double hills(double x, double z) const;  // what the morros add to the land there
    const CityPlan& plan() const { return plan_; }

  private:
    double coast(double x, double z) const;  // signed distance inland, metres
    double base(double x, double z) const;   // before water, roads and points
    // base with the lakes and river carved in; water_dist gets the nearest shore distance.
    double carved(double x, double z, double* water_dist = nullptr) const;
    double district_level(double x, double z, double& weight) const;
    void nearest_on_road(int r, double x, double z, double& dist, double& along) const;
    void shape_water();
    void find_bridges();
    void join_roads();

    CityPlan& plan_;
    // Per named point: flat radius and blend radius, shrunk where a point of another height
    // is close, so that every point keeps its own level.
    std::vector<double> flat_, blend_;
    // Spatial hash of road segments (100 m cells over the world square).
    std::vector<std::vector<std::pair<int, int>>> cells_;
    int cnx_ = 0, cnz_ = 0;
    // Which hills reach each cell of a 250 m grid over the world square.
    std::vector<std::vector<int>> hill_cells_;
    int hnx_ = 0, hnz_ = 0;
};

// Heights sampled on a regular grid; bilinear lookups in between.
struct HeightGrid {
    double x0 = 0, z0 = 0, step = 12.5;
    int nx = 0, nz = 0;
    std::vector<float> h;
    void build(const Terrain& t, double x0, double z0, double x1, double z1, double step,
               int threads);
    float at(int i, int j) const { return h[size_t(j) * nx + i]; }
    double sample(double x, double z) const;
    bool covers(double x, double z) const {
        return x >= x0 && z >= z0 && x <= x0 + step * (nx - 1) && z <= z0 + step * (nz - 1);
    }
};

}  // namespace vel::citygen
