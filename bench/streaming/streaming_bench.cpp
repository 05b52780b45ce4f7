// What the caches save: obtaining a cached model (the baseline) against decoding it from its
// files (model, reduced index lists, texture) and against parsing one tile file of 400 rows.
#include <benchmark/benchmark.h>

#include "engine/os/paths.h"
#include "game/streaming/model_cache.h"
#include "tests/game/streaming/city_fixture.h"

using namespace vel;
using namespace vel::streaming;

namespace {

// A 40 x 40 grid of vertices (3042 triangles) with a 256 x 256 texture.
world::ModelData grid_model() {
    world::ModelSurface s;
    s.texture = "facade";
    const int n = 40;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // The height repeats through 0 to 6, so the surface is uneven but the same on every
            // run.
            s.positions.push_back({float(x), float((x * z) % 7), float(z)});
            s.normals.push_back({0, 1, 0});
            s.uvs.push_back({x / float(n), z / float(n)});
            s.colors.push_back({180, 170, 160, 255});
        }
    // Both loops stop one short because a cell also uses the next row and column: 39 x 39 cells of
    // two triangles make 3042. The last cell has i = 1558, and its i + n + 1 = 1599 is the last
    // vertex.
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            uint32_t i = uint32_t(z * n + x);
            s.indices.insert(s.indices.end(), {i, i + n, i + 1, i + 1, i + n, i + n + 1});
        }
    world::ModelData m;
    m.surfaces.push_back(std::move(s));
    return m;
}

struct World {
    vel::test::CityFixture city;
    ModelCache cache;
    std::unordered_map<std::string, ModelInfo> models;
    std::string tile_text;
    World() {
        city.model("block", grid_model());
        city.texture("facade", 256, 256);
        city.write();
        cache.configure({}, 256, 64);
        cache.create_resources(os::res_path("shaders/world.glsl"));
        // The key must match the name in the rows below, and 3042 the triangles of grid_model().
        models["block"] = {{0, 0, 0}, {40, 7, 40}, 3042, 56.6f, false};
        Json rows = Json::array();
        for (int i = 0; i < 400; ++i) {
            // Row i = 399 gives 19 and 19, so the grid runs from 2000 to 2475 on both axes.
            const glm::vec3 p = vel::test::at_grid(2000 + (i % 20) * 25, 2000 + (i / 20) * 25);
            rows.push_back({"block", p.x, p.y, p.z, 0, 0.38268, 0, 0.92388});
        }
        // Kept as text so that the timed loop pays for parsing, not for building the rows.
        tile_text = json_dump(Json{{"instances", rows}});
    }
};

// Built on the first call and then shared; each benchmark calls it before its loop, so the setup
// is not timed.
World& world_data() {
    static World w;
    return w;
}

void BM_ObtainCached(benchmark::State& st) {
    World& w = world_data();
    // This obtain takes any first load out of the timing, and the reference is held until the loop
    // ends.
    ModelEntryRef keep = w.cache.obtain_model("block");
    for (auto _ : st)
        benchmark::DoNotOptimize(w.cache.obtain_model("block"));
}
// Reported in nanoseconds, the library's default, while the other two use microseconds.
BENCHMARK(BM_ObtainCached);

void BM_DecodeModel(benchmark::State& st) {
    World& w = world_data();
    const std::string name = "block";
    for (auto _ : st) {
        benchmark::DoNotOptimize(w.cache.obtain_model(name));
        // The reference from the line above is already gone here, as it was a temporary. The
        // eviction is timed too.
        w.cache.evict_idle(std::span<const std::string>(&name, 1));
    }
}
BENCHMARK(BM_DecodeModel)->Unit(benchmark::kMicrosecond);

void BM_ParseTile(benchmark::State& st) {
    World& w = world_data();
    for (auto _ : st)
        benchmark::DoNotOptimize(parse_tile(w.tile_text, {4, 4}, w.models));
}
BENCHMARK(BM_ParseTile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
