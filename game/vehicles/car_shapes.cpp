/*
 * Builds a box and a ring as vertex and index arrays with normals taken from the shape itself,
 * winds the triangles to face outward, and hands each to a new mesh as one surface with the
 * caller's material.
 */
#include "game/vehicles/car_shapes.h"

#include <algorithm>
#include <cmath>

namespace vel {

MeshRef make_box_mesh(const glm::vec3& size, const MaterialRef& material) {
    const glm::vec3 h = size * 0.5f;
    SurfaceArrays a;
    // Each face: its normal n and two in-plane axes u, v with u x v = n.
    const glm::vec3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& f : faces) {
        const glm::vec3 n = f[0], u = f[1], v = f[2];
        const uint32_t base = uint32_t(a.positions.size());
        for (auto [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            // The sum is a corner of the cube from -1 to 1, scaled per axis by the half size.
            // Faces share no corners because each needs its own normal, which makes 24 vertices.
            a.positions.push_back((n + u * float(su) + v * float(sv)) * h);
            a.normals.push_back(n);
            a.uvs.push_back({su * 0.5f + 0.5f, sv * 0.5f + 0.5f});
        }
        a.indices.insert(a.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(a, material);
    return mesh;
}

MeshRef make_torus_mesh(float inner, float outer, int rings, int segments,
                        const MaterialRef& material) {
    rings = std::max(rings, 3);
    segments = std::max(segments, 3);
    // With inner 0.16 and outer 0.20 the tube's centre line lies at radius 0.18 and the tube is
    // 0.02 thick to each side; the floor of 0.001 keeps a tube when outer is not above inner.
    const float R = (inner + outer) * 0.5f, r = std::max((outer - inner) * 0.5f, 0.001f);
    const float pi = 3.14159265f;
    SurfaceArrays a;
    for (int i = 0; i <= rings; ++i) {
        const float t = 2.0f * pi * float(i) / float(rings);
        const glm::vec3 dir(std::cos(t), 0.0f, std::sin(t));
        for (int j = 0; j <= segments; ++j) {
            const float p = 2.0f * pi * float(j) / float(segments);
            const glm::vec3 n = dir * std::cos(p) + glm::vec3(0, std::sin(p), 0);
            a.positions.push_back(dir * R + n * r);
            a.normals.push_back(n);
        }
    }
    // Both loops above run one step past the count, so the seams have their own vertices and the
    // indices below never need wrapping.
    const uint32_t row = uint32_t(segments) + 1;
    for (uint32_t i = 0; i < uint32_t(rings); ++i)
        for (uint32_t j = 0; j < uint32_t(segments); ++j) {
            const uint32_t a0 = i * row + j, a1 = a0 + 1, b0 = a0 + row, b1 = b0 + 1;
            a.indices.insert(a.indices.end(), {a0, a1, b0, a1, b1, b0});
        }
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(a, material);
    return mesh;
}

}  // namespace vel
