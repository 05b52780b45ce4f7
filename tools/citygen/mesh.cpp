/*
 * Collects generated geometry in two separate forms: render surfaces keyed by texture, and one
 * collision mesh. box is built from quad, and quad from vertex and tri, with solid_tri added for
 * solid parts. model and collision return copies, so the builder keeps its contents.
 */
#include "tools/citygen/mesh.h"

#include <cstring>

namespace vel::citygen {
namespace {

// Depends on the order of the values, so swapped coordinates normally get different keys.
// solid_tri still compares positions, because two keys can clash.
uint64_t mix(uint64_t h, uint32_t v) {
    return (h ^ v) * 0x100000001B3ull + (h >> 29);
}

}  // namespace

uint32_t MeshBuilder::vertex(const std::string& tex, glm::vec3 p, glm::vec3 n, glm::vec2 uv,
                             Color c) {
    // The first use of a texture creates its surface. Indices count within that surface and must
    // not be used with another texture.
    world::ModelSurface& s = surfaces_[tex];
    if (s.texture.empty()) s.texture = tex;
    s.positions.push_back(p);
    s.normals.push_back(n);
    s.uvs.push_back(uv);
    s.colors.push_back(c);
    return uint32_t(s.positions.size() - 1);
}

void MeshBuilder::tri(const std::string& tex, uint32_t a, uint32_t b, uint32_t c) {
    auto& idx = surfaces_[tex].indices;
    idx.insert(idx.end(), {a, b, c});
}

void MeshBuilder::solid_tri(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    // Corners at exactly the same position share one vertex (terrain and slabs are grids).
    auto index = [&](glm::vec3 p) {
        uint32_t bits[3];
        std::memcpy(bits, &p, sizeof bits);
        uint64_t key = mix(mix(mix(0x12345, bits[0]), bits[1]), bits[2]);
        // The size before the push is the index the new vertex will get.
        auto [it, fresh] = col_index_.try_emplace(key, int32_t(col_.vertices.size()));
        if (fresh) {
            col_.vertices.push_back(p);
        } else if (col_.vertices[size_t(it->second)] != p) {
            col_.vertices.push_back(p);  // hash clash: keep a vertex of its own
            return int32_t(col_.vertices.size() - 1);
        }
        return it->second;
    };
    // Braces evaluate left to right, which fixes the order in which new vertices are added.
    col_.triangles.push_back({index(a), index(b), index(c)});
}

void MeshBuilder::quad(const std::string& tex, const std::array<glm::vec3, 4>& p,
                       const std::array<glm::vec2, 4>& uv, Color c, bool solid) {
    // The normal comes from the first three corners, so the quad should be flat. Corners (0,0,0),
    // (1,0,0), (1,1,0) give +z.
    glm::vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
    float len = glm::length(n);
    // Corners without area get an upward normal instead of a division by zero.
    n = len > 0 ? n / len : glm::vec3(0, 1, 0);
    uint32_t i0 = vertex(tex, p[0], n, uv[0], c);
    uint32_t i1 = vertex(tex, p[1], n, uv[1], c);
    uint32_t i2 = vertex(tex, p[2], n, uv[2], c);
    uint32_t i3 = vertex(tex, p[3], n, uv[3], c);
    tri(tex, i0, i1, i2);
    tri(tex, i0, i2, i3);
    if (solid) {
        solid_tri(p[0], p[1], p[2]);
        solid_tri(p[0], p[2], p[3]);
    }
}

void MeshBuilder::box(glm::vec3 mn, glm::vec3 mx, const std::string& tex_side,
                      const std::string& tex_top, glm::vec2 s, Color c, bool solid) {
    const float w = mx.x - mn.x, d = mx.z - mn.z, h = mx.y - mn.y;
    // v follows the absolute height, so stacked boxes continue the pattern: from y = 3 to 6 with a
    // scale of 3, v runs from 1 to 2.
    const float v0 = mn.y / s.y, v1 = mx.y / s.y;
    // a and b are the bottom corners, left to right seen from outside.
    auto wall = [&](glm::vec3 a, glm::vec3 b, float len) {
        quad(tex_side, {a, b, glm::vec3(b.x, mx.y, b.z), glm::vec3(a.x, mx.y, a.z)},
             {glm::vec2(0, v0), glm::vec2(len / s.x, v0), glm::vec2(len / s.x, v1),
              glm::vec2(0, v1)},
             c, solid);
    };
    (void)h;
    wall({mn.x, mn.y, mx.z}, {mx.x, mn.y, mx.z}, w);  // +z face
    wall({mx.x, mn.y, mx.z}, {mx.x, mn.y, mn.z}, d);  // +x face
    wall({mx.x, mn.y, mn.z}, {mn.x, mn.y, mn.z}, w);  // -z face
    wall({mn.x, mn.y, mn.z}, {mn.x, mn.y, mx.z}, d);  // -x face
    // An empty name leaves the top out of the collision mesh as well.
    if (!tex_top.empty())
        quad(tex_top,
             {glm::vec3(mn.x, mx.y, mx.z), glm::vec3(mx.x, mx.y, mx.z), glm::vec3(mx.x, mx.y, mn.z),
              glm::vec3(mn.x, mx.y, mn.z)},
             {glm::vec2(0, 0), glm::vec2(w / s.x, 0), glm::vec2(w / s.x, d / s.x),
              glm::vec2(0, d / s.x)},
             c, solid);
}

world::ModelData MeshBuilder::model() const {
    world::ModelData m;
    for (const auto& [name, s] : surfaces_)
        if (!s.indices.empty()) m.surfaces.push_back(s);
    return m;
}

world::CollisionData MeshBuilder::collision() const {
    return col_;
}

}  // namespace vel::citygen
