/*
 * Builds the side wall of a cylinder as indexed triangles and wraps it in a see-through, unlit
 * material to make a marker.
 */
#include "engine/render/shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/render/material.h"

namespace vel {

SurfaceArrays open_cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    SurfaceArrays a;
    // One column more than segments: the last repeats the first position with u 1 instead of 0, so
    // a texture closes without a seam. Three segments give 8 vertices.
    for (int i = 0; i <= segments; ++i) {
        const float u = float(i) / float(segments);
        const float t = u * 6.2831853f;
        const glm::vec3 n(std::cos(t), 0, std::sin(t));
        a.positions.push_back(n * radius);
        a.positions.push_back(n * radius + glm::vec3(0, height, 0));
        a.normals.insert(a.normals.end(), {n, n});
        a.uvs.push_back({u, 1});
        a.uvs.push_back({u, 0});
    }
    for (uint32_t i = 0; i < uint32_t(segments); ++i) {
        const uint32_t b = i * 2;
        // Even indices are foot, odd are top; both triangles wind counter-clockwise seen from
        // outside.
        a.indices.insert(a.indices.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
    }
    return a;
}

MeshRef marker_ring(float radius, float height, const glm::vec4& color) {
    StandardMaterialParams p;
    p.albedo = color;
    p.unshaded = true;
    p.transparent = true;
    p.double_sided = true;
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(open_cylinder(radius, height), make_standard_material(p));
    return mesh;
}

}  // namespace vel
