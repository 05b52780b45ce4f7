/*
 * Turns a chain of cross-sections into skinned triangles. A surface point comes from interpolating
 * centre, radii and exponent at v, then going round that section to u. emit samples such points on
 * a grid, estimates normals from nearby points and appends the vertices; only then can
 * grid_triangles read them back to choose the winding. The ellipsoid and tube builders just fill a
 * loft and a patch and pass them to emit. Output is appended, so several patches can share one
 * surface.
 */
#include "tools/chargen/loft.h"

#include <cmath>

namespace vel::chargen {

namespace {

constexpr float TAU = 6.28318530718f;

// Power that keeps the sign of c, the building block of a superellipse. With e = 2 the power is 1
// and c comes back unchanged; with e = 4, cos 45 degrees rises from 0.707 to 0.841, which pushes
// the corner outward.
float spow(float c, float e) {
    return (c < 0 ? -1.0f : 1.0f) * std::pow(std::abs(c), 2.0f / e);
}

// Catmull-Rom through the section values, in section index space.
template <class F>
auto along(const std::vector<Section>& s, float v, F get) {
    float x = glm::clamp(v, 0.0f, 1.0f) * float(s.size() - 1);
    // Sections are evenly spaced in v whatever their real distance. With 5 sections v = 1 gives x
    // = 4, and the cap holds i at 3 with t = 1, so the curve lands on the last section.
    int i = std::min(int(x), int(s.size()) - 2);
    float t = x - float(i);
    auto at = [&](int k) { return get(s[std::clamp(k, 0, int(s.size()) - 1)]); };
    auto p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    float t2 = t * t, t3 = t2 * t;
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

void add_vertex(MeshSurface& out, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv,
                const Rig& rig, const std::vector<BoneCandidate>& bones) {
    out.positions.push_back(p);
    out.normals.push_back(n);
    out.uvs.push_back(uv);
    Influence inf = weigh(rig, p, bones);
    for (int i = 0; i < 4; i++) {
        out.joints.push_back(inf.joints[i]);
        out.weights.push_back(inf.weights[i]);
    }
}

// Adds the triangles of a (nu+1) x (nv+1) grid starting at vertex `base`, wound so that
// their geometric normal agrees with the vertex normals.
void grid_triangles(MeshSurface& out, uint32_t base, int nu, int nv) {
    auto id = [&](int i, int j) { return base + uint32_t(j * (nu + 1) + i); };
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            uint32_t a = id(i, j), b = id(i + 1, j), c = id(i, j + 1), d = id(i + 1, j + 1);
            glm::vec3 pa = out.positions[a], pb = out.positions[b], pc = out.positions[c],
                      pd = out.positions[d];
            // Summing the normals of both triangles leaves a usable direction when one of them
            // collapses at a closed end. The test runs per quad because a loft's axes may be
            // mirrored.
            glm::vec3 gn = glm::cross(pb - pa, pc - pa) + glm::cross(pc - pd, pb - pd);
            glm::vec3 vn = out.normals[a] + out.normals[b] + out.normals[c] + out.normals[d];
            if (glm::dot(gn, vn) >= 0) {
                for (uint32_t k : {a, b, c, b, d, c})
                    out.indices.push_back(k);
            } else {
                for (uint32_t k : {a, c, b, b, c, d})
                    out.indices.push_back(k);
            }
        }
    }
}

}  // namespace

glm::vec3 Loft::center(float v) const {
    return along(sections, v, [](const Section& s) { return s.center; });
}

glm::vec3 Loft::point(float u, float v, float inflate) const {
    glm::vec3 c = center(v);
    glm::vec3 r =
        along(sections, v, [](const Section& s) { return glm::vec3(s.r1, s.r2, s.exponent); });
    float a = TAU * u - TAU * 0.25f;  // u = 0.5 faces e2, u = 0 the back
    float bumpv = bump ? bump(u - std::floor(u), v) : 0.0f;
    // The curve can overshoot between sections, so radii are held at zero or more; the floor on
    // the exponent keeps the power in spow at 2 or less.
    float r1 = std::max(0.0f, r.x + inflate + bumpv), r2 = std::max(0.0f, r.y + inflate + bumpv);
    float e = std::max(1.0f, r.z);
    return c + e1 * (r1 * spow(std::cos(a), e)) + e2 * (r2 * spow(std::sin(a), e));
}

Loft limb(const glm::vec3& a, const glm::vec3& b, const std::vector<glm::vec3>& profile,
          const glm::vec3& side, float exponent) {
    Loft l;
    glm::vec3 d = glm::normalize(b - a);
    // Remove the part of side that runs along the limb, so sections stay perpendicular to it; a
    // side parallel to the limb leaves nothing and z takes over. The points a and b must differ.
    glm::vec3 s = side - d * glm::dot(side, d);
    if (glm::length(s) < 1e-4f) s = glm::vec3(0, 0, 1) - d * d.z;
    l.e1 = glm::normalize(s);
    l.e2 = glm::normalize(glm::cross(d, l.e1));
    // Keep the second axis forward-ish so that u = 0.5 is the front of the limb.
    if (glm::dot(l.e2, glm::vec3(0, 0, 1)) < 0 && std::abs(d.z) < 0.9f) l.e2 = -l.e2;
    // The fraction only places the centre; v goes by key index. Keys at 0, .3, .7 and 1 sit at v =
    // 0, 1/3, 2/3 and 1.
    for (const auto& k : profile)
        l.sections.push_back({a + (b - a) * k.x, k.y, k.z, exponent});
    return l;
}

void emit(MeshSurface& out, const Loft& loft, const Patch& pt, const Rig& rig,
          const std::vector<BoneCandidate>& bones) {
    uint32_t base = uint32_t(out.positions.size());
    int nu = pt.nu, nv = pt.nv;
    auto param = [&](int i, int j, float& u, float& v) {
        u = pt.u0 + (pt.u1 - pt.u0) * float(i) / float(nu);
        float lo = pt.v_from ? pt.v_from(u - std::floor(u)) : pt.v0;
        v = lo + (pt.v1 - lo) * float(j) / float(nv);
    };
    for (int j = 0; j <= nv; j++) {
        for (int i = 0; i <= nu; i++) {
            float u, v;
            param(i, j, u, v);
            glm::vec3 p = loft.point(u, v, pt.inflate);
            // Normal from the surface tangents; fall back to the axis at closed ends.
            const float h = 1e-3f;
            glm::vec3 du = loft.point(u + h, v, pt.inflate) - loft.point(u - h, v, pt.inflate);
            glm::vec3 dv = loft.point(u, std::min(1.0f, v + h), pt.inflate) -
                           loft.point(u, std::max(0.0f, v - h), pt.inflate);
            glm::vec3 n = glm::cross(du, dv);
            // The sign of the cross product depends on the handedness of e1 and e2, so the offset
            // from the centre decides which way is out.
            glm::vec3 radial = p - loft.center(v);
            if (glm::length(n) < 1e-9f) {
                glm::vec3 axis =
                    loft.center(std::min(1.0f, v + 0.01f)) - loft.center(std::max(0.0f, v - 0.01f));
                n = v > 0.5f ? axis : -axis;
            } else if (glm::dot(n, radial) < 0) {
                n = -n;
            }
            n = glm::length(n) > 1e-12f ? glm::normalize(n) : glm::vec3(0, 1, 0);
            glm::vec2 uv(float(i) / float(nu), 1.0f - float(j) / float(nv));
            add_vertex(out, p, n, uv, rig, bones);
        }
    }
    grid_triangles(out, base, nu, nv);
}

void emit_ellipsoid(MeshSurface& out, const glm::vec3& c, const glm::vec3& radii, const Rig& rig,
                    const std::vector<BoneCandidate>& bones, int n) {
    Loft l;
    l.e1 = {1, 0, 0};
    l.e2 = {0, 0, 1};
    for (int k = 0; k <= 8; k++) {
        float t = float(k) / 8.0f;
        // Even steps in angle crowd the sections toward the poles: k = 0 gives y = -1 and r = 0, k
        // = 4 the equator with r = 1.
        float y = -std::cos(t * 3.14159265f), r = std::sin(t * 3.14159265f);
        l.sections.push_back({c + glm::vec3(0, y * radii.y, 0), r * radii.x, r * radii.z, 2});
    }
    Patch p;
    p.nu = n;
    p.nv = n;
    emit(out, l, p, rig, bones);
}

void emit_tube(MeshSurface& out, const std::vector<glm::vec3>& path, float radius, const Rig& rig,
               const std::vector<BoneCandidate>& bones, int ring) {
    // Each segment is its own open loft and shares no vertices with the next. A path of fewer than
    // two points emits nothing, and a closed loop must repeat its first point at the end.
    for (size_t k = 0; k + 1 < path.size(); k++) {
        glm::vec3 side = std::abs(glm::normalize(path[k + 1] - path[k]).y) > 0.9f
                             ? glm::vec3(1, 0, 0)
                             : glm::vec3(0, 1, 0);
        Loft l = limb(path[k], path[k + 1], {{0, radius, radius}, {1, radius, radius}}, side);
        Patch p;
        p.nu = ring;
        p.nv = 1;
        emit(out, l, p, rig, bones);
    }
}

MeshSurface new_part(const std::string& name, const std::string& owner) {
    MeshSurface s;
    s.name = name;
    s.owner = owner;
    s.influences = 4;
    return s;
}

}  // namespace vel::chargen
