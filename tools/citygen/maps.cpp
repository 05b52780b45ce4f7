/*
 * Turns the height grid, the city plan and the placed content into the 2D files of the asset tree.
 * write_maps lets worker threads paint and encode the radar tiles, then on the calling thread
 * writes them, resamples them into the atlas and adds the road mask, ocean mask and water
 * description. Painting works in world metres and lays later shapes over earlier ones, so the
 * drawing order decides what stays visible. The sea tests sample the whole world square, so the
 * height grid passed in has to cover it.
 */
#include "tools/citygen/maps.h"

#include <atomic>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "game/world/asset_layout.h"
#include "tools/citygen/library.h"
#include "tools/citygen/noise.h"
#include "tools/citygen/png.h"

namespace vel::citygen {
namespace {

// 12 by 12 tiles of 1000 m cover a square of 12 km, counted from the world's x0 and z0 corner.
constexpr int RADAR_N = 12;
constexpr double RADAR_TILE = 1000.0;
constexpr int ROAD_RES = 512;
constexpr int MASK_RES = 1024;
// Slightly below zero, so ground between -0.2 and 0 still counts as land.
constexpr double SEA_LEVEL = -0.2;

using RGB = glm::dvec3;

// Draws shapes given in world metres into one picture. Image x follows world x and image y follows
// world z; a pixel is judged at its centre, hence the + 0.5 in the loops.
struct Painter {
    Image img;
    double x0, z0, mpp;  // world position of pixel (0, 0)'s corner, metres per pixel
    // Pixels outside the picture are dropped, so a shape may cross a tile's edge. Colours run from
    // 0 to 1 and a is the weight of the new one: 100 blended with 1.0 at a = 0.5 gives 177.5,
    // stored as 177.
    void blend(int x, int y, RGB c, double a) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
        uint8_t* p = img.at(x, y);
        for (int k = 0; k < 3; ++k)
            p[k] = uint8_t(std::clamp(p[k] * (1 - a) + c[k] * 255 * a, 0.0, 255.0));
    }
    // Fills pixels whose centre lies within dist of the segment (capsule).
    void capsule(glm::dvec2 a, glm::dvec2 b, double r, RGB c) {
        // The bounding box is clipped to the picture first, so a long road costs a tile no more
        // than the pixels it could touch there.
        double minx = std::min(a.x, b.x) - r, maxx = std::max(a.x, b.x) + r;
        double minz = std::min(a.y, b.y) - r, maxz = std::max(a.y, b.y) + r;
        int i0 = int(std::floor((minx - x0) / mpp)), i1 = int(std::ceil((maxx - x0) / mpp));
        int j0 = int(std::floor((minz - z0) / mpp)), j1 = int(std::ceil((maxz - z0) / mpp));
        i0 = std::max(i0, 0), j0 = std::max(j0, 0);
        i1 = std::min(i1, img.width - 1), j1 = std::min(j1, img.height - 1);
        glm::dvec2 ab = b - a;
        // The floor avoids a division by zero when both ends coincide; t is then 0 and the shape
        // becomes a disc, which is how trees are drawn.
        double len2 = std::max(glm::dot(ab, ab), 1e-9);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                glm::dvec2 p{x0 + (i + 0.5) * mpp, z0 + (j + 0.5) * mpp};
                double t = std::clamp(glm::dot(p - a, ab) / len2, 0.0, 1.0);
                double d = glm::length(p - (a + ab * t));
                // Softens the edge over one pixel. With r = 5 and mpp = 2, a centre at distance 5
                // gets (0 + 1) / 2 = 0.5, one at 4 or less gets 1, and one at 6 or more gets
                // nothing.
                double cover = std::clamp(r - d + 0.5 * mpp, 0.0, mpp) / mpp;
                if (cover > 0) blend(i, j, c, cover);
            }
    }
    void box(glm::dvec2 centre, glm::dvec2 half, double yaw, RGB fill, RGB edge) {
        double c = std::cos(yaw), s = std::sin(yaw);
        // Half the diagonal, so the search area holds the box at any yaw.
        double r = std::hypot(half.x, half.y);
        int i0 = std::max(0, int((centre.x - r - x0) / mpp)),
            i1 = std::min(img.width - 1, int((centre.x + r - x0) / mpp) + 1);
        int j0 = std::max(0, int((centre.y - r - z0) / mpp)),
            j1 = std::min(img.height - 1, int((centre.y + r - z0) / mpp) + 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                double dx = x0 + (i + 0.5) * mpp - centre.x, dz = z0 + (j + 0.5) * mpp - centre.y;
                // Turns the pixel's offset into the box's own axes, where the inside test is a
                // plain comparison with the half sizes.
                double lx = std::abs(c * dx - s * dz), lz = std::abs(s * dx + c * dz);
                if (lx > half.x || lz > half.y) continue;
                // The outline lies inside the box and is 1.2 pixels wide, so it stays visible at
                // either resolution. Passing the same colour for fill and edge gives no outline.
                bool border = lx > half.x - 1.2 * mpp || lz > half.y - 1.2 * mpp;
                blend(i, j, border ? edge : fill, 1.0);
            }
    }
};

// Map colours: flat fills a player reads at a glance.
const RGB MAP_SEA{0.47, 0.69, 0.86}, MAP_SHORE{0.36, 0.58, 0.78}, MAP_LAND{0.86, 0.89, 0.79},
    MAP_URBAN{0.92, 0.91, 0.88}, MAP_BEACH{0.97, 0.91, 0.71}, MAP_ROCK{0.8, 0.79, 0.74},
    MAP_BLOCK{0.83, 0.82, 0.79}, MAP_PARK{0.67, 0.84, 0.58}, MAP_BUILDING{0.7, 0.69, 0.72},
    MAP_HOUSE{0.84, 0.76, 0.7}, MAP_ROAD{1.0, 1.0, 1.0}, MAP_HIGHWAY{0.99, 0.82, 0.42},
    MAP_CASING{0.62, 0.62, 0.64}, MAP_PROMENADE{0.94, 0.86, 0.8};

// The open sea: ground under sea level on the coast, not a lake or the river's bed.
bool sea_at(const HeightGrid& g, const Terrain& t, double x, double z) {
    // Stricter than map_ground, which paints any ground under sea level as sea: the limit on the
    // coast distance keeps a low hollow inland out of the ocean mask and the ocean squares.
    return g.sample(x, z) < SEA_LEVEL && coast_dist(t.plan().seed, x, z) < 60.0 &&
           !t.in_water(x, z);
}

// Water is tested before the ground kind, so a lake or river bed does not show as sand or rock.
RGB map_ground(const Terrain& t, double x, double z, double h) {
    if (t.in_water(x, z) || h < SEA_LEVEL) return MAP_SEA;
    Ground g = t.ground(x, z, h);
    if (g == Ground::sand) return MAP_BEACH;
    if (g == Ground::rock) return MAP_ROCK;
    return g == Ground::urban ? MAP_URBAN : MAP_LAND;
}

// Paints from the bottom up: ground, blocks, runway, objects, promenade, roads. Everything is
// placed by world position, so a shape crossing a border continues in the neighbouring tile.
void paint_tile(Painter& p, const Terrain& t, const HeightGrid& g, const Content& c) {
    const CityPlan& plan = t.plan();
    for (int j = 0; j < p.img.height; ++j)
        for (int i = 0; i < p.img.width; ++i) {
            double x = p.x0 + (i + 0.5) * p.mpp, z = p.z0 + (j + 0.5) * p.mpp;
            double h = g.sample(x, z);
            RGB col = map_ground(t, x, z, h);
            // Exact comparison of doubles works here because map_ground returns the constant
            // itself, not a computed colour.
            if (col == MAP_SEA) {
                // A darker rim along every shore.
                double e = std::max(6.0, 1.5 * p.mpp);
                // Probes four points at 6 m or 1.5 pixels, whichever is larger, and stops at the
                // first on land. At 1.95 m per pixel that is 6 m, at 7.8 m it is about 11.7 m, so
                // the rim does not vanish on coarse tiles.
                bool shore = false;
                for (int k = 0; k < 4 && !shore; ++k) {
                    double sx = x + e * (k == 0   ? 1
                                         : k == 1 ? -1
                                                  : 0),
                           sz = z + e * (k == 2   ? 1
                                         : k == 3 ? -1
                                                  : 0);
                    shore = !t.in_water(sx, sz) && g.sample(sx, sz) >= SEA_LEVEL;
                }
                if (shore) col = MAP_SHORE;
            } else {
                // Faint relief so hills read, without blotches.
                double e = g.step;
                // Height differences across two grid steps; a shorter distance would mostly show
                // the interpolation between samples.
                double sx = g.sample(x + e, z) - g.sample(x - e, z),
                       sz = g.sample(x, z + e) - g.sample(x, z - e);
                // Ground rising towards larger x or z gets darker, falling ground lighter. A rise
                // of 5 m over 25 m along x gives 1 - 0.35 * 0.2 = 0.93.
                col *= std::clamp(1.0 - 0.35 * (sx + sz) / (2 * e), 0.9, 1.06);
            }
            uint8_t* px = p.img.at(i, j);
            // The clamp is needed after the relief: beach red 0.97 times 1.06 is above 1 and would
            // not fit a byte.
            for (int k = 0; k < 3; ++k)
                px[k] = uint8_t(std::clamp(col[k], 0.0, 1.0) * 255);
        }
    for (const Block& b : c.blocks)
        p.box({(b.r.x0 + b.r.x1) / 2, (b.r.z0 + b.r.z1) / 2},
              {(b.r.x1 - b.r.x0) / 2, (b.r.z1 - b.r.z0) / 2}, 0, b.plaza ? MAP_PARK : MAP_BLOCK,
              b.plaza ? MAP_PARK : MAP_BLOCK);
    if (c.has_runway)
        p.box({(c.runway.x0 + c.runway.x1) / 2, (c.runway.z0 + c.runway.z1) / 2},
              {(c.runway.x1 - c.runway.x0) / 2, (c.runway.z1 - c.runway.z0) / 2}, 0,
              {0.55, 0.55, 0.58}, {0.55, 0.55, 0.58});
    double x1 = p.x0 + p.img.width * p.mpp, z1 = p.z0 + p.img.height * p.mpp;
    for (const Placed& o : c.placed) {
        // Skips objects that cannot reach this tile. The half diagonal covers any yaw, and 4 m is
        // added as a margin.
        double r = std::hypot(o.half.x, o.half.y) + 4;
        if (o.inst.pos.x + r < p.x0 || o.inst.pos.x - r > x1 || o.inst.pos.z + r < p.z0 ||
            o.inst.pos.z - r > z1)
            continue;
        glm::dvec2 at{o.inst.pos.x, o.inst.pos.z};
        if (o.kind == Placed::building || o.kind == Placed::landmark)
            p.box(at, o.half, o.inst.yaw, MAP_BUILDING, MAP_BUILDING * 0.85);
        else if (o.kind == Placed::house)
            p.box(at, o.half, o.inst.yaw, MAP_HOUSE, MAP_HOUSE * 0.85);
        else if (o.kind == Placed::tree && plan.downtown.contains(at.x, at.y))
            p.capsule(at, at, std::max(2.5, 0.8 * p.mpp), MAP_PARK * 0.9);
    }
    // The seaside promenade, a pale band on the sea side of its avenue.
    for (const Road& r : plan.roads) {
        if (r.kind != RoadKind::seaside) continue;
        for (size_t s = 0; s + 1 < r.pts.size(); ++s) {
            // The sea side follows from the order of the road's points: a direction of (1, 0)
            // gives (0, 1), towards larger z. Reversing the points would put the promenade on the
            // other side.
            glm::dvec2 d = glm::normalize(r.pts[s + 1] - r.pts[s]), sea{-d.y, d.x};
            glm::dvec2 off = sea * (r.half_width + PROMENADE / 2);
            p.capsule(r.pts[s] + off, r.pts[s + 1] + off, std::max(PROMENADE / 2, p.mpp),
                      MAP_PROMENADE);
        }
    }
    // Roads last, over everything: grey casing then the white or yellow fill.
    for (int pass = 0; pass < 2; ++pass)
        for (const Road& r : plan.roads) {
            RGB fill = r.kind == RoadKind::highway ? MAP_HIGHWAY : MAP_ROAD;
            // Narrow roads are widened to a half width of at least 1.2 pixels, about 9.4 m at 7.8
            // m per pixel, so they stay readable.
            double w = std::max(r.half_width, 1.2 * p.mpp);
            for (size_t s = 0; s + 1 < r.pts.size(); ++s) {
                // The casings of all roads are drawn before the first fill; otherwise a later
                // road's grey edge would cut across the fill of an earlier one at a junction.
                if (pass == 0)
                    p.capsule(r.pts[s], r.pts[s + 1], w + 1.5 * p.mpp, MAP_CASING);
                else
                    p.capsule(r.pts[s], r.pts[s + 1], w, fill);
            }
        }
}

std::string ocean_mask(const HeightGrid& g, const Terrain& t) {
    const uint8_t black[4] = {0, 0, 0, 255};
    Image img = make_image(MASK_RES, MASK_RES, 3, black);
    double mpp = (WORLD_X1 - WORLD_X0) / MASK_RES;
    for (int v = 0; v < MASK_RES; ++v)
        for (int u = 0; u < MASK_RES; ++u) {
            double x = WORLD_X0 + (u + 0.5) * mpp, z = WORLD_Z0 + (v + 0.5) * mpp;
            // Red alone is set; the other channels stay 0.
            if (sea_at(g, t, x, z)) img.at(u, v)[0] = 255;
        }
    return encode_png(img);
}

std::string road_mask(const CityPlan& plan) {
    const uint8_t black[4] = {0, 0, 0, 255};
    Image img = make_image(ROAD_RES, ROAD_RES, 1, black);
    const double cell = (WORLD_X1 - WORLD_X0) / ROAD_RES;
    // floor matters just outside the west and north edges: -0.04 becomes -1 and is rejected, where
    // a plain cast would give column or row 0.
    auto mark = [&](double x, double z) {
        // Column eastwards from the west edge, row southwards from the north edge.
        int cx = int(std::floor((x - WORLD_X0) / cell)),
            cy = int(std::floor((z - WORLD_Z0) / cell));
        if (cx >= 0 && cy >= 0 && cx < ROAD_RES && cy < ROAD_RES) img.at(cx, cy)[0] = 255;
    };
    for (const Road& r : plan.roads)
        for (size_t s = 0; s + 1 < r.pts.size(); ++s) {
            glm::dvec2 a = r.pts[s], b = r.pts[s + 1];
            double len = glm::length(b - a);
            // Two equal points give a zero direction instead of a division by zero, and the loop
            // below then marks that one spot.
            glm::dvec2 dir = (b - a) / std::max(len, 1e-9), side{-dir.y, dir.x};
            // Steps of 2 m are far below the cell size of about 23.4 m, so the line has no gaps.
            // Across the road, a half width of 5 gives offsets -3, 0 and 3; the 1e-9 keeps
            // rounding from dropping the last one.
            for (double d = 0; d <= len; d += 2.0)
                for (double o = -r.half_width * 0.6; o <= r.half_width * 0.6 + 1e-9;
                     o += std::max(1.0, r.half_width * 0.6))
                    mark((a + dir * d + side * o).x, (a + dir * d + side * o).y);
        }
    return encode_png(img);
}

Json rect_json(const Rect& r) {
    return Json::array({r.x0, r.z0, r.x1, r.z1});
}

// Ocean is listed in whole 1 km squares, lakes as their rectangles with the value h.
std::string water_json(const HeightGrid& g, const Terrain& t) {
    Json ocean = Json::array();
    for (int bz = 0; bz < 12; ++bz)
        for (int bx = 0; bx < 12; ++bx) {
            Rect r{WORLD_X0 + bx * 1000.0, WORLD_Z0 + bz * 1000.0, WORLD_X0 + (bx + 1) * 1000.0,
                   WORLD_Z0 + (bz + 1) * 1000.0};
            bool sea = false;
            // One sea sample is enough to list the square, so coastal squares also contain land;
            // the ocean mask has the finer outline. Both borders are sampled, up to 21 by 21
            // points.
            for (double z = r.z0; z <= r.z1 && !sea; z += 50)
                for (double x = r.x0; x <= r.x1 && !sea; x += 50)
                    sea = sea_at(g, t, x, z);
            if (sea) ocean.push_back(rect_json(r));
        }
    Json lakes = Json::array();
    for (const Lake& l : t.plan().lakes) {
        Json rects = Json::array();
        for (const Rect& r : l.rects)
            rects.push_back(rect_json(r));
        Json lake = Json::object();
        lake["rects"] = std::move(rects);
        lake["h"] = l.h;
        lakes.push_back(std::move(lake));
    }
    Json w = Json::object();
    w["ocean"] = std::move(ocean);
    w["bounds"] = Json::array({WORLD_X0, WORLD_Z0, WORLD_X1, WORLD_Z1});
    w["lakes"] = std::move(lakes);
    Json mask = Json::object();
    mask["x0"] = WORLD_X0;
    // The mask's y axis is the negated z, so the edge with the smallest z has the largest y.
    mask["y1"] = -WORLD_Z0;
    mask["size"] = WORLD_X1 - WORLD_X0;
    w["mask"] = std::move(mask);
    return json_dump(w, 1);
}

}  // namespace

// Workers share the terrain, grid and content as const references and write to separate slots, so
// they need no lock. Returns false if one of the files could not be written, but still tries the
// rest.
bool write_maps(WorldOut& out, const Terrain& terrain, const HeightGrid& g, const Content& c,
                int tile_px, int threads) {
    // Radar tile (row, col): row 0 is the northernmost (smallest z).
    std::vector<Image> tiles(RADAR_N * RADAR_N);
    std::vector<std::string> pngs(tiles.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < std::max(1, threads); ++w)
        pool.emplace_back([&] {
            // The atomic increment hands each index to a single worker, and a worker ends once the
            // counter has passed the last tile.
            for (size_t k; (k = next++) < tiles.size();) {
                // Index 13 is row 1, column 1.
                int row = int(k) / RADAR_N, col = int(k) % RADAR_N;
                const uint8_t black[4] = {0, 0, 0, 255};
                Painter p{make_image(tile_px, tile_px, 3, black), WORLD_X0 + col * RADAR_TILE,
                          WORLD_Z0 + row * RADAR_TILE, RADAR_TILE / tile_px};
                paint_tile(p, terrain, g, c);
                // Encoding has to come before the move below, which takes the pixels away for the
                // atlas.
                pngs[k] = encode_png(p.img);
                tiles[k] = std::move(p.img);
            }
        });
    for (auto& t : pool)
        t.join();
    // Files are written after the join, from one thread and in index order.
    bool ok = true;
    for (size_t k = 0; k < pngs.size(); ++k)
        ok = out.write_file(layout::radar_tile(int(k)), pngs[k]) && ok;
    // Atlas: the tiles scaled into one 2048 px picture, box-filtered.
    const int A = 2048;
    const uint8_t black[4] = {0, 0, 0, 255};
    Image atlas = make_image(A, A, 3, black);
    // 3 with 512 px tiles and 0.75 with 128 px tiles, so the small mode enlarges instead of
    // shrinking.
    const double tpp = double(RADAR_N * tile_px) / A;  // tile pixels per atlas pixel
    for (int y = 0; y < A; ++y)
        for (int x = 0; x < A; ++x) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            // At least one source pixel is taken. With a ratio of 3, an atlas pixel averages 3 by
            // 3 pixels; with 0.75, atlas columns 0 and 1 both read source column 0.
            int sx0 = int(x * tpp), sx1 = std::max(sx0 + 1, int((x + 1) * tpp));
            int sy0 = int(y * tpp), sy1 = std::max(sy0 + 1, int((y + 1) * tpp));
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    int col = sx / tile_px, row = sy / tile_px;
                    if (col >= RADAR_N || row >= RADAR_N) continue;
                    const uint8_t* p =
                        tiles[size_t(row * RADAR_N + col)].at(sx % tile_px, sy % tile_px);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += p[k];
                    ++n;
                }
            for (int k = 0; k < 3; ++k)
                atlas.at(x, y)[k] = uint8_t(n ? sum[k] / n : 0);
        }
    ok = out.write_file(layout::RADAR_ATLAS, encode_png(atlas)) && ok;
    ok = out.write_file(layout::ROAD_MASK, road_mask(terrain.plan())) && ok;
    ok = out.write_file(layout::OCEAN_MASK, ocean_mask(g, terrain)) && ok;
    ok = out.write_file(layout::WATER, water_json(g, terrain)) && ok;
    return ok;
}

}  // namespace vel::citygen
