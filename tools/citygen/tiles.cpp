#include "tools/citygen/tiles.h"

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

#include <glm/gtc/quaternion.hpp>

#include "tools/citygen/library.h"
#include "tools/citygen/lod_index.h"
#include "tools/citygen/mesh.h"
#include "tools/citygen/noise.h"
#include "tools/citygen/textures.h"

namespace vel::citygen {
namespace {

constexpr double SLAB = PAVEMENT;
constexpr double PIECE = 8.0;  // road ribbons are cut into pieces this long
constexpr UvColumn WHOLE{0, 1};
// LOD models: roads and roofs are ground-textured quads in their own colour, buildings boxes
// in the colour of their walls, so a far tile is two surfaces.
constexpr const char* LOD_GROUND = "lod_ground";
constexpr const char* LOD_CITY = "lod_city";
constexpr Color LOD_ROAD{76, 76, 78, 255};
constexpr Color LOD_ROOF{104, 104, 108, 255};
constexpr Color LOD_CLAY{168, 84, 56, 255};

struct TileJob {
    int tx, ty;
    std::string key;
    glm::dvec3 origin;  // model origin of the tile's own models
    std::vector<const Placed*> placed;
    bool wrote_terrain = false, wrote_road = false, wrote_lod = false, wrote_far = false;
    bool ok = true;
};

glm::vec3 tint_of(const std::array<uint8_t, 4>& t) {
    return glm::vec3(t[0], t[1], t[2]) / 255.0f;
}

// Prelit alpha of far objects (see the world shader): they may stand in for detailed models.
constexpr uint8_t FAR_OBJECT_ALPHA = 128;
Color far_object(Color c) {
    c[3] = FAR_OBJECT_ALPHA;
    return c;
}
// A wall colour for far shapes: the LOD texture's walls are light grey, so the colour is
// lifted a little to keep the building's brightness.
Color lod_paint(glm::vec3 wall, bool object) {
    const glm::vec3 c = glm::min(wall * 1.15f, glm::vec3(1.0f)) * 255.0f;
    return Color{uint8_t(c.r), uint8_t(c.g), uint8_t(c.b),
                 object ? FAR_OBJECT_ALPHA : uint8_t(255)};
}

Color ground_color(Ground g, double n) {
    auto c = [&](double r, double gg, double b) {
        return Color{uint8_t(std::clamp(r * n, 0.0, 1.0) * 255),
                     uint8_t(std::clamp(gg * n, 0.0, 1.0) * 255),
                     uint8_t(std::clamp(b * n, 0.0, 1.0) * 255), 255};
    };
    switch (g) {
        case Ground::sand:
            return c(0.86, 0.8, 0.62);
        case Ground::field:
            return c(0.62, 0.6, 0.34);
        case Ground::rock:
            return c(0.55, 0.53, 0.5);
        case Ground::urban:
            return c(0.55, 0.56, 0.5);
        default:
            return c(0.36, 0.52, 0.26);
    }
}

const char* ground_tex(Ground g) {
    switch (g) {
        case Ground::sand:
            return "sand";
        case Ground::field:
            return "field";
        case Ground::rock:
            return "rock";
        case Ground::urban:
            return "urban";
        default:
            return "grass";
    }
}

class TileBuilder {
  public:
    TileBuilder(const Terrain& t, const HeightGrid& g, const Content& c, TileJob& job)
        : t_(t), g_(g), c_(c), job_(job), rect_(tile_rect(job.tx, job.ty)) {}

    glm::vec3 local(double x, double y, double z) const {
        return glm::vec3(float(x - job_.origin.x), float(y), float(z - job_.origin.z));
    }
    bool mine(double x, double z) const { return tile_x(x) == job_.tx && tile_y(z) == job_.ty; }

    // Terrain mesh from the height grid samples inside the tile; also its LOD version.
    void terrain(MeshBuilder& detail, MeshBuilder& lod) {
        double x0 = std::max(rect_.x0, g_.x0),
               x1 = std::min(rect_.x1, g_.x0 + g_.step * (g_.nx - 1));
        double z0 = std::max(rect_.z0, g_.z0),
               z1 = std::min(rect_.z1, g_.z0 + g_.step * (g_.nz - 1));
        if (x1 - x0 < g_.step || z1 - z0 < g_.step) return;
        int i0 = int(std::lround((x0 - g_.x0) / g_.step)),
            i1 = int(std::lround((x1 - g_.x0) / g_.step));
        int j0 = int(std::lround((z0 - g_.z0) / g_.step)),
            j1 = int(std::lround((z1 - g_.z0) / g_.step));
        bool land = false;
        for (int j = j0; j <= j1 && !land; ++j)
            for (int i = i0; i <= i1; ++i)
                if (g_.at(i, j) > -1.2f) land = true;
        if (!land) return;
        const uint64_t seed = t_.plan().seed;
        auto pos = [&](int i, int j) {
            double x = g_.x0 + i * g_.step, z = g_.z0 + j * g_.step;
            return glm::dvec3(x, g_.at(i, j), z);
        };
        auto normal = [&](int i, int j) {
            int ia = std::max(0, i - 1), ib = std::min(g_.nx - 1, i + 1);
            int ja = std::max(0, j - 1), jb = std::min(g_.nz - 1, j + 1);
            glm::vec3 n(float(g_.at(ia, j) - g_.at(ib, j)) / float((ib - ia) * g_.step), 1.0f,
                        float(g_.at(i, ja) - g_.at(i, jb)) / float((jb - ja) * g_.step));
            return glm::normalize(n);
        };
        // One surface per ground kind; vertices shared within a surface.
        std::map<std::string, std::map<std::pair<int, int>, uint32_t>> vmap;
        world::ModelSurface lod_s;
        lod_s.texture = LOD_GROUND;
        std::map<std::pair<int, int>, uint32_t> lod_map;
        auto vert = [&](const std::string& tex, int i, int j) {
            auto& m = vmap[tex];
            auto it = m.find({i, j});
            if (it != m.end()) return it->second;
            glm::dvec3 p = pos(i, j);
            double n = 1.0 + 0.12 * value_noise(seed + 41, p.x / 90.0, p.z / 90.0);
            Color c = ground_color(t_.ground(p.x, p.z, p.y), n * (1.0 / 0.75));
            c = Color{uint8_t(std::min(255, c[0] * 3 / 4 + 64)),
                      uint8_t(std::min(255, c[1] * 3 / 4 + 64)),
                      uint8_t(std::min(255, c[2] * 3 / 4 + 64)), 255};
            uint32_t v = detail.vertex(tex, local(p.x, p.y, p.z), normal(i, j),
                                       glm::vec2(float(p.x / 16.0), float(p.z / 16.0)), c);
            m[{i, j}] = v;
            return v;
        };
        auto lod_vert = [&](int i, int j) {
            auto it = lod_map.find({i, j});
            if (it != lod_map.end()) return it->second;
            glm::dvec3 p = pos(i, j);
            double n = 1.0 + 0.1 * value_noise(seed + 41, p.x / 90.0, p.z / 90.0);
            lod_s.positions.push_back(local(p.x, p.y, p.z));
            lod_s.normals.push_back(normal(i, j));
            lod_s.uvs.push_back(glm::vec2(float(p.x / 64.0), float(p.z / 64.0)));
            lod_s.colors.push_back(ground_color(t_.ground(p.x, p.z, p.y), n));
            uint32_t v = uint32_t(lod_s.positions.size() - 1);
            lod_map[{i, j}] = v;
            return v;
        };
        // A vertex of its own (cells cut along a ground edge share none).
        auto loose_vert = [&](const std::string& tex, glm::dvec3 p, glm::vec3 n) {
            double k = 1.0 + 0.12 * value_noise(seed + 41, p.x / 90.0, p.z / 90.0);
            Color c = ground_color(t_.ground(p.x, p.z, p.y), k * (1.0 / 0.75));
            c = Color{uint8_t(std::min(255, c[0] * 3 / 4 + 64)),
                      uint8_t(std::min(255, c[1] * 3 / 4 + 64)),
                      uint8_t(std::min(255, c[2] * 3 / 4 + 64)), 255};
            return detail.vertex(tex, local(p.x, p.y, p.z), n,
                                 glm::vec2(float(p.x / 16.0), float(p.z / 16.0)), c);
        };
        for (int j = j0; j < j1; ++j)
            for (int i = i0; i < i1; ++i) {
                glm::dvec3 c = (pos(i, j) + pos(i + 1, j + 1)) * 0.5;
                if (std::max({g_.at(i, j), g_.at(i + 1, j), g_.at(i, j + 1), g_.at(i + 1, j + 1)}) <
                    -3.0f)
                    continue;  // deep sea floor: nobody sees it
                const Ground kind = t_.ground(c.x, c.z, c.y);
                auto corner_kind = [&](int ii, int jj) {
                    glm::dvec3 p = pos(ii, jj);
                    return t_.ground(p.x, p.z, p.y);
                };
                if (corner_kind(i, j) != kind || corner_kind(i + 1, j) != kind ||
                    corner_kind(i, j + 1) != kind || corner_kind(i + 1, j + 1) != kind) {
                    ground_edge_cell(detail, i, j, pos, normal, loose_vert);
                } else {
                    std::string tex = ground_tex(kind);
                    uint32_t a = vert(tex, i, j), b = vert(tex, i + 1, j),
                             cc = vert(tex, i + 1, j + 1), d = vert(tex, i, j + 1);
                    // Counter-clockwise seen from above (+y): (i,j) -> (i,j+1) -> (i+1,j+1).
                    detail.tri(tex, a, d, cc);
                    detail.tri(tex, a, cc, b);
                }
                auto P = [&](int ii, int jj) {
                    glm::dvec3 p = pos(ii, jj);
                    return local(p.x, p.y, p.z);
                };
                detail.solid_tri(P(i, j), P(i, j + 1), P(i + 1, j + 1));
                detail.solid_tri(P(i, j), P(i + 1, j + 1), P(i + 1, j));
                uint32_t la = lod_vert(i, j), lb = lod_vert(i + 1, j), lc = lod_vert(i + 1, j + 1),
                         ld = lod_vert(i, j + 1);
                lod_s.indices.insert(lod_s.indices.end(), {la, ld, lc, la, lc, lb});
            }
        if (!lod_s.indices.empty()) {
            simplify_surface(lod_s, 0.12f, 2.0f);
            for (size_t k = 0; k < lod_s.positions.size(); ++k)
                lod.vertex(lod_s.texture, lod_s.positions[k], lod_s.normals[k], lod_s.uvs[k],
                           lod_s.colors[k]);
            for (size_t k = 0; k + 2 < lod_s.indices.size(); k += 3)
                lod.tri(lod_s.texture, lod_s.indices[k], lod_s.indices[k + 1],
                        lod_s.indices[k + 2]);
        }
    }

    // A cell whose ground changes inside it: its two triangles cut into a small grid on their
    // own planes, the ground kind taken at every grid point, and each small triangle whose
    // corners differ cut again where one kind's share of the corners gives way to another's.
    // The ground texture then changes along the ground's own edge instead of in 12.5 m steps.
    template <class Pos, class Normal, class Vert>
    void ground_edge_cell(MeshBuilder& detail, int i, int j, const Pos& pos, const Normal& normal,
                          const Vert& vert) {
        constexpr int N = 3;
        const glm::dvec3 p00 = pos(i, j), p10 = pos(i + 1, j), p01 = pos(i, j + 1),
                         p11 = pos(i + 1, j + 1);
        const glm::vec3 n00 = normal(i, j), n10 = normal(i + 1, j), n01 = normal(i, j + 1),
                        n11 = normal(i + 1, j + 1);
        // A point of the cell at (u, v) in 0..1 (u along x, v along z) on the triangle it is in,
        // (i,j)-(i,j+1)-(i+1,j+1) where v >= u, (i,j)-(i+1,j+1)-(i+1,j) elsewhere.
        auto at = [&](double u, double v) {
            glm::dvec3 p;
            p.x = p00.x + (p10.x - p00.x) * u;
            p.z = p00.z + (p01.z - p00.z) * v;
            p.y = v >= u ? p00.y + (p11.y - p01.y) * u + (p01.y - p00.y) * v
                         : p00.y + (p10.y - p00.y) * u + (p11.y - p10.y) * v;
            return p;
        };
        auto normal_at = [&](double u, double v) {
            return glm::normalize(float((1 - u) * (1 - v)) * n00 + float(u * (1 - v)) * n10 +
                                  float((1 - u) * v) * n01 + float(u * v) * n11);
        };
        struct Corner {
            glm::dvec2 uv;
            Ground kind;
            int index = 0;
        };
        // Grid points are shared by the small triangles of one ground texture.
        std::map<std::pair<Ground, int>, uint32_t> shared;
        std::map<std::tuple<Ground, int, int, long>, uint32_t> edge_points;
        auto grid_vert = [&](const Corner& c) {
            auto [it, fresh] = shared.try_emplace({c.kind, c.index}, 0);
            if (fresh)
                it->second =
                    vert(ground_tex(c.kind), at(c.uv.x, c.uv.y), normal_at(c.uv.x, c.uv.y));
            return it->second;
        };
        std::vector<Corner> grid(size_t((N + 1) * (N + 1)));
        for (int b = 0; b <= N; ++b)
            for (int a = 0; a <= N; ++a) {
                const glm::dvec2 uv(double(a) / N, double(b) / N);
                const glm::dvec3 p = at(uv.x, uv.y);
                grid[size_t(b * (N + 1) + a)] = {uv, t_.ground(p.x, p.z, p.y), b * (N + 1) + a};
            }
        // One small triangle (counter-clockwise from above): for each kind among its corners,
        // the part where that kind's share of the corners is the largest.
        // Where the ground turns from a's kind on the way from a to b, as a fraction of the
        // way, found by halving; measured from the corner of lower index, so the two small
        // triangles on an edge find the same point.
        auto crossing = [&](const Corner& a, const Corner& b) {
            const Corner& lo = a.index < b.index ? a : b;
            const Corner& hi = a.index < b.index ? b : a;
            double t0 = 0, t1 = 1;
            for (int k = 0; k < 6; ++k) {
                const double tm = (t0 + t1) / 2;
                const glm::dvec2 uv = lo.uv + (hi.uv - lo.uv) * tm;
                const glm::dvec3 p = at(uv.x, uv.y);
                (t_.ground(p.x, p.z, p.y) == lo.kind ? t0 : t1) = tm;
            }
            const double t = (t0 + t1) / 2;
            return a.index < b.index ? t : 1.0 - t;
        };
        // One small triangle (counter-clockwise from above) cut into one part per kind among
        // its corners. With two kinds the cut joins the points where the ground really turns
        // on its two mixed edges; with three, each kind takes where its share of the corners
        // is the largest.
        auto small_tri = [&](const Corner& c0, const Corner& c1, const Corner& c2) {
            const Corner* cs[3] = {&c0, &c1, &c2};
            if (c0.kind == c1.kind && c1.kind == c2.kind) {
                detail.tri(ground_tex(c0.kind), grid_vert(c0), grid_vert(c1), grid_vert(c2));
                return;
            }
            const glm::dvec3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            // Points as barycentric weights of the three corners.
            std::vector<std::pair<Ground, std::vector<glm::dvec3>>> parts;
            auto part = [&](Ground g) -> std::vector<glm::dvec3>& {
                for (auto& pr : parts)
                    if (pr.first == g) return pr.second;
                return parts.emplace_back(g, std::vector<glm::dvec3>{}).second;
            };
            if (c0.kind == c1.kind || c1.kind == c2.kind || c0.kind == c2.kind) {
                for (int e = 0; e < 3; ++e) {
                    const Corner& a = *cs[e];
                    const Corner& b = *cs[(e + 1) % 3];
                    part(a.kind).push_back(unit[e]);
                    if (a.kind == b.kind) continue;
                    const double t = crossing(a, b);
                    const glm::dvec3 w = unit[e] * (1 - t) + unit[(e + 1) % 3] * t;
                    part(a.kind).push_back(w);
                    part(b.kind).push_back(w);
                }
            } else {
                auto share = [&](const glm::dvec3& w, Ground g) {
                    return (cs[0]->kind == g ? w.x : 0) + (cs[1]->kind == g ? w.y : 0) +
                           (cs[2]->kind == g ? w.z : 0);
                };
                for (int k = 0; k < 3; ++k) {
                    const Ground kind = cs[k]->kind;
                    std::vector<glm::dvec3> poly(unit, unit + 3);
                    for (int m = 0; m < 3 && poly.size() >= 3; ++m) {
                        const Ground other = cs[m]->kind;
                        if (other == kind) continue;
                        std::vector<glm::dvec3> out;
                        for (size_t q = 0; q < poly.size(); ++q) {
                            const glm::dvec3& A = poly[q];
                            const glm::dvec3& B = poly[(q + 1) % poly.size()];
                            const double fa = share(A, kind) - share(A, other),
                                         fb = share(B, kind) - share(B, other);
                            if (fa >= 0) out.push_back(A);
                            if ((fa >= 0) != (fb >= 0))
                                out.push_back(A + (B - A) * (fa / (fa - fb)));
                        }
                        poly = std::move(out);
                    }
                    part(kind) = std::move(poly);
                }
            }
            for (const auto& [kind, poly] : parts) {
                if (poly.size() < 3) continue;
                const std::string tex = ground_tex(kind);
                std::vector<uint32_t> ids;
                for (const glm::dvec3& w : poly) {
                    const int whole = w.x == 1.0 ? 0 : w.y == 1.0 ? 1 : w.z == 1.0 ? 2 : -1;
                    if (whole >= 0) {
                        ids.push_back(grid_vert(*cs[whole]));
                        continue;
                    }
                    const glm::dvec2 uv = cs[0]->uv * w.x + cs[1]->uv * w.y + cs[2]->uv * w.z;
                    // A point on a grid edge is shared with the small triangle across it.
                    const int off = w.x == 0.0 ? 0 : w.y == 0.0 ? 1 : w.z == 0.0 ? 2 : -1;
                    if (off >= 0) {
                        const int e0 = cs[(off + 1) % 3]->index, e1 = cs[(off + 2) % 3]->index;
                        const double t = off == 0 ? w.y : off == 1 ? w.z : w.x;
                        const long q = std::lround((e0 < e1 ? t : 1.0 - t) * 1e6);
                        auto [it, fresh] = edge_points.try_emplace(
                            std::make_tuple(kind, std::min(e0, e1), std::max(e0, e1), q), 0);
                        if (fresh) it->second = vert(tex, at(uv.x, uv.y), normal_at(uv.x, uv.y));
                        ids.push_back(it->second);
                        continue;
                    }
                    ids.push_back(vert(tex, at(uv.x, uv.y), normal_at(uv.x, uv.y)));
                }
                for (size_t q = 1; q + 1 < ids.size(); ++q)
                    detail.tri(tex, ids[0], ids[q], ids[q + 1]);
            }
        };
        for (int b = 0; b < N; ++b)
            for (int a = 0; a < N; ++a) {
                const Corner& q00 = grid[size_t(b * (N + 1) + a)];
                const Corner& q10 = grid[size_t(b * (N + 1) + a + 1)];
                const Corner& q01 = grid[size_t((b + 1) * (N + 1) + a)];
                const Corner& q11 = grid[size_t((b + 1) * (N + 1) + a + 1)];
                small_tri(q00, q01, q11);
                small_tri(q00, q11, q10);
            }
    }

    // A draped strip between two centre points: quads with corners on the ground + lift; u runs
    // across it over the column u, v along it from v0 to v1. Strips wider than 4 m get a centre
    // line too, so that a roadway over a crowned embankment never dips under the ground.
    void strip(MeshBuilder& m, MeshBuilder* lod, const std::string& tex, glm::dvec2 a, glm::dvec2 b,
               double half, double lift, UvColumn u, double v0, double v1, bool solid = true,
               Color c = WHITE) {
        glm::dvec2 dir = glm::normalize(b - a), side{-dir.y, dir.x};
        auto at = [&](glm::dvec2 p) { return local(p.x, surface(p.x, p.y) + lift, p.y); };
        // One quad from a (across, along) corner list, turned to face up.
        auto piece = [&](std::array<glm::dvec2, 4> p, float ua, float ub, MeshBuilder& into,
                         const std::string& t, Color col) {
            std::array<glm::vec3, 4> q{at(p[0]), at(p[1]), at(p[2]), at(p[3])};
            std::array<glm::vec2, 4> uv{glm::vec2(ua, float(v0)), glm::vec2(ub, float(v0)),
                                        glm::vec2(ub, float(v1)), glm::vec2(ua, float(v1))};
            if (glm::cross(q[1] - q[0], q[2] - q[0]).y < 0) {
                std::swap(q[1], q[3]);
                std::swap(uv[1], uv[3]);
            }
            into.quad(t, q, uv, col, solid);
        };
        const glm::dvec2 al = a + side * half, ar = a - side * half, bl = b + side * half,
                         br = b - side * half;
        const double crown = surface(a.x, a.y) - (surface(al.x, al.y) + surface(ar.x, ar.y)) / 2;
        if (half > 2.0 && std::abs(crown) > 0.02) {
            const float um = (u.u0 + u.u1) / 2;
            piece({al, a, b, bl}, u.u0, um, m, tex, c);
            piece({a, ar, br, b}, um, u.u1, m, tex, c);
        } else {
            piece({al, ar, br, bl}, u.u0, u.u1, m, tex, c);
        }
        if (lod) piece({al, ar, br, bl}, u.u0, u.u1, *lod, LOD_GROUND, LOD_ROAD);
    }

    // One 8 m piece of a bridge: the deck carrying the roadway at the road's level, its edge
    // beams, parapets on both sides (solid, so cars stay on), and a pier down to the ground
    // every third piece.
    void bridge_piece(MeshBuilder& m, MeshBuilder& lod, const std::string& tex, UvColumn u, int r,
                      glm::dvec2 a, glm::dvec2 b, double d0, double d1, double half, double lift) {
        const double h0 = t_.road_height_at(r, d0) + lift, h1 = t_.road_height_at(r, d1) + lift;
        glm::dvec2 dir = glm::normalize(b - a), side{-dir.y, dir.x};
        auto P = [&](glm::dvec2 p, double y) { return local(p.x, y, p.y); };
        const double w = 2 * half, edge = half + 0.6, beam = 1.4;
        std::array<glm::vec3, 4> q{P(a + side * half, h0), P(a - side * half, h0),
                                   P(b - side * half, h1), P(b + side * half, h1)};
        std::array<glm::vec2, 4> uv{glm::vec2(u.u0, float(d0 / w)), glm::vec2(u.u1, float(d0 / w)),
                                    glm::vec2(u.u1, float(d1 / w)), glm::vec2(u.u0, float(d1 / w))};
        if (glm::cross(q[1] - q[0], q[2] - q[0]).y < 0) {
            std::swap(q[1], q[3]);
            std::swap(uv[1], uv[3]);
        }
        m.quad(tex, q, uv, WHITE, true);
        lod.quad(LOD_GROUND, q, uv, LOD_ROAD);
        auto face = [&](glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, bool solid) {
            // Whichever way the corners run, show the face to both sides.
            std::array<glm::vec2, 4> fu{glm::vec2(0, 0), glm::vec2(2, 0), glm::vec2(2, 0.4f),
                                        glm::vec2(0, 0.4f)};
            m.quad("concrete", {p0, p1, p2, p3}, fu, WHITE, solid);
            m.quad("concrete", {p1, p0, p3, p2}, fu, WHITE, false);
        };
        for (double sd : {-1.0, 1.0}) {
            glm::dvec2 ia = a + side * (sd * half), ib = b + side * (sd * half);
            glm::dvec2 oa = a + side * (sd * edge), ob = b + side * (sd * edge);
            // Kerb-top walkway strip, parapet wall, beam face.
            face(P(ia, h0), P(ib, h1), P(ob, h1 + 0.15), P(oa, h0 + 0.15), true);
            face(P(oa, h0 + 0.15), P(ob, h1 + 0.15), P(ob, h1 + 1.1), P(oa, h0 + 1.1), true);
            face(P(oa, h0 - beam), P(ob, h1 - beam), P(ob, h1 + 0.15), P(oa, h0 + 0.15), false);
            face(P(oa, h0 + 1.1), P(ob, h1 + 1.1), P(ob - side * (sd * 0.3), h1 + 1.1),
                 P(oa - side * (sd * 0.3), h0 + 1.1), false);
        }
        // Underside.
        face(P(a + side * edge, h0 - beam), P(b + side * edge, h1 - beam),
             P(b - side * edge, h1 - beam), P(a - side * edge, h0 - beam), false);
        if (int(std::floor(d0 / 8.0)) % 3 == 0) {
            glm::dvec2 c = (a + b) * 0.5;
            double top = (h0 + h1) / 2 - beam, foot = g_.sample(c.x, c.y) - 2.0;
            if (top - foot > 1.0)
                for (double sd : {-0.55, 0.55}) {
                    glm::dvec2 pc = c + side * (sd * half);
                    glm::vec3 lo = local(pc.x - 0.8, foot, pc.y - 0.8),
                              hi = local(pc.x + 0.8, top, pc.y + 0.8);
                    m.box(lo, hi, "concrete", "", {2, 3});
                }
        }
    }

    void roads(MeshBuilder& m, MeshBuilder& lod) {
        const CityPlan& plan = t_.plan();
        for (size_t r = 0; r < plan.roads.size(); ++r) {
            const Road& road = plan.roads[r];
            bool dt = road.kind == RoadKind::downtown;
            bool along_x = dt && road.pts.front().y == road.pts.back().y;
            double lift = ROAD_LIFT + (dt ? (along_x ? 0.0 : 0.01) : 0.004 * double(r % 4));
            std::string tex = road.kind == RoadKind::highway ? "highway" : dt ? ROAD_DT : "road";
            const UvColumn marked{0, dt ? DT_MARKED : 1.0f};
            double acc = 0;
            for (size_t s = 0; s + 1 < road.pts.size(); ++s) {
                glm::dvec2 a = road.pts[s], b = road.pts[s + 1];
                double len = glm::length(b - a);
                int n = std::max(1, int(std::ceil(len / PIECE)));
                for (int k = 0; k < n; ++k) {
                    glm::dvec2 p0 = a + (b - a) * (double(k) / n),
                               p1 = a + (b - a) * (double(k + 1) / n);
                    glm::dvec2 mid = (p0 + p1) * 0.5;
                    double d0 = acc + len * k / n, d1 = acc + len * (k + 1) / n;
                    if (!mine(mid.x, mid.y)) continue;
                    double w = 2 * road.half_width;
                    UvColumn u = marked;
                    double vs = w;  // metres along the road per v unit
                    if (dt) {
                        // Junctions are plain asphalt so the markings stop there.
                        double cross = along_x ? mid.x : mid.y;
                        double rel =
                            std::fmod(cross - (along_x ? DT_X0 : DT_Z0) + 1e6 * DT_STEP, DT_STEP);
                        // Junction box and crossing: the markings end before the stop line.
                        const double plain = DT_ROAD_HALF + 5.0 + PIECE / 2;
                        if (rel < plain || rel > DT_STEP - plain) {
                            u = DT_ASPHALT;
                            vs = w * DT_ASPHALT_STRETCH;
                        }
                    }
                    if (auto deck = t_.bridge_deck(int(r), (d0 + d1) / 2)) {
                        bridge_piece(m, lod, tex, marked, int(r), p0, p1, d0, d1, road.half_width,
                                     lift);
                        continue;
                    }
                    bool lod_piece = (k % 2 == 0);
                    strip(m, lod_piece ? &lod : nullptr, tex, p0, p1, road.half_width, lift, u,
                          d0 / vs, d1 / vs);
                    if (!lod_piece)
                        strip(lod, nullptr, LOD_GROUND, p0, p1, road.half_width, lift, WHOLE, 0, 1,
                              false, LOD_ROAD);
                }
                acc += len;
            }
        }
    }

    // Zebra crossings on every approach to a downtown junction, just off the junction box.
    void crossings(MeshBuilder& m) {
        const double last = DT_STEP * (DT_LINES - 1);
        for (int j = 0; j < DT_LINES; ++j)
            for (int i = 0; i < DT_LINES; ++i) {
                glm::dvec2 c{DT_X0 + DT_STEP * i, DT_Z0 + DT_STEP * j};
                const glm::dvec2 dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const glm::dvec2& d : dirs) {
                    glm::dvec2 far = c + d * (DT_ROAD_HALF + 5.0);
                    if (far.x < DT_X0 || far.y < DT_Z0 || far.x > DT_X0 + last ||
                        far.y > DT_Z0 + last)
                        continue;
                    glm::dvec2 a = c + d * (DT_ROAD_HALF + 1.0);
                    if (!mine((a.x + far.x) / 2, (a.y + far.y) / 2)) continue;
                    // The zebra (stripes 0.45 m wide every 0.9 m across the roadway, from the
                    // texture's zebra column), then the stop line.
                    const double reach = DT_ROAD_HALF - 0.3, lift = ROAD_LIFT + 0.05;
                    // A strip across the roadway, 2.6 m deep: v runs across, over the stripes.
                    const glm::dvec2 side{-d.y, d.x}, mid = a + d * 1.8;
                    const double v = reach / (ZEBRA_PERIOD * ZEBRA_STRIPES);
                    strip(m, nullptr, ROAD_DT, mid - side * reach, mid + side * reach, 1.3, lift,
                          DT_ZEBRA, -v, v, false);
                    paint(m, a + d * 3.6, a + d * 3.9, reach, lift);
                }
            }
    }

    // A white painted strip on the downtown roadway texture (decals, not solid).
    void paint(MeshBuilder& m, glm::dvec2 from, glm::dvec2 to, double half, double lift) {
        strip(m, nullptr, ROAD_DT, from, to, half, lift, DT_PAINT, 0, 1, false);
    }

    // Painted bays under the parked-car spots, on whatever surface lies there.
    void parking_bays(MeshBuilder& m) {
        for (const NamedPoint& p : t_.plan().points) {
            if (p.kind != "car_spot" || !mine(p.pos.x, p.pos.z) || !g_.covers(p.pos.x, p.pos.z))
                continue;
            double heading = 0;
            for (const auto& [x, z, h] : CAR_SPOT_HEADINGS)
                if (std::abs(x - p.pos.x) < 0.01 && std::abs(z - p.pos.z) < 0.01) heading = h;
            double a = heading * M_PI / 180.0;
            glm::dvec2 fwd{-std::sin(a), -std::cos(a)}, side{-fwd.y, fwd.x};
            glm::dvec2 c{p.pos.x, p.pos.z};
            bool on_slab = false;
            for (const Block& b : c_.blocks)
                on_slab = on_slab || b.r.contains(c.x, c.y);
            double lift = (on_slab ? SLAB : ROAD_LIFT) + 0.015;
            paint(m, c - fwd * 2.6 + side * 1.3, c + fwd * 2.6 + side * 1.3, 0.06, lift);
            paint(m, c - fwd * 2.6 - side * 1.3, c + fwd * 2.6 - side * 1.3, 0.06, lift);
            paint(m, c + fwd * 2.6 - side * 1.36, c + fwd * 2.6 + side * 1.36, 0.06, lift);
        }
    }

    // Downtown pavement: each block a slab on the ground with kerbs, cut into cells per tile.
    void pavement(MeshBuilder& m) {
        for (const Block& b : c_.blocks) {
            if (b.r.x1 < rect_.x0 || b.r.x0 > rect_.x1 || b.r.z1 < rect_.z0 || b.r.z0 > rect_.z1)
                continue;
            // Cell edges at the road pieces' corners, so that the kerb line has the same
            // vertices on both sides and the kerb keeps its height all along.
            auto cuts = [](double a0, double a1, double origin) {
                std::vector<double> v{a0};
                for (double c = origin + std::ceil((a0 - origin) / PIECE + 1e-6) * PIECE;
                     c < a1 - 1e-6; c += PIECE)
                    v.push_back(c);
                v.push_back(a1);
                return v;
            };
            const std::vector<double> xs = cuts(b.r.x0, b.r.x1, DT_X0),
                                      zs = cuts(b.r.z0, b.r.z1, DT_Z0);
            const int NX = int(xs.size()) - 1, NZ = int(zs.size()) - 1;
            std::string tex = b.plaza ? "plaza" : "sidewalk";
            const double scale = b.plaza ? 9.0 : 4.0;
            auto P = [&](double x, double z) { return local(x, surface(x, z) + SLAB, z); };
            // The slab's grid shares its corners between cells.
            std::map<std::pair<int, int>, uint32_t> corner;
            auto V = [&](int i, int j) {
                auto it = corner.find({i, j});
                if (it != corner.end()) return it->second;
                double x = xs[size_t(i)], z = zs[size_t(j)];
                glm::vec3 n =
                    glm::normalize(glm::vec3(float(surface(x - 1, z) - surface(x + 1, z)), 2.0f,
                                             float(surface(x, z - 1) - surface(x, z + 1))));
                uint32_t v =
                    m.vertex(tex, P(x, z), n, glm::vec2(float(x / scale), float(z / scale)));
                corner[{i, j}] = v;
                return v;
            };
            for (int j = 0; j < NZ; ++j)
                for (int i = 0; i < NX; ++i) {
                    double x0 = xs[size_t(i)], z0 = zs[size_t(j)], x1 = xs[size_t(i) + 1],
                           z1 = zs[size_t(j) + 1];
                    if (!mine((x0 + x1) / 2, (z0 + z1) / 2)) continue;
                    uint32_t a = V(i, j), bb = V(i, j + 1), c = V(i + 1, j + 1), d = V(i + 1, j);
                    m.tri(tex, a, bb, c);
                    m.tri(tex, a, c, d);
                    m.solid_tri(P(x0, z0), P(x0, z1), P(x1, z1));
                    m.solid_tri(P(x0, z0), P(x1, z1), P(x1, z0));
                    // Kerb faces on the block's edge.
                    // Kerb faces on the block's edge, in the roadway texture's kerb column.
                    auto kerb = [&](double ax, double az, double bx, double bz) {
                        glm::vec3 ta = P(ax, az), tb = P(bx, bz);
                        glm::vec3 ba = ta - glm::vec3(0, float(SLAB - ROAD_LIFT + 0.02), 0),
                                  bb = tb - glm::vec3(0, float(SLAB - ROAD_LIFT + 0.02), 0);
                        const bool on_x = az == bz;
                        const float va = float((on_x ? ax : az) / (2 * DT_ROAD_HALF)),
                                    vb = float((on_x ? bx : bz) / (2 * DT_ROAD_HALF));
                        m.quad(ROAD_DT, {ba, bb, tb, ta},
                               {glm::vec2(DT_KERB.u0, va), glm::vec2(DT_KERB.u0, vb),
                                glm::vec2(DT_KERB.u1, vb), glm::vec2(DT_KERB.u1, va)},
                               WHITE, true);
                    };
                    if (j == 0) kerb(x1, z0, x0, z0);
                    if (j == NZ - 1) kerb(x0, z1, x1, z1);
                    if (i == 0) kerb(x0, z0, x0, z1);
                    if (i == NX - 1) kerb(x1, z1, x1, z0);
                }
        }
    }

    void runway(MeshBuilder& m, MeshBuilder& lod, std::vector<Light>& lights) {
        if (!c_.has_runway) return;
        const Rect& r = c_.runway;
        double zc = (r.z0 + r.z1) / 2, half = (r.z1 - r.z0) / 2;
        for (double x = r.x0; x < r.x1; x += 20) {
            double xe = std::min(r.x1, x + 20);
            if (!mine((x + xe) / 2, zc)) continue;
            strip(m, &lod, "runway", {x, zc}, {xe, zc}, half, ROAD_LIFT, WHOLE, x / 60.0,
                  xe / 60.0);
            if (std::fmod(x - r.x0, 60.0) < 1)
                for (double z : {r.z0 - 1, r.z1 + 1})
                    lights.push_back({float(x - job_.origin.x), float(g_.sample(x, z) + 0.4),
                                      float(z - job_.origin.z), 1.0f, 0.9f, 0.6f, 0.8f, 0.9f});
        }
    }

    // The tile's far shapes. Buildings (LOD model, windowed walls) and houses (far model, plain
    // colours) are built just inside their detailed models and marked as far objects, so they
    // can stand in for a detailed model that has faded out nearby; landmarks are plain boxes.
    void lod_boxes(MeshBuilder& lod, MeshBuilder& far) {
        std::map<std::pair<int, int>, std::pair<glm::dvec3, int>> clumps;
        for (const Placed* p : job_.placed) {
            if (p->kind == Placed::lamp || p->kind == Placed::furniture) continue;
            glm::dquat q = glm::angleAxis(p->inst.yaw, glm::dvec3(0, 1, 0));
            auto W = [&](double x, double y, double z) {
                glm::dvec3 w = p->inst.pos + q * glm::dvec3(x, y, z);
                return local(w.x, w.y, w.z);
            };
            if (p->kind == Placed::tree) {
                // Far scenery: trees merge into one canopy per 40 m square.
                auto& c = clumps[{int(std::floor(p->inst.pos.x / 40)),
                                  int(std::floor(p->inst.pos.z / 40))}];
                c.first += glm::dvec3(p->inst.pos.x, p->inst.pos.y, p->inst.pos.z);
                c.second += 1;
                continue;
            }
            // A box from y0 to y1 with half extents hx, hz: walls in the wall colour, the top in
            // the roof colour (the top left open when it is covered by a roof prism).
            auto box = [&](MeshBuilder& m, const std::string& tex, double hx, double hz, double y0,
                           double y1, Color wall, Color roof, bool top) {
                glm::vec3 c[8] = {W(-hx, y0, -hz), W(hx, y0, -hz), W(hx, y0, hz), W(-hx, y0, hz),
                                  W(-hx, y1, -hz), W(hx, y1, -hz), W(hx, y1, hz), W(-hx, y1, hz)};
                const float v0 = float(y0 / 7.0), v1 = float(y1 / 7.0);
                auto face = [&](int a, int b, int cc, int d, float u) {
                    m.quad(tex, {c[a], c[b], c[cc], c[d]},
                           {glm::vec2(0, v0), glm::vec2(u, v0), glm::vec2(u, v1), glm::vec2(0, v1)},
                           wall);
                };
                face(3, 2, 6, 7, float(hx / 4));
                face(2, 1, 5, 6, float(hz / 4));
                face(1, 0, 4, 5, float(hx / 4));
                face(0, 3, 7, 4, float(hz / 4));
                if (top)
                    m.quad(tex == LOD_CITY ? LOD_GROUND : tex, {c[7], c[6], c[5], c[4]},
                           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)},
                           roof);
            };
            if (p->kind == Placed::building) {
                const BuildingVariant* v = find_building(p->inst.model);
                if (!v) continue;
                const BuildingLevels lv = building_levels(*v);
                const Color wall = lod_paint(facade_wall(v->facade) * tint_of(v->tint), true);
                const Color roof = far_object(LOD_ROOF);
                const double hx = v->w / 2 - 0.3, hz = v->d / 2 - 0.3, set = v->setback;
                const double y0 = v->base == BuildingVariant::pilotis ? lv.base_h : -2.0;
                if (set > 0) {
                    box(lod, LOD_CITY, hx, hz, y0, lv.y_set - 0.1, wall, roof, true);
                    box(lod, LOD_CITY, hx - set, hz - set, lv.y_set - 0.2, v->height - 0.3, wall,
                        roof, true);
                } else {
                    box(lod, LOD_CITY, hx, hz, y0, v->height - 0.3, wall, roof, true);
                }
                // The mast or spire that holds the roof beacon, so its glow does not hang in
                // the air over the far box.
                const Color mast = far_object({96, 96, 102, 255});
                if (v->top == BuildingVariant::antenna)
                    box(far, "", 0.35, 0.35, v->height - 0.5, v->height + 22.0, mast, mast, true);
                else if (v->top == BuildingVariant::crown)
                    box(far, "", 0.6, 0.6, v->height - 0.5,
                        v->height + std::min(12.0, (v->w / 2 - set) * 0.7), mast, mast, true);
                continue;
            }
            if (p->kind == Placed::house) {
                const PropModel* h = find_house(p->inst.model);
                if (!h) continue;
                const double wall_h = h->wall_height(), hx = h->hw - 0.15, hz = h->hd - 0.15;
                const Color wall = lod_paint(glm::vec3(0.93f) * tint_of(h->tint), true);
                if (h->flat_roof) {
                    box(far, "", hx, hz, -2, wall_h + 0.6, wall, far_object(LOD_ROOF), true);
                    continue;
                }
                // Walls up to the eaves and the clay roof's ridge along x, under the real one.
                box(far, "", hx, hz, -2, wall_h - 0.05, wall, wall, false);
                const Color clay = far_object(LOD_CLAY);
                const double ridge = wall_h + 2.3;
                const glm::vec3 a = W(-hx, wall_h - 0.05, -hz), b = W(hx, wall_h - 0.05, -hz),
                                c = W(hx, wall_h - 0.05, hz), d = W(-hx, wall_h - 0.05, hz),
                                ra = W(-hx, ridge, 0), rb = W(hx, ridge, 0);
                const std::array<glm::vec2, 4> uv{glm::vec2(0), glm::vec2(0), glm::vec2(0),
                                                  glm::vec2(0)};
                far.quad("", {d, c, rb, ra}, uv, clay);
                far.quad("", {b, a, ra, rb}, uv, clay);
                far.quad("", {d, a, ra, ra}, uv, wall);
                far.quad("", {b, c, rb, rb}, uv, wall);
                continue;
            }
            double top = 3;
            glm::vec3 wall{0.82f, 0.8f, 0.76f};
            if (p->inst.model == TOWER) {
                top = 188;
                wall = {0.45f, 0.5f, 0.56f};
            } else if (p->inst.model == STADIUM) {
                top = 24;
                wall = {0.86f, 0.86f, 0.88f};
            } else if (p->inst.model == TERMINAL) {
                top = 16;
                wall = {0.9f, 0.9f, 0.88f};
            } else if (p->inst.model == HANGAR) {
                top = 18;
                wall = {0.62f, 0.64f, 0.66f};
            }
            box(lod, LOD_CITY, p->half.x, p->half.y, -2, top, lod_paint(wall, false), LOD_ROOF,
                true);
        }
        // Each clump a rounded canopy held above the ground like the trees' own: six sides, a
        // flat underside at trunk height, widest at half its height and closing in toward a low
        // crown, so it sits inside the detailed crowns it stands for instead of poking out of
        // them as a peak.
        const Color dark = far_object({40, 74, 34, 255}), mid = far_object({56, 98, 44, 255}),
                    light = far_object({74, 122, 58, 255});
        constexpr int SIDES = 6;
        for (const auto& [cell, c] : clumps) {
            glm::dvec3 at = c.first / double(c.second);
            double r = 3.5 + 2.0 * std::sqrt(double(c.second)), h = 7.0 + std::min(6, c.second);
            const double turn = 0.4 + 0.9 * lattice(7, cell.first, cell.second);
            const double base = 2.5;
            uint32_t top = far.vertex("", local(at.x, at.y + h, at.z), {0, 1, 0}, {0.5f, 1}, light);
            uint32_t under =
                far.vertex("", local(at.x, at.y + base, at.z), {0, -1, 0}, {0.5f, 0}, dark);
            struct Ring {
                double radius, height, lean;
                Color colour;
            };
            const Ring rings[3] = {{0.6 * r, base, -0.4, dark},
                                   {r, base + (h - base) * 0.45, 0.2, mid},
                                   {0.65 * r, base + (h - base) * 0.85, 0.8, light}};
            uint32_t v[3][SIDES];
            for (int k = 0; k < SIDES; ++k) {
                double a = k * 2 * M_PI / SIDES + turn, ca = std::cos(a), sa = std::sin(a);
                for (int i = 0; i < 3; ++i) {
                    const Ring& g = rings[i];
                    v[i][k] = far.vertex(
                        "", local(at.x + ca * g.radius, at.y + g.height, at.z + sa * g.radius),
                        glm::normalize(glm::vec3(float(ca), float(g.lean), float(sa))),
                        {0, float(i) / 3.0f}, g.colour);
                }
            }
            for (int k = 0; k < SIDES; ++k) {
                int n = (k + 1) % SIDES;
                for (int i = 0; i < 2; ++i) {
                    far.tri("", v[i][n], v[i][k], v[i + 1][k]);
                    far.tri("", v[i][n], v[i + 1][k], v[i + 1][n]);
                }
                far.tri("", v[2][n], v[2][k], top);
                far.tri("", v[0][k], v[0][n], under);
            }
        }
    }

    // Ground level for draped surfaces: never under the terrain mesh's triangles.
    double surface(double x, double z) const {
        return g_.covers(x, z) ? std::max(g_.sample(x, z), mesh_height(x, z)) : g_.sample(x, z);
    }

    // Height of the terrain mesh (its triangles, not the bilinear sample) at a point.
    double mesh_height(double x, double z) const {
        double fx = (x - g_.x0) / g_.step, fz = (z - g_.z0) / g_.step;
        int i = std::clamp(int(std::floor(fx)), 0, g_.nx - 2),
            j = std::clamp(int(std::floor(fz)), 0, g_.nz - 2);
        double u = fx - i, v = fz - j;
        double a = g_.at(i, j), b = g_.at(i + 1, j), c = g_.at(i + 1, j + 1), d = g_.at(i, j + 1);
        return v >= u ? a + (c - d) * u + (d - a) * v : a + (b - a) * u + (c - b) * v;
    }

    // The seaside avenue's promenade: a slab paved with the square's wave pattern between the
    // roadway and the sand, a kerb on the road side and a low edge on the sand side, in
    // pieces as long as the road's. Offsets are mitred at the avenue's bends so that the
    // pieces of neighbouring segments meet. The LOD model gets the slab in a pale flat colour.
    void promenade(MeshBuilder& m, MeshBuilder& lod) {
        const double SCALE = 9.0;  // metres per repeat of the paving
        for (const Road& road : t_.plan().roads) {
            if (road.kind != RoadKind::seaside || road.pts.size() < 2) continue;
            const auto& pts = road.pts;
            auto normal = [&](size_t s) {
                glm::dvec2 d = glm::normalize(pts[s + 1] - pts[s]);
                return glm::dvec2(-d.y, d.x);  // towards the sea
            };
            std::vector<glm::dvec2> off(pts.size());
            for (size_t i = 0; i < pts.size(); ++i) {
                glm::dvec2 a = normal(i > 0 ? i - 1 : 0), b = normal(std::min(i, pts.size() - 2));
                glm::dvec2 n = glm::normalize(a + b);
                off[i] = n / std::max(0.5, glm::dot(n, b));
            }
            double acc = 0;
            for (size_t s = 0; s + 1 < pts.size(); ++s) {
                const double len = glm::length(pts[s + 1] - pts[s]);
                const int n = std::max(1, int(std::ceil(len / PIECE)));
                for (int k = 0; k < n; ++k) {
                    double t0 = double(k) / n, t1 = double(k + 1) / n;
                    auto at = [&](double t, double d) {
                        glm::dvec2 c = pts[s] + (pts[s + 1] - pts[s]) * t;
                        return c + (off[s] * (1 - t) + off[s + 1] * t) * d;
                    };
                    const double inner = road.half_width, outer = road.half_width + PROMENADE;
                    glm::dvec2 mid = at((t0 + t1) / 2, (inner + outer) / 2);
                    if (!mine(mid.x, mid.y)) continue;
                    glm::dvec2 p[4] = {at(t0, inner), at(t0, outer), at(t1, outer), at(t1, inner)};
                    std::array<glm::vec3, 4> q;
                    for (int c = 0; c < 4; ++c)
                        q[size_t(c)] = local(p[c].x, surface(p[c].x, p[c].y) + SLAB, p[c].y);
                    // The waves run along the shore: the paving's u along the avenue.
                    float u0 = float((acc + len * t0) / SCALE),
                          u1 = float((acc + len * t1) / SCALE);
                    float v1 = float(PROMENADE / SCALE);
                    std::array<glm::vec2, 4> uv{glm::vec2(u0, 0), glm::vec2(u0, v1),
                                                glm::vec2(u1, v1), glm::vec2(u1, 0)};
                    if (glm::cross(q[1] - q[0], q[2] - q[0]).y < 0) {
                        std::swap(q[1], q[3]);
                        std::swap(uv[1], uv[3]);
                    }
                    m.quad("plaza", q, uv, WHITE, true);
                    lod.quad(LOD_GROUND, q, uv, Color{200, 194, 184, 255});
                    // Kerb down to the roadway, edge down into the sand; both seen from
                    // either side, as the avenue may run either way.
                    auto face = [&](glm::dvec2 a, glm::dvec2 b, double drop) {
                        glm::vec3 ta = local(a.x, surface(a.x, a.y) + SLAB, a.y),
                                  tb = local(b.x, surface(b.x, b.y) + SLAB, b.y);
                        glm::vec3 ba = ta - glm::vec3(0, float(drop), 0),
                                  bb = tb - glm::vec3(0, float(drop), 0);
                        std::array<glm::vec2, 4> fu{glm::vec2(0, 0), glm::vec2(1, 0),
                                                    glm::vec2(1, 0.05f), glm::vec2(0, 0.05f)};
                        m.quad("concrete", {ba, bb, tb, ta}, fu, WHITE, true);
                        m.quad("concrete", {bb, ba, ta, tb}, fu, WHITE, false);
                    };
                    face(p[0], p[3], SLAB - ROAD_LIFT + 0.02);
                    face(p[1], p[2], SLAB + 0.25);
                }
                acc += len;
            }
        }
    }

    // Where the terrain cannot pass just under a named point (points of different heights
    // packed together), an invisible collision plate holds the point up.
    void point_plates(MeshBuilder& m) {
        for (const NamedPoint& p : t_.plan().points) {
            if (!mine(p.pos.x, p.pos.z) || !g_.covers(p.pos.x, p.pos.z)) continue;
            double h = mesh_height(p.pos.x, p.pos.z);
            if (h <= p.pos.y - 0.05 && h >= p.pos.y - 1.2) continue;
            float y = float(p.pos.y - 0.2);
            glm::vec3 a = local(p.pos.x - 2, y, p.pos.z - 2),
                      b = local(p.pos.x + 2, y, p.pos.z - 2);
            glm::vec3 c = local(p.pos.x + 2, y, p.pos.z + 2),
                      d = local(p.pos.x - 2, y, p.pos.z + 2);
            m.solid_tri(a, d, c);
            m.solid_tri(a, c, b);
        }
    }

  private:
    const Terrain& t_;
    const HeightGrid& g_;
    const Content& c_;
    TileJob& job_;
    Rect rect_;
};

void build_one(WorldOut& out, const Terrain& t, const HeightGrid& g, const Content& c,
               TileJob& job) {
    TileBuilder b(t, g, c, job);
    MeshBuilder terrain, road, lod, far;
    std::vector<Light> lights;
    b.terrain(terrain, lod);
    b.roads(road, lod);
    b.pavement(road);
    b.crossings(road);
    b.parking_bays(road);
    b.promenade(road, lod);
    b.runway(road, lod, lights);
    b.point_plates(road);
    b.lod_boxes(lod, far);
    auto write = [&](const std::string& name, const MeshBuilder& m, bool col, bool lod_index) {
        if (m.empty()) return false;
        world::ModelData md = m.model();
        if (md.surfaces.empty()) return false;
        world::CollisionData cd = m.collision();
        std::vector<world::LodTable> tables;
        if (lod_index) tables = lod_tables(md);
        job.ok = out.add_model(name, md, col ? &cd : nullptr, &tables) && job.ok;
        return true;
    };
    job.wrote_terrain = write("terrain_" + job.key, terrain, true, true);
    job.wrote_road = write("road_" + job.key, road, true, false);
    job.wrote_lod = write("lod_" + job.key, lod, false, false);
    job.wrote_far = write("lod_far_" + job.key, far, false, false);
    if (!lights.empty() && job.wrote_road) out.set_lights("road_" + job.key, std::move(lights));
}

}  // namespace

bool build_tiles(WorldOut& out, const Terrain& terrain, const HeightGrid& grid,
                 const Region& region, const Content& content, int threads) {
    std::vector<TileJob> jobs;
    std::map<std::pair<int, int>, size_t> index;
    for (auto [tx, ty] : region.tiles) {
        TileJob j;
        j.tx = tx;
        j.ty = ty;
        j.key = tile_key(tx, ty);
        Rect r = tile_rect(tx, ty);
        j.origin = {(r.x0 + r.x1) / 2, 0, (r.z0 + r.z1) / 2};
        index[{tx, ty}] = jobs.size();
        jobs.push_back(std::move(j));
    }
    for (const Placed& p : content.placed) {
        auto it = index.find({tile_x(p.inst.pos.x), tile_y(p.inst.pos.z)});
        if (it != index.end()) jobs[it->second].placed.push_back(&p);
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < std::max(1, threads); ++w)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < jobs.size();)
                build_one(out, terrain, grid, content, jobs[i]);
        });
    for (auto& th : pool)
        th.join();
    bool ok = true;
    // Instances in a fixed order: tile order, then the tile's own models, then placed objects.
    for (TileJob& j : jobs) {
        ok = ok && j.ok;
        glm::dvec3 o = j.origin;
        if (j.wrote_terrain) out.add_instance({"terrain_" + j.key, o, 0});
        if (j.wrote_road) out.add_instance({"road_" + j.key, o, 0});
        if (j.wrote_lod) out.add_instance({"lod_" + j.key, o, 0});
        if (j.wrote_far) out.add_instance({"lod_far_" + j.key, o, 0});
        for (const Placed* p : j.placed)
            out.add_instance(p->inst);
    }
    return ok;
}

}  // namespace vel::citygen
