#include "tools/citygen/terrain.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "tools/citygen/noise.h"

namespace vel::citygen {
namespace {

constexpr double HASH_CELL = 100.0;
constexpr double HILL_CELL = 250.0;
constexpr double ROAD_REACH = 30.0;  // levelling reaches this far beyond the roadway

double default_level(const CityPlan& plan, double x, double z) {
    if (plan.airport.contains(x, z)) return 14.0;
    return 30.0;
}

}  // namespace

Terrain::Terrain(CityPlan& plan) : plan_(plan) {
    for (const NamedPoint& p : plan.points) {
        double conflict = 1e9;
        for (const NamedPoint& q : plan.points)
            if (std::abs(q.pos.y - p.pos.y) > POINT_SAME)
                conflict = std::min(conflict, std::hypot(q.pos.x - p.pos.x, q.pos.z - p.pos.z));
        double flat = std::min(POINT_FLAT, 0.4 * conflict);
        flat_.push_back(flat);
        blend_.push_back(std::min(POINT_BLEND, std::max(flat + 2.0, 0.95 * conflict)));
    }
    cnx_ = int((WORLD_X1 - WORLD_X0) / HASH_CELL) + 1;
    cnz_ = int((WORLD_Z1 - WORLD_Z0) / HASH_CELL) + 1;
    cells_.assign(size_t(cnx_) * cnz_, {});
    for (int r = 0; r < int(plan.roads.size()); ++r) {
        const Road& road = plan.roads[r];
        double reach =
            road.half_width + ROAD_REACH + (road.kind == RoadKind::seaside ? PROMENADE : 0);
        for (int s = 0; s + 1 < int(road.pts.size()); ++s) {
            glm::dvec2 a = road.pts[s], b = road.pts[s + 1];
            int i0 = int((std::min(a.x, b.x) - reach - WORLD_X0) / HASH_CELL);
            int i1 = int((std::max(a.x, b.x) + reach - WORLD_X0) / HASH_CELL);
            int j0 = int((std::min(a.y, b.y) - reach - WORLD_Z0) / HASH_CELL);
            int j1 = int((std::max(a.y, b.y) + reach - WORLD_Z0) / HASH_CELL);
            for (int j = std::max(0, j0); j <= std::min(cnz_ - 1, j1); ++j)
                for (int i = std::max(0, i0); i <= std::min(cnx_ - 1, i1); ++i)
                    cells_[size_t(j) * cnx_ + i].push_back({r, s});
        }
    }
    hnx_ = int((WORLD_X1 - WORLD_X0) / HILL_CELL) + 1;
    hnz_ = int((WORLD_Z1 - WORLD_Z0) / HILL_CELL) + 1;
    hill_cells_.assign(size_t(hnx_) * hnz_, {});
    for (int k = 0; k < int(plan.hills.size()); ++k) {
        const Hill& m = plan.hills[size_t(k)];
        double r = m.reach();
        for (int j = std::max(0, int((m.centre.y - r - WORLD_Z0) / HILL_CELL));
             j <= std::min(hnz_ - 1, int((m.centre.y + r - WORLD_Z0) / HILL_CELL)); ++j)
            for (int i = std::max(0, int((m.centre.x - r - WORLD_X0) / HILL_CELL));
                 i <= std::min(hnx_ - 1, int((m.centre.x + r - WORLD_X0) / HILL_CELL)); ++i)
                hill_cells_[size_t(j) * hnx_ + i].push_back(k);
    }
    shape_water();
    // Road profiles: the unlevelled ground along the road, averaged over 120 m so slopes are
    // gentle and crossings of small dips become embankments. Water never lowers a road.
    for (Road& road : plan.roads) {
        double total = 0;
        for (size_t s = 0; s + 1 < road.pts.size(); ++s)
            total += glm::length(road.pts[s + 1] - road.pts[s]);
        int n = int(total / PROFILE_STEP) + 2;
        std::vector<double> raw(static_cast<size_t>(n));
        size_t seg = 0;
        double seg_start = 0;
        for (int k = 0; k < n; ++k) {
            double d = std::min(total, k * PROFILE_STEP);
            while (seg + 2 < road.pts.size() &&
                   seg_start + glm::length(road.pts[seg + 1] - road.pts[seg]) < d) {
                seg_start += glm::length(road.pts[seg + 1] - road.pts[seg]);
                ++seg;
            }
            glm::dvec2 a = road.pts[seg], b = road.pts[seg + 1];
            double len = std::max(glm::length(b - a), 1e-6);
            glm::dvec2 p = a + (b - a) * std::clamp((d - seg_start) / len, 0.0, 1.0);
            raw[size_t(k)] = std::max(carved(p.x, p.y), 1.5);
        }
        road.profile.resize(size_t(n));
        const int W = 6;
        for (int k = 0; k < n; ++k) {
            double sum = 0;
            int cnt = 0;
            for (int q = std::max(0, k - W); q <= std::min(n - 1, k + W); ++q)
                sum += raw[size_t(q)], ++cnt;
            road.profile[size_t(k)] = sum / cnt;
        }
    }
    join_roads();
    // No grade steeper than ROAD_MAX_GRADE: where the ground falls away faster (a valley,
    // the flank of a hill) the road runs on an embankment instead.
    for (Road& road : plan.roads) {
        const double drop = ROAD_MAX_GRADE * PROFILE_STEP;
        const size_t n = road.profile.size();
        for (size_t k = 1; k < n; ++k)
            road.profile[k] = std::max(road.profile[k], road.profile[k - 1] - drop);
        for (size_t k = n - 1; k-- > 0;)
            road.profile[k] = std::max(road.profile[k], road.profile[k + 1] - drop);
    }
    find_bridges();
}

// Where two roads meet or cross, both profiles take the same level at the junction, the
// change spread over JOIN metres of each, so that the roadway has no step there.
void Terrain::join_roads() {
    constexpr double JOIN = 70.0;
    struct Junction {
        int a, b;
        double along_a, along_b;
    };
    std::vector<Junction> joins;
    auto along_of = [&](const Road& r, size_t s) {
        double d = 0;
        for (size_t i = 0; i < s; ++i)
            d += glm::length(r.pts[i + 1] - r.pts[i]);
        return d;
    };
    for (int a = 0; a < int(plan_.roads.size()); ++a)
        for (int b = a + 1; b < int(plan_.roads.size()); ++b) {
            const Road &ra = plan_.roads[size_t(a)], &rb = plan_.roads[size_t(b)];
            for (size_t i = 0; i + 1 < ra.pts.size(); ++i)
                for (size_t j = 0; j + 1 < rb.pts.size(); ++j) {
                    glm::dvec2 p = ra.pts[i], r = ra.pts[i + 1] - p;
                    glm::dvec2 q = rb.pts[j], s = rb.pts[j + 1] - q;
                    double den = r.x * s.y - r.y * s.x;
                    if (std::abs(den) < 1e-9) continue;
                    // Parameters of the crossing, allowing the ends to stop a roadway short.
                    double lr = glm::length(r), ls = glm::length(s);
                    double t = ((q.x - p.x) * s.y - (q.y - p.y) * s.x) / den;
                    double u = ((q.x - p.x) * r.y - (q.y - p.y) * r.x) / den;
                    double mt = (rb.half_width + 1) / lr, mu = (ra.half_width + 1) / ls;
                    if (t < -mt || t > 1 + mt || u < -mu || u > 1 + mu) continue;
                    joins.push_back({a, b, along_of(ra, i) + std::clamp(t, 0.0, 1.0) * lr,
                                     along_of(rb, j) + std::clamp(u, 0.0, 1.0) * ls});
                }
        }
    auto shift = [&](Road& r, double at, double by) {
        for (size_t k = 0; k < r.profile.size(); ++k)
            r.profile[k] += by * (1.0 - smoothstep(0.0, JOIN, std::abs(k * PROFILE_STEP - at)));
    };
    for (int pass = 0; pass < 8; ++pass)
        for (const Junction& j : joins) {
            double ha = road_height_at(j.a, j.along_a), hb = road_height_at(j.b, j.along_b);
            double mid = (ha + hb) / 2;
            shift(plan_.roads[size_t(j.a)], j.along_a, mid - ha);
            shift(plan_.roads[size_t(j.b)], j.along_b, mid - hb);
        }
}

// Outline bounds, the river's mouth on the coast, and the rectangles of each water surface:
// strips 8 m wide across the outline (columns for the river, rows for lakes), a little wider
// than the water so the banks cover their edges.
void Terrain::shape_water() {
    const uint64_t seed = plan_.seed;
    for (Lake& l : plan_.lakes) {
        l.rects.clear();
        if (!l.course.empty()) {
            // The river runs on through the beach and ends just past the shoreline, in the sea.
            size_t end = l.course.size();
            for (size_t i = 0; i < l.course.size(); ++i)
                if (coast(l.course[i].x, l.course[i].y) < -30.0) {
                    end = i;
                    break;
                }
            l.course.resize(std::max<size_t>(2, end));
            double m = l.half_width * 1.3 + 4;
            l.box = {1e18, 1e18, -1e18, -1e18};
            for (auto& p : l.course)
                l.box = {std::min(l.box.x0, p.x - m), std::min(l.box.z0, p.y - m),
                         std::max(l.box.x1, p.x + m), std::max(l.box.z1, p.y + m)};
        } else {
            l.box = {l.centre.x - l.radii.x * 1.3, l.centre.y - l.radii.y * 1.3,
                     l.centre.x + l.radii.x * 1.3, l.centre.y + l.radii.y * 1.3};
        }
        const double STRIP = 8.0, SCAN = 2.0;
        bool columns = !l.course.empty();
        double a0 = columns ? l.box.x0 : l.box.z0, a1 = columns ? l.box.x1 : l.box.z1;
        double b0 = columns ? l.box.z0 : l.box.x0, b1 = columns ? l.box.z1 : l.box.x1;
        for (double a = std::floor(a0 / STRIP) * STRIP; a < a1; a += STRIP) {
            double lo = 1e18, hi = -1e18;
            for (double b = b0; b <= b1; b += SCAN) {
                double x = columns ? a + STRIP / 2 : b, z = columns ? b : a + STRIP / 2;
                if (l.shore_dist(x, z, seed) < 2.0) lo = std::min(lo, b), hi = std::max(hi, b);
            }
            if (hi < lo) continue;
            if (columns)
                l.rects.push_back({a, lo - SCAN, a + STRIP, hi + SCAN});
            else
                l.rects.push_back({lo - SCAN, a, hi + SCAN, a + STRIP});
        }
    }
}

// Every stretch of road over water (with the banks' margin) becomes a bridge: its deck keeps
// the road's level, at least 5 m over the water, and the approaches ramp up to it.
void Terrain::find_bridges() {
    constexpr double BANK = 28.0, STEP = 2.0, RAMP = 0.08;
    for (int r = 0; r < int(plan_.roads.size()); ++r) {
        Road& road = plan_.roads[size_t(r)];
        double along = 0;
        bool on = false;
        Bridge cur;
        auto close = [&](double at) {
            cur.to = at;
            double deck = cur.water + 5.0;
            for (double d = cur.from - 10; d <= cur.to + 10; d += PROFILE_STEP) {
                size_t k =
                    size_t(std::clamp(d / PROFILE_STEP, 0.0, double(road.profile.size() - 1)));
                deck = std::max(deck, road.profile[k]);
            }
            cur.deck = deck;
            for (size_t k = 0; k < road.profile.size(); ++k) {
                double d = k * PROFILE_STEP;
                double out = std::max({0.0, cur.from - d, d - cur.to});
                road.profile[k] = std::max(road.profile[k], deck - RAMP * out);
            }
            plan_.bridges.push_back(cur);
            on = false;
        };
        for (size_t s = 0; s + 1 < road.pts.size(); ++s) {
            glm::dvec2 a = road.pts[s], b = road.pts[s + 1];
            double len = glm::length(b - a);
            for (double t = 0; t < len; t += STEP) {
                glm::dvec2 p = a + (b - a) * (t / len);
                double wd = 1e9, h = 0;
                for (const Lake& l : plan_.lakes) {
                    if (!l.box.contains(p.x, p.y, BANK + 10)) continue;
                    double d = l.shore_dist(p.x, p.y, plan_.seed);
                    if (d < wd) wd = d, h = l.h;
                }
                bool wet = wd < BANK;
                if (wet && !on) {
                    on = true;
                    cur = Bridge{r, along + t, 0, 0, h};
                }
                if (wet) cur.water = std::max(cur.water, h);
                if (!wet && on) close(along + t);
            }
            along += len;
        }
        if (on) close(along);
    }
}

double Terrain::water_dist(double x, double z) const {
    double best = 1e9;
    for (const Lake& l : plan_.lakes)
        if (l.box.contains(x, z, 150.0)) best = std::min(best, l.shore_dist(x, z, plan_.seed));
    return best;
}

std::optional<double> Terrain::bridge_deck(int r, double along) const {
    for (const Bridge& b : plan_.bridges)
        if (b.road == r && along >= b.from && along <= b.to) return road_height_at(r, along);
    return std::nullopt;
}

double Terrain::road_along(int r, double x, double z) const {
    double dist, along;
    nearest_on_road(r, x, z, dist, along);
    return along;
}

double Terrain::coast(double x, double z) const {
    return coast_dist(plan_.seed, x, z);
}

double Terrain::district_level(double x, double z, double& weight) const {
    // Weight 1 inside a district, fading out over 300 m.
    double w = 1.0 - smoothstep(0.0, 300.0, plan_.downtown.dist(x, z));
    w = std::max(w, 1.0 - smoothstep(0.0, 250.0, plan_.airport.dist(x, z)));
    for (const Town& t : plan_.towns) {
        double d = std::hypot(x - t.centre.x, z - t.centre.z);
        w = std::max(w, 1.0 - smoothstep(t.radius, t.radius + 300.0, d));
    }
    weight = w;
    if (w <= 0) return 0;
    // Level: inverse-distance mix of the named points nearby, so a district follows the
    // heights of the places set in it.
    double sum = 0, wsum = 0;
    for (const NamedPoint& p : plan_.points) {
        double d2 = (x - p.pos.x) * (x - p.pos.x) + (z - p.pos.z) * (z - p.pos.z);
        if (d2 > 900.0 * 900.0) continue;
        double k = 1.0 / (d2 + 400.0);
        k *= k;
        sum += k * (p.pos.y - POINT_DROP);
        wsum += k;
    }
    double def = default_level(plan_, x, z);
    const double kd = 1.0 / (700.0 * 700.0 * 700.0 * 700.0);
    return (sum + kd * def) / (wsum + kd);
}

double Terrain::urban(double x, double z) const {
    double w;
    district_level(x, z, w);
    return w;
}

double Terrain::base(double x, double z) const {
    const uint64_t s = plan_.seed * 131 + 17;
    double c = coast(x, z);
    double inland = std::clamp(c / 1600.0, 0.0, 1.0);
    double rolling = 18.0 + 22.0 * inland + 38.0 * inland * fbm(s, x, z, 2400.0, 4) +
                     6.0 * fbm(s + 3, x, z, 300.0, 2);
    double land = rolling + hills(x, z);
    double w;
    double level = district_level(x, z, w);
    if (w > 0) land = land * (1 - w) + level * w;
    // The shore: a sandy beach rising gently over its first 140 m, the land climbing behind it,
    // and under the water a shelf that deepens slowly.
    if (c < 0) return std::max(-14.0, -0.6 + c * 0.02);
    const double BEACH = 140.0;
    double beach = -0.6 + 2.4 * std::min(1.0, c / BEACH);
    if (c < BEACH) return beach;
    if (c < 520.0) return beach + (land - beach) * smoothstep(BEACH, 520.0, c);
    return land;
}

bool Terrain::in_water(double x, double z, double margin) const {
    for (const Lake& l : plan_.lakes)
        if (l.box.contains(x, z, margin) && l.shore_dist(x, z, plan_.seed) < margin) return true;
    return false;
}

void Terrain::nearest_on_road(int r, double x, double z, double& dist, double& along) const {
    const Road& road = plan_.roads[size_t(r)];
    dist = 1e18;
    along = 0;
    double acc = 0;
    glm::dvec2 p{x, z};
    for (size_t s = 0; s + 1 < road.pts.size(); ++s) {
        glm::dvec2 a = road.pts[s], b = road.pts[s + 1];
        glm::dvec2 ab = b - a;
        double len2 = glm::dot(ab, ab), len = std::sqrt(len2);
        double t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
        double d = glm::length(p - (a + ab * t));
        if (d < dist) dist = d, along = acc + t * len;
        acc += len;
    }
}

double Terrain::road_clearance(double x, double z, int* road_index) const {
    int i = int((x - WORLD_X0) / HASH_CELL), j = int((z - WORLD_Z0) / HASH_CELL);
    double best = 1e9;
    if (road_index) *road_index = -1;
    if (i < 0 || j < 0 || i >= cnx_ || j >= cnz_) return best;
    glm::dvec2 p{x, z};
    for (auto [r, s] : cells_[size_t(j) * cnx_ + i]) {
        const Road& road = plan_.roads[size_t(r)];
        glm::dvec2 a = road.pts[size_t(s)], b = road.pts[size_t(s) + 1], ab = b - a;
        double len2 = glm::dot(ab, ab);
        double t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
        double d = glm::length(p - (a + ab * t)) - road.half_width;
        if (d < best) {
            best = d;
            if (road_index) *road_index = r;
        }
    }
    return best;
}

double Terrain::road_height(int r, double x, double z) const {
    double dist, along;
    nearest_on_road(r, x, z, dist, along);
    return road_height_at(r, along);
}

double Terrain::road_height_at(int r, double along) const {
    const auto& prof = plan_.roads[size_t(r)].profile;
    double f = along / PROFILE_STEP;
    size_t k = std::min(size_t(f), prof.size() - 1);
    size_t k1 = std::min(k + 1, prof.size() - 1);
    double t = std::clamp(f - double(k), 0.0, 1.0);
    return prof[k] * (1 - t) + prof[k1] * t;
}

double Terrain::carved(double x, double z, double* water_dist) const {
    const double b = base(x, z);
    double h = b;
    // Lakes and river: the shore just above the water, a bed under it, banks blending out.
    double wdist = 1e9;
    for (const Lake& l : plan_.lakes) {
        if (!l.box.contains(x, z, 320.0)) continue;
        double d = l.shore_dist(x, z, plan_.seed);
        wdist = std::min(wdist, d);
        if (d > 320.0) continue;
        double shore = l.h + 0.5;
        if (d < 0) {
            h = std::min(h, shore - 3.4 * smoothstep(0.0, 16.0, -d));
        } else {
            // A wide valley: the banks rise gently to the surrounding land.
            double bank = std::max(std::min(h, l.h + 1.2 + d * 0.06), l.h + 1.2);
            h = d < 40.0 ? shore + (bank - shore) * smoothstep(0.0, 40.0, d)
                         : bank * (1 - smoothstep(40.0, 320.0, d)) + h * smoothstep(40.0, 320.0, d);
        }
    }
    if (water_dist) *water_dist = wdist;
    // Where the river meets the sea its banks must not rise out of the water as levees: there
    // the carving only ever lowers the ground.
    if (wdist < 320.0) {
        double sea = 1.0 - smoothstep(60.0, 300.0, coast(x, z));
        if (sea > 0) h = h * (1 - sea) + std::min(h, b) * sea;
    }
    return h;
}

double Terrain::height(double x, double z) const {
    double h = 0;
    double wdist = 1e9;
    h = carved(x, z, &wdist);
    // Roads: level the ground to the road's profile across its width and a shoulder.
    int r = -1;
    double clear = road_clearance(x, z, &r);
    // The seaside avenue keeps its level across its promenade too.
    if (r >= 0 && plan_.roads[size_t(r)].kind == RoadKind::seaside)
        clear = std::max(-1.0, clear - PROMENADE);
    if (r >= 0 && clear < ROAD_REACH) {
        double rh = road_height(r, x, z);
        // Near water the ground stays down: bridges carry the road there.
        // Flat for 8 m beyond the edge, so that the terrain's 12.5 m triangles that reach into
        // the roadway stay at its level instead of rising through it in cuts.
        double t = 1.0 - (1.0 - smoothstep(8.0, ROAD_REACH, clear)) * smoothstep(-2.0, 6.0, wdist);
        h = rh * (1 - t) + h * t;
    }
    // Named points: a flat pad just under each, blended into the surroundings. Weights are
    // mixed rather than applied in turn, so a point is never flattened by its neighbour.
    double wsum = 0, hsum = 0, wmax = 0;
    for (size_t i = 0; i < plan_.points.size(); ++i) {
        const NamedPoint& p = plan_.points[i];
        double dx = x - p.pos.x, dz = z - p.pos.z;
        if (std::abs(dx) > blend_[i] || std::abs(dz) > blend_[i]) continue;
        double w = 1.0 - smoothstep(flat_[i], blend_[i], std::sqrt(dx * dx + dz * dz));
        if (w <= 0) continue;
        wsum += w * w;
        hsum += w * w * (p.pos.y - POINT_DROP);
        wmax = std::max(wmax, w);
    }
    if (wsum > 0) h = h * (1 - wmax) + (hsum / wsum) * wmax;
    return h;
}

double Terrain::hills(double x, double z) const {
    int i = int(std::floor((x - WORLD_X0) / HILL_CELL)),
        j = int(std::floor((z - WORLD_Z0) / HILL_CELL));
    if (i < 0 || j < 0 || i >= hnx_ || j >= hnz_) return 0;
    const std::vector<int>& near = hill_cells_[size_t(j) * hnx_ + i];
    return near.empty() ? 0 : hills_rise(plan_.hills, plan_.seed, x, z, &near);
}

Ground Terrain::ground(double x, double z, double h) const {
    // Sand on the beach up to the seaside promenade's edge and on low ground by the sea; the
    // river's low banks further up and the avenue's landward verge stay green.
    if (h < 0.4) return Ground::sand;
    if (h < 4.0) {
        double c = coast(x, z);
        if (c < 172.0) return Ground::sand;
        if (h < 2.2 && c < 700.0) {
            int r = -1;
            double clear = road_clearance(x, z, &r);
            if (r < 0 || plan_.roads[size_t(r)].kind != RoadKind::seaside ||
                clear > PROMENADE + ROAD_REACH)
                return Ground::sand;
        }
    }
    if (urban(x, z) > 0.7) return Ground::urban;
    double f = value_noise(plan_.seed * 7 + 3, x / 420.0, z / 420.0);
    // Morros are green with bare rock where their slopes are steep.
    const double E = 6.0;
    double rise = hills(x, z);
    if (rise > 1.0) {
        double sx = hills(x + E, z) - hills(x - E, z), sz = hills(x, z + E) - hills(x, z - E);
        if (std::hypot(sx, sz) / (2 * E) > 0.8) return Ground::rock;
        if (rise > 8.0) return Ground::grass;  // no crop fields up the slopes
    } else if (h > 70.0) {
        return Ground::rock;
    }
    if (f > 0.25) return Ground::field;
    return Ground::grass;
}

void HeightGrid::build(const Terrain& t, double ax0, double az0, double x1, double z1, double st,
                       int threads) {
    x0 = ax0;
    z0 = az0;
    step = st;
    nx = int(std::round((x1 - x0) / step)) + 1;
    nz = int(std::round((z1 - z0) / step)) + 1;
    h.assign(size_t(nx) * nz, 0.0f);
    threads = std::max(1, threads);
    std::vector<std::thread> pool;
    for (int w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
            for (int j = w; j < nz; j += threads)
                for (int i = 0; i < nx; ++i)
                    h[size_t(j) * nx + i] = float(t.height(x0 + i * step, z0 + j * step));
        });
    for (auto& th : pool)
        th.join();
}

double HeightGrid::sample(double x, double z) const {
    double fx = std::clamp((x - x0) / step, 0.0, double(nx - 1));
    double fz = std::clamp((z - z0) / step, 0.0, double(nz - 1));
    int i = std::min(int(fx), nx - 2), j = std::min(int(fz), nz - 2);
    i = std::max(i, 0);
    j = std::max(j, 0);
    double tx = fx - i, tz = fz - j;
    double a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
    return (a * (1 - tx) + b * tx) * (1 - tz) + (c * (1 - tx) + d * tx) * tz;
}

}  // namespace vel::citygen
