// A city-sized load on the null device: 400 multi-meshes of a two-surface building with
// reduced index lists, 20 000 instances in all, seen from a street camera. Measures the CPU
// time of culling and submission per frame and shows that draw calls follow the visible
// (multi-mesh, surface) pairs, not the instances: the same city with 2 000 instances is
// measured in the same run and the ratios are reported as counters.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/render/render_device.h"

namespace vel {
namespace {

constexpr int MULTIMESHES = 400;  // a 20 x 20 grid of 125 m cells

MeshRef building(const MaterialRef& m) {
    auto mesh = std::make_shared<Mesh>();
    for (int surface = 0; surface < 2; ++surface) {
        SurfaceArrays a;
        for (int i = 0; i < 24; ++i) {
            float t = float(i) / 24.0f * 6.2831853f;
            a.positions.push_back(
                {std::cos(t) * 4, float(surface) * 10 + (i % 2) * 10, std::sin(t) * 4});
            a.normals.push_back({std::cos(t), 0, std::sin(t)});
            a.uvs.push_back({t, float(i % 2)});
            a.custom0.push_back(0xffc0c0c0u);
        }
        for (uint32_t i = 0; i + 2 < 24; ++i)
            a.indices.insert(a.indices.end(), {0, i + 1, i + 2});
        LodLevel coarse{0.5f, std::vector<uint32_t>(a.indices.begin(), a.indices.begin() + 12)};
        LodLevel coarser{2.0f, std::vector<uint32_t>(a.indices.begin(), a.indices.begin() + 3)};
        mesh->add_surface(a, m, {coarse, coarser});
    }
    return mesh;
}

struct City {
    RenderScene scene;
    std::vector<MultiMeshRef> blocks;
    City(int per_block) {
        auto mat = std::make_shared<Material>(Shader::from_source(
            "#version 330 core\n#pragma vertex\nvoid main(){}\n#pragma fragment\nvoid main(){}\n"));
        auto mesh = building(mat);
        for (int b = 0; b < MULTIMESHES; ++b) {
            float cx = float(b % 20) * 125.0f - 1250.0f, cz = float(b / 20) * 125.0f - 1250.0f;
            auto mm = std::make_shared<MultiMesh>(mesh);
            mm->set_instance_count(per_block);
            for (int i = 0; i < per_block; ++i)
                mm->set_instance_transform(i, Transform3D(glm::vec3(cx + float(i % 10) * 12.0f, 0,
                                                                    cz + float(i / 10) * 12.0f)));
            // Both loads cover the same ground, so they see the same cells.
            mm->set_custom_aabb({{cx, 0, cz}, {cx + 125.0f, 20.0f, cz + 125.0f}, true});
            RenderId id = scene.instance_create();
            scene.instance_set_multimesh(id, mm);
            scene.instance_set_visibility_range(id, {0.0f, 900.0f, 0.0f, 10.0f});
            blocks.push_back(mm);
        }
    }
};

RenderStats frame(RenderDevice& dev, Viewport& vp) {
    dev.begin_frame();
    dev.render(vp);
    dev.end_frame();
    return dev.frame_stats();
}

void BM_CityFrame(benchmark::State& state) {
    const int per_block = int(state.range(0));
    auto dev = RenderDevice::create_null();
    City city(per_block);
    Viewport vp(1280, 720);
    vp.scene = &city.scene;
    vp.camera.transform = Transform3D::from_yaw(0.6f, glm::vec3(10, 2, 10));
    vp.camera.far = 1500.0f;
    RenderStats st = frame(*dev, vp);  // uploads
    st = frame(*dev, vp);
    for (auto _ : state)
        st = frame(*dev, vp);
    state.counters["instances"] = double(per_block * MULTIMESHES);
    state.counters["draws"] = st.draws_3d;
    state.counters["visible_pairs"] = st.objects * 2;
    state.counters["tris_k"] = double(st.primitives) / 1000.0;
    state.counters["draws_per_visible_pair"] =
        st.objects ? double(st.draws_3d) / (st.objects * 2) : 0.0;
}
BENCHMARK(BM_CityFrame)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

// Both loads in one run: the ratios of draws and of CPU time per frame, 20 000 vs 2 000.
void BM_DrawsScaleWithPairsNotInstances(benchmark::State& state) {
    auto dev = RenderDevice::create_null();
    City small(5), big(50);
    Viewport vs(1280, 720), vb(1280, 720);
    for (auto* v : {&vs, &vb}) {
        v->camera.transform = Transform3D::from_yaw(0.6f, glm::vec3(10, 2, 10));
        v->camera.far = 1500.0f;
    }
    vs.scene = &small.scene;
    vb.scene = &big.scene;
    frame(*dev, vs);
    frame(*dev, vb);
    double t_small = 0, t_big = 0;
    RenderStats a, b;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        a = frame(*dev, vs);
        auto t1 = std::chrono::steady_clock::now();
        b = frame(*dev, vb);
        auto t2 = std::chrono::steady_clock::now();
        t_small += std::chrono::duration<double>(t1 - t0).count();
        t_big += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["draws_2k"] = a.draws_3d;
    state.counters["draws_20k"] = b.draws_3d;
    state.counters["draw_ratio_20k_vs_2k"] = a.draws_3d ? double(b.draws_3d) / a.draws_3d : 0.0;
    state.counters["cpu_ratio_20k_vs_2k"] = t_small > 0 ? t_big / t_small : 0.0;
    state.counters["tris_ratio_20k_vs_2k"] =
        a.primitives ? double(b.primitives) / double(a.primitives) : 0.0;
}
BENCHMARK(BM_DrawsScaleWithPairsNotInstances)->Unit(benchmark::kMicrosecond);

// The baseline the multi-meshes replace: the same 20 000 buildings as loose instances, one draw
// per instance and surface.
void BM_LooseInstances(benchmark::State& state) {
    auto dev = RenderDevice::create_null();
    City blocks(50);
    RenderScene loose;
    for (const auto& mm : blocks.blocks)
        for (int i = 0; i < mm->instance_count(); ++i) {
            RenderId id = loose.instance_create();
            loose.instance_set_mesh(id, mm->mesh());
            loose.instance_set_transform(id, mm->instance_transform(i));
            loose.instance_set_visibility_range(id, {0.0f, 900.0f, 0.0f, 10.0f});
        }
    Viewport vp(1280, 720);
    vp.scene = &loose;
    vp.camera.transform = Transform3D::from_yaw(0.6f, glm::vec3(10, 2, 10));
    vp.camera.far = 1500.0f;
    RenderStats st = frame(*dev, vp);
    for (auto _ : state)
        st = frame(*dev, vp);
    state.counters["instances"] = 20000;
    state.counters["draws"] = st.draws_3d;
    state.counters["tris_k"] = double(st.primitives) / 1000.0;
}
BENCHMARK(BM_LooseInstances)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
