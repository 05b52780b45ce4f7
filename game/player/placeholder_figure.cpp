/*
 * Computes capsule meshes as rows of vertices from pole to pole, joins the rows into triangles,
 * and hangs a body and a head made this way under one holder node.
 */
#include "game/player/placeholder_figure.h"

#include <algorithm>
#include <cmath>

#include "engine/render/material.h"
#include "engine/render/render_nodes.h"

namespace vel {

MeshRef make_capsule_mesh(float radius, float height, const MaterialRef& material, int segments,
                          int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 1);
    // A smaller height would make half_straight negative and push the two half spheres through
    // each other; at exactly 2 x radius it is 0 and the equators coincide.
    height = std::max(height, 2.0f * radius);
    const float half_straight = height * 0.5f - radius;
    const float pi = 3.14159265f;
    SurfaceArrays a;
    // Rings from the top pole down: the upper half sphere around +half_straight, then the lower
    // one around -half_straight; the straight part joins the two equators.
    for (int k = 0; k <= 2 * rings + 1; ++k) {
        bool upper = k <= rings;
        float phi = upper ? pi * 0.5f * float(k) / float(rings)
                          : pi * 0.5f + pi * 0.5f * float(k - rings - 1) / float(rings);
        float cy = upper ? half_straight : -half_straight;
        // The last column repeats the first one's position a full turn on, so the index loop can
        // use v00 + 1 without wrapping round.
        for (int s = 0; s <= segments; ++s) {
            float theta = 2.0f * pi * float(s) / float(segments);
            glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi),
                        std::sin(phi) * std::sin(theta));
            a.normals.push_back(n);
            a.positions.push_back(glm::vec3(n.x * radius, cy + n.y * radius, n.z * radius));
        }
    }
    const uint32_t row = uint32_t(segments) + 1;
    // 2 x rings + 2 rows give 2 x rings + 1 bands, the middle one being the straight part. With 16
    // segments and 6 rings that is 14 rows of 17 vertices and 13 bands.
    for (uint32_t k = 0; k < uint32_t(2 * rings + 1); ++k)
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            uint32_t v00 = k * row + s, v01 = v00 + 1, v10 = v00 + row, v11 = v10 + 1;
            a.indices.insert(a.indices.end(), {v00, v01, v10, v01, v11, v10});
        }
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(a, material);
    return mesh;
}

Node3D* add_placeholder_figure(Node3D& parent) {
    auto* holder = parent.emplace<Node3D>("Placeholder");
    StandardMaterialParams body_params;
    body_params.albedo = {0.1f, 0.14f, 0.22f, 1.0f};
    body_params.roughness = 0.8f;
    auto* body = holder->emplace<MeshInstance3D>("PlaceholderBody");
    body->mesh = make_capsule_mesh(0.32f, 1.25f, make_standard_material(body_params));
    // Centred at 0.78 with a height of 1.25, the body spans 0.155 to 1.405, just below the head's
    // 1.42 to 1.82.
    body->set_position({0.0f, 0.78f, 0.0f});

    StandardMaterialParams head_params;
    head_params.albedo = {0.72f, 0.55f, 0.42f, 1.0f};
    auto* head = holder->emplace<MeshInstance3D>("PlaceholderHead");
    head->mesh = make_capsule_mesh(0.2f, 0.4f, make_standard_material(head_params));
    head->set_position({0.0f, 1.62f, 0.0f});
    return holder;
}

}  // namespace vel
