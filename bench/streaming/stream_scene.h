#pragma once
// The streamed city without a window, for the streaming benchmarks: the null render device, a
// world whose camera sits on a probe node, and the world streamer with the far scenery. Frames
// are timed by part and paced at 60 per second, as the game's loop would run them.
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/node.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_device.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "game/streaming/lod_layer.h"
#include "game/streaming/world_streamer.h"

namespace vel::bench {

using clock_type = std::chrono::steady_clock;

// The benchmark's own [--low-memory|--low|--high] flags as the streamer's options (in that
// order of precedence).
inline GameOptions quality_options() {
    GameOptions o;
    o.quality = Args::has("--low-memory") ? "phone"
                : Args::has("--low")      ? "low"
                : Args::has("--high")     ? "high"
                                          : "";
    return o;
}

inline double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

struct StreamScene {
    struct FrameTime {
        double total = 0, process = 0, sync = 0, render = 0;
        double upload = 0;  // of render: the uploads
        double cpu = 0;     // the main thread's CPU time in the frame
        double cpu_process = 0, cpu_render = 0, cpu_free = 0;  // of it: by part
        double cpu_sync = 0;                                   // of cpu_render: the sync
        int cells = 0;                                         // cells built during the frame
        int new_nodes = 0;  // visual nodes registered during the frame, less those that left
        std::vector<streaming::StepTimes::Entry> steps;  // the streaming steps in it
        // What the kernel did to the main thread meanwhile: minor page faults and involuntary
        // context switches in the sync and in the render, and whether the frame woke on
        // another core than the last one (its caches then start cold).
        long faults_sync = 0, faults_render = 0, preempt_sync = 0, preempt_render = 0;
        bool moved = false;
        bool workers_busy = false;  // a batch was running on the workers at the sync
        size_t nodes = 0;           // visual nodes the sync walked
    };

    struct ThreadCounters {
        long faults = 0, preempted = 0;
        static ThreadCounters now() {
            rusage ru{};
            getrusage(RUSAGE_THREAD, &ru);
            return {ru.ru_minflt + ru.ru_majflt, ru.ru_nivcsw};
        }
    };

    std::unique_ptr<RenderDevice> device = RenderDevice::create_null();
    PhysicsWorld physics;  // collision streams as in the game
    SceneTree tree;
    RenderWorld* world = nullptr;
    Node3D* probe = nullptr;
    Camera3D* camera = nullptr;
    streaming::WorldStreamer* streamer = nullptr;
    std::unique_ptr<Viewport> viewport = Viewport::for_window(1280, 720);
    bool first_ring = false;
    int cells_built = 0;
    int last_core_ = -1;

    // Builds the scene; the streamer is set up by the caller (after placing the probe).
    StreamScene() {
        world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("World")));
        probe = world->emplace<Node3D>("Probe");
        camera = probe->emplace<Camera3D>("Camera");
        camera->far = 940.0f;
        camera->make_current();
        streamer = world->emplace<streaming::WorldStreamer>(&physics);
        streamer->night = 1.0f;  // the street lamps follow the camera as at night
        streamer->set_far_scenery(std::make_unique<streaming::LodLayer>(&device->globals()));
        streamer->tile_loaded.connect([this](const std::string&) { ++cells_built; });
        streamer->initial_loaded.connect([this] { first_ring = true; });
        viewport->scene = &world->scene();
        world->viewport = viewport.get();
    }

    // One frame of 1/60 s, then sleeps out the rest of it.
    FrameTime frame() {
        FrameTime f;
        const int cells = cells_built;
        const size_t nodes = world->node_count();
        const auto t0 = clock_type::now();
        const uint64_t cpu0 = streaming::thread_cpu_usec();
        tree.process(1.0 / 60.0);
        f.process = ms_since(t0);
        const ThreadCounters k0 = ThreadCounters::now();
        const int core = sched_getcpu();
        f.moved = core != last_core_;
        last_core_ = core;
        const uint64_t cpu1 = streaming::thread_cpu_usec();
        f.cpu_process = double(cpu1 - cpu0) / 1000.0;
        auto t = clock_type::now();
        f.new_nodes = int(world->node_count()) - int(nodes);
        f.nodes = world->node_count();
        f.workers_busy = streamer->batch_running();
        world->sync();
        f.sync = ms_since(t);
        f.cpu_sync = double(streaming::thread_cpu_usec() - cpu1) / 1000.0;
        const ThreadCounters k1 = ThreadCounters::now();
        t = clock_type::now();
        device->begin_frame();
        device->render(*viewport);
        device->end_frame();
        f.render = ms_since(t);
        const uint64_t cpu2 = streaming::thread_cpu_usec();
        const ThreadCounters k2 = ThreadCounters::now();
        f.faults_sync = k1.faults - k0.faults;
        f.faults_render = k2.faults - k1.faults;
        f.preempt_sync = k1.preempted - k0.preempted;
        f.preempt_render = k2.preempted - k1.preempted;
        f.upload = device->frame_stats().upload_ms;
        tree.flush_deletions();
        f.total = ms_since(t0);
        const uint64_t cpu3 = streaming::thread_cpu_usec();
        f.cpu = double(cpu3 - cpu0) / 1000.0;
        f.cpu_render = double(cpu2 - cpu1) / 1000.0;  // with the sync
        f.cpu_free = double(cpu3 - cpu2) / 1000.0;
        f.cells = cells_built - cells;
        f.steps = streamer->step_times().frame_log();
        const double left = 1000.0 / 60.0 - f.total;
        if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
        return f;
    }
    bool streaming() const {
        return streamer->queue_size() || streamer->batch_running() || streamer->refresh_pending();
    }
    // Frames until done() or until limit_ms have passed since `since`.
    template <class Done>
    void run_until(Done done, clock_type::time_point since, double limit_ms) {
        while (!done() && ms_since(since) < limit_ms)
            frame();
    }
};

}  // namespace vel::bench
