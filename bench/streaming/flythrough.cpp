// Fly-through benchmark of the streamed city: a camera flies at a fixed speed along a straight
// route across downtown and back while the world streamer and the far scenery keep the city
// loaded around it, frames paced at 60 per second on the null render device. It reports the
// first-ring time, cells built per second, the median and longest frame (main-thread work),
// draw calls, and process memory with the first ring loaded and again back at the start.
//
//   bench_flythrough [--speed M_S] [--from x,z] [--to x,z] [--low|--high]
// The city is the one AssetPath finds (e.g. VELMORA_RES_DIR=build/release/bin/res/).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/node.h"
#include "engine/os/device.h"
#include "engine/render/render_device.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "game/core/asset_path.h"
#include "game/streaming/lod_layer.h"
#include "game/streaming/world_streamer.h"

using namespace vel;
using clock_type = std::chrono::steady_clock;

namespace {

glm::vec2 parse_xz(const std::string& s, glm::vec2 def) {
    float x = 0, z = 0;
    return std::sscanf(s.c_str(), "%f,%f", &x, &z) == 2 ? glm::vec2(x, z) : def;
}

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    Args::set(argc, argv);
    const float speed = Args::value("--speed=") ? std::stof(*Args::value("--speed=")) : 50.0f;
    const glm::vec2 a = parse_xz(Args::value("--from=").value_or(""), {-600.0f, 982.0f});
    const glm::vec2 b = parse_xz(Args::value("--to=").value_or(""), {1000.0f, 982.0f});
    if (!AssetPath::available()) {
        std::fprintf(stderr, "bench_flythrough: no city under %s\n", AssetPath::root().c_str());
        return 1;
    }

    auto device = RenderDevice::create_null();
    SceneTree tree;
    auto* world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("World")));
    auto* probe = world->emplace<Node3D>("Probe");
    probe->set_position({a.x, 40.0f, a.y});
    auto* camera = probe->emplace<Camera3D>("Camera");
    camera->far = 940.0f;
    camera->make_current();
    auto* streamer = world->emplace<streaming::WorldStreamer>();
    streamer->set_far_scenery(std::make_unique<streaming::LodLayer>(&device->globals()));
    int cells_built = 0;
    bool first_ring = false;
    streamer->tile_loaded.connect([&](const std::string&) { ++cells_built; });
    streamer->initial_loaded.connect([&] { first_ring = true; });
    auto viewport = Viewport::for_window(1280, 720);
    viewport->scene = &world->scene();
    world->viewport = viewport.get();
    streamer->setup(probe);

    auto frame = [&](double dt) {
        auto t0 = clock_type::now();
        tree.process(dt);
        world->sync();
        device->begin_frame();
        device->render(*viewport);
        device->end_frame();
        tree.flush_deletions();
        return ms_since(t0);
    };
    auto paced = [&](double work_ms) {
        double left = 1000.0 / 60.0 - work_ms;
        if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
    };

    // The first ring, standing at the start.
    auto start = clock_type::now();
    while (!first_ring && ms_since(start) < 60000.0)
        paced(frame(1.0 / 60.0));
    const double ring_ms = ms_since(start);
    while ((streamer->queue_size() || streamer->batch_running() ||
            !streamer->far_scenery().exists()) &&
           ms_since(start) < 60000.0)
        paced(frame(1.0 / 60.0));
    const double settled_ms = ms_since(start);
    const uint64_t ram_ring = os::process_memory();

    // There and back again at the given speed.
    const float length = glm::length(b - a);
    const double seconds = 2.0 * length / speed;
    std::vector<double> frame_ms;
    int max_draws = 0;
    double draw_sum = 0;
    const int cells_before = cells_built;
    const int frames = int(seconds * 60.0);
    for (int i = 0; i <= frames; ++i) {
        double t = double(i) / 60.0 * speed;  // metres along the route
        double along = t <= length ? t : 2.0 * length - t;
        glm::vec2 p = a + (b - a) * float(std::clamp(along / length, 0.0, 1.0));
        glm::vec2 dir = (t <= length ? b - a : a - b) / length;
        probe->set_transform(
            Transform3D::looking_at({p.x, 40.0f, p.y}, {p.x + dir.x, 38.0f, p.y + dir.y}));
        double ms = frame(1.0 / 60.0);
        frame_ms.push_back(ms);
        const RenderStats& st = device->frame_stats();
        max_draws = std::max(max_draws, st.draw_calls);
        draw_sum += st.draw_calls;
        paced(ms);
    }
    // Let the start settle again, then measure memory back where the ring was first loaded.
    auto back = clock_type::now();
    while ((streamer->queue_size() || streamer->batch_running()) && ms_since(back) < 30000.0)
        paced(frame(1.0 / 60.0));
    for (int i = 0; i < 60; ++i)
        paced(frame(1.0 / 60.0));
    const uint64_t ram_back = os::process_memory();

    std::vector<double> sorted = frame_ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double longest = sorted.back();
    const double mib = 1024.0 * 1024.0;
    std::printf("[bench] quality=%s route=%.0f m x2 at %.0f m/s\n", streamer->quality().c_str(),
                length, speed);
    std::printf("[bench] first ring %.0f ms, all nearby and far scenery %.0f ms\n", ring_ms,
                settled_ms);
    std::printf("[bench] cells built %d (%.1f per s), models cached %zu\n",
                cells_built - cells_before, (cells_built - cells_before) / seconds,
                streamer->model_cache().model_count());
    std::printf("[bench] frame work median %.2f ms, longest %.2f ms (%.1fx median)\n", median,
                longest, longest / std::max(median, 1e-6));
    std::printf("[bench] draw calls mean %.0f, max %d\n", draw_sum / frame_ms.size(), max_draws);
    std::printf("[bench] memory with the first ring %.0f MiB, back at the start %.0f MiB (%.2fx)\n",
                ram_ring / mib, ram_back / mib,
                double(ram_back) / double(std::max<uint64_t>(ram_ring, 1)));
    return 0;
}
