#pragma once
// The shared model library: building, house and tree variants, street furniture and the
// landmarks. Each model is built once in model space (origin at its footprint centre, y = 0 at
// its base) and placed many times by the tile files. Variant tables are fixed, so placement
// can pick a variant by footprint and height before any model is built.
#include <array>
#include <string>
#include <vector>

#include "tools/citygen/world_out.h"

namespace vel::citygen {

inline constexpr double FLOOR_H = 3.5;

// A building of the grammar: footprint, floors, facade and the choice of base, top, setback
// and balconies, with the wall colour it is painted in.
struct BuildingVariant {
    std::string name;
    double w, d;  // footprint, metres (x, z in model space)
    int floors;
    int facade, glow;
    enum Base { plain, shops, pilotis } base = plain;
    enum Top { units, tank, antenna, crown } top = units;
    int setback = 0;  // metres the upper floors step in, 0 for none
    bool balconies = false;
    bool town = false;  // small-town stucco building rather than downtown
    std::array<uint8_t, 4> tint{255, 255, 255, 255};
    double height = 0;  // roof level
};

struct PropModel {
    std::string name;
    double hw, hd;  // half footprint, for maps and spacing
    int layout = 0, storeys = 1;
    bool flat_roof = false;
    std::array<uint8_t, 4> tint{255, 255, 255, 255};
    // Houses: height of the walls (the eaves of a pitched roof).
    float wall_height() const { return float(storeys) * 3.0f + 0.2f; }
};

// Levels of a building: the ground floor's height, and the floor count and height at which the
// upper floors step in (the roof level when there is no setback).
struct BuildingLevels {
    float base_h = 0, y_set = 0;
    int set_at = 0;
};
BuildingLevels building_levels(const BuildingVariant& v);

const std::vector<BuildingVariant>& building_variants();
const BuildingVariant* find_building(const std::string& name);
const std::vector<PropModel>& house_models();
const PropModel* find_house(const std::string& name);
const std::vector<PropModel>& tree_models();

// Named models of the library.
inline constexpr const char* LAMP = "street_lamp";
inline constexpr const char* FOUNTAIN = "fountain";
inline constexpr const char* GAS_STATION = "gas_station";
inline constexpr const char* TOWER = "lm_tower";
inline constexpr const char* STADIUM = "lm_stadium";
inline constexpr const char* TERMINAL = "lm_terminal";
inline constexpr const char* HANGAR = "lm_hangar";
// Street furniture.
inline constexpr const char* BENCH = "st_bench";
inline constexpr const char* BUS_STOP = "st_bus_stop";
inline constexpr const char* TRAFFIC_LIGHT = "st_traffic_light";
inline constexpr const char* PLANTER_TREE = "st_planter_tree";
inline constexpr const char* PALM = "tree_palm";
inline constexpr const char* UMBRELLA = "beach_umbrella";
inline constexpr const char* KIOSK = "beach_kiosk";

// Footprint half extents of the named models (for placement and maps).
glm::dvec2 prop_half_extent(const std::string& model);

// Builds and writes every library model and its lights (street lamps B < 0.5, other glowing
// lights B >= 0.5). False on a write error.
bool write_library(WorldOut& out, uint64_t seed, int threads);

}  // namespace vel::citygen
