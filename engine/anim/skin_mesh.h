#pragma once
// CPU-side mesh data of a model: surfaces as plain vertex arrays with their material name, the
// skin bindings that tie vertex joint indices to skeleton bones, the bone matrix palette that
// the renderer uploads for GPU skinning, and CPU skinning for code that needs posed positions.
// Plain values: build anywhere, share read-only.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/skeleton.h"

namespace vel {

struct MeshSurface {
    std::string name;   // material name from the model file ("" when none)
    std::string owner;  // name of the mesh (or, when unnamed, of its node) holding the surface
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;   // empty or one per position
    std::vector<glm::vec4> tangents;  // empty or one per position
    std::vector<glm::vec2> uvs;       // empty or one per position
    // Bone influences: `influences` entries per vertex (0, 4 or 8). Joint values index the skin
    // binding's bone list; weights of a vertex sum to one when the file is well made.
    int influences = 0;
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    std::vector<uint32_t> indices;  // triangle list, every index below positions.size()
    glm::vec4 base_color{1.0f};     // the material's colour factor

    size_t vertex_count() const { return positions.size(); }
    bool skinned() const { return influences > 0; }
};

struct ModelMesh {
    std::string name;
    std::vector<MeshSurface> surfaces;
};

// Joint j of a skinned surface follows bone `bones[j]`, moved from its bind pose by
// `inverse_binds[j]` (both lists have the same length).
struct SkinBinding {
    std::string name;
    std::vector<int> bones;
    std::vector<glm::mat4> inverse_binds;
};

// Palette entry j = global pose of bones[j] times inverse_binds[j]; identity for a bone index
// the skeleton does not have.
std::vector<glm::mat4> skin_palette(const Skeleton& skeleton, const SkinBinding& skin);

struct SkinnedVertices {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
};

// Linear-blend skinning of one surface with a palette. Weights are renormalised per vertex;
// joints past the palette are ignored, and a vertex without usable weights stays in place.
SkinnedVertices skin_surface(const MeshSurface& surface, std::span<const glm::mat4> palette);

}  // namespace vel
