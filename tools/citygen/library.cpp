/*
 * Generates the city's library models as meshes with collision and lights and passes them to a
 * WorldOut. Names, sizes and styles are settled first, in fixed tables built on first use, so a
 * footprint can be looked up by name without making any geometry. The writing step then turns
 * table rows and hand-made props into jobs, and worker threads run each job on a Built of its own.
 * Lights are kept per job and registered in job order once the threads have joined. Models have y
 * up, the ground at y = 0 and metres as their unit.
 */
#include "tools/citygen/library.h"

#include <cmath>
#include <functional>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "tools/citygen/lod_index.h"
#include "tools/citygen/mesh.h"
#include "tools/citygen/noise.h"
#include "tools/citygen/textures.h"

namespace vel::citygen {
namespace {

constexpr float BASE_DEPTH = -3.0f;  // walls reach below y = 0 to cover sloping ground

struct Built {
    MeshBuilder mesh;
    std::vector<Light> lights;
    // Asks for LOD tables whatever the size of the model; without it write_library() makes them
    // only from 400 triangles up.
    bool lod_index = false;
};

// A box whose every face shows one cell of the trim atlas (the bottom is left open).
void tbox(MeshBuilder& m, glm::vec3 mn, glm::vec3 mx, int cell, bool solid = true, Color c = WHITE,
          bool top = true) {
    // The cell comes as (u0, v0, u1, v1) with v growing downwards, so bottom corners take r.w and
    // top corners r.y. It is stretched over each face, not repeated, since repeating would run
    // into neighbouring cells of the atlas.
    glm::vec4 r = trim_cell(cell);
    std::array<glm::vec2, 4> uv{glm::vec2(r.x, r.w), glm::vec2(r.z, r.w), glm::vec2(r.z, r.y),
                                glm::vec2(r.x, r.y)};
    auto wall = [&](glm::vec3 a, glm::vec3 b) {
        m.quad(TRIM, {a, b, glm::vec3(b.x, mx.y, b.z), glm::vec3(a.x, mx.y, a.z)}, uv, c, solid);
    };
    // Each wall goes from left to right as seen from outside, which makes its corners
    // counter-clockwise. Swapping the two ends would turn the face inwards.
    wall({mn.x, mn.y, mx.z}, {mx.x, mn.y, mx.z});
    wall({mx.x, mn.y, mx.z}, {mx.x, mn.y, mn.z});
    wall({mx.x, mn.y, mn.z}, {mn.x, mn.y, mn.z});
    wall({mn.x, mn.y, mn.z}, {mn.x, mn.y, mx.z});
    if (top)
        m.quad(TRIM,
               {glm::vec3(mn.x, mx.y, mx.z), glm::vec3(mx.x, mx.y, mx.z),
                glm::vec3(mx.x, mx.y, mn.z), glm::vec3(mn.x, mx.y, mn.z)},
               uv, c, solid);
}

// A flat quad facing +y showing a trim cell.
void tflat(MeshBuilder& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, int cell,
           bool solid = false) {
    glm::vec4 r = trim_cell(cell);
    m.quad(TRIM, {a, b, c, d},
           {glm::vec2(r.x, r.w), glm::vec2(r.z, r.w), glm::vec2(r.z, r.y), glm::vec2(r.x, r.y)},
           WHITE, solid);
}

// The four walls of a rectangle, corners counter-clockwise seen from above, each as (start,
// end) in x, z so that the outside is on the right hand when walking from start to end.
std::array<std::pair<glm::vec2, glm::vec2>, 4> walls_of(float hw, float hd) {
    // With this order (-dir.y, dir.x) points out of the building and (dir.y, -dir.x) into it,
    // which the awnings, glow bands and parapets rely on. The first wall has dir (1, 0), so out is
    // (0, 1), the +z side it stands on.
    return {{{{-hw, hd}, {hw, hd}},
             {{hw, hd}, {hw, -hd}},
             {{hw, -hd}, {-hw, -hd}},
             {{-hw, -hd}, {-hw, hd}}}};
}

glm::vec3 at(glm::vec2 p, float y) {
    return {p.x, y, p.y};
}

// A tiling facade wall between heights y0 and y1; v follows the floors from y_origin.
void facade_wall(MeshBuilder& m, const std::string& tex, glm::vec2 a, glm::vec2 b, float y0,
                 float y1, float y_origin, Color tint, float u_shift) {
    // One texture repeat spans two bays and two storeys, so a wall six bays long covers 3 in u. v
    // is 0 at y_origin and falls by 1 for two storeys upwards, so the texture has to wrap. Walls
    // stacked with the same y_origin join without a jump: the plain ground floor and the body both
    // have v = 0 at base_h.
    float len = glm::length(b - a);
    float u0 = u_shift, u1 = u_shift + len / float(2 * BAY);
    float v0 = -(y0 - y_origin) / float(2 * STOREY), v1 = -(y1 - y_origin) / float(2 * STOREY);
    m.quad(tex, {at(a, y0), at(b, y0), at(b, y1), at(a, y1)},
           {glm::vec2(u0, v0), glm::vec2(u1, v0), glm::vec2(u1, v1), glm::vec2(u0, v1)}, tint,
           true);
}

// Lit windows of n floors from y0, 5 cm in front of a wall: rows row..row+n-1 of the
// lit-window strip (one row per floor, each with its own mix), shifted by whole bays.
void glow_band(MeshBuilder& m, const std::string& tex, glm::vec2 a, glm::vec2 b, float y0, int n,
               int row, int shift) {
    // The strip is laid on with its first row uppermost: the top floor shows `row`, the bottom one
    // row + n - 1. For row 5 and n = 3, v goes from 5.02 rows at the top edge to 7.98 at the
    // bottom. The 0.02 margin keeps texture filtering from picking up the rows next to them. The
    // caller has to keep row + n within GLOW_ROWS.
    glm::vec2 dir = glm::normalize(b - a), out{-dir.y, dir.x};
    glm::vec2 pa = a + out * 0.05f, pb = b + out * 0.05f;
    float len = glm::length(b - a), y1 = y0 + float(n * STOREY);
    float u0 = float(shift) / GLOW_BAYS, u1 = u0 + len / float(GLOW_BAYS * BAY);
    float v0 = (float(row) + 0.02f) / GLOW_ROWS, v1 = (float(row + n) - 0.02f) / GLOW_ROWS;
    m.quad(tex, {at(pa, y0), at(pb, y0), at(pb, y1), at(pa, y1)},
           {glm::vec2(u0, v1), glm::vec2(u1, v1), glm::vec2(u1, v0), glm::vec2(u0, v0)});
}

}  // namespace

BuildingLevels building_levels(const BuildingVariant& v) {
    BuildingLevels lv;
    // Shops and pilotis have a 4.5 m ground floor, a plain building an ordinary storey.
    // make_variant() works out v.height from the same two values; if they differed, the roof would
    // part from the top of the walls.
    lv.base_h = v.base == BuildingVariant::plain ? float(STOREY) : 4.5f;
    const int body_floors = v.floors - 1;
    // set_at counts the body floors below the setback, without the ground floor. With 20 floors
    // the body has 19, and 19 * 3 / 5 in integers is 11, leaving 8 above. Without a setback it
    // takes the whole body and y_set is the building's height.
    lv.set_at = v.setback > 0 ? std::max(2, body_floors * 3 / 5) : body_floors;
    lv.y_set = lv.base_h + float(lv.set_at * STOREY);
    return lv;
}

namespace {

// Buildings from a grammar: a base (shops with awnings, pilotis or a plain ground floor), a
// body of floors with an optional setback and balconies, and a top (parapet with water tank,
// machine room, antenna or crown). Lit floors are picked per building and per floor.
void building(Built& b, const BuildingVariant& v, uint64_t seed) {
    // Mixing in the name gives each variant its own sequence, whichever thread builds it. The
    // draws below come in a fixed order, some only in certain branches, so adding or moving one
    // changes what follows it in that building.
    Rng rng(seed ^ hash_str(v.name));
    MeshBuilder& m = b.mesh;
    const float hw = float(v.w / 2), hd = float(v.d / 2);
    const BuildingLevels lv = building_levels(v);
    const float base_h = lv.base_h, top = float(v.height), y_set = lv.y_set;
    const std::string fac = facade_tex(v.facade), glow = glow_tex(v.glow);
    const int set_at = lv.set_at;
    const float inset = float(v.setback);
    const Color tint = v.tint;
    // Base.
    const auto outer = walls_of(hw, hd);
    if (v.base == BuildingVariant::plain) {
        for (auto [a, c] : outer)
            facade_wall(m, fac, a, c, BASE_DEPTH, base_h, base_h, tint, 0);
    } else {
        for (auto [a, c] : outer)  // plinth below the ground
            tbox(m, {std::min(a.x, c.x), BASE_DEPTH, std::min(a.y, c.y)},
                 {std::max(a.x, c.x), 0.05f, std::max(a.y, c.y)}, T_CONCRETE, false, WHITE, false);
    }
    if (v.base == BuildingVariant::shops) {
        // One run of shopfronts per side, lit at night, with an awning over some sides.
        const float shift = float(rng.below(4)) / 4;
        // Drawn outside the loop so that the sides share one awning colour. The sum needs four
        // awning cells numbered in a row from T_AWN_RED on.
        const int awning = T_AWN_RED + rng.below(4);
        for (auto [a, c] : outer) {
            float len = glm::length(c - a);
            glm::vec2 dir = (c - a) / len, out{-dir.y, dir.x};
            float u1 = shift + len / float(SHOP_REPEAT);
            m.quad(TRIM, {at(a, 0), at(c, 0), at(c, base_h), at(a, base_h)},
                   {glm::vec2(shift, SHOP_V1), glm::vec2(u1, SHOP_V1), glm::vec2(u1, SHOP_V0),
                    glm::vec2(shift, SHOP_V0)},
                   WHITE, true);
            glm::vec2 g0 = a + out * 0.05f, g1 = c + out * 0.05f;
            // Rows 14 and 15 of the strip serve the shopfronts; light_floors() stays within rows 0
            // to 13. One row is stretched over the whole height of the base.
            float row = float(14 + rng.below(2)), gu0 = float(rng.below(GLOW_BAYS)) / GLOW_BAYS;
            float gu1 = gu0 + len / float(GLOW_BAYS * BAY);
            m.quad(glow, {at(g0, 0.0f), at(g1, 0.0f), at(g1, base_h), at(g0, base_h)},
                   {glm::vec2(gu0, (row + 0.98f) / GLOW_ROWS),
                    glm::vec2(gu1, (row + 0.98f) / GLOW_ROWS),
                    glm::vec2(gu1, (row + 0.02f) / GLOW_ROWS),
                    glm::vec2(gu0, (row + 0.02f) / GLOW_ROWS)});
            if (rng.chance(0.5)) {
                // The awning slopes from 3.5 m at the wall to 2.9 m at its outer edge. It is drawn
                // twice with opposite corner order, for the upper side and the underside.
                glm::vec2 q0 = a + dir * 0.5f, q1 = c - dir * 0.5f;
                glm::vec2 q2 = q1 + out * 1.4f, q3 = q0 + out * 1.4f;
                glm::vec4 ar = trim_cell(awning);
                std::array<glm::vec2, 4> uv{glm::vec2(ar.x, ar.w), glm::vec2(ar.z, ar.w),
                                            glm::vec2(ar.z, ar.y), glm::vec2(ar.x, ar.y)};
                m.quad(TRIM, {at(q3, 2.9f), at(q2, 2.9f), at(q1, 3.5f), at(q0, 3.5f)}, uv);
                m.quad(TRIM, {at(q0, 3.5f), at(q1, 3.5f), at(q2, 2.9f), at(q3, 2.9f)}, uv);
            }
        }
    } else if (v.base == BuildingVariant::pilotis) {
        // Open ground floor on columns around a recessed lobby.
        const float ci = 3.0f;
        tbox(m, {-hw + ci, 0, -hd + ci}, {hw - ci, base_h, hd - ci}, T_STONE);
        // For the widths in the table the step is half the span, which gives three columns: at 18
        // m wide, x = -8.6, 0 and 8.6. The limit lies 1 cm beyond the last column at hw - 0.4, so
        // rounding in the additions can't drop it. The 4 m minimum acts only below 8.8 m of width.
        for (float x = -hw + 0.4f; x <= hw - 0.39f; x += std::max(4.0f, (2 * hw - 0.8f) / 2))
            for (float z : {-hd + 0.4f, hd - 0.4f})
                tbox(m, {x - 0.35f, 0, z - 0.35f}, {x + 0.35f, base_h, z + 0.35f}, T_WHITE, true,
                     WHITE, false);
        tbox(m, {-hw, base_h - 0.5f, -hd}, {hw, base_h, hd}, T_WHITE, false, WHITE, false);
    }
    // Body, with the setback above set_at floors.
    for (auto [a, c] : outer)
        facade_wall(m, fac, a, c, base_h, y_set, base_h, tint, 0);
    // Without a setback inset is 0 and these equal the full half extents, so the roof code below
    // serves both cases. The upper walls keep base_h as their origin, so their window rows carry
    // on from the lower part.
    const float shw = hw - inset, shd = hd - inset;
    const auto upper = walls_of(shw, shd);
    if (inset > 0)
        for (auto [a, c] : upper)
            facade_wall(m, fac, a, c, y_set, top, base_h, tint, 0.25f);
    // Lit floors: each side takes runs of up to 14 floors from the strip, from its own row
    // and shift, so floors, sides and buildings all differ; a quiet building leaves some dark.
    const double busy = rng.range(0.55, 1.0);
    const int first = v.base == BuildingVariant::plain ? 0 : 1;
    // Lights floors f0 to f1 - 1, where 0 is the ground floor and a floor f above it starts at
    // base_h + (f - 1) * STOREY. Floors 1 to 29 make runs of 14, 14 and 1. A run of n starts at a
    // row from 0 to 14 - n: a full run has only row 0, a single floor has 14 choices. When the
    // chance fails, that run stays dark on that side.
    auto light_floors = [&](const std::array<std::pair<glm::vec2, glm::vec2>, 4>& ring, int f0,
                            int f1) {
        for (auto [a, c] : ring)
            for (int f = f0; f < f1; f += 14) {
                int n = std::min(14, f1 - f);
                if (!rng.chance(busy)) continue;
                float y0 = f == 0 ? 0.0f : base_h + float((f - 1) * STOREY);
                glow_band(m, glow, a, c, y0, n, rng.below(15 - n), rng.below(GLOW_BAYS));
            }
    };
    // Floor set_at ends exactly at y_set, so the outer ring includes it and the upper ring starts
    // one floor higher. Without a setback set_at + 1 equals v.floors, and the outer ring covers
    // the building.
    light_floors(outer, first, set_at + 1);
    if (inset > 0) light_floors(upper, set_at + 1, v.floors);
    // Balconies on one long side: a slab (top and edge) and a railing.
    if (v.balconies && v.floors <= 12) {
        glm::vec4 w = trim_cell(T_WHITE), r = trim_cell(T_RAIL);
        auto cell_uv = [](glm::vec4 c) {
            return std::array<glm::vec2, 4>{glm::vec2(c.x, c.w), glm::vec2(c.z, c.w),
                                            glm::vec2(c.z, c.y), glm::vec2(c.x, c.y)};
        };
        // Balcony f lies at the foot of floor f + 1: the first is one storey above the base, and
        // the last leaves a full storey below y_set. Only the +z side is in the list of sides.
        for (int f = 1; f < set_at; ++f) {
            float y = base_h + float(f * STOREY), bw = hw * 0.8f;
            for (float s : {1.0f}) {
                float z0 = s * hd, z1 = s * (hd + 1.3f);
                // Corners ordered so each face looks outwards whichever side the balcony is on.
                float xa = s > 0 ? -bw : bw, xb = -xa;
                m.quad(TRIM,
                       {glm::vec3(xa, y, z1), glm::vec3(xb, y, z1), glm::vec3(xb, y, z0),
                        glm::vec3(xa, y, z0)},
                       cell_uv(w));
                m.quad(TRIM,
                       {glm::vec3(xa, y - 0.18f, z1), glm::vec3(xb, y - 0.18f, z1),
                        glm::vec3(xb, y, z1), glm::vec3(xa, y, z1)},
                       cell_uv(w));
                m.quad(TRIM,
                       {glm::vec3(xa, y - 0.18f, z0), glm::vec3(xb, y - 0.18f, z0),
                        glm::vec3(xb, y - 0.18f, z1), glm::vec3(xa, y - 0.18f, z1)},
                       cell_uv(w));
                m.quad(TRIM,
                       {glm::vec3(xa, y, z1), glm::vec3(xb, y, z1), glm::vec3(xb, y + 1.0f, z1),
                        glm::vec3(xa, y + 1.0f, z1)},
                       cell_uv(r));
            }
        }
    }
    // Roofs and parapets.
    auto roof = [&](float rw, float rd, float y) {
        tflat(m, {-rw, y, rd}, {rw, y, rd}, {rw, y, -rd}, {-rw, y, -rd}, T_ROOF, true);
        for (auto [a, c] : walls_of(rw, rd)) {
            // Parapet: the outer face, its top and the inner face.
            glm::vec2 dir = glm::normalize(c - a), in{dir.y, -dir.x};
            // Both ends move inwards at right angles to their own wall only, so neighbouring
            // parapets overlap in a 30 cm square at each corner instead of being mitred.
            glm::vec2 ia = a + in * 0.3f, ic = c + in * 0.3f;
            glm::vec4 r = trim_cell(T_CONCRETE);
            std::array<glm::vec2, 4> uv{glm::vec2(r.x, r.w), glm::vec2(r.z, r.w),
                                        glm::vec2(r.z, r.y), glm::vec2(r.x, r.y)};
            const float t = y + 1.0f;
            m.quad(TRIM, {at(a, y), at(c, y), at(c, t), at(a, t)}, uv, WHITE, true);
            m.quad(TRIM, {at(a, t), at(c, t), at(ic, t), at(ia, t)}, uv, WHITE, true);
            m.quad(TRIM, {at(ic, y), at(ia, y), at(ia, t), at(ic, t)}, uv, WHITE, true);
        }
    };
    if (inset > 0) roof(hw, hd, y_set);
    roof(shw, shd, top);
    switch (v.top) {
        case BuildingVariant::tank: {
            // The far margins leave room for the 4 by 3 m machine room and 2 m beyond it. The
            // ranges run upwards only while shw is at least 4.5 and shd at least 4; the smallest
            // building in the table, 11 by 9 m, has 5.5 and 4.5.
            float tx = float(rng.range(-shw + 3, shw - 6)),
                  tz = float(rng.range(-shd + 3, shd - 5));
            tbox(m, {tx, top, tz}, {tx + 4, top + 3.5f, tz + 3}, T_CONCRETE);
            tbox(m, {tx + 0.3f, top + 3.5f, tz + 0.3f}, {tx + 3.7f, top + 5.5f, tz + 2.7f},
                 v.floors < 6 ? T_TANK : T_CONCRETE);
            break;
        }
        case BuildingVariant::antenna:
            tbox(m, {-2, top, -2}, {2, top + 4, 2}, T_CONCRETE);
            tbox(m, {-0.2f, top + 4, -0.2f}, {0.2f, top + 22, 0.2f}, T_METAL, false);
            b.lights.push_back({0, top + 22.5f, 0, 1.0f, 0.1f, 0.05f, 1.4f, 0.9f});
            break;
        case BuildingVariant::crown: {
            // A pyramid over 70% of the roof's width and depth, its foot level with the top of the
            // parapet. Its height is capped: shw = 15 gives an apex 10.5 m above the roof, shw =
            // 20 gives cw = 14 but only 12 m.
            float cw = shw * 0.7f, cd = shd * 0.7f, ch = std::min(12.0f, cw);
            glm::vec3 apex{0, top + ch, 0};
            auto A = [&](float x, float z) { return glm::vec3(x, top + 1, z); };
            glm::vec4 r = trim_cell(T_METAL);
            std::array<glm::vec2, 4> uv{glm::vec2(r.x, r.w), glm::vec2(r.z, r.w),
                                        glm::vec2(r.z, r.y), glm::vec2(r.x, r.y)};
            // The apex stands for both upper corners, so the quad collapses into a triangle.
            m.quad(TRIM, {A(-cw, cd), A(cw, cd), apex, apex}, uv);
            m.quad(TRIM, {A(cw, cd), A(cw, -cd), apex, apex}, uv);
            m.quad(TRIM, {A(cw, -cd), A(-cw, -cd), apex, apex}, uv);
            m.quad(TRIM, {A(-cw, -cd), A(-cw, cd), apex, apex}, uv);
            b.lights.push_back({0, top + ch + 0.5f, 0, 1.0f, 0.1f, 0.05f, 1.4f, 0.9f});
            break;
        }
        default: {
            int units = 1 + rng.below(3);
            for (int i = 0; i < units; ++i) {
                float ux = float(rng.range(-shw + 2, shw - 4)),
                      uz = float(rng.range(-shd + 2, shd - 4));
                tbox(m, {ux, top, uz}, {ux + 2.5f, top + 2.0f, uz + 2.0f}, T_METAL);
            }
        }
    }
    // Antenna and crown have already added a red light of their own, so only the other tops get
    // one here, from 18 floors up.
    if (v.floors >= 18 && v.top != BuildingVariant::antenna && v.top != BuildingVariant::crown)
        b.lights.push_back({0, top + 1.5f, 0, 1.0f, 0.1f, 0.05f, 1.4f, 0.9f});
}

// Houses: painted walls, a clay-tiled pitched roof or a flat roof with the blue water tank,
// a porch roof over the door, one or two storeys.
void house(Built& b, const PropModel& h) {
    MeshBuilder& m = b.mesh;
    const float hw = float(h.hw), hd = float(h.hd);
    const float wall = h.wall_height();
    const std::string tex = house_tex(h.layout);
    for (auto [a, c] : walls_of(hw, hd)) {
        float y0 = BASE_DEPTH, y1 = wall;
        // v is 0 at the top of the wall and grows by 1 for each 3 m downwards, while u covers the
        // texture once per side whatever its length. A 6 m wall starts 3 m below the ground, so v0
        // is 9 / 3 = 3.
        float v0 = (wall - y0) / 3.0f, v1 = 0;
        m.quad(tex, {at(a, y0), at(c, y0), at(c, y1), at(a, y1)},
               {glm::vec2(0, v0), glm::vec2(1, v0), glm::vec2(1, v1), glm::vec2(0, v1)}, h.tint,
               true);
    }
    if (h.flat_roof) {
        tflat(m, {-hw, wall, hd}, {hw, wall, hd}, {hw, wall, -hd}, {-hw, wall, -hd}, T_ROOF, true);
        for (auto [a, c] : walls_of(hw, hd)) {
            glm::vec2 dir = glm::normalize(c - a), in{dir.y, -dir.x};
            // min and max sort the corners for tbox() and widen the wall line into a strip 25 cm
            // deep on the inner side. With hw = 5 and hd = 6 the first wall gives lo = (-5, 5.75)
            // and hi = (5, 6).
            glm::vec2 lo = glm::min(glm::min(a, c), glm::min(a, c) + in * 0.25f),
                      hi = glm::max(glm::max(a, c), glm::max(a, c) + in * 0.25f);
            tbox(m, {lo.x, wall, lo.y}, {hi.x, wall + 0.7f, hi.y}, T_WHITE, true, h.tint);
        }
        tbox(m, {-hw + 1.5f, wall, -hd + 1.5f}, {-hw + 3.5f, wall + 1.6f, -hd + 3.0f}, T_TANK);
    } else {
        // The ridge runs along x, 2.4 m above the walls. The eaves are at wall height but half a
        // metre further out, so the slopes pass slightly above the tops of the long walls.
        float r = wall + 2.4f, e = 0.5f;
        glm::vec3 a{-hw - e, wall, -hd - e}, bb{hw + e, wall, -hd - e}, c{hw + e, wall, hd + e},
            d{-hw - e, wall, hd + e}, ra{-hw - e, r, 0}, rb{hw + e, r, 0};
        m.quad("tiles_roof", {d, c, rb, ra},
               {glm::vec2(0, 0), glm::vec2(3, 0), glm::vec2(3, 1), glm::vec2(0, 1)}, WHITE, true);
        m.quad("tiles_roof", {bb, a, ra, rb},
               {glm::vec2(0, 0), glm::vec2(3, 0), glm::vec2(3, 1), glm::vec2(0, 1)}, WHITE, true);
        glm::vec4 wr = trim_cell(T_WHITE);
        for (float s : {-1.0f, 1.0f}) {
            float x = s * hw;
            std::array<glm::vec3, 4> gable{glm::vec3(x, wall, -s * hd), glm::vec3(x, wall, s * hd),
                                           glm::vec3(x, r - 0.3f, 0), glm::vec3(x, r - 0.3f, 0)};
            m.quad(TRIM, gable,
                   {glm::vec2(wr.x, wr.w), glm::vec2(wr.z, wr.w), glm::vec2(wr.z, wr.y),
                    glm::vec2(wr.x, wr.y)},
                   h.tint);
        }
        tbox(m, {hw - 3.0f, wall, -1.5f}, {hw - 2.2f, r + 0.6f, -0.7f}, T_CONCRETE);
    }
    // Porch roof over the door side (+x faces the street).
    tbox(m, {hw, 2.5f, -2.2f}, {hw + 1.6f, 2.7f, 2.2f}, h.flat_roof ? T_WHITE : T_CLAY, false);
}

// Crossed foliage cards over a trunk; the leaves start at crown times the height.
void foliage_cards(MeshBuilder& m, const std::string& leaves, float h, float r, float crown) {
    // Three cards, 60 degrees apart, so that no direction sees them all edge-on. Each is drawn
    // once per side with the same texture position at the same corner, so front and back match.
    // The tint steps tell the cards apart.
    for (int card = 0; card < 3; ++card) {
        float a = float(card) * float(M_PI) / 3.0f;
        glm::vec3 dir{std::cos(a) * r, 0, std::sin(a) * r};
        glm::vec3 lo{0, h * crown, 0}, hi{0, h, 0};
        std::array<glm::vec3, 4> front{lo - dir, lo + dir, hi + dir, hi - dir};
        std::array<glm::vec3, 4> back{lo + dir, lo - dir, hi - dir, hi + dir};
        Color tint{uint8_t(200 + 20 * card), 255, uint8_t(200 + 10 * card), 255};
        m.quad(leaves, front, {glm::vec2(0, 1), glm::vec2(1, 1), glm::vec2(1, 0), glm::vec2(0, 0)},
               tint);
        m.quad(leaves, back, {glm::vec2(1, 1), glm::vec2(0, 1), glm::vec2(0, 0), glm::vec2(1, 0)},
               tint);
    }
}

// The collision walls of a trunk: a square column of half-width `half`, 3 m tall.
void trunk_collision(MeshBuilder& m, float half) {
    const glm::vec3 p[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    const glm::vec3 up(0, 3, 0);
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 a = p[i], c = p[(i + 1) % 4];
        m.solid_tri(a, c, c + up);
        m.solid_tri(a, c + up, a + up);
    }
}

// Two crossed, double-sided foliage cards over a trunk.
void tree(Built& b, int k) {
    MeshBuilder& m = b.mesh;
    // For k = 0, 1, 2 this gives heights of 6, 8 and 10 m and radii of 2.6, 3.2 and 3.8 m.
    // tree_models() repeats the radii as half extents and has to follow them.
    float h = 6.0f + 2.0f * k, r = 2.6f + 0.6f * k;
    m.box({-0.22f, 0, -0.22f}, {0.22f, h * 0.55f, 0.22f}, "bark", "", {1, 2});
    foliage_cards(m, k == 1 ? "foliage_1" : "foliage_0", h, r, 0.3f);
    // Trunk collision only: walking into the canopy is fine.
    trunk_collision(m, 0.3f);
}

void lamp(Built& b) {
    MeshBuilder& m = b.mesh;
    m.box({-0.1f, 0, -0.1f}, {0.1f, 7.0f, 0.1f}, "metal", "metal", {1, 1});
    m.box({-0.06f, 6.8f, 0.0f}, {0.06f, 6.95f, 1.6f}, "metal", "metal", {1, 1}, WHITE, false);
    m.box({-0.25f, 6.6f, 1.3f}, {0.25f, 6.8f, 1.9f}, "lamp_glow", "metal", {1, 1}, WHITE, false);
    // The glowing face looks down and lies 1 cm under the head, so the two don't share a plane.
    // The light is 9 cm lower, below the middle of the head.
    m.quad("lamp_glow",
           {glm::vec3(-0.25f, 6.59f, 1.3f), glm::vec3(0.25f, 6.59f, 1.3f),
            glm::vec3(0.25f, 6.59f, 1.9f), glm::vec3(-0.25f, 6.59f, 1.9f)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)});
    b.lights.push_back({0, 6.5f, 1.6f, 1.0f, 0.85f, 0.62f, 1.0f, 0.2f});
}

void fountain(Built& b) {
    MeshBuilder& m = b.mesh;
    const int N = 16;
    const float R = 7.0f, W = 0.6f, H = 0.7f;
    for (int i = 0; i < N; ++i) {
        float a0 = float(i) / N * 2 * float(M_PI), a1 = float(i + 1) / N * 2 * float(M_PI);
        glm::vec3 o0{std::cos(a0) * R, 0, std::sin(a0) * R},
            o1{std::cos(a1) * R, 0, std::sin(a1) * R};
        glm::vec3 i0 = o0 * ((R - W) / R), i1 = o1 * ((R - W) / R);
        glm::vec3 up{0, H, 0};
        m.quad("concrete", {o1, o0, o0 + up, o1 + up},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.2f), glm::vec2(0, 0.2f)}, WHITE,
               true);
        m.quad("concrete", {i0 + up, o0 + up, o1 + up, i1 + up},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.2f), glm::vec2(0, 0.2f)}, WHITE,
               true);
        m.quad("concrete", {i0, i1, i1 + up, i0 + up},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.2f), glm::vec2(0, 0.2f)});
        // The water lies 15 cm under the rim. Its texture position comes from x and z over a 14 m
        // square, so the slices join without seams; the edge at x = 6.4 gets u = 0.957.
        glm::vec3 wl{0, H - 0.15f, 0};
        uint32_t c = m.vertex("water", wl, {0, 1, 0}, {0.5f, 0.5f});
        uint32_t p0 = m.vertex("water", i0 + wl, {0, 1, 0}, {0.5f + i0.x / 14, 0.5f + i0.z / 14});
        uint32_t p1 = m.vertex("water", i1 + wl, {0, 1, 0}, {0.5f + i1.x / 14, 0.5f + i1.z / 14});
        m.tri("water", c, p1, p0);
    }
    m.box({-0.6f, 0, -0.6f}, {0.6f, 2.8f, 0.6f}, "concrete", "concrete", {1, 1});
    b.lights.push_back({0, 3.2f, 0, 0.6f, 0.8f, 1.0f, 1.2f, 0.6f});
}

void gas_station(Built& b) {
    MeshBuilder& m = b.mesh;
    // Canopy only (no collision) so cars and rays reach the pumps' ground under it.
    m.box({-11, 5.2f, -8}, {11, 6.0f, 8}, "neon", "roof", {4, 1}, WHITE, false);
    for (float x : {-9.5f, 9.5f})
        for (float z : {-6.5f, 6.5f})
            m.box({x - 0.3f, 0, z - 0.3f}, {x + 0.3f, 5.2f, z + 0.3f}, "metal", "", {1, 2}, WHITE,
                  false);
    for (float x : {-9.0f, 0.0f, 9.0f})
        b.lights.push_back({x, 5.0f, 0, 1.0f, 1.0f, 0.95f, 1.0f, 0.7f});
}

void tower(Built& b) {
    MeshBuilder& m = b.mesh;
    // Each stack has three nested shells: the facade, which also carries the collision, the lit
    // windows 10 cm outside it and the glass another 70 cm out. These gaps shrink with the taper.
    const int SIDES = 32, STACKS = 52;
    const float R = 22.0f, H = 182.0f;
    // One band of a stack round the shaft, its vertices shared between neighbouring sides
    // (smooth normals); uv(i, top) gives the texture position of corner i of the ring.
    auto band = [&](const std::string& tex, float r, float y0, float y1, float t0, float t1,
                    const std::function<glm::vec2(int, bool)>& uv, bool solid) {
        // The ring has SIDES + 1 positions although the last falls on the first: the two need
        // different u values, or the last side would run the texture backwards over the whole
        // turn.
        uint32_t lo[SIDES + 1], hi[SIDES + 1];
        glm::vec3 plo[SIDES + 1], phi[SIDES + 1];
        for (int i = 0; i <= SIDES; ++i) {
            const float a = float(i) / SIDES * 2 * float(M_PI), c = std::cos(a), sn = std::sin(a);
            plo[i] = {c * r * t0, y0, sn * r * t0};
            phi[i] = {c * r * t1, y1, sn * r * t1};
            lo[i] = m.vertex(tex, plo[i], {c, 0, sn}, uv(i, false));
            hi[i] = m.vertex(tex, phi[i], {c, 0, sn}, uv(i, true));
        }
        for (int i = 0; i < SIDES; ++i) {
            // Counter-clockwise seen from outside: (i+1, low) -> (i, low) -> (i, high).
            m.tri(tex, lo[i + 1], lo[i], hi[i]);
            m.tri(tex, lo[i + 1], hi[i], hi[i + 1]);
            if (solid) {
                m.solid_tri(plo[i + 1], plo[i], phi[i]);
                m.solid_tri(plo[i + 1], phi[i], phi[i + 1]);
            }
        }
    };
    for (int s = 0; s < STACKS; ++s) {
        // A stack is 182 / 52 = 3.5 m high. The glass narrows from a radius of 22 m to 16.5 m, and
        // taper1 of one stack equals taper0 of the next, which closes the joints.
        float y0 = H * s / STACKS, y1 = H * (s + 1) / STACKS;
        float taper0 = 1.0f - 0.25f * s / STACKS, taper1 = 1.0f - 0.25f * (s + 1) / STACKS;
        // Facade bays follow the arc, so windows keep their width and meet the lit ones.
        const float side = 2 * float(M_PI) * R * taper0 / SIDES;
        // Both rings use the side length of the lower edge, so u doesn't change between the bottom
        // and top of a stack. One repeat in v is 7 m, or two stacks.
        auto wall_uv = [&](int i, bool top) {
            return glm::vec2(float(i) * side / 8, (top ? y1 : y0) / 7);
        };
        band(facade_tex(5), R - 0.8f, y0, y1, taper0, taper1, wall_uv, true);
        band("glass", R, y0, y1, taper0, taper1, wall_uv, false);
        // Each stack is a floor: it lights its own row of the lit-window strip, going round
        // the shaft at the strip's bay width.
        const float row = float(mix64(uint64_t(s) * 7919u + 17u) % 14u);
        // The row is a fixed hash of the stack number, so the tower looks the same whatever the
        // world seed, and % 14 keeps it off the two shopfront rows.
        const float arc = side / float(GLOW_BAYS * BAY);
        band(
            glow_tex(facade_glow_kind(5)), R - 0.7f, y0, y1, taper0, taper1,
            [&](int i, bool top) {
                return glm::vec2(float(i) * arc, (row + (top ? 0.02f : 0.98f)) / GLOW_ROWS);
            },
            false);
    }
    m.box({-8, H, -8}, {8, H + 6, 8}, "neon", "roof", {4, 2}, WHITE, true);
    m.box({-0.5f, H + 6, -0.5f}, {0.5f, H + 40, 0.5f}, "metal", "", {1, 4}, WHITE, false);
    b.lights.push_back({0, H + 40.5f, 0, 1.0f, 0.1f, 0.05f, 2.0f, 0.95f});
    for (int i = 0; i < 4; ++i) {
        float a = float(i) * float(M_PI) / 2;
        b.lights.push_back(
            {std::cos(a) * 8, H + 6.5f, std::sin(a) * 8, 0.7f, 0.9f, 1.0f, 1.4f, 0.8f});
    }
    b.lod_index = true;
}

void stadium(Built& b) {
    MeshBuilder& m = b.mesh;
    const int N = 48;
    // A and B are the outer half axes, repeated in prop_half_extent(); IA and IB belong to the
    // inner edge. The stand is one smooth slope from 1 m at the inner edge to 24 m at the outer
    // one.
    const float A = 95.0f, B = 72.0f, IA = 58.0f, IB = 38.0f, H = 24.0f;
    for (int i = 0; i < N; ++i) {
        float a0 = float(i) / N * 2 * float(M_PI), a1 = float(i + 1) / N * 2 * float(M_PI);
        glm::vec3 in0{std::cos(a0) * IA, 1.0f, std::sin(a0) * IB},
            in1{std::cos(a1) * IA, 1.0f, std::sin(a1) * IB};
        glm::vec3 out0{std::cos(a0) * A, H, std::sin(a0) * B},
            out1{std::cos(a1) * A, H, std::sin(a1) * B};
        glm::vec3 g0{out0.x, 0, out0.z}, g1{out1.x, 0, out1.z};
        m.quad("stadium", {in0, in1, out1, out0},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 4), glm::vec2(0, 4)}, WHITE, true);
        m.quad(facade_tex(3), {g1, g0, out0, out1},
               {glm::vec2(0, 0), glm::vec2(2, 0), glm::vec2(2, 3), glm::vec2(0, 3)}, WHITE, true);
        glm::vec3 gi0{in0.x, 0, in0.z}, gi1{in1.x, 0, in1.z};
        m.quad("concrete", {gi0, gi1, in1, in0},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.2f), glm::vec2(0, 0.2f)}, WHITE,
               true);
        if (i % 12 == 0)
            b.lights.push_back({out0.x, H + 14, out0.z, 1.0f, 1.0f, 0.95f, 2.5f, 0.75f});
    }
    m.quad("pitch",
           {glm::vec3(-52, 0.3f, 34), glm::vec3(52, 0.3f, 34), glm::vec3(52, 0.3f, -34),
            glm::vec3(-52, 0.3f, -34)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)}, WHITE, true);
    // The masts take their places from the lights, so this has to come after the ring has added
    // them. l[0] and l[2] are x and z, and each mast ends at its light's height.
    for (const Light& l : std::vector<Light>(b.lights))
        m.box({l[0] - 0.4f, 0, l[2] - 0.4f}, {l[0] + 0.4f, H + 14, l[2] + 0.4f}, "metal",
              "lamp_glow", {1, 4}, WHITE, false);
}

void terminal(Built& b) {
    MeshBuilder& m = b.mesh;
    // The hall reaches below the ground to cover slopes. The control tower further down starts at
    // y = 0 inside this footprint, so its lowest 16 m are hidden in the hall.
    m.box({-130, BASE_DEPTH, -30}, {130, 16, 30}, facade_tex(2), "roof", {8, 7});
    m.box({-130.3f, 2, -30.3f}, {130.3f, 14, 30.3f}, "glass", "", {8, 8}, WHITE, false);
    m.box({-30, 16, -18}, {30, 24, 18}, "glass", "roof", {8, 8});
    m.box({100, 0, -20}, {108, 46, -12}, facade_tex(3), "metal", {4, 7});
    m.box({96, 46, -24}, {112, 52, -8}, "glass", "roof", {4, 4});
    b.lights.push_back({104, 53, -16, 1.0f, 0.2f, 0.1f, 1.6f, 0.9f});
    for (int i = 0; i < 9; ++i)
        b.lights.push_back({-120.0f + 30 * i, 15.5f, -31, 1.0f, 0.95f, 0.85f, 1.2f, 0.6f});
}

void hangar(Built& b) {
    MeshBuilder& m = b.mesh;
    m.box({-40, BASE_DEPTH, -30}, {40, 18, 30}, "metal", "roof", {8, 6});
    b.lights.push_back({0, 18.5f, -30.5f, 1.0f, 0.9f, 0.7f, 1.0f, 0.6f});
}

// Street furniture: all of it drawn from the trim atlas.
void bench(Built& b) {
    MeshBuilder& m = b.mesh;
    tbox(m, {-0.9f, 0.42f, -0.22f}, {0.9f, 0.5f, 0.22f}, T_WOOD);
    tbox(m, {-0.9f, 0.55f, 0.18f}, {0.9f, 0.95f, 0.24f}, T_WOOD, false);
    for (float x : {-0.75f, 0.75f})
        tbox(m, {x - 0.05f, 0, -0.2f}, {x + 0.05f, 0.42f, 0.2f}, T_METAL, false);
    // The bin beside it.
    tbox(m, {1.55f, 0.3f, -0.25f}, {2.05f, 0.95f, 0.25f}, T_ORANGE);
    tbox(m, {1.76f, 0, -0.04f}, {1.84f, 0.3f, 0.04f}, T_METAL, false);
}

void bus_stop(Built& b) {
    MeshBuilder& m = b.mesh;
    tbox(m, {-2.0f, 2.5f, -0.9f}, {2.0f, 2.65f, 0.9f}, T_METAL, false);
    tbox(m, {-1.9f, 0.1f, 0.75f}, {1.9f, 2.5f, 0.82f}, T_SHELTER);
    for (float x : {-1.9f, 1.9f})
        tbox(m, {x - 0.06f, 0, 0.7f}, {x + 0.06f, 2.5f, 0.86f}, T_METAL);
    tbox(m, {-1.4f, 0.42f, 0.3f}, {1.4f, 0.5f, 0.7f}, T_WOOD);
    tbox(m, {2.3f, 0, 0.6f}, {2.38f, 2.8f, 0.68f}, T_METAL, false);
    tbox(m, {2.05f, 2.3f, 0.6f}, {2.63f, 2.9f, 0.64f}, T_SIGN_BLUE, false);
}

// Traffic light with the street-name plates on its pole.
void traffic_light(Built& b) {
    MeshBuilder& m = b.mesh;
    tbox(m, {-0.08f, 0, -0.08f}, {0.08f, 3.4f, 0.08f}, T_BLACK);
    tbox(m, {-0.2f, 2.4f, -0.16f}, {0.2f, 3.4f, 0.16f}, T_BLACK, false);
    // Starts at 0.161, 1 mm in front of the housing's face at 0.16, so the two don't share a
    // plane. Red faces +z and green faces -z.
    tbox(m, {-0.12f, 3.05f, 0.161f}, {0.12f, 3.28f, 0.17f}, T_RED_LIGHT, false);
    tbox(m, {-0.12f, 2.5f, -0.17f}, {0.12f, 2.73f, -0.161f}, T_GREEN_LIGHT, false);
    tbox(m, {-0.45f, 2.0f, -0.02f}, {0.45f, 2.3f, 0.02f}, T_SIGN_BLUE, false);
    tbox(m, {-0.02f, 1.65f, -0.45f}, {0.02f, 1.95f, 0.45f}, T_SIGN_BLUE, false);
    b.lights.push_back({0, 3.17f, 0.3f, 1.0f, 0.12f, 0.08f, 0.35f, 0.6f});
    b.lights.push_back({0, 2.62f, -0.3f, 0.1f, 1.0f, 0.35f, 0.35f, 0.6f});
}

void planter_tree(Built& b) {
    MeshBuilder& m = b.mesh;
    tbox(m, {-0.8f, 0, -0.8f}, {0.8f, 0.45f, 0.8f}, T_TERRACOTTA, true, WHITE, false);
    tflat(m, {-0.75f, 0.4f, 0.75f}, {0.75f, 0.4f, 0.75f}, {0.75f, 0.4f, -0.75f},
          {-0.75f, 0.4f, -0.75f}, T_SOIL, true);
    tbox(m, {-0.16f, 0.4f, -0.16f}, {0.16f, 3.6f, 0.16f}, T_WOOD, false, WHITE, false);
    foliage_cards(m, "foliage_1", 6.5f, 2.4f, 0.45f);
}

// Coconut palm: a leaning trunk and drooping fronds.
void palm(Built& b) {
    MeshBuilder& m = b.mesh;
    const float H = 9.0f;
    for (int s = 0; s < 4; ++s) {
        // The lean grows with the square of the height: x is 0, 0.05, 0.2, 0.45 and 0.8 at the
        // joints. Each box spans both of its offsets, so neighbours overlap where they meet.
        float y0 = H * s / 4, y1 = H * (s + 1) / 4, x0 = 0.05f * s * s,
              x1 = 0.05f * (s + 1) * (s + 1);
        m.box({x0 - 0.18f, y0, -0.18f}, {x1 + 0.18f, y1, 0.18f}, "bark", "", {1, 2}, WHITE, false);
    }
    // Has to be the end of the trunk's curve: 0.05 * 4 * 4 = 0.8.
    glm::vec3 top{0.8f, H, 0};
    for (int k = 0; k < 7; ++k) {
        float a = float(k) / 7 * 2 * float(M_PI);
        glm::vec3 dir{std::cos(a), 0, std::sin(a)}, side{-dir.z, 0, dir.x};
        glm::vec3 mid = top + dir * 2.2f + glm::vec3(0, 0.5f, 0),
                  tip = top + dir * 4.2f - glm::vec3(0, 1.6f, 0);
        std::array<glm::vec3, 4> q1{top - side * 0.6f, top + side * 0.6f, mid + side * 0.9f,
                                    mid - side * 0.9f};
        std::array<glm::vec3, 4> q2{mid - side * 0.9f, mid + side * 0.9f, tip + side * 0.2f,
                                    tip - side * 0.2f};
        for (auto* q : {&q1, &q2}) {
            m.quad("foliage_1", *q,
                   {glm::vec2(0.2f, 1), glm::vec2(0.8f, 1), glm::vec2(0.8f, 0.5f),
                    glm::vec2(0.2f, 0.5f)});
            // The reverse side: the corners are swapped in pairs and u with them, so both sides
            // show the same leaf.
            std::array<glm::vec3, 4> back{(*q)[1], (*q)[0], (*q)[3], (*q)[2]};
            m.quad("foliage_1", back,
                   {glm::vec2(0.8f, 1), glm::vec2(0.2f, 1), glm::vec2(0.2f, 0.5f),
                    glm::vec2(0.8f, 0.5f)});
        }
    }
    trunk_collision(m, 0.25f);
}

void umbrella(Built& b) {
    MeshBuilder& m = b.mesh;
    tbox(m, {-0.04f, 0, -0.04f}, {0.04f, 2.3f, 0.04f}, T_WHITE, false);
    glm::vec4 r = trim_cell(T_AWN_YELLOW);
    const int N = 8;
    for (int i = 0; i < N; ++i) {
        float a0 = float(i) / N * 2 * float(M_PI), a1 = float(i + 1) / N * 2 * float(M_PI);
        glm::vec3 apex{0, 2.6f, 0}, p0{std::cos(a0) * 1.4f, 2.05f, std::sin(a0) * 1.4f},
            p1{std::cos(a1) * 1.4f, 2.05f, std::sin(a1) * 1.4f};
        std::array<glm::vec2, 4> uv{glm::vec2(r.x, r.w), glm::vec2(r.z, r.w), glm::vec2(r.z, r.y),
                                    glm::vec2(r.x, r.y)};
        m.quad(TRIM, {p1, p0, apex, apex}, uv);
        m.quad(TRIM, {p0, p1, apex, apex}, uv);
    }
}

void kiosk(Built& b) {
    MeshBuilder& m = b.mesh;
    tbox(m, {-2.0f, -0.5f, -2.0f}, {2.0f, 2.6f, 2.0f}, T_TILE_BLUE);
    tbox(m, {-2.8f, 2.6f, -2.8f}, {2.8f, 2.8f, 2.8f}, T_AWN_GREEN, false);
    tbox(m, {-1.8f, 2.8f, -0.3f}, {1.8f, 3.5f, 0.3f}, T_SIGN_YELLOW, false);
    b.lights.push_back({0, 2.4f, 2.9f, 1.0f, 0.85f, 0.6f, 0.6f, 0.6f});
}

// One model to write: its name and the function that builds it. make runs on a worker thread, so
// it may change nothing but the Built it is given.
struct Job {
    std::string name;
    std::function<void(Built&)> make;
};

}  // namespace

namespace {

// Wall paints: light neutrals downtown, the pastel and bright colours of painted stucco in the
// towns and suburbs.
const Color DOWNTOWN_TINTS[] = {{255, 255, 255, 255}, {255, 232, 196, 255}, {255, 242, 180, 255},
                                {212, 228, 255, 255}, {222, 246, 214, 255}, {255, 212, 196, 255},
                                {226, 226, 226, 255}};
// make_variant() and house_models() pick with a literal 9, the length of this table. A colour
// added here stays unused, and one taken out is read past the end, unless those numbers change
// too.
const Color STUCCO_TINTS[] = {{255, 226, 140, 255}, {255, 186, 186, 255}, {170, 210, 255, 255},
                              {186, 240, 190, 255}, {255, 200, 150, 255}, {222, 200, 255, 255},
                              {255, 255, 250, 255}, {140, 220, 220, 255}, {255, 160, 120, 255}};

BuildingVariant make_variant(double w, double d, int floors, int k, bool town) {
    // Seeded from the dimensions, floors, k and town alone, not from the world seed, so the table
    // is the same in each run. The setback and balcony conditions draw a number only when their
    // first tests pass, which shifts the draws after them.
    Rng rng(mix64(uint64_t(w * 7 + d * 131) * 1000003ull + uint64_t(floors) * 977 + uint64_t(k) +
                  (town ? 55 : 0)));
    BuildingVariant v;
    // The name has to be unique, as it is the key in find_building() and part of building()'s
    // seed. For example, 18 by 14 m with 8 floors and k = 0 is bld_18x14_8a.
    v.name =
        fmt::format("{}_{}x{}_{}{}", town ? "bldt" : "bld", int(w), int(d), floors, char('a' + k));
    v.w = w, v.d = d, v.floors = floors, v.town = town;
    static const int TALL[] = {0, 1, 2, 3, 6, 2}, MID[] = {0, 1, 3, 4, 5, 7},
                     LOW[] = {4, 5, 7, 8, 9, 0}, TOWN[] = {8, 9, 4, 7, 8, 9};
    const int* pool = town ? TOWN : floors >= 12 ? TALL : floors >= 6 ? MID : LOW;
    v.facade = pool[rng.below(6)];
    v.glow = facade_glow_kind(v.facade);
    // 55% get shops. In town the rest are plain; downtown the next 25% get pilotis, but only from
    // five floors up, and lower ones fall through to plain.
    double r = rng.uniform();
    if (town)
        v.base = r < 0.55 ? BuildingVariant::shops : BuildingVariant::plain;
    else
        v.base = r < 0.55                   ? BuildingVariant::shops
                 : (r < 0.8 && floors >= 5) ? BuildingVariant::pilotis
                                            : BuildingVariant::plain;
    // The tests are read in order, each with its own minimum height. t = 0.5 gives an antenna from
    // 10 floors up and t = 0.7 a crown from 12; lower buildings get units instead.
    double t = rng.uniform();
    v.top = (t < 0.4)                   ? BuildingVariant::tank
            : (t < 0.6 && floors >= 10) ? BuildingVariant::antenna
            : (t < 0.8 && floors >= 12) ? BuildingVariant::crown
                                        : BuildingVariant::units;
    // Both sides have to measure 18 m or more, so with 3 or 4 m taken off at each edge the upper
    // part is still at least 10 m wide.
    if (floors >= 10 && std::min(w, d) >= 18 && rng.chance(0.45)) v.setback = 3 + rng.below(2);
    int f = v.facade;
    v.balconies = (f == 4 || f == 5 || f == 7 || f == 8 || f == 9) && rng.chance(0.6);
    v.tint = town ? STUCCO_TINTS[rng.below(9)] : DOWNTOWN_TINTS[rng.below(7)];
    double base_h = v.base == BuildingVariant::plain ? STOREY : 4.5;
    v.height = base_h + (floors - 1) * STOREY;
    return v;
}

}  // namespace

const std::vector<BuildingVariant>& building_variants() {
    static const std::vector<BuildingVariant> list = [] {
        std::vector<BuildingVariant> v;
        const double widths[] = {14, 18, 22, 26, 30, 36, 42};
        const int floors[] = {3, 4, 5, 6, 8, 10, 12, 15, 18, 22, 26, 30, 36};
        int n = 0;
        for (double w : widths)
            for (int f : floors) {
                if ((w <= 14 && f > 12) || (w <= 18 && f > 22)) continue;
                for (int k = 0; k < 2; ++k, ++n) {
                    // n counts the variants kept so far, so even the two with the same width and
                    // floors differ in depth. The first has 14 * 0.75 = 10.5, rounded to 11, and
                    // the second 14: bld_14x11_3a and bld_14x14_3b.
                    double d = (n % 3 == 0) ? w * 0.75 : (n % 3 == 1) ? w : w * 0.85;
                    v.push_back(make_variant(w, std::round(d), f, k, false));
                }
            }
        for (double w : {11.0, 13.0, 15.0, 17.0})
            for (int f : {2, 3, 4, 5})
                for (int k = 0; k < 2; ++k)
                    v.push_back(make_variant(w, std::round(w * (k ? 0.8 : 1.0)), f, k, true));
        return v;
    }();
    return list;
}

namespace {

// The entry of a fixed table with that name, through an index built on first use.
template <class T>
const T* find_named(const std::vector<T>& table, const std::string& name) {
    // There is one index per element type, not per table: the first table passed fills it, so a
    // type can serve one table only. The pointers stay valid because the tables are static lists
    // that don't change after they are built. Of two entries with the same name the later would
    // win.
    static const std::map<std::string, const T*> index = [&] {
        std::map<std::string, const T*> m;
        for (const T& e : table)
            m[e.name] = &e;
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace

const PropModel* find_house(const std::string& name) {
    return find_named(house_models(), name);
}

const BuildingVariant* find_building(const std::string& name) {
    return find_named(building_variants(), name);
}

const std::vector<PropModel>& house_models() {
    static const std::vector<PropModel> list = [] {
        std::vector<PropModel> v;
        const glm::dvec2 sizes[] = {{5.0, 6.0}, {6.0, 5.0}, {4.5, 7.0}};
        int i = 0;
        for (int layout = 0; layout < HOUSE_KINDS; ++layout)
            for (const auto& s : sizes)
                for (int storeys = 1; storeys <= 2; ++storeys)
                    for (int flat = 0; flat < 2; ++flat, ++i) {
                        PropModel p;
                        // The number follows from the nesting of the loops, 12 houses per layout,
                        // so a new size or another order renames houses. Layout 0, second size,
                        // one storey, flat roof is house_5, with tint (5 * 5 + 0) % 9 = 7.
                        p.name = fmt::format("house_{}", i);
                        p.hw = s.x, p.hd = s.y;
                        p.layout = layout, p.storeys = storeys, p.flat_roof = flat;
                        p.tint = STUCCO_TINTS[size_t(i * 5 + layout) % 9];
                        v.push_back(p);
                    }
        return v;
    }();
    return list;
}

const std::vector<PropModel>& tree_models() {
    static const std::vector<PropModel> list = {
        {"tree_0", 2.6, 2.6}, {"tree_1", 3.2, 3.2}, {"tree_2", 3.8, 3.8}};
    return list;
}

glm::dvec2 prop_half_extent(const std::string& model) {
    // Half extents in model space, before any rotation. The constants repeat sizes from the
    // builder functions above and have to follow them. Buildings and houses are looked up in their
    // tables, and other names, such as lamps and street furniture, count as 2 by 2 m.
    if (model == TOWER) return {22, 22};
    if (model == STADIUM) return {95, 72};
    if (model == TERMINAL) return {130, 30};
    if (model == HANGAR) return {40, 30};
    if (model == FOUNTAIN) return {7, 7};
    if (model == GAS_STATION) return {11, 8};
    if (const BuildingVariant* v = find_building(model)) return {v->w / 2, v->d / 2};
    if (const PropModel* h = find_house(model)) return {h->hw, h->hd};
    return {1, 1};
}

bool write_library(WorldOut& out, uint64_t seed, int threads) {
    std::vector<Job> jobs;
    for (const auto& v : building_variants())
        jobs.push_back({v.name, [v, seed](Built& b) { building(b, v, seed); }});
    for (const auto& h : house_models())
        jobs.push_back({h.name, [h](Built& b) { house(b, h); }});
    for (int k = 0; k < 3; ++k)
        jobs.push_back({fmt::format("tree_{}", k), [k](Built& b) { tree(b, k); }});
    jobs.push_back({LAMP, lamp});
    jobs.push_back({FOUNTAIN, fountain});
    jobs.push_back({GAS_STATION, gas_station});
    jobs.push_back({TOWER, tower});
    jobs.push_back({STADIUM, stadium});
    jobs.push_back({TERMINAL, terminal});
    jobs.push_back({HANGAR, hangar});
    jobs.push_back({BENCH, bench});
    jobs.push_back({BUS_STOP, bus_stop});
    jobs.push_back({TRAFFIC_LIGHT, traffic_light});
    jobs.push_back({PLANTER_TREE, planter_tree});
    jobs.push_back({PALM, palm});
    jobs.push_back({UMBRELLA, umbrella});
    jobs.push_back({KIOSK, kiosk});

    // One slot per job, so the workers write to separate elements and need no lock. ok holds int
    // because vector<bool> packs neighbours into one word, where such writes would collide.
    std::vector<std::vector<Light>> lights(jobs.size());
    std::vector<int> ok(jobs.size(), 1);
    std::vector<std::thread> pool;
    // With no workers nothing would be written, and the function would still return true.
    threads = std::max(1, threads);
    for (int w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
            // Worker w takes jobs w, w + threads, w + 2 * threads and so on; with 4 threads worker
            // 1 builds 1, 5, 9. Similar models stand close together in the list, so this shares
            // them out. add_model() is called from several threads at once.
            for (size_t i = size_t(w); i < jobs.size(); i += size_t(threads)) {
                Built b;
                jobs[i].make(b);
                world::ModelData m = b.mesh.model();
                world::CollisionData c = b.mesh.collision();
                std::vector<world::LodTable> lod;
                if (b.lod_index || world::model_triangles(m) >= 400) lod = lod_tables(m);
                ok[i] = out.add_model(jobs[i].name, m, &c, &lod);
                lights[i] = std::move(b.lights);
            }
        });
    for (auto& t : pool)
        t.join();
    // Back on one thread, lights are registered in job order, whichever worker finished first. A
    // failed model makes the result false but doesn't stop the others.
    bool all = true;
    for (size_t i = 0; i < jobs.size(); ++i) {
        all = all && ok[i];
        if (!lights[i].empty()) out.set_lights(jobs[i].name, lights[i]);
    }
    return all;
}

}  // namespace vel::citygen
