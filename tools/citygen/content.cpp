/*
 * Fills a Content with the buildings, landmarks, props, trees and lamps of one region, in passes
 * that run in a fixed order over one Placer. Each placed object goes through put, which drops it
 * when its centre is outside the region and otherwise files it in an occupancy grid that later
 * passes consult. Buildings and houses are also indexed by put_lot, so that neighbours do not
 * share a model. Random choices come from generators seeded from the plan's seed, either one per
 * pass, one per grid cell or one per district.
 */
#include "tools/citygen/content.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "tools/citygen/library.h"
#include "tools/citygen/noise.h"

namespace vel::citygen {
namespace {

constexpr double KEEP_OFF = 12.0;  // buildings keep this far from named points

// Visits one point per `step`-sized cell of the grid over the bounds, jittered inside its cell by
// a generator seeded from `seed` and the cell (rows mixed by `prime`); `visit` gets the
// generator to draw the rest of its choices from.
template <class Visit>
void jittered_cells(const Rect& b, double step, uint64_t seed, int64_t prime, Visit&& visit) {
    // The grid is anchored at multiples of step, not at the corner of the bounds, so different
    // bounds visit the same cells. With step 22 and x0 = 50 the first column starts at 44, which
    // means a point can lie outside the bounds and the visitor has to test it.
    for (double z = std::floor(b.z0 / step) * step; z < b.z1; z += step)
        for (double x = std::floor(b.x0 / step) * step; x < b.x1; x += step) {
            // A fresh generator per cell means a visitor that returns early does not change what
            // any other cell draws.
            Rng rng(mix64(seed + uint64_t(int64_t(x / step) * prime + int64_t(z / step))));
            double px = x + rng.range(0, step), pz = z + rng.range(0, step);
            visit(rng, px, pz);
        }
}

// Holds references to the terrain, grid, region and result, which must all outlive it. Both
// indexes start empty and learn only of objects placed through this instance.
class Placer {
  public:
    Placer(const Terrain& t, const HeightGrid& g, const Region& r, Content& c)
        : t_(t), g_(g), region_(r), c_(c), plan_(t.plan()) {}

    // The two per-axis tests cheaply reject far points before the distance is computed.
    bool near_point(double x, double z, double reach) const {
        for (const NamedPoint& p : plan_.points)
            if (std::abs(p.pos.x - x) < reach && std::abs(p.pos.z - z) < reach &&
                std::hypot(p.pos.x - x, p.pos.z - z) < reach)
                return true;
        return false;
    }
    // Footprint (rotated by yaw) clear of named points, by KEEP_OFF.
    bool footprint_clear(double x, double z, glm::dvec2 half, double yaw, double keep) const {
        // Measures from each named point to the rotated rectangle, not to its centre. With half
        // {10, 5}, yaw 0 and a point 18 away along x, ex is 8 and ez 0, so 64 < 144 refuses the
        // place for a keep of 12. A point inside the rectangle has distance 0.
        double c = std::cos(yaw), s = std::sin(yaw);
        for (const NamedPoint& p : plan_.points) {
            double dx = p.pos.x - x, dz = p.pos.z - z;
            // This fixes the yaw convention of the passes: model +x points to world (cos yaw, -sin
            // yaw) and model +z to (sin yaw, cos yaw), as x and z. The atan2 calls below depend on
            // it.
            double lx = c * dx - s * dz, lz = s * dx + c * dz;  // into model space
            double ex = std::max(0.0, std::abs(lx) - half.x),
                   ez = std::max(0.0, std::abs(lz) - half.y);
            if (ex * ex + ez * ez < keep * keep) return false;
        }
        return true;
    }
    // Takes the lowest of the samples at the centre and round a square as wide as the longer side,
    // so on a slope the uphill side is buried and the downhill side does not hang in the air. Yaw
    // is not needed, as the square uses the longer half both ways.
    double ground_min(double x, double z, glm::dvec2 half) const {
        double h = g_.sample(x, z);
        double r = std::max(half.x, half.y);
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                h = std::min(h, g_.sample(x + i * r, z + j * r));
        return h;
    }
    // Compares circles, not rectangles: r is the caller's own choice of radius and is often
    // smaller than the circle that put records.
    bool occupied(double x, double z, double r) const {
        int ci = int(std::floor(x / 20)), cj = int(std::floor(z / 20));
        // An r of 6.5 gives ceil(0.325) + 1 = 2, so 5 by 5 cells are searched.
        int reach = int(std::ceil(r / 20)) + 1;
        for (int j = cj - reach; j <= cj + reach; ++j)
            for (int i = ci - reach; i <= ci + reach; ++i) {
                auto it = occ_.find(key(i, j));
                if (it == occ_.end()) continue;
                for (auto [ox, oz, orad] : it->second)
                    if (std::hypot(ox - x, oz - z) < orad + r) return true;
            }
        return false;
    }
    void put(const std::string& model, double x, double y, double z, double yaw, glm::dvec2 half,
             Placed::Kind kind) {
        // Objects outside the region vanish silently. Most callers rely on this instead of testing
        // the region themselves.
        if (!region_.contains(x, z)) return;
        c_.placed.push_back({{model, {x, y, z}, yaw}, half, kind});
        // Records the circle through the footprint's corners, which holds for any yaw: half {3, 3}
        // is filed with radius 4.24 under the cell of its centre.
        double r = std::hypot(half.x, half.y);
        occ_[key(int(std::floor(x / 20)), int(std::floor(z / 20)))].push_back({x, z, r});
    }

    // Whether a building or house within reach of a footprint of radius r already uses model.
    bool same_nearby(const std::string& model, double x, double z, double r) const {
        // Two cells of 40 either way are certain to include any centre up to 80 away on each axis.
        int ci = int(std::floor(x / 40)), cj = int(std::floor(z / 40));
        for (int j = cj - 2; j <= cj + 2; ++j)
            for (int i = ci - 2; i <= ci + 2; ++i) {
                auto it = lots_.find(key(i, j));
                if (it == lots_.end()) continue;
                for (size_t k : it->second) {
                    // The index holds positions in the placed list and not pointers, since the
                    // list moves its elements as it grows.
                    const Placed& p = c_.placed[k];
                    double ro = std::hypot(p.half.x, p.half.y);
                    if (p.inst.model == model &&
                        std::hypot(p.inst.pos.x - x, p.inst.pos.z - z) < r + ro + NEIGHBOUR_GAP)
                        return true;
                }
            }
        return false;
    }
    void put_lot(const std::string& model, double x, double y, double z, double yaw,
                 glm::dvec2 half, Placed::Kind kind) {
        // put may drop the object, so the list's growth is what tells whether there is anything to
        // index. The old size is the new object's position.
        size_t before = c_.placed.size();
        put(model, x, y, z, yaw, half, kind);
        if (c_.placed.size() > before)
            lots_[key(int(std::floor(x / 40)), int(std::floor(z / 40)))].push_back(before);
    }

    // The same generator for every lot of one tile.
    // Districts are 2 x 2 tiles: one streamed ring round the player mostly lies in one or two.
    Rng district_rng(double x, double z) const {
        // Each call builds the generator anew, so lots of one district start from identical draws.
        // The shift pairs the tiles: 6 and 7 both give 3.
        return Rng(plan_.seed * 7919 + uint64_t(tile_x(x) >> 1) * 1000 + uint64_t(tile_y(z) >> 1));
    }

    void downtown();
    void street_furniture();
    void beach();
    void orla();
    // Distance to the nearest roadway, the seaside avenue's promenade counted as roadway.
    double clearance(double x, double z) const {
        // A negative r leaves the distance unchanged. On a seaside road the result can fall below
        // zero, which callers' minimum distances then refuse.
        int r = -1;
        double c = t_.road_clearance(x, z, &r);
        return r >= 0 && plan_.roads[size_t(r)].kind == RoadKind::seaside ? c - PROMENADE : c;
    }
    void suburbs();
    void airport_and_stadium();
    void trees();
    void lamps();

  private:
    // The cast to unsigned keeps a negative j in the low 32 bits; sign extension would otherwise
    // overwrite the half that holds i.
    static int64_t key(int i, int j) { return (int64_t(i) << 32) ^ uint32_t(j); }
    const Terrain& t_;
    const HeightGrid& g_;
    const Region& region_;
    Content& c_;
    const CityPlan& plan_;
    // Each entry is x, z and circle radius, filed by the 20 m cell of the centre.
    std::unordered_map<int64_t, std::vector<std::tuple<double, double, double>>> occ_;
    // The values are positions in c_.placed, so nothing may be removed from or reordered in that
    // list while the Placer is in use.
    std::unordered_map<int64_t, std::vector<size_t>> lots_;  // buildings and houses, 40 m cells
};

// A variant that fits the lot, preferring the widest that fit, in a seeded order, and skipping
// those the accept test refuses (a neighbour already has that model).
template <class Accept>
const BuildingVariant* pick_building(Rng rng, double max_w, int min_f, int max_f, bool town,
                                     Accept accept) {
    // Width and depth are both held to max_w, so a chosen variant also fits the lot after a
    // quarter turn. Null means that nothing fits or that accept refused all of them, and the lot
    // then stays empty.
    std::vector<const BuildingVariant*> fit;
    for (const auto& v : building_variants())
        if (v.town == town && v.w <= max_w && v.d <= max_w && v.floors >= min_f &&
            v.floors <= max_f)
            fit.push_back(&v);
    if (fit.empty()) return nullptr;
    double best = 0;
    for (auto* v : fit)
        best = std::max(best, v->w);
    std::vector<const BuildingVariant*> wide, narrow;
    // Variants within 8.5 of the widest fitting one count as wide: with a widest of 30, those from
    // 21.5 up. The narrow list is reached only when accept has refused the whole wide list.
    for (auto* v : fit)
        (v->w >= best - 8.5 ? wide : narrow).push_back(v);
    for (auto* list : {&wide, &narrow}) {
        // A preference order of the district (the rng is seeded per tile): its lots reuse a
        // few favourites, never next to each other, which keeps the models one streamed ring
        // needs to a small set while the city as a whole shows many.
        const uint64_t salt = rng.next();
        // A variant's rank depends on its name and the salt alone, so lots with different size or
        // floor limits still order the variants they share in the same way within a list.
        std::sort(list->begin(), list->end(),
                  [&](const BuildingVariant* a, const BuildingVariant* b) {
                      return mix64(hash_str(a->name) ^ salt) < mix64(hash_str(b->name) ^ salt);
                  });
        for (auto* v : *list)
            if (accept(*v)) return v;
    }
    return nullptr;
}

// Goes through the blocks between the street lines with one generator. Its draws do not depend on
// the region, because put does the dropping afterwards; an early skip of blocks outside the region
// would shift the choices of all later blocks.
void Placer::downtown() {
    const glm::dvec2 centre{178.5, 982.1};
    Rng rng(plan_.seed * 1009 + 1);
    const NamedPoint* praca = nullptr;
    for (const auto& p : plan_.points)
        if (p.label == "Praça Central") praca = &p;
    const NamedPoint* fuel = nullptr;
    for (const auto& p : plan_.points)
        if (p.kind == "fuel") fuel = &p;
    for (int j = 0; j + 1 < DT_LINES; ++j)
        for (int i = 0; i + 1 < DT_LINES; ++i) {
            Block b;
            double x0 = DT_X0 + DT_STEP * i + DT_ROAD_HALF, z0 = DT_Z0 + DT_STEP * j + DT_ROAD_HALF;
            b.r = {x0, z0, x0 + DT_STEP - 2 * DT_ROAD_HALF, z0 + DT_STEP - 2 * DT_ROAD_HALF};
            b.plaza = praca && b.r.contains(praca->pos.x, praca->pos.z);
            // Recorded before any of the exits below, and whatever the region, so the list also
            // holds the plaza, the tower's block and the parks.
            c_.blocks.push_back(b);
            double cx = (b.r.x0 + b.r.x1) / 2, cz = (b.r.z0 + b.r.z1) / 2;
            double inner = b.r.x1 - b.r.x0 - 2 * DT_WALK;  // lots area side
            if (b.plaza) {
                // Fountain away from the square's named point, trees round the edge.
                double fx = cx + (praca->pos.x < cx ? 22 : -22),
                       fz = cz + (praca->pos.z < cz ? 22 : -22);
                put(FOUNTAIN, fx, g_.sample(fx, fz) + PAVEMENT, fz, 0, {7, 7}, Placed::prop);
                for (int k = 0; k < 16; ++k) {
                    double a = k / 16.0 * 2 * M_PI;
                    double tx = cx + std::cos(a) * 40, tz = cz + std::sin(a) * 40;
                    if (!near_point(tx, tz, 6))
                        put(tree_models()[size_t(k % 3)].name, tx, g_.sample(tx, tz) + PAVEMENT, tz,
                            a, {2.6, 2.6}, Placed::tree);
                }
                continue;
            }
            if (fuel && b.r.contains(fuel->pos.x, fuel->pos.z)) {
                // The height comes from the named point and not from the ground grid: POINT_DROP
                // is taken off and the pavement added. There is no exit here, so the block's lots
                // are still filled, and the footprint and occupancy tests hold buildings off.
                put(GAS_STATION, fuel->pos.x, fuel->pos.y - POINT_DROP + PAVEMENT, fuel->pos.z, 0,
                    {11, 8}, Placed::prop);
            }
            // Neither this block nor the plaza draws from rng, so moving either one changes the
            // random choices of the blocks that follow.
            if (i == 6 && j == 4) {  // the tower, two blocks from the square
                put(TOWER, cx, ground_min(cx, cz, {22, 22}), cz, 0, {22, 22}, Placed::landmark);
                continue;
            }
            bool park = rng.chance(0.07);
            if (park) {
                for (int k = 0; k < 14; ++k) {
                    double tx = rng.range(b.r.x0 + 8, b.r.x1 - 8),
                           tz = rng.range(b.r.z0 + 8, b.r.z1 - 8);
                    if (!near_point(tx, tz, 6))
                        put(tree_models()[size_t(k % 3)].name, tx, g_.sample(tx, tz) + PAVEMENT, tz,
                            rng.range(0, 6.28), {3, 3}, Placed::tree);
                }
                continue;
            }
            // Floors fall with distance from the centre: a block 300 away gets 6 to 18. The lower
            // limit is capped at 9 when a building is picked, so the innermost blocks accept 9 to
            // 36.
            double d = glm::length(glm::dvec2(cx, cz) - centre);
            int min_f = d < 260 ? 13 : d < 520 ? 6 : 2;
            int max_f = d < 260 ? 36 : d < 520 ? 18 : 9;
            // Two or three lots per side, so a block has four or nine.
            int n = rng.chance(0.5) ? 2 : 3;
            double lot = inner / n;
            for (int lj = 0; lj < n; ++lj)
                for (int li = 0; li < n; ++li) {
                    double lx = b.r.x0 + DT_WALK + lot * (li + 0.5),
                           lz = b.r.z0 + DT_WALK + lot * (lj + 0.5);
                    // The widest variant that fits the lot and keeps off the named points;
                    // narrower ones when a point is close.
                    const BuildingVariant* v = nullptr;
                    // Drawn before any test, so a lot that ends up empty uses as many draws as a
                    // full one.
                    double yaw = rng.below(4) * M_PI / 2;
                    glm::dvec2 half, mh;
                    // A lot of 30 tries limits of 27, 18.9 and 17. Every failure below moves on to
                    // the next limit, and the lot is given up after the third.
                    for (double max_w : {lot - 3, (lot - 3) * 0.7, 17.0}) {
                        const BuildingVariant* c = pick_building(
                            district_rng(lx, lz), max_w, std::min(min_f, 9), max_f, false,
                            [&](const BuildingVariant& v) {
                                return !same_nearby(v.name, lx, lz, std::hypot(v.w, v.d) / 2);
                            });
                        if (!c) continue;
                        // mh is in model space, for the calls that also take the yaw. half is in
                        // world axes, so its sides are swapped on odd quarter turns.
                        mh = {c->w / 2, c->d / 2};
                        half = mh;
                        if (std::fmod(yaw / (M_PI / 2), 2.0) > 0.5) std::swap(half.x, half.y);
                        // Testing occupancy with the shorter half side lets buildings stand closer
                        // than their corner circles would allow.
                        if (!footprint_clear(lx, lz, mh, yaw, KEEP_OFF) ||
                            occupied(lx, lz, std::min(half.x, half.y)))
                            continue;
                        v = c;
                        break;
                    }
                    if (!v) continue;
                    put_lot(v->name, lx, ground_min(lx, lz, half) + PAVEMENT, lz, yaw, mh,
                            Placed::building);
                }
        }
}

// Lines both sides of each street with houses, and with town buildings near a town's centre. The
// single generator is drawn from only for lots that pass the site tests, so changing or reordering
// those tests alters the choices for the lots that come later.
void Placer::suburbs() {
    Rng rng(plan_.seed * 2003 + 7);
    const auto& houses = house_models();
    for (const Road& road : plan_.roads) {
        if (road.kind != RoadKind::street) continue;
        for (size_t s = 0; s + 1 < road.pts.size(); ++s) {
            glm::dvec2 a = road.pts[s], b = road.pts[s + 1];
            double len = glm::length(b - a);
            glm::dvec2 dir = (b - a) / len, side{-dir.y, dir.x};
            // A segment of 100 gets lots at 14, 38 and 62. One of 28 or less gets none, which also
            // covers zero length, where dir is undefined.
            for (double at = 14; at < len - 14; at += 24) {
                for (int sd = -1; sd <= 1; sd += 2) {
                    // These 2D vectors hold world x and z, so p.y is a z coordinate. Lots lie 11
                    // beyond the road's edge.
                    glm::dvec2 p = a + dir * at + side * (sd * (road.half_width + 11.0));
                    if (!region_.contains(p.x, p.y)) continue;
                    if (plan_.downtown.contains(p.x, p.y, 10)) continue;
                    if (plan_.airport.contains(p.x, p.y, 40) || t_.in_water(p.x, p.y, 25)) continue;
                    // Refuses lots that another road passes close by.
                    if (t_.road_clearance(p.x, p.y) < 8.5) continue;
                    double h = g_.sample(p.x, p.y);
                    // Keeps houses off the low strip by the water, where beach() works up to a
                    // height of 2.1.
                    if (h < 2.5) continue;
                    // Face the road: the door side (+x in model space) looks at it.
                    double yaw = std::atan2(sd * side.y, -sd * side.x);
                    bool town_core = false;
                    for (const Town& t : plan_.towns)
                        if (std::hypot(p.x - t.centre.x, p.y - t.centre.z) < 160) town_core = true;
                    if (town_core && rng.chance(0.6)) {
                        const BuildingVariant* v = pick_building(
                            district_rng(p.x, p.y), 17, 2, 6, true, [&](const BuildingVariant& c) {
                                return !same_nearby(c.name, p.x, p.y, std::hypot(c.w, c.d) / 2);
                            });
                        if (v && footprint_clear(p.x, p.y, {v->w / 2, v->d / 2}, yaw, KEEP_OFF) &&
                            !occupied(p.x, p.y, v->w / 2))
                            put_lot(v->name, p.x, ground_min(p.x, p.y, {v->w / 2, v->d / 2}), p.y,
                                    yaw, {v->w / 2, v->d / 2}, Placed::building);
                        // Reached whether or not a building was placed, so a town lot that fails
                        // stays empty and does not fall back to a house.
                        continue;
                    }
                    // A house model no neighbour has; a few tries from a seeded start.
                    size_t start = size_t(rng.below(int(houses.size())));
                    const PropModel* hm = nullptr;
                    // Steps through the models by 7: with 10 models and start 3 it tries 3, 0, 7,
                    // 4 and so on. It reaches each model once as long as their number is not a
                    // multiple of 7.
                    for (size_t t = 0; t < houses.size() && !hm; ++t) {
                        const PropModel& c = houses[(start + t * 7) % houses.size()];
                        if (!same_nearby(c.name, p.x, p.y, std::hypot(c.hw, c.hd))) hm = &c;
                    }
                    if (!hm) continue;
                    glm::dvec2 half{hm->hw, hm->hd};
                    if (!footprint_clear(p.x, p.y, half, yaw, KEEP_OFF) || occupied(p.x, p.y, 6.5))
                        continue;
                    put_lot(hm->name, p.x, ground_min(p.x, p.y, half), p.y, yaw, half,
                            Placed::house);
                }
            }
        }
    }
}

// Uses fixed sites, each skipped when a named point is too close. A landmark belongs to the region
// that holds its centre, even where its footprint reaches into other tiles.
void Placer::airport_and_stadium() {
    // Terminal north of the apron, hangars beside it, the runway further south.
    const glm::dvec2 term{-1037, 2600};
    if (footprint_clear(term.x, term.y, {130, 30}, 0, KEEP_OFF))
        put(TERMINAL, term.x, ground_min(term.x, term.y, {130, 30}), term.y, 0, {130, 30},
            Placed::landmark);
    for (double hx : {-1700.0, -1560.0})
        if (footprint_clear(hx, 2850, {40, 30}, 0, KEEP_OFF))
            put(HANGAR, hx, ground_min(hx, 2850, {40, 30}), 2850, 0, {40, 30}, Placed::landmark);
    // The runway follows the same rule as the landmarks: the region with its midpoint takes the
    // whole of it.
    if (region_.contains((plan_.runway.x0 + plan_.runway.x1) / 2,
                         (plan_.runway.z0 + plan_.runway.z1) / 2)) {
        c_.runway = plan_.runway;
        c_.has_runway = true;
    }
    const glm::dvec2 st{1160, 520};
    if (footprint_clear(st.x, st.y, {95, 72}, 0, KEEP_OFF) && !occupied(st.x, st.y, 60))
        put(STADIUM, st.x, ground_min(st.x, st.y, {95, 72}), st.y, 0, {95, 72}, Placed::landmark);
}

// Downtown streets: traffic lights with the street-name plates at the junctions, trees in
// planters along the avenues, bus stops, benches with a bin beside along the pavements. Each
// is one model of the trim atlas, so a street adds few draw calls.
void Placer::street_furniture() {
    Rng rng(plan_.seed * 3001 + 5);
    // Distances from a street's centre line: just past the kerb, the middle of the pavement, and
    // just short of the lots.
    const double kerb = DT_ROAD_HALF + 0.9, mid = DT_ROAD_HALF + DT_WALK / 2,
                 inner = DT_ROAD_HALF + DT_WALK - 0.8;
    // Callers draw random yaws before these tests run, so a refused spot does not shift the
    // choices for later ones.
    auto place = [&](const char* model, glm::dvec2 p, double yaw, double r, Placed::Kind kind) {
        if (!region_.contains(p.x, p.y) || near_point(p.x, p.y, 3.5) || occupied(p.x, p.y, r))
            return false;
        put(model, p.x, g_.sample(p.x, p.y) + PAVEMENT, p.y, yaw, {r, r}, kind);
        return true;
    };
    for (int j = 0; j < DT_LINES; ++j)
        for (int i = 0; i < DT_LINES; ++i) {
            glm::dvec2 c{DT_X0 + DT_STEP * i, DT_Z0 + DT_STEP * j};
            for (int k = 0; k < 4; ++k) {
                // k goes round the junction's corners: (-,-), (+,-), (+,+), (-,+).
                double sx = (k == 0 || k == 3) ? -1 : 1, sz = k < 2 ? -1 : 1;
                glm::dvec2 p = c + glm::dvec2(sx * kerb, sz * kerb);
                // Corners beyond the outermost street lines have no block behind them and are left
                // out.
                if (p.x < DT_X0 || p.y < DT_Z0 || p.x > DT_X0 + DT_STEP * (DT_LINES - 1) ||
                    p.y > DT_Z0 + DT_STEP * (DT_LINES - 1))
                    continue;
                // Lights stand on two diagonally opposite corners only.
                if (k == 0 || k == 2)
                    place(TRAFFIC_LIGHT, p, std::atan2(-sx, -sz) + (k == 0 ? 0 : M_PI / 2), 0.4,
                          Placed::furniture);
            }
        }
    // Segments between junctions, both sides.
    for (int line = 0; line < DT_LINES; ++line)
        for (int along_x = 0; along_x < 2; ++along_x) {
            bool avenue = line % 3 == 1;
            for (int seg = 0; seg + 1 < DT_LINES; ++seg)
                for (int sd = -1; sd <= 1; sd += 2) {
                    double fixed = (along_x ? DT_Z0 : DT_X0) + DT_STEP * line;
                    double start = (along_x ? DT_X0 : DT_Z0) + DT_STEP * seg;
                    // Turns a distance along the segment and an offset towards side sd into world
                    // x and z, so the code below is the same for both street directions.
                    auto P = [&](double t, double off) {
                        return along_x ? glm::dvec2(start + t, fixed + sd * off)
                                       : glm::dvec2(fixed + sd * off, start + t);
                    };
                    // Facing the road: model -z towards it.
                    double face = along_x ? (sd > 0 ? 0.0 : M_PI) : (sd > 0 ? -M_PI / 2 : M_PI / 2);
                    face += M_PI;
                    // Stops alternate sides from one segment to the next: the negative side on
                    // even segments, the positive side on odd ones.
                    bool stop = avenue && (seg + (sd > 0)) % 2 == 0;
                    if (stop) place(BUS_STOP, P(60, inner - 0.4), face, 2.2, Placed::furniture);
                    if (avenue)
                        for (double t = 22; t <= 98; t += 16) {
                            if (stop && std::abs(t - 60) < 6) continue;
                            place(PLANTER_TREE, P(t, mid), rng.range(0, 6.28), 0.9, Placed::tree);
                        }
                    // The first bench lies 30 to 45 along the segment and the second 68 to 83, so
                    // both stay clear of a bus stop at 60.
                    double b = rng.range(30, 45);
                    place(BENCH, P(b, inner), face, 1.0, Placed::furniture);
                    if (rng.chance(0.5))
                        place(BENCH, P(b + 38, inner), face, 1.0, Placed::furniture);
                }
        }
}

// Beaches: coconut palms on the sand, umbrellas near the water, now and then a kiosk.
void Placer::beach() {
    jittered_cells(region_.bounds, 22, plan_.seed * 9191, 100019,
                   [&](Rng& rng, double px, double pz) {
                       if (!region_.contains(px, pz) || !g_.covers(px, pz)) return;
                       double h = g_.sample(px, pz);
                       if (h < 0.5 || h > 2.1 || t_.in_water(px, pz, 10) || clearance(px, pz) < 5 ||
                           plan_.airport.contains(px, pz, 30) || near_point(px, pz, 10))
                           return;
                       // A single draw decides among all three. At height 1.4, r = 0.3 gives a
                       // palm and r = 0.5 an umbrella; at height 1.8, r = 0.5 gives nothing.
                       // Heights from 1.3 to 1.5 allow both, so a palm refused for lack of room
                       // may still become an umbrella.
                       double r = rng.uniform();
                       if (h > 1.3 && r < 0.4 && !occupied(px, pz, 3)) {
                           put(PALM, px, h - 0.1, pz, rng.range(0, 6.28), {3, 3}, Placed::tree);
                       } else if (h < 1.5 && r < 0.55 && !occupied(px, pz, 1.6)) {
                           put(UMBRELLA, px, h - 0.05, pz, 0, {1.4, 1.4}, Placed::furniture);
                       } else if (r > 0.97 && !occupied(px, pz, 3)) {
                           put(KIOSK, px, h, pz, rng.range(0, 6.28), {2.8, 2.8}, Placed::furniture);
                       }
                   });
}

// The seaside avenue: lamps along the promenade's kerb, benches looking at the sea between
// them, palms along its edge on the sand side, now and then a kiosk; across the roadway a
// row of flats facing the beach.
void Placer::orla() {
    const double STEP = 30.0;
    for (const Road& road : plan_.roads) {
        if (road.kind != RoadKind::seaside) continue;
        double acc = 0;
        for (size_t s = 0; s + 1 < road.pts.size(); ++s) {
            glm::dvec2 a = road.pts[s], b = road.pts[s + 1];
            double len = glm::length(b - a);
            // The sea is taken to lie on this side of the direction of travel: a road running
            // towards +x has it at +z. Reversing a seaside road's points would put the promenade
            // inland.
            glm::dvec2 dir = (b - a) / len, sea{-dir.y, dir.x};
            const double to_road = std::atan2(-sea.x, -sea.y), to_sea = std::atan2(sea.x, sea.y);
            // Slots are counted along the whole road, not per segment. With 50 already covered the
            // first one is at 10, which is 60 along the road and slot 2.
            for (double at = std::fmod(STEP - std::fmod(acc, STEP), STEP); at < len; at += STEP) {
                // Rounded because acc + at is a multiple of STEP only up to floating-point error.
                const int slot = int(std::lround((acc + at) / STEP));
                const glm::dvec2 c = a + dir * at;
                // off counts from the seaward kerb, positive towards the sea; minus twice the half
                // width reaches the opposite kerb. shift moves along the road, and 15 is halfway
                // between two lamps.
                auto spot = [&](double off, double shift = 0) {
                    return c + sea * (road.half_width + off) + dir * shift;
                };
                auto on_walk = [&](const char* model, glm::dvec2 p, double yaw, double r,
                                   Placed::Kind kind) {
                    if (near_point(p.x, p.y, 4) || occupied(p.x, p.y, r)) return;
                    put(model, p.x, g_.sample(p.x, p.y) + PAVEMENT, p.y, yaw, {r, r}, kind);
                };
                on_walk(LAMP, spot(0.8), to_road, 0.3, Placed::lamp);
                on_walk(PALM, spot(PROMENADE - 1.6, 7), slot * 1.7, 2.0, Placed::tree);
                if (slot % 8 == 4)
                    on_walk(KIOSK, spot(PROMENADE * 0.55, 15), to_road, 2.8, Placed::furniture);
                else if (slot % 2 == 0)
                    on_walk(BENCH, spot(PROMENADE * 0.6, 15), to_road, 1.0, Placed::furniture);
                if (slot % 2 == 1) {  // the landward kerb has a lamp every other slot
                    glm::dvec2 p = spot(-2 * road.half_width - 1.2);
                    if (!occupied(p.x, p.y, 0.5))
                        put(LAMP, p.x, g_.sample(p.x, p.y), p.y, to_sea, {0.3, 0.3}, Placed::lamp);
                }
                // Flats behind the landward verge, their door side to the sea.
                glm::dvec2 lot = spot(-2 * road.half_width - PROMENADE - 12, 15);
                // From here on a failed test ends the slot, so anything to be placed at every slot
                // has to come before this line.
                if (t_.in_water(lot.x, lot.y, 30) || g_.sample(lot.x, lot.y) < 2.5) continue;
                const BuildingVariant* v = pick_building(
                    district_rng(lot.x, lot.y), 22, 3, 12, false, [&](const BuildingVariant& bv) {
                        return bv.d <= 22 &&
                               !same_nearby(bv.name, lot.x, lot.y, std::hypot(bv.w, bv.d) / 2);
                    });
                if (!v) continue;
                glm::dvec2 half{v->w / 2, v->d / 2};
                double yaw = std::atan2(-sea.y, sea.x);  // model +x towards the sea
                // Tests with the longer half side, unlike downtown, so these flats stand apart
                // from what is already there.
                if (!footprint_clear(lot.x, lot.y, half, yaw, KEEP_OFF) ||
                    occupied(lot.x, lot.y, std::max(half.x, half.y)))
                    continue;
                put_lot(v->name, lot.x, ground_min(lot.x, lot.y, half), lot.y, yaw, half,
                        Placed::building);
            }
            acc += len;
        }
    }
}

void Placer::trees() {
    jittered_cells(
        region_.bounds, 27, plan_.seed * 7777, 100003, [&](Rng& rng, double px, double pz) {
            // Broad patches of 600 and finer ones of 150 are mixed 0.6 to 0.4, which gives groves
            // and clearings instead of an even spread.
            double dens = value_noise(plan_.seed * 5 + 11, px / 600.0, pz / 600.0) * 0.6 +
                          value_noise(plan_.seed * 5 + 12, px / 150.0, pz / 150.0) * 0.4;
            double u = t_.urban(px, pz);
            // Morros are wooded, more so towards their tops, but not on bare rock.
            double rise = t_.hills(px, pz);
            // The bonus reaches its limit at a rise of 27. In town, a noise of 0.3 with a rise of
            // 12 gives 0.3 + 0.2 = 0.5 and passes the 0.45 needed there.
            dens += std::min(0.45, rise / 60.0);
            if (dens < (u > 0.3 ? 0.45 : -0.1) || rng.chance(0.25)) return;
            if (!region_.contains(px, pz) || plan_.downtown.contains(px, pz, 20) ||
                plan_.airport.contains(px, pz, 30))
                return;
            if (t_.in_water(px, pz, 8) || clearance(px, pz) < 6) return;
            double h = g_.sample(px, pz);
            // The height limit leaves the sand to beach(), and the occupancy test makes trees give
            // way to everything placed before them.
            if (h < 2.5 || near_point(px, pz, 10) || occupied(px, pz, 3)) return;
            if (rise > 1.0 && t_.ground(px, pz, h) == Ground::rock) return;
            int k = rng.below(3);
            put(tree_models()[size_t(k)].name, px, h - 0.1, pz, rng.range(0, 6.28),
                {tree_models()[size_t(k)].hw, tree_models()[size_t(k)].hd}, Placed::tree);
        });
}

void Placer::lamps() {
    for (const Road& road : plan_.roads) {
        if (road.kind == RoadKind::seaside) continue;  // lit along its promenade
        double step = road.kind == RoadKind::downtown ? 30
                      : road.kind == RoadKind::street ? 45
                                                      : 60;
        double off = road.half_width + (road.kind == RoadKind::downtown ? 0.8 : 1.8);
        // Downtown streets are lit from both sides; other roads get one row, on the side where sd
        // is 1.
        bool both = road.kind == RoadKind::downtown;
        double acc = 0;
        for (size_t s = 0; s + 1 < road.pts.size(); ++s) {
            glm::dvec2 a = road.pts[s], b = road.pts[s + 1];
            double len = glm::length(b - a);
            glm::dvec2 dir = (b - a) / len, side{-dir.y, dir.x};
            // Carries the spacing across segments, offset by 6: with 50 covered and a step of 45
            // it gives 40 + 6 = 46, which is 96 along the road, or 2 * 45 + 6.
            double first = std::fmod(step - std::fmod(acc, step), step) + 6;
            for (double at = first; at < len; at += step)
                for (int sd = 1; sd >= (both ? -1 : 1); sd -= 2) {
                    glm::dvec2 p = a + dir * at + side * (sd * off);
                    if (!region_.contains(p.x, p.y)) continue;
                    // The lamp stands 0.8 or 1.8 off its own road's edge, so a smaller clearance
                    // means that another road runs there.
                    if (t_.road_clearance(p.x, p.y) < 0.4 || t_.in_water(p.x, p.y, 16)) continue;
                    if (near_point(p.x, p.y, 4) || occupied(p.x, p.y, 0.5)) continue;
                    // The arm reaches over the road (+z in model space points at it).
                    double yaw = std::atan2(-sd * side.x, -sd * side.y);
                    // Only downtown has raised pavements beside the roadway, so elsewhere the lamp
                    // stands on the sampled ground.
                    double lift = road.kind == RoadKind::downtown ? PAVEMENT : 0.0;
                    put(LAMP, p.x, g_.sample(p.x, p.y) + lift, p.y, yaw, {0.3, 0.3}, Placed::lamp);
                }
            acc += len;
        }
    }
}

}  // namespace

// Membership goes by whole tiles with no margin, so regions that share no tile never both claim a
// point.
bool Region::contains(double x, double z) const {
    return tiles.count({tile_x(x), tile_y(z)}) != 0;
}

// The order decides who gives way, since the occupancy tests see only earlier passes: street
// furniture yields to lamps, suburban houses to the landmarks, and trees, coming last, to all the
// others.
Content place_content(const Terrain& terrain, const HeightGrid& grid, const Region& region) {
    Content c;
    Placer p(terrain, grid, region, c);
    p.downtown();
    p.airport_and_stadium();
    p.suburbs();
    p.lamps();
    p.orla();
    p.street_furniture();
    p.beach();
    p.trees();
    return c;
}

}  // namespace vel::citygen
