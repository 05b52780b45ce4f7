#pragma once
// The water description (world/water.json) as plain values, and the pure computations on it:
// lake flow and the flat meshes of rectangles. Any thread; no state.
//
// Reading is forgiving: entries that are not well-formed rectangles ([x0, z0, x1, z1], four
// finite numbers with x0 < x1 and z0 < z1) are skipped, a lake without a numeric "h" or
// without any good rectangle is skipped, and missing keys mean empty lists.
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/json.h"
#include "engine/render/mesh.h"

namespace vel {

struct WaterRect {
    double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    bool contains(double x, double z) const { return x0 <= x && x <= x1 && z0 <= z && z <= z1; }
};

struct Lake {
    std::vector<WaterRect> rects;
    float h = 0.0f;        // surface height, metres
    glm::vec2 flow{0.0f};  // world x and z, m/s of the drawn ripples; zero for still water
};

struct WaterDesc {
    std::vector<WaterRect> ocean;
    std::optional<WaterRect> bounds;
    std::vector<Lake> lakes;  // in file order, flow filled in
    // The ocean mask's placement for the wave shader: x0, y1, size.
    std::optional<glm::vec3> mask_origin;
};

// Parses the description; nullopt when the JSON is not an object.
std::optional<WaterDesc> parse_water(const Json& j);
std::optional<WaterRect> parse_rect(const Json& j);

// Flow of a lake made of these rectangles: 1.2 m/s along its long axis when the lake is
// clearly elongated (principal spread of the area-weighted centres at least 6 : 1), else zero.
glm::vec2 lake_flow(const std::vector<WaterRect>& rects);

// One flat mesh of the rectangles at height h: four corners per rectangle, two triangles
// facing up; positions and indices only. Null when there is no rectangle.
MeshRef flat_rect_mesh(const std::vector<WaterRect>& rects, float h, const MaterialRef& material);

}  // namespace vel
