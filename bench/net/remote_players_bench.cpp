// The frame cost of other players in view: smoothing, name tags and the scene sync for 0, 1, 16
// and 64 avatars walking, on the null renderer. Read the avatar rows as ratios against the
// empty scene (Arg 0) measured in the same run; one frame at 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/input/app.h"
#include "engine/render/render_device.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "game/net/net.h"
#include "game/net/remote_players.h"

namespace vel {
namespace {

void BM_RemoteAvatarsFrame(benchmark::State& st) {
    const int count = int(st.range(0));
    auto device = RenderDevice::create_null();
    SceneTree tree;
    auto* world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>()));
    auto viewport = Viewport::for_window(1280, 720);
    world->viewport = viewport.get();
    viewport->scene = &world->scene();
    auto* camera = world->emplace<Camera3D>("Camera");
    camera->set_transform(Transform3D::looking_at({0, 20, 40}, {0, 0, 0}, {0, 1, 0}));
    camera->make_current();
    NetSession net;
    net.state = NetSession::State::ONLINE;
    net.my_id = 1;
    for (int i = 0; i < count; ++i)
        net.names[uint16_t(i + 2)] = "Jogador_Numero";
    world->emplace<RemotePlayers>(net);
    MainLoop loop(tree);
    loop.event_source = [](std::vector<InputEvent>&) {};
    double t = 0;
    int frame = 0;
    for (auto _ : st) {
        // A new snapshot every sixth frame (10 Hz at 60 frames a second).
        if (frame++ % 6 == 0) {
            net.others.clear();
            for (int i = 0; i < count; ++i) {
                NetSession::Other o;
                const float a = float(i) * 0.4f + float(t) * 0.2f;
                o.position = {std::cos(a) * 20.0f, 0.0f, std::sin(a) * 20.0f};
                o.yaw = a;
                o.anim = 1;
                net.others[uint16_t(i + 2)] = o;
            }
            ++net.snapshot_serial;
        }
        loop.iteration(1.0 / 60.0);
        world->sync();
        device->begin_frame();
        device->render(*viewport);
        device->end_frame();
        t += 1.0 / 60.0;
    }
    st.counters["avatars"] = count;
}
BENCHMARK(BM_RemoteAvatarsFrame)->Arg(0)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
