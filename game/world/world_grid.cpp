/*
 * Small stateless rules for the streamed world: quality preset lookup, tile and cell keys, model
 * size classes, and distances for visibility.
 */
#include "game/world/world_grid.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

namespace vel::world {

const QualityPreset& preset_for(std::string_view level) {
    for (const auto& p : PRESETS)
        if (p.level == level) return p;
    // An unknown level gets the second preset rather than an error.
    return PRESETS[1];
}

std::string tile_key(TileCoord t) {
    return fmt::format("{}_{}", t.tx, t.ty);
}

std::string_view size_suffix(float radius) {
    if (radius <= 40.0f) return "";
    if (radius <= 150.0f) return "_M";
    return "_L";
}

std::string cell_key(SquareCoord s, std::string_view suffix) {
    return fmt::format("{}_{}{}", s.cx, s.cy, suffix);
}

// Horizontal reach from the model's origin, not from the box centre; height is ignored. With x
// from -3 to 2 and z from -1 to 4 it is sqrt(9 + 16) = 5.
float model_radius(const glm::vec3& min, const glm::vec3& max) {
    float a = std::max(std::abs(min.x), std::abs(max.x));
    float b = std::max(std::abs(min.z), std::abs(max.z));
    return std::sqrt(a * a + b * b);
}

bool is_big_model(std::string_view name, int tris, float radius) {
    if (name.rfind("lod", 0) == 0) return false;
    return tris >= BIG_MIN_TRIS || 2.0f * radius >= BIG_MIN_EXTENT;
}

double distance_to_square(const glm::dvec2& g, double x0, double y0) {
    // Each axis gives zero between the square's edges, so a point inside is at distance 0.
    double dx = std::max({0.0, x0 - g.x, g.x - x0 - double(CELL)});
    double dy = std::max({0.0, y0 - g.y, g.y - y0 - double(CELL)});
    return std::sqrt(dx * dx + dy * dy);
}

float hd_visible_end(float r, float hd_dist, int instance_count, float bounds_diagonal) {
    float hi = hd_dist + 2.0f * r;
    // The inner max keeps the upper limit from falling below VIS_MIN, since std::clamp is
    // undefined when its limits are reversed.
    float e = std::clamp(r * VIS_PER_METER + VIS_BASE, VIS_MIN, std::max(VIS_MIN, hi));
    return e + (instance_count > 1 ? bounds_diagonal * 0.5f : 0.0f);
}

}  // namespace vel::world
