/*
 * Skins vertices on the CPU in two steps: skin_palette builds one matrix per skin joint from the
 * current pose, then skin_surface blends those matrices by vertex weight. Palette slots follow the
 * order of skin.bones, which the surface's joint numbers index.
 */
#include "engine/anim/skin_mesh.h"

namespace vel {

std::vector<glm::mat4> skin_palette(const Skeleton& skeleton, const SkinBinding& skin) {
    std::vector<glm::mat4> out(skin.bones.size(), glm::mat4(1.0f));
    for (size_t j = 0; j < skin.bones.size(); j++) {
        int b = skin.bones[j];
        // An invalid bone keeps the identity, so later slots don't shift.
        if (!skeleton.valid(b)) continue;
        glm::mat4 ibm = j < skin.inverse_binds.size() ? skin.inverse_binds[j] : glm::mat4(1.0f);
        out[j] = skeleton.bone_global_pose(b).to_mat4() * ibm;
    }
    return out;
}

SkinnedVertices skin_surface(const MeshSurface& s, std::span<const glm::mat4> palette) {
    SkinnedVertices out;
    size_t n = s.positions.size();
    out.positions = s.positions;
    bool has_normals = s.normals.size() == n;
    if (has_normals) out.normals = s.normals;
    size_t k = size_t(s.influences);
    if (k == 0 || s.joints.size() < n * k || s.weights.size() < n * k) return out;
    for (size_t v = 0; v < n; v++) {
        glm::mat4 m(0.0f);
        float total = 0.0f;
        for (size_t i = 0; i < k; i++) {
            float w = s.weights[v * k + i];
            uint16_t j = s.joints[v * k + i];
            if (!(w > 0.0f) || j >= palette.size()) continue;
            m += palette[j] * w;
            total += w;
        }
        if (!(total > 1e-6f)) continue;
        // Skipped influences leave the sum short, so it is rescaled: usable weights 0.5 and 0.25
        // count as 2/3 and 1/3. Vertices without usable weight keep their source position and
        // normal.
        m /= total;
        out.positions[v] = glm::vec3(m * glm::vec4(s.positions[v], 1.0f));
        if (has_normals) {
            glm::vec3 nr = glm::mat3(m) * s.normals[v];
            float len = glm::length(nr);
            out.normals[v] = len > 1e-12f ? nr / len : s.normals[v];
        }
    }
    return out;
}

}  // namespace vel
