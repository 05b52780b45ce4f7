// velmora-citygen: writes the demo city as an asset tree (world description, models, LOD
// index and collision files, textures, water, radar and road maps, blips), the same bytes for
// the same seed and mode.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/flags.h"
#include "engine/core/log.h"
#include "engine/os/files.h"
#include "game/world/asset_layout.h"
#include "tools/citygen/blips.h"
#include "tools/citygen/content.h"
#include "tools/citygen/library.h"
#include "tools/citygen/manifest.h"
#include "tools/citygen/maps.h"
#include "tools/citygen/textures.h"
#include "tools/citygen/tiles.h"

using namespace vel;
using namespace vel::citygen;

namespace {

// This number is part of the stamp, so raising it makes --cached runs reject trees written under
// the old one. Raise it when the output for an unchanged seed and mode changes, or a cached run
// keeps the old files.
constexpr int GENERATOR_VERSION = 6;
constexpr const char* STAMP = ".citygen-stamp";

// The initial values are what a run gets when a flag is absent. The two config paths come from a
// build-time macro, not from the working directory.
struct Options {
    uint64_t seed = 1;
    std::string out;
    bool small = false, cached = false;
    std::string economy = std::string(VELMORA_SOURCE_DIR) + "/res/config/economy.json";
    std::string places = std::string(VELMORA_SOURCE_DIR) + "/res/config/places.json";
    // 0 means not given; main then picks a count from the cores.
    int threads = 0;
};

// Head of the stamp and the prefix a cached run compares. Seed 7 in small mode gives
// "velmora-citygen 6 seed=7 mode=small"; the newline closes the head, so the file list starts
// right after it.
std::string stamp_text(const Options& o) {
    return fmt::format("velmora-citygen {} seed={} mode={}\n", GENERATOR_VERSION, o.seed,
                       o.small ? "small" : "full");
}

// Removes the generated files of an earlier run (only the kinds this tool writes) so a
// smaller city does not leave stale tiles behind.
void clear_old(const std::string& root) {
    namespace fs = std::filesystem;
    // The model directory appears twice because models and LOD files share it under different
    // extensions. A new per-tile kind of output needs its own pair here, or files of a larger
    // earlier city survive.
    const std::pair<const char*, const char*> owned[] = {
        {layout::TILE_DIR, layout::TILE_EXT}, {layout::MODEL_DIR, layout::MODEL_EXT},
        {layout::MODEL_DIR, layout::LOD_EXT}, {layout::COLLISION_DIR, layout::COLLISION_EXT},
        {layout::RADAR_DIR, ".png"},          {layout::TEXTURE_DIR, layout::TEXTURE_EXT}};
    // Errors land in ec and are not looked at, so a file that cannot be removed does not stop the
    // run.
    std::error_code ec;
    for (auto [dir, ext] : owned) {
        fs::path d = fs::path(root) / dir;
        if (!fs::is_directory(d, ec)) continue;
        // Looks at one level without descending, and takes regular files with the matching
        // extension; anything else in the directory stays.
        for (const auto& e : fs::directory_iterator(d, ec))
            if (e.is_regular_file(ec) && e.path().extension() == ext) fs::remove(e.path(), ec);
    }
}

}  // namespace

// The steps depend on each other: the plan feeds the terrain, the terrain feeds the height grids,
// and the placed content goes to both the tile builder and the maps. Returns 0 on success or when
// the tree is up to date, 1 when the output directory cannot be made or a writer fails, and the
// parser's own code when parsing ends the run. A stamp that cannot be written only gives a
// warning.
int main(int argc, char** argv) {
    Options o;
    Flags flags("velmora-citygen",
                "writes the demo city in every world format; the same seed and mode give the same "
                "bytes");
    flags.integer("--seed", &o.seed, "N", "city seed (default 1)");
    flags.text("--out", &o.out, "DIR", "asset tree to write").required();
    flags.toggle("--small", &o.small,
                 "only the tiles around the spawn, one bridge and a stretch of the seaside avenue "
                 "(for tests)");
    flags.toggle("--cached", &o.cached,
                 "do nothing when DIR already holds this seed and mode with every file intact");
    flags.text("--economy", &o.economy, "FILE",
               "economy file whose spots, jobs and houses get ground");
    flags.text("--places", &o.places, "FILE", "places file whose points get ground");
    flags.integer("--threads", &o.threads, "N", "worker threads (default: the cores, at most 8)", 1,
                  256);
    if (auto rc = flags.parse(argc, argv)) return *rc;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1,
    // and holds a 32-core machine to 8.
    if (o.threads <= 0) o.threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const std::string stamp_path = o.out + "/" + STAMP;
    if (o.cached) {
        // The stamp's first line names the seed and mode, the rest lists every file written.
        auto old = os::read_file(stamp_path, 64u << 20);
        const std::string head = stamp_text(o);
        // Another version, seed or mode gives a different head, and generation goes on without a
        // message. When the head matches, the rest of the stamp is checked against the files on
        // disk.
        if (old && old->starts_with(head)) {
            const std::string problem =
                manifest_problem(o.out, std::string_view(*old).substr(head.size()));
            if (problem.empty()) {
                logf("[citygen]", "{} is up to date (seed {}), nothing to do", o.out, o.seed);
                return 0;
            }
            logf("[citygen]", "{}: {}; generating it again", o.out, problem);
        }
    }
    auto t0 = std::chrono::steady_clock::now();
    auto secs = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    if (!os::make_dirs(o.out)) {
        warnf("velmora-citygen: cannot create {}", o.out);
        return 1;
    }
    // The stamp goes before any other file is removed or written, so a run that stops halfway
    // leaves no stamp claiming a complete tree.
    os::remove_file(stamp_path);
    clear_old(o.out);

    CityPlan plan = make_plan(o.seed, o.economy, o.places);
    logf("[citygen]", "seed {} mode {}: {} named points, {} roads, {} threads", o.seed,
         o.small ? "small" : "full", plan.points.size(), plan.roads.size(), o.threads);
    Terrain terrain(plan);
    for (const Bridge& b : plan.bridges) {
        glm::dvec2 mid = point_along(plan.roads[size_t(b.road)], (b.from + b.to) / 2);
        logf("[citygen]",
             "bridge of {:.0f} m at {:.0f}, {:.0f}: deck {:.1f} m over water at {:.1f} m",
             b.to - b.from, mid.x, mid.y, b.deck, b.water);
    }

    Region region;
    if (o.small) {
        // Nine tiles: the spawn's own and its eight neighbours.
        int sx = tile_x(plan.spawn.x), sy = tile_y(plan.spawn.z);
        for (int ty = sy - 1; ty <= sy + 1; ++ty)
            for (int tx = sx - 1; tx <= sx + 1; ++tx)
                region.tiles.insert({tx, ty});
        // And the tiles of the first bridge with its approaches, so tests see one.
        if (!plan.bridges.empty()) {
            const Bridge& b = plan.bridges.front();
            // The span is widened by 60 m at both ends and walked in 10 m steps, so a 100 m bridge
            // gives 23 sample points.
            for (double d = b.from - 60; d <= b.to + 60; d += 10) {
                glm::dvec2 p = point_along(plan.roads[size_t(b.road)], d);
                region.tiles.insert({tile_x(p.x), tile_y(p.y)});
            }
        }
        // And the first stretch of the seaside avenue, from its western junction on.
        for (const Road& r : plan.roads)
            if (r.kind == RoadKind::seaside)
                for (double d = 0; d <= 400; d += 10) {
                    glm::dvec2 p = point_along(r, d);
                    region.tiles.insert({tile_x(p.x), tile_y(p.y)});
                }
    } else {
        // Tile rows rise as z falls, so the loop starts at the large-z edge. The 0.01 m nudge
        // keeps a position exactly on the far edge from naming a tile outside the world.
        for (int ty = tile_y(WORLD_Z1 - 0.01); ty <= tile_y(WORLD_Z0); ++ty)
            for (int tx = tile_x(WORLD_X0); tx <= tile_x(WORLD_X1 - 0.01); ++tx)
                region.tiles.insert({tx, ty});
    }
    // Starts inside out, so the first tile's minimum and maximum replace all four values.
    region.bounds = {1e18, 1e18, -1e18, -1e18};
    for (auto [tx, ty] : region.tiles) {
        Rect r = tile_rect(tx, ty);
        region.bounds = {std::min(region.bounds.x0, r.x0), std::min(region.bounds.z0, r.z0),
                         std::max(region.bounds.x1, r.x1), std::max(region.bounds.z1, r.z1)};
    }
    // Terrain samples every 12.5 m; tiles outside the world square are clipped to it.
    HeightGrid grid;
    Rect gb{std::max(region.bounds.x0, WORLD_X0), std::max(region.bounds.z0, WORLD_Z0),
            std::min(region.bounds.x1, WORLD_X1), std::min(region.bounds.z1, WORLD_Z1)};
    grid.build(terrain, gb.x0, gb.z0, gb.x1, gb.z1, 12.5, o.threads);
    logf("[citygen]", "terrain {} x {} samples ({:.1f} s)", grid.nx, grid.nz, secs());
    HeightGrid coarse;
    // In small mode the fine grid covers just the chosen tiles, while the maps sample the whole
    // square. A 50 m grid fills that need with about a sixteenth of the samples that 12.5 m
    // spacing would take.
    if (o.small) coarse.build(terrain, WORLD_X0, WORLD_Z0, WORLD_X1, WORLD_Z1, 50.0, o.threads);
    const HeightGrid& radar_grid = o.small ? coarse : grid;

    WorldOut out(o.out);
    // From here on the call stands left of "&& ok", so later writers still run after a failure
    // while the failure is remembered.
    bool ok = write_textures(out, o.seed, o.threads);
    logf("[citygen]", "textures written ({:.1f} s)", secs());
    ok = write_library(out, o.seed, o.threads) && ok;
    logf("[citygen]", "model library written ({:.1f} s)", secs());
    Content content = place_content(terrain, grid, region);
    logf("[citygen]", "placed {} objects in {} tiles ({:.1f} s)", content.placed.size(),
         region.tiles.size(), secs());
    ok = build_tiles(out, terrain, grid, region, content, o.threads) && ok;
    logf("[citygen]", "tile models written ({:.1f} s)", secs());
    ok = out.finish_tables(plan.spawn, plan.spawn_yaw) && ok;
    // A radar tile spans 1000 m, so 128 px gives about 7.8 m per pixel and 512 px about 1.95 m.
    ok = write_maps(out, terrain, radar_grid, content, o.small ? 128 : 512, o.threads) && ok;
    logf("[citygen]", "radar, road and water maps written ({:.1f} s)", secs());
    ok = write_blips(out, plan) && ok;
    // Returning here skips the stamp, so the next --cached run does not take the partial tree for
    // a finished one.
    if (!ok) {
        warnf("velmora-citygen: writing into {} failed", o.out);
        return 1;
    }
    // Without the stamp the next --cached run generates again: slower, never wrong.
    if (!os::write_file(stamp_path, stamp_text(o) + manifest_text(out.written())))
        warnf("velmora-citygen: cannot write {}", stamp_path);
    logf("[citygen]", "done: {} tiles, {} models, {:.1f} MB in {:.1f} s", out.tiles().size(),
         out.models().size(), out.bytes_written() / 1e6, secs());
    return 0;
}
