#pragma once
// The shared model library: building, house and tree variants, street furniture and the
// landmarks. Each model is built once in model space (origin at its footprint centre, y = 0 at
// its base) and placed many times by the tile files. Variant tables are fixed, so placement
// can pick a variant by footprint and height before any model is built.
#include <string>
#include <vector>

#include "tools/citygen/world_out.h"

namespace vel::citygen {

inline constexpr double FLOOR_H = 3.5;

struct BuildingVariant {
    std::string name;
    double w, d;  // footprint, metres (x, z in model space)
    int floors;
    int facade, glow;
};

struct PropModel {
    std::string name;
    double hw, hd;  // half footprint, for maps and spacing
};

const std::vector<BuildingVariant>& building_variants();
const std::vector<PropModel>& house_models();
const std::vector<PropModel>& tree_models();

// Named models of the library.
inline constexpr const char* LAMP = "street_lamp";
inline constexpr const char* FOUNTAIN = "fountain";
inline constexpr const char* GAS_STATION = "gas_station";
inline constexpr const char* TOWER = "lm_tower";
inline constexpr const char* STADIUM = "lm_stadium";
inline constexpr const char* TERMINAL = "lm_terminal";
inline constexpr const char* HANGAR = "lm_hangar";

// Footprint half extents of the named models (for placement and maps).
glm::dvec2 prop_half_extent(const std::string& model);

// Builds and writes every library model and its lights (street lamps B < 0.5, other glowing
// lights B >= 0.5). False on a write error.
bool write_library(WorldOut& out, uint64_t seed, int threads);

}  // namespace vel::citygen
