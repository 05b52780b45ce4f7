#pragma once
// Lofted surfaces: a chain of superelliptic cross-sections swept along a path, sampled as a
// parametric surface P(u, v) (u around, v along). Body regions, garments (inflated copies),
// overlays (patches of a region) and hair are all emitted from lofts.
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/skin_mesh.h"
#include "tools/chargen/rig.h"

namespace vel::chargen {

struct Section {
    glm::vec3 center;
    float r1, r2;        // radii along the lateral and the second axis
    float exponent = 2;  // 2 ellipse, larger squarer
};

struct Loft {
    std::vector<Section> sections;
    glm::vec3 e1{1, 0, 0};  // lateral axis of every section
    glm::vec3 e2{0, 0, 1};  // second axis (forward for vertical lofts)
    // Radial displacement in metres at (u, v), for noses, ears, muscles.
    std::function<float(float, float)> bump;

    // Point at u (turns; 0.5 faces e2) and v (0 first section, 1 last), with radii grown by
    // `inflate` metres.
    glm::vec3 point(float u, float v, float inflate = 0.0f) const;
    glm::vec3 center(float v) const;
};

// A loft along a straight segment from a to b with a list of (fraction, r1, r2) profile keys;
// `side` is the preferred lateral direction.
Loft limb(const glm::vec3& a, const glm::vec3& b, const std::vector<glm::vec3>& profile,
          const glm::vec3& side, float exponent = 2.0f);

struct Patch {
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    int nu = 16, nv = 12;
    float inflate = 0;
    // Optional lower edge that depends on u (hairlines): v0 is then v_from(u).
    std::function<float(float)> v_from;
};

// Appends a patch of the loft to `out` as triangles facing outward, skinned with weights from
// the candidate bones and uvs spanning the patch (v up the image).
void emit(MeshSurface& out, const Loft& loft, const Patch& patch, const Rig& rig,
          const std::vector<BoneCandidate>& bones);

// A closed ellipsoid (spheres, buns, earrings, lenses), and a tube following a polyline.
void emit_ellipsoid(MeshSurface& out, const glm::vec3& c, const glm::vec3& radii, const Rig& rig,
                    const std::vector<BoneCandidate>& bones, int n = 10);
void emit_tube(MeshSurface& out, const std::vector<glm::vec3>& path, float radius, const Rig& rig,
               const std::vector<BoneCandidate>& bones, int ring = 6);

// Starts an empty skinned surface of that part name.
MeshSurface new_part(const std::string& name, const std::string& owner);

}  // namespace vel::chargen
