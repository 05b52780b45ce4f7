/*
 * Turns the JSON water description into checked rectangles and lakes, and rectangle lists into a
 * flow vector or a mesh. parse_water drives the reading: lists pass through parse_rects to
 * parse_rect, and a lake that is kept gets its flow from lake_flow straight away. flat_rect_mesh
 * is separate from that path and needs only a rectangle list, a height and a material.
 */
#include "game/water/water_data.h"

#include <cmath>

namespace vel {

std::optional<WaterRect> parse_rect(const Json& j) {
    if (!j.is_array() || j.size() < 4) return std::nullopt;
    double v[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!j[i].is_number()) return std::nullopt;
        v[i] = j[i].get<double>();
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    // Equal edges fail too, so a rectangle made here has a positive width and depth. Array entries
    // after the fourth are ignored.
    if (!(v[0] < v[2]) || !(v[1] < v[3])) return std::nullopt;
    return WaterRect{v[0], v[1], v[2], v[3]};
}

namespace {

std::vector<WaterRect> parse_rects(const Json& list) {
    std::vector<WaterRect> out;
    if (!list.is_array()) return out;
    for (const Json& r : list)
        if (auto rect = parse_rect(r)) out.push_back(*rect);
    return out;
}

}  // namespace

std::optional<WaterDesc> parse_water(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    WaterDesc d;
    d.ocean = parse_rects(json_at(j, "ocean"));
    d.bounds = parse_rect(json_at(j, "bounds"));
    const Json& lakes = json_at(j, "lakes");
    if (lakes.is_array())
        for (const Json& l : lakes) {
            const Json& h = json_at(l, "h");
            if (!h.is_number() || !std::isfinite(h.get<double>())) continue;
            Lake lake;
            lake.rects = parse_rects(json_at(l, "rects"));
            if (lake.rects.empty()) continue;
            lake.h = float(h.get<double>());
            lake.flow = lake_flow(lake.rects);
            d.lakes.push_back(std::move(lake));
        }
    const Json& mask = json_at(j, "mask");
    if (mask.is_object())
        d.mask_origin = glm::vec3(float(json_real(mask, "x0")), float(json_real(mask, "y1")),
                                  float(json_real(mask, "size")));
    return d;
}

// Takes the principal axes of the rectangles' centres, so where the centres lie counts, not how
// long a rectangle is: a single one has no spread and gives zero. Four equal rectangles centred at
// (±10, ±1) give sxx 100, szz 1 and sxz 0, so l1 is 100, l2 is 1 and the flow is (1.2, 0).
glm::vec2 lake_flow(const std::vector<WaterRect>& rects) {
    double total = 0, cx = 0, cz = 0;
    for (const WaterRect& r : rects) {
        double a = (r.x1 - r.x0) * (r.z1 - r.z0);
        total += a;
        cx += a * (r.x0 + r.x1) * 0.5;
        cz += a * (r.z0 + r.z1) * 0.5;
    }
    // An empty list stops here, before the divisions by total.
    if (total <= 0) return glm::vec2(0.0f);
    cx /= total;
    cz /= total;
    // Area-weighted spread of the centres about the centroid (as means, in square metres).
    double sxx = 0, szz = 0, sxz = 0;
    for (const WaterRect& r : rects) {
        double a = (r.x1 - r.x0) * (r.z1 - r.z0);
        double dx = (r.x0 + r.x1) * 0.5 - cx, dz = (r.z0 + r.z1) * 0.5 - cz;
        sxx += a * dx * dx;
        szz += a * dz * dz;
        sxz += a * dx * dz;
    }
    sxx /= total;
    szz /= total;
    sxz /= total;
    double tr = sxx + szz, det = sxx * szz - sxz * sxz;
    // The difference cannot be negative in exact arithmetic, but rounding can push it just below
    // zero, and the root would then be NaN.
    double root = std::sqrt(std::max(0.0, tr * tr / 4.0 - det));
    double l1 = tr / 2.0 + root, l2 = tr / 2.0 - root;
    if (l2 <= 0 || l1 / std::max(l2, 0.001) < 6.0) return glm::vec2(0.0f);
    glm::dvec2 axis;
    // With sxz near zero the vector (sxz, l1 - sxx) can shrink to zero length, which cannot be
    // normalized, so the wider of the two world axes is taken instead.
    if (std::abs(sxz) > 0.001)
        axis = glm::normalize(glm::dvec2(sxz, l1 - sxx));
    else
        axis = sxx >= szz ? glm::dvec2(1, 0) : glm::dvec2(0, 1);
    return glm::vec2(axis * 1.2);
}

MeshRef flat_rect_mesh(const std::vector<WaterRect>& rects, float h, const MaterialRef& material) {
    if (rects.empty()) return nullptr;
    SurfaceArrays a;
    a.positions.reserve(rects.size() * 4);
    a.indices.reserve(rects.size() * 6);
    for (const WaterRect& r : rects) {
        uint32_t base = uint32_t(a.positions.size());
        a.positions.push_back({float(r.x0), h, float(r.z0)});
        a.positions.push_back({float(r.x1), h, float(r.z0)});
        a.positions.push_back({float(r.x1), h, float(r.z1)});
        a.positions.push_back({float(r.x0), h, float(r.z1)});
        // Corners 1-2-3 and 1-3-4, wound counter-clockwise seen from above.
        a.indices.insert(a.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    auto mesh = std::make_shared<Mesh>();
    // Null also comes back when the mesh refuses the surface, so a non-empty list is no guarantee
    // of a mesh.
    if (!mesh->add_surface(a, material)) return nullptr;
    return mesh;
}

}  // namespace vel
