/*
 * Turns shapes, images and text into vertices, indices and commands appended to a DrawList2D. A
 * draw call works out its points in local coordinates, calls begin() to get a command matching the
 * current texture, clip and material, then adds vertices with vert() and triangles with tri().
 * begin() must come first, because tri() counts its indices on the last command. Transforms and
 * modulates are applied as vertices are written, so later pushes and pops do not alter what is
 * already in the list. Soft edges are geometry: an extra row of vertices at zero alpha beside the
 * solid ones.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace vel {

namespace {

constexpr float PI = std::numbers::pi_v<float>;

float cross(glm::vec2 a, glm::vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Shoelace sum, with the last point joined to the first. The sign tells the winding: (0,0), (1,0),
// (1,1), (0,1) gives +1, the reverse order -1.
float signed_area(std::span<const glm::vec2> p) {
    float a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i)
        a += cross(p[i], p[(i + 1) % n]);
    return a * 0.5f;
}

// Unit normal of the edge a-b, or zero when the points coincide. With the sign of the outline's
// signed area it points outward: the edge (0,0) to (1,0) of a positive square gives (0,-1).
glm::vec2 edge_normal(glm::vec2 a, glm::vec2 b, float sign) {
    glm::vec2 d = b - a;
    float len = glm::length(d);
    if (len < 1e-6f) return glm::vec2(0);
    return glm::vec2(d.y, -d.x) * (sign / len);
}

// Miter of two unit normals: points along their mean, long enough that offsetting the corner
// by it moves both edges by one unit (bounded for sharp corners).
glm::vec2 miter(glm::vec2 n0, glm::vec2 n1) {
    // For normals (0,-1) and (1,0) the mean is (0.5,-0.5) with squared length 0.5, so the result
    // is (1,-1): one unit along each edge's normal. The factor 16 takes over when the mean is
    // shorter than 0.25, which keeps the result at 4 units or less. Opposite normals have no mean
    // direction, so the first one is used.
    glm::vec2 m = (n0 + n1) * 0.5f;
    float d2 = glm::dot(m, m);
    if (d2 < 1e-6f) return n0;
    return m * std::min(1.0f / d2, 16.0f);
}

// Outward miter normals of a closed outline (either winding).
std::vector<glm::vec2> outline_normals(std::span<const glm::vec2> p) {
    const size_t n = p.size();
    const float sign = signed_area(p) >= 0 ? 1.0f : -1.0f;
    std::vector<glm::vec2> en(n), out(n);
    for (size_t i = 0; i < n; ++i)
        en[i] = edge_normal(p[i], p[(i + 1) % n], sign);
    // Repeated points (square corners of a rounded outline) borrow the previous edge's normal.
    for (size_t pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i)
            if (en[i] == glm::vec2(0)) en[i] = en[(i + n - 1) % n];
    // Corner i lies between edge i-1 and edge i. Two passes are made above because a zero normal
    // at index 0 may look back at a last edge that is itself still zero until the first pass has
    // filled it.
    for (size_t i = 0; i < n; ++i)
        out[i] = miter(en[(i + n - 1) % n], en[i]);
    return out;
}

bool point_in_triangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    // The point is inside when the three cross products do not have mixed signs. This works for
    // either winding and counts points on the border as inside.
    float d1 = cross(b - a, p - a), d2 = cross(c - b, p - b), d3 = cross(a - c, p - c);
    bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

bool same_clip(const ClipRect& a, const ClipRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

// Ear clipping: walks the remaining corners in v, cuts off one whose triangle is convex and holds
// no other corner, and goes on until three are left. The result indexes pts, three per triangle,
// in the winding of the input; fewer than three points give an empty result.
std::vector<uint32_t> triangulate_polygon(std::span<const glm::vec2> pts) {
    std::vector<uint32_t> out;
    if (pts.size() < 3) return out;
    const float sign = signed_area(pts) >= 0 ? 1.0f : -1.0f;
    std::vector<uint32_t> v(pts.size());
    for (uint32_t i = 0; i < v.size(); ++i)
        v[i] = i;
    // n points give at most n - 2 triangles: 5 points need 9 indices at most.
    out.reserve((pts.size() - 2) * 3);
    size_t guard = 0;
    size_t i = 0;
    while (v.size() > 3) {
        const size_t n = v.size();
        const uint32_t a = v[(i + n - 1) % n], b = v[i % n], c = v[(i + 1) % n];
        // Multiplying by the winding sign makes a positive turn mean a convex corner for both
        // windings.
        const float turn = cross(pts[b] - pts[a], pts[c] - pts[b]) * sign;
        bool ear = turn > 0;
        if (ear) {
            for (uint32_t k : v) {
                if (k == a || k == b || k == c) continue;
                // A point at the same place as a corner of the candidate would count as inside and
                // block the ear, so outlines that touch themselves at a point need this exception.
                if (pts[k] == pts[a] || pts[k] == pts[b] || pts[k] == pts[c]) continue;
                if (point_in_triangle(pts[k], pts[a], pts[b], pts[c])) {
                    ear = false;
                    break;
                }
            }
        }
        // A collinear corner adds no area: drop it. After a full pass without an ear (a self-
        // touching or broken outline) clip anyway so the loop always ends.
        if (ear || std::fabs(turn) < 1e-9f || guard > n) {
            if (std::fabs(turn) >= 1e-9f) out.insert(out.end(), {a, b, c});
            v.erase(v.begin() + long(i % n));
            guard = 0;
            // After the erase, i already names the corner that followed; it needs wrapping only
            // when the last one was removed.
            if (i >= v.size()) i = 0;
        } else {
            ++guard;
            i = (i + 1) % n;
        }
    }
    // Tested without the winding sign, so only a final triangle with no area is left out.
    if (cross(pts[v[1]] - pts[v[0]], pts[v[2]] - pts[v[1]]) != 0)
        out.insert(out.end(), {v[0], v[1], v[2]});
    return out;
}

// Each stack starts with one base entry that the pop methods never remove, so back() is valid even
// after more pops than pushes.
Canvas::Canvas(DrawList2D& list) : list_(list) {
    transforms_.push_back({});
    clips_.push_back({});
    modulates_.push_back(COLOR_WHITE);
    materials_.push_back(nullptr);
}

// The new transform is applied to points first and the enclosing ones after it, so t is relative
// to the current local space.
void Canvas::push_transform(const Affine2& t) {
    transforms_.push_back(transforms_.back() * t);
}
void Canvas::pop_transform() {
    if (transforms_.size() > 1) transforms_.pop_back();
}

// The rectangle is converted to target pixels here, so a transform pushed later does not move it.
// Intersecting with the current clip means that a nested clip can only narrow the area.
void Canvas::push_clip(const Rect2& local) {
    Rect2 px = transform().apply(local);
    const ClipRect& c = clips_.back();
    Rect2 cur(c.x, c.y, c.w, c.h);
    Rect2 r = cur.intersection(px);
    clips_.push_back({r.position.x, r.position.y, r.size.x, r.size.y});
}
void Canvas::pop_clip() {
    if (clips_.size() > 1) clips_.pop_back();
}
Rect2 Canvas::clip() const {
    const ClipRect& c = clips_.back();
    return {c.x, c.y, c.w, c.h};
}

void Canvas::push_modulate(const Color& c) {
    modulates_.push_back(modulates_.back() * c);
}
void Canvas::pop_modulate() {
    if (modulates_.size() > 1) modulates_.pop_back();
}

// Replaces the current material until the pop, unlike transforms, clips and modulates, which
// combine with the entry below.
void Canvas::push_material(std::shared_ptr<Material> m) {
    materials_.push_back(std::move(m));
}
void Canvas::pop_material() {
    if (materials_.size() > 1) materials_.pop_back();
}

uint32_t Canvas::rgba(const Color& c) const {
    return (c * modulates_.back()).packed();
}

// Continues the last command or opens a new one, and returns the index that the next vertex added
// will have. The two counts only reserve room; index_count grows in tri().
uint32_t Canvas::begin(const TextureRef& tex, size_t verts, size_t indices) {
    auto& cmds = list_.commands;
    const ClipRect& clip = clips_.back();
    const auto& material = materials_.back();
    // A command draws one contiguous run of indices, so it can be extended only while its run ends
    // at the end of the list: offset 12 with count 6 needs exactly 18 indices. The last test fails
    // when something else has appended indices in between.
    if (cmds.empty() || cmds.back().texture != tex || cmds.back().material != material ||
        !same_clip(cmds.back().clip, clip) ||
        cmds.back().index_offset + cmds.back().index_count != list_.indices.size()) {
        DrawCmd2D cmd;
        cmd.texture = tex;
        cmd.index_offset = uint32_t(list_.indices.size());
        cmd.clip = clip;
        cmd.material = material;
        cmds.push_back(std::move(cmd));
    }
    // Grow geometrically: reserving the exact size here would copy the list on every shape.
    if (list_.vertices.capacity() < list_.vertices.size() + verts)
        list_.vertices.reserve(
            std::max(list_.vertices.capacity() * 2, list_.vertices.size() + verts));
    // With room for 1000 indices and 998 used, a quad's 6 more ask for max(2000, 1004), so the
    // capacity doubles.
    if (list_.indices.capacity() < list_.indices.size() + indices)
        list_.indices.reserve(
            std::max(list_.indices.capacity() * 2, list_.indices.size() + indices));
    return uint32_t(list_.vertices.size());
}

uint32_t Canvas::vert(glm::vec2 p, glm::vec2 uv, const Color& c) {
    return vert_px(transform().apply(p), uv, rgba(c));
}

// For colours that already went through rgba(): the modulate is not applied again. Shapes pack a
// colour once and reuse it for many vertices.
uint32_t Canvas::vert(glm::vec2 p, uint32_t packed) {
    return vert_px(transforms_.back().apply(p), {0, 0}, packed);
}

// Takes target pixels and a final colour, so neither the transform nor the modulate is applied
// here.
uint32_t Canvas::vert_px(glm::vec2 px, glm::vec2 uv, uint32_t c) {
    list_.vertices.push_back({px, uv, c});
    return uint32_t(list_.vertices.size() - 1);
}

void Canvas::tri(uint32_t a, uint32_t b, uint32_t c) {
    auto& idx = list_.indices;
    idx.push_back(a);
    idx.push_back(b);
    idx.push_back(c);
    list_.commands.back().index_count += 3;
}

// Converts a length in target pixels to local units by the mean of the two axis scales: at scale
// (2,2) one pixel is 1 * 2 / 4 = 0.5 units. The lower bound avoids a division by zero at scale 0.
float Canvas::pixels(float n) const {
    const glm::vec2 s = glm::abs(transform().scale);
    return n * 2.0f / std::max(s.x + s.y, 1e-4f);
}

// Covers a convex outline from its first vertex. The stride skips vertices that belong to other
// rows: with 2, only the solid vertex of each solid and clear pair is used.
void Canvas::fan(uint32_t base, size_t n, uint32_t stride) {
    for (uint32_t i = 1; i + 1 < n; ++i)
        tri(base, base + i * stride, base + (i + 1) * stride);
}

// Links n cross-sections of per vertices each, laid out one after another from base, with a quad
// between neighbouring rows. Four rows make 3 quads, or 18 indices, per segment; two rows make 6.
// Closed also links the last section to the first. An open strip needs n of at least 1, or n - 1
// wraps around.
void Canvas::join_sections(uint32_t base, size_t n, size_t per, bool closed) {
    const size_t segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const uint32_t a = base + uint32_t(i * per), b = base + uint32_t(((i + 1) % n) * per);
        for (uint32_t k = 0; k + 1 < per; ++k) {
            tri(a + k, b + k, b + k + 1);
            tri(a + k, b + k + 1, a + k + 1);
        }
    }
}

// The corner colours go round the rectangle: position, right of it, end, below the position. An
// empty or negative size returns before begin(), so no command is opened for it.
void Canvas::quad(const TextureRef& tex, const Rect2& r, const Rect2& uv, const Color corners[4]) {
    if (r.size.x <= 0 || r.size.y <= 0) return;
    begin(tex, 4, 6);
    const glm::vec2 p = r.position, e = r.end(), u0 = uv.position, u1 = uv.end();
    const uint32_t a = vert(p, u0, corners[0]), b = vert({e.x, p.y}, {u1.x, u0.y}, corners[1]),
                   d = vert(e, u1, corners[2]), f = vert({p.x, e.y}, {u0.x, u1.y}, corners[3]);
    tri(a, b, d);
    tri(a, d, f);
}

void Canvas::draw_rect(const Rect2& r, const Color& c) {
    if (c.a > 0) draw_texture_rect(nullptr, r, c);
}

void Canvas::draw_rect_colors(const Rect2& r, const Color corners[4]) {
    quad(nullptr, r, {0, 0, 1, 1}, corners);
}

// The stroke is centred on the rectangle's edges, so a width of 2 reaches one unit outside it and
// one inside.
void Canvas::draw_rect_outline(const Rect2& r, const Color& c, float width) {
    glm::vec2 p = r.position, e = r.end();
    const glm::vec2 pts[4] = {p, {e.x, p.y}, e, {p.x, e.y}};
    draw_polyline(pts, c, width, true, false);
}

void Canvas::draw_line(glm::vec2 a, glm::vec2 b, const Color& c, float width, bool aa) {
    const glm::vec2 pts[2] = {a, b};
    draw_polyline(pts, c, width, false, aa);
}

// Places a cross-section of vertices at each point along the miter of its two edges, then joins
// the sections. With aa a section runs clear, solid, solid, clear; without it there are just the
// two solid sides.
void Canvas::draw_polyline(std::span<const glm::vec2> pts, const Color& c, float width, bool closed,
                           bool aa) {
    const size_t n = pts.size();
    if (n < 2 || width <= 0 || c.a <= 0) return;
    const float px = pixels(1);
    Color col = c;
    float core = width * 0.5f, fringe = 0;
    if (aa) {
        if (width < px) col.a *= width / px;  // hairlines fade instead of thinning
        // At scale 1 a width of 3 gives a core of 1 and a fringe of 1: solid to 1 unit from the
        // centre line, clear at 2, and so half faded at 1.5, the true edge. Under one pixel the
        // core is 0 and only the fringe remains, with a width of 0.5 drawn at half alpha.
        core = std::max(width * 0.5f - px * 0.5f, 0.0f);
        fringe = px;
    }
    // An open line has one edge fewer than points; a closed one has an extra edge back to the
    // start.
    std::vector<glm::vec2> seg(closed ? n : n - 1);
    for (size_t i = 0; i < seg.size(); ++i)
        seg[i] = edge_normal(pts[i], pts[(i + 1) % n], 1);
    std::vector<glm::vec2> normals(n);
    for (size_t i = 0; i < n; ++i) {
        // The ends of an open line have a single edge, so they take its normal and are cut square.
        if (!closed && i == 0)
            normals[i] = seg[0];
        else if (!closed && i == n - 1)
            normals[i] = seg[n - 2];
        else
            normals[i] = miter(seg[(i + seg.size() - 1) % seg.size()], seg[i % seg.size()]);
    }
    const size_t per = aa ? 4 : 2;
    const uint32_t base = begin(nullptr, n * per, n * (aa ? 18 : 6));
    const uint32_t pc = rgba(col), clear = rgba(col.with_alpha(0));
    for (size_t i = 0; i < n; ++i) {
        glm::vec2 nm = normals[i];
        if (aa) {
            vert(pts[i] + nm * (core + fringe), clear);
            vert(pts[i] + nm * core, pc);
            vert(pts[i] - nm * core, pc);
            vert(pts[i] - nm * (core + fringe), clear);
        } else {
            vert(pts[i] + nm * core, pc);
            vert(pts[i] - nm * core, pc);
        }
    }
    join_sections(base, n, per, closed);
}

// The points must form a convex outline, in either winding, because the fill is a plain fan. The
// fringe is given in target pixels and is centred on the outline, half inside and half outside, so
// the shape does not look larger than its points.
void Canvas::fill_convex(std::span<const glm::vec2> pts, const Color& c, float fringe) {
    const size_t n = pts.size();
    if (n < 3 || c.a <= 0) return;
    if (fringe <= 0) {
        const uint32_t base = begin(nullptr, n, (n - 2) * 3);
        const uint32_t pc = rgba(c);
        for (auto p : pts)
            vert(p, pc);
        fan(base, n, 1);
        return;
    }
    const float f = pixels(fringe);
    auto nm = outline_normals(pts);
    const uint32_t base = begin(nullptr, n * 2, (n - 2) * 3 + n * 6);
    const uint32_t pc = rgba(c), clear = rgba(c.with_alpha(0));
    for (size_t i = 0; i < n; ++i) {
        vert(pts[i] - nm[i] * (f * 0.5f), pc);
        vert(pts[i] + nm[i] * (f * 0.5f), clear);
    }
    fan(base, n, 2);
    join_sections(base, n, 2, true);
}

// Feather is in local units, so it scales with the transform, unlike the pixel fringe of
// fill_convex(). The area inside the outline keeps its full colour and the fade lies wholly
// outside.
void Canvas::fill_convex_feathered(std::span<const glm::vec2> pts, const Color& c, float feather) {
    const size_t n = pts.size();
    if (n < 3 || c.a <= 0) return;
    auto nm = outline_normals(pts);
    const uint32_t base = begin(nullptr, n * 2, (n - 2) * 3 + n * 6);
    const uint32_t pc = rgba(c), clear = rgba(c.with_alpha(0));
    for (size_t i = 0; i < n; ++i) {
        vert(pts[i], pc);
        vert(pts[i] + nm[i] * feather, clear);
    }
    fan(base, n, 2);
    join_sections(base, n, 2, true);
}

// Fills the band between two outlines, pairing their points by index, so both need the same count
// and matching starts. Different counts draw nothing.
void Canvas::fill_ring(std::span<const glm::vec2> outer, std::span<const glm::vec2> inner,
                       const Color& c, bool aa) {
    const size_t n = outer.size();
    if (n < 3 || inner.size() != n || c.a <= 0) return;
    const float f = aa ? pixels(1) : 0.0f;
    auto no = outline_normals(outer), ni = outline_normals(inner);
    const size_t per = aa ? 4 : 2;
    const uint32_t base = begin(nullptr, n * per, n * 6 * (per - 1));
    const uint32_t pc = rgba(c), clear = rgba(c.with_alpha(0));
    for (size_t i = 0; i < n; ++i) {
        if (aa) vert(outer[i] + no[i] * (f * 0.5f), clear);
        vert(outer[i] - no[i] * (f * 0.5f), pc);
        // The inner outline's normals point away from its middle, which is into the band, so the
        // signs are the reverse of the outer side's. Without aa, f is 0 and the vertices lie
        // exactly on both outlines.
        vert(inner[i] + ni[i] * (f * 0.5f), pc);
        if (aa) vert(inner[i] - ni[i] * (f * 0.5f), clear);
    }
    join_sections(base, n, per, true);
}

// Unlike fill_convex(), takes concave outlines too, as the fill is triangulated.
void Canvas::draw_polygon(std::span<const glm::vec2> pts, const Color& c, bool aa) {
    const size_t n = pts.size();
    if (n < 3 || c.a <= 0) return;
    auto idx = triangulate_polygon(pts);
    const uint32_t base = begin(nullptr, n * (aa ? 2 : 1), idx.size() + (aa ? n * 6 : 0));
    const uint32_t pc = rgba(c), clear = rgba(c.with_alpha(0));
    for (auto p : pts)
        vert(p, pc);
    for (size_t i = 0; i + 2 < idx.size(); i += 3)
        tri(base + idx[i], base + idx[i + 1], base + idx[i + 2]);
    if (!aa) return;
    // The fill keeps the exact outline; the fringe lies outside it.
    const float f = pixels(1);
    auto nm = outline_normals(pts);
    // Read after the fill vertices are in, so it is the index of the first fringe vertex, and
    // outer + i pairs with base + i. The fringe continues the same command, with no second
    // begin().
    const uint32_t outer = uint32_t(list_.vertices.size());
    for (size_t i = 0; i < n; ++i)
        vert(pts[i] + nm[i] * f, clear);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t j = (i + 1) % n;
        tri(base + i, base + j, outer + j);
        tri(base + i, outer + j, outer + i);
    }
}

// Needs one uv per point, otherwise nothing is drawn. There is no soft edge here.
void Canvas::draw_textured_polygon(std::span<const glm::vec2> pts, std::span<const glm::vec2> uvs,
                                   const TextureRef& tex, const Color& c) {
    const size_t n = pts.size();
    if (n < 3 || uvs.size() != n) return;
    auto idx = triangulate_polygon(pts);
    const uint32_t base = begin(tex, n, idx.size());
    for (size_t i = 0; i < n; ++i)
        vert(pts[i], uvs[i], c);
    for (size_t i = 0; i + 2 < idx.size(); i += 3)
        tri(base + idx[i], base + idx[i + 1], base + idx[i + 2]);
}

void Canvas::draw_circle(glm::vec2 center, float radius, const Color& c, int segments, bool aa) {
    if (radius <= 0) return;
    // About one segment per 4 local units of circumference, from 12 to 96: radius 10 gives 16,
    // radius 5 is raised from 8 to 12, and radius 100 is cut from 158 to 96. An explicit count of
    // 1 or 2 draws nothing, since fill_convex() needs three points.
    if (segments <= 0) segments = std::clamp(int(std::ceil(2 * PI * radius / 4)), 12, 96);
    std::vector<glm::vec2> pts(static_cast<size_t>(segments));
    for (int i = 0; i < segments; ++i) {
        float a = 2 * PI * float(i) / float(segments);
        pts[size_t(i)] = center + glm::vec2(std::cos(a), std::sin(a)) * radius;
    }
    fill_convex(pts, c, aa ? 1.0f : 0.0f);
}

void Canvas::draw_arc(glm::vec2 center, float radius, float start, float end, int segments,
                      const Color& c, float width, bool aa) {
    if (radius <= 0) return;
    segments = std::max(segments, 1);
    // Both ends are included, so there is one point more than segments. The line stays open even
    // when the angles, in radians, span a full turn.
    std::vector<glm::vec2> pts(static_cast<size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        float a = start + (end - start) * float(i) / float(segments);
        pts[size_t(i)] = center + glm::vec2(std::cos(a), std::sin(a)) * radius;
    }
    draw_polyline(pts, c, width, false, aa);
}

void Canvas::draw_texture_rect(const TextureRef& tex, const Rect2& r, const Color& c, Rect2 uv) {
    const Color corners[4] = {c, c, c, c};
    quad(tex, r, uv, corners);
}

void Canvas::draw_nine_patch(const TextureRef& tex, const Rect2& r, const float m[4],
                             const Color& c, bool draw_center) {
    if (!tex || tex->width() <= 0 || tex->height() <= 0 || r.size.x <= 0 || r.size.y <= 0) return;
    const float tw = float(tex->width()), th = float(tex->height());
    // Margins come in the order left, top, right, bottom. They measure texture pixels in the uvs
    // and local units on the target, and negative ones count as 0.
    float l = std::max(m[0], 0.0f), t = std::max(m[1], 0.0f), rr = std::max(m[2], 0.0f),
          b = std::max(m[3], 0.0f);
    // A rectangle smaller than its margins shrinks them in proportion.
    float kx = l + rr > r.size.x ? r.size.x / (l + rr) : 1.0f;
    // With margins of 20 and 20 in a height of 30 the factor is 0.75: each border becomes 15 high
    // and the middle row has no height. The uvs keep the full margins, so the border art is
    // squeezed, not cropped.
    float ky = t + b > r.size.y ? r.size.y / (t + b) : 1.0f;
    const float xs[4] = {r.position.x, r.position.x + l * kx, r.end().x - rr * kx, r.end().x};
    const float ys[4] = {r.position.y, r.position.y + t * ky, r.end().y - b * ky, r.end().y};
    const float us[4] = {0, std::min(l / tw, 1.0f), std::max(1 - rr / tw, 0.0f), 1};
    const float vs[4] = {0, std::min(t / th, 1.0f), std::max(1 - b / th, 0.0f), 1};
    // The nine cells share a grid of 4 by 4 vertices and need 9 * 6 = 54 indices. In the grid a +
    // 1 is the next column and a + 4 the next row.
    const uint32_t base = begin(tex, 16, 54);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            vert({xs[x], ys[y]}, {us[x], vs[y]}, c);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            if (!draw_center && x == 1 && y == 1) continue;
            uint32_t a = base + y * 4 + x;
            tri(a, a + 1, a + 5);
            tri(a, a + 5, a + 4);
        }
}

void Canvas::draw_text(glm::vec2 baseline, std::string_view text, const TextStyle& st) {
    if (!st.font || text.empty()) return;
    std::vector<PlacedGlyph> placed;
    st.font->layout_line(text, st.size, &placed);
    const Affine2& t = transform();
    // Snap the pen to whole target pixels so unscaled text stays crisp.
    const glm::vec2 origin = glm::round(t.apply(baseline));
    // Pass 0 draws the outlines and pass 1 the fill, so no glyph's outline covers a neighbour's
    // fill. Without an outline the loop starts at 1.
    for (int pass = st.outline > 0 ? 0 : 1; pass < 2; ++pass) {
        const int outline = pass == 0 ? st.outline : 0;
        const Color col = pass == 0 ? st.outline_color : st.color;
        if (col.a <= 0) continue;
        for (const PlacedGlyph& pg : placed) {
            const AtlasGlyph& g = st.font->glyph(st.size, outline, pg.id);
            if (g.page < 0) continue;
            TextureRef tex = st.font->page(st.size, outline, g.page);
            if (!tex) continue;
            const float dim_x = float(tex->width()), dim_y = float(tex->height());
            // Glyphs that bring their own colours are tinted white, so they take only the alpha of
            // the text colour, besides the modulate.
            const uint32_t c = rgba(g.color ? COLOR_WHITE.with_alpha(col.a) : col);
            const glm::vec2 p0 = origin + (glm::vec2(pg.x, 0) + g.bearing) * t.scale;
            const glm::vec2 p1 = p0 + glm::vec2(g.w, g.h) * t.scale;
            const glm::vec2 u0(g.x / dim_x, g.y / dim_y),
                u1((g.x + g.w) / dim_x, (g.y + g.h) / dim_y);
            // Called per glyph because glyphs may lie on different atlas pages; neighbours on the
            // same page still end up in one command.
            const uint32_t base = begin(tex, 4, 6);
            vert_px(p0, u0, c);
            vert_px({p1.x, p0.y}, {u1.x, u0.y}, c);
            vert_px(p1, u1, c);
            vert_px({p0.x, p1.y}, {u0.x, u1.y}, c);
            tri(base, base + 1, base + 2);
            tri(base, base + 2, base + 3);
        }
    }
}

void Canvas::draw_triangles(std::span<const Vertex2D> verts, std::span<const uint32_t> indices,
                            const TextureRef& tex) {
    const uint32_t base = begin(tex, verts.size(), indices.size());
    const uint32_t mod = modulates_.back().packed();
    for (const Vertex2D& v : verts) {
        uint32_t c = v.rgba;
        // The vertex colours are already packed, so the modulate is multiplied in byte by byte,
        // with 127 added for rounding: 128 by 128 gives 16511 / 255 = 64. A white modulate would
        // change nothing and is skipped.
        if (mod != 0xFFFFFFFFu) {
            uint32_t out = 0;
            for (int k = 0; k < 4; ++k) {
                uint32_t a = (c >> (k * 8)) & 0xFF, b = (mod >> (k * 8)) & 0xFF;
                out |= ((a * b + 127) / 255) << (k * 8);
            }
            c = out;
        }
        vert_px(transform().apply(v.pos), v.uv, c);
    }
    // Indices count from the start of verts. Triangles that point beyond it are dropped, as is an
    // incomplete group at the end, so they cannot reach vertices of other shapes.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        if (indices[i] < verts.size() && indices[i + 1] < verts.size() &&
            indices[i + 2] < verts.size())
            tri(base + indices[i], base + indices[i + 1], base + indices[i + 2]);
}

}  // namespace vel
