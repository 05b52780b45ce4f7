// Character costs on the full generated characters (written once into a temporary folder):
//   bake          one motion-capture bake of a new character key
//   second_body   a second body on an already baked model (counter "bakes" stays 0)
//   dressed_mesh  building a dressed mesh that is not cached yet
//   frame_gpu/N   per frame for N characters: animator step and bone palette (GPU skinning)
//   frame_cpu/N   the same plus skinning every dressed vertex on the CPU
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "game/characters/appearance.h"
#include "game/characters/character_body.h"
#include "game/core/asset_path.h"
#include "tools/chargen/chargen.h"

namespace vel {
namespace {

void use_full_tree() {
    static bool done = [] {
        std::string root = std::filesystem::temp_directory_path().string() + "/velmora-bench-chars";
        if (!std::filesystem::exists(root + "/custom/custom_data.json")) {
            chargen::Options o;
            o.out = root;
            std::string err = chargen::generate(o);
            if (!err.empty()) vel::warnf("chargen: {}", err);
        }
        setenv("VELMORA_ASSET_ROOT", root.c_str(), 1);
        AssetPath::reset();
        return true;
    }();
    (void)done;
}

Json look_of(int i) {
    Json look = Appearance::default_for(i % 2 ? "male" : "female");
    return Appearance::normalize(look);
}

void bake(benchmark::State& state) {
    use_full_tree();
    CharBody body;
    body.set_look(look_of(0));
    CharAnim* anim = body.anim();
    if (!anim) return state.SkipWithError("no animator");
    Skeleton& sk = const_cast<SceneInstance*>(body.model().instance())->skeleton;
    static int i = 0;  // a new key for every bake, across repetitions too
    for (auto _ : state) {
        auto set = Mocap::bake("bench_" + std::to_string(i++), sk, anim->side, anim->up, anim->fwd,
                               anim->hip_h);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(bake)->Unit(benchmark::kMillisecond);

void second_body(benchmark::State& state) {
    use_full_tree();
    CharBody first;
    first.set_look(look_of(0));
    const int before = Mocap::bake_count();
    for (auto _ : state) {
        CharBody body;
        benchmark::DoNotOptimize(body.set_look(look_of(0)));
    }
    state.counters["bakes"] = Mocap::bake_count() - before;
}
BENCHMARK(second_body)->Unit(benchmark::kMillisecond);

void dressed_mesh(benchmark::State& state) {
    use_full_tree();
    Json look = look_of(0);
    const std::string key = Appearance::look_key(look);
    DressingPlan plan = Appearance::plan(look);
    CustomDB::build_mesh(key, plan);  // textures and source arrays loaded once
    static int i = 0;
    for (auto _ : state) {
        // A key naming a missing part makes a new signature with the same surfaces.
        DressingPlan p = plan;
        p["#bench" + std::to_string(i++)] = {"no_such_part"};
        benchmark::DoNotOptimize(CustomDB::build_mesh(key, p));
    }
    state.counters["surfaces"] = CustomDB::build_mesh(key, plan)->surface_count();
}
BENCHMARK(dressed_mesh)->Unit(benchmark::kMillisecond);

void frame(benchmark::State& state, bool cpu_skinning) {
    use_full_tree();
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<CharBody>> bodies;
    for (int i = 0; i < n; i++) {
        bodies.push_back(std::make_unique<CharBody>());
        bodies.back()->set_look(look_of(i));
    }
    // The source surfaces each dressed mesh draws, for CPU skinning.
    std::vector<std::vector<const MeshSurface*>> drawn(static_cast<size_t>(n));
    int64_t vertices = 0;
    for (int i = 0; i < n; i++) {
        Json look = look_of(i);
        const CharacterSource& src = CustomDB::source(Appearance::look_key(look));
        for (const auto& [k, parts] : Appearance::plan(look))
            for (const auto& p : parts)
                if (auto it = src.parts.find(p); it != src.parts.end()) {
                    drawn[size_t(i)].push_back(&src.mesh->surfaces[size_t(it->second)]);
                    vertices += int64_t(src.mesh->surfaces[size_t(it->second)].positions.size());
                }
    }
    double t = 0.0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        for (int i = 0; i < n; i++) {
            CharBody& b = *bodies[size_t(i)];
            b.animate(1.0 / 60.0, float(i % 3) * 2.0f, true, false);
            if (cpu_skinning)
                for (const MeshSurface* s : drawn[size_t(i)])
                    benchmark::DoNotOptimize(skin_surface(*s, b.model().holder()->bones));
        }
    }
    state.counters["characters"] = n;
    state.counters["vertices"] = double(vertices);
}
void frame_gpu(benchmark::State& s) {
    frame(s, false);
}
void frame_cpu(benchmark::State& s) {
    frame(s, true);
}
BENCHMARK(frame_gpu)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(frame_cpu)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
