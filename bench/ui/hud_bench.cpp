// The HUD's cost per frame beside the 3D frame it is drawn over, in the same run: an idle HUD
// (nothing changed: every element copies what it kept), the open weapon wheel (drawn anew each
// frame), and the idle HUD with every element painted again each frame (what keeping saves).
// The 3D frame is the null device's culling and submission of 400 figures, synced from the
// scene tree as the game does. Counters: draw items (2D commands) and vertices per frame.
#include <benchmark/benchmark.h>

#include "engine/input/input.h"
#include "engine/render/material.h"
#include "engine/render/render_device.h"
#include "engine/render/viewport.h"
#include "game/hud/hud.h"
#include "game/hud/hud_elements.h"
#include "game/player/placeholder_figure.h"
#include "game/player/player.h"
#include "game/player/weapon_wheel.h"

namespace vel {
namespace {

// A test run: keyboard and mouse are ignored (no mouse capture).
GameOptions test_run() {
    GameOptions o;
    o.test = true;
    return o;
}

constexpr double DT = 1.0 / 60.0;
const glm::vec2 SCREEN(1280, 720);

struct HudBench {
    PhysicsWorld world;
    SceneTree tree;
    Player* player = nullptr;
    Hud* hud = nullptr;
    DrawList2D list;
    HudBench() {
        Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        player = root->emplace<Player>(world, test_run());
        hud = root->emplace<Hud>();
        hud->setup(player, nullptr, nullptr);
        hud->first_ring_loaded();
        for (int i = 0; i < 60; ++i)
            frame();
    }
    void frame() {
        tree.process(DT);
        list.clear();
        hud->layout(SCREEN);
        hud->draw(list);
    }
};

void report(benchmark::State& st, const DrawList2D& list) {
    st.counters["draw_items"] = double(list.commands.size());
    st.counters["vertices"] = double(list.vertices.size());
}

void BM_Frame3D(benchmark::State& st) {
    auto dev = RenderDevice::create_null();
    SceneTree tree;
    auto* world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("Game")));
    Viewport vp(int(SCREEN.x), int(SCREEN.y));
    world->viewport = &vp;
    vp.scene = &world->scene();
    StandardMaterialParams p;
    const MeshRef mesh = make_capsule_mesh(0.32f, 1.25f, make_standard_material(p));
    for (int i = 0; i < 400; ++i) {
        auto* m = world->emplace<MeshInstance3D>("Figure" + std::to_string(i));
        m->mesh = mesh;
        m->set_position({float(i % 20) * 3.0f - 30.0f, 0, -float(i / 20) * 3.0f - 5.0f});
    }
    auto* cam = world->emplace<Camera3D>("Camera");
    cam->set_position({0, 2, 4});
    cam->make_current();
    for (int i = 0; i < 2; ++i) {
        world->sync();
        dev->begin_frame();
        dev->render(vp);
        dev->end_frame();
    }
    for (auto _ : st) {
        tree.process(DT);
        world->sync();
        dev->begin_frame();
        dev->render(vp);
        dev->end_frame();
    }
    st.counters["draws_3d"] = dev->frame_stats().draws_3d;
}
BENCHMARK(BM_Frame3D)->Unit(benchmark::kMicrosecond);

void BM_HudIdle(benchmark::State& st) {
    HudBench b;
    const uint64_t before = b.hud->stats()->paint_count() + b.hud->card()->paint_count();
    for (auto _ : st)
        b.frame();
    report(st, b.list);
    st.counters["repaints"] =
        double(b.hud->stats()->paint_count() + b.hud->card()->paint_count() - before);
}
BENCHMARK(BM_HudIdle)->Unit(benchmark::kMicrosecond);

void BM_HudIdleRepaintingEveryElement(benchmark::State& st) {
    HudBench b;
    for (auto _ : st) {
        for (CachedControl* c : std::initializer_list<CachedControl*>{
                 b.hud->stats(), b.hud->card(), b.hud->crosshair(), b.hud->readout()})
            c->invalidate();
        b.frame();
    }
    report(st, b.list);
}
BENCHMARK(BM_HudIdleRepaintingEveryElement)->Unit(benchmark::kMicrosecond);

void BM_HudWheelOpen(benchmark::State& st) {
    HudBench b;
    b.hud->wheel()->open();
    for (auto _ : st)
        b.frame();
    report(st, b.list);
    b.hud->wheel()->close(false);
}
BENCHMARK(BM_HudWheelOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
