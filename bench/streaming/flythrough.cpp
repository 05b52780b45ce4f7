// Fly-through benchmark of the streamed city: a camera flies at a fixed speed along a straight
// route across downtown and back while the world streamer and the far scenery keep the city
// loaded around it, frames paced at 60 per second on the null render device. It reports the
// first-ring time, cells built per second, the median and longest frame (main-thread work),
// draw calls, the longest single main-thread streaming step and what it was, process memory
// with the first ring loaded and back at the start after each of two laps (the second shows
// whether memory keeps growing), the peak resident memory and the texture memory.
//
//   bench_flythrough [--speed M_S] [--from X,Z] [--to X,Z] [--low-memory|--low|--high]
//                    [--no-texture-cache] [--budget MS]      (--help lists them)
// --budget sets the streamer's main-thread work per frame in play (BUILD_BUDGET_MS by default).
// The city is the one AssetPath finds (e.g. VELMORA_RES_DIR=build/release/bin/res/).
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/streaming/stream_scene.h"
#include "engine/core/args.h"
#include "engine/core/flags.h"
#include "engine/core/log.h"
#include "engine/os/device.h"
#include "game/core/asset_path.h"
#include "game/streaming/world_streamer.h"

using namespace vel;
using bench::clock_type;
using bench::ms_since;

namespace {

// "X,Z" into *out; what is wrong with it otherwise.
std::string parse_xz(const std::string& s, glm::vec2* out) {
    float x = 0, z = 0;
    char tail = 0;
    if (std::sscanf(s.c_str(), "%f,%f%c", &x, &z, &tail) != 2 || !std::isfinite(x) ||
        !std::isfinite(z))
        return fmt::format("'{}' is not X,Z", s);
    *out = {x, z};
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    bool low_memory = false, low = false, high = false, no_texture_cache = false;
    double speed = 50.0, budget = 0.0;
    glm::vec2 a{-600.0f, 982.0f}, b{1000.0f, 982.0f};
    Flags flags("bench_flythrough",
                "two laps of a straight route across downtown while the city streams");
    flags.toggle("--low-memory", &low_memory, "the phone tier (low memory)");
    flags.toggle("--low", &low, "the low quality tier");
    flags.toggle("--high", &high, "the high quality tier");
    flags.number("--speed", &speed, "M/S", "speed along the route (50)", 1.0, 1000.0);
    flags.custom("--from", "X,Z", "start of the route (-600,982)",
                 [&](const std::string& v) { return parse_xz(v, &a); });
    flags.custom("--to", "X,Z", "end of the route (1000,982)",
                 [&](const std::string& v) { return parse_xz(v, &b); });
    flags.toggle("--no-texture-cache", &no_texture_cache,
                 "decode every PNG instead of reading the texture cache");
    flags.number("--budget", &budget, "MS", "main-thread streaming budget a frame in play", 0.001,
                 100.0);
    if (auto rc = flags.parse(argc, argv)) return *rc;
    Args::set(argc, argv);  // the quality tier is read from the arguments
    os::return_freed_memory_promptly();
    if (!AssetPath::available()) {
        warnf("bench_flythrough: no city under {}", AssetPath::root());
        return 1;
    }

    bench::StreamScene sc;
    sc.probe->set_position({a.x, 40.0f, a.y});
    streaming::WorldStreamer* streamer = sc.streamer;
    streamer->setup(sc.probe, bench::quality_options());
    if (no_texture_cache) streamer->model_cache().set_texture_cache("");
    if (flags.given("--budget")) streamer->build_budget_ms = budget;

    // The first ring, standing at the start.
    auto start = clock_type::now();
    sc.run_until([&] { return sc.first_ring; }, start, 60000.0);
    const double ring_ms = ms_since(start);
    sc.run_until([&] { return !sc.streaming() && streamer->far_scenery().exists(); }, start,
                 60000.0);
    const double settled_ms = ms_since(start);
    const uint64_t ram_ring = os::process_memory();
    const streaming::StepTimes ring_steps = streamer->step_times();
    streamer->step_times().reset();

    // There and back again at the given speed, twice: the second lap shows whether memory
    // keeps growing or only reached its high-water mark on the first.
    const float length = glm::length(b - a);
    const double lap_seconds = 2.0 * length / speed;
    const int laps = 2;
    using Frame = bench::StreamScene::FrameTime;
    std::vector<Frame> frames;
    std::vector<uint64_t> ram_after_lap;
    int max_draws = 0;
    double draw_sum = 0;
    uint64_t tex_peak = sc.device->texture_memory_bytes();
    const int cells_before = sc.cells_built;
    const int lap_frames = int(lap_seconds * 60.0);
    for (int lap = 0; lap < laps; ++lap) {
        for (int i = 0; i <= lap_frames; ++i) {
            double t = double(i) / 60.0 * speed;  // metres along the route
            double along = t <= length ? t : 2.0 * length - t;
            glm::vec2 p = a + (b - a) * float(std::clamp(along / length, 0.0, 1.0));
            glm::vec2 dir = (t <= length ? b - a : a - b) / length;
            sc.probe->set_transform(
                Transform3D::looking_at({p.x, 40.0f, p.y}, {p.x + dir.x, 38.0f, p.y + dir.y}));
            frames.push_back(sc.frame());
            const RenderStats& st = sc.device->frame_stats();
            max_draws = std::max(max_draws, st.draw_calls);
            tex_peak = std::max(tex_peak, sc.device->texture_memory_bytes());
            draw_sum += st.draw_calls;
        }
        // Let the start settle again, then measure memory back where the ring was loaded.
        sc.run_until([&] { return !sc.streaming(); }, clock_type::now(), 30000.0);
        for (int i = 0; i < 60; ++i)
            sc.frame();
        ram_after_lap.push_back(os::process_memory());
    }

    std::vector<Frame> sorted = frames;
    std::sort(sorted.begin(), sorted.end(),
              [](const Frame& x, const Frame& y) { return x.total < y.total; });
    const double median = sorted[sorted.size() / 2].total;
    const Frame& longest = sorted.back();
    const double flown = lap_seconds * laps;
    const double mib = 1024.0 * 1024.0;
    std::printf("[bench] quality=%s route=%.0f m x2 at %.0f m/s, %d laps\n",
                streamer->quality().c_str(), length, speed, laps);
    std::printf("[bench] first ring %.0f ms, all nearby and far scenery %.0f ms\n", ring_ms,
                settled_ms);
    std::printf("[bench] cells built %d (%.1f per s), models cached %zu, materials %zu\n",
                sc.cells_built - cells_before, (sc.cells_built - cells_before) / flown,
                streamer->model_cache().model_count(), streamer->model_cache().material_count());
    const double p99 = sorted[sorted.size() * 99 / 100].total;
    const auto over = std::count_if(frames.begin(), frames.end(),
                                    [&](const Frame& f) { return f.total > 2.0 * median; });
    std::printf(
        "[bench] frame work median %.2f ms, p99 %.2f ms, longest %.2f ms (%.1fx median); "
        "%zd of %zu frames over twice the median\n",
        median, p99, longest.total, longest.total / std::max(median, 1e-6), over, frames.size());
    std::printf(
        "[bench] longest frame: process %.2f ms (%d cells built), sync %.2f ms, render "
        "%.2f ms\n",
        longest.process, longest.cells, longest.sync, longest.render);
    // The same frames by the main thread's CPU time: on a busy machine the gap to the figures
    // above is time the thread waited for a core.
    std::vector<double> cpu;
    for (const Frame& f : frames)
        cpu.push_back(f.cpu);
    std::sort(cpu.begin(), cpu.end());
    const Frame& dearest = *std::max_element(
        frames.begin(), frames.end(), [](const Frame& x, const Frame& y) { return x.cpu < y.cpu; });
    std::printf(
        "[bench] frame CPU time median %.2f ms, p99 %.2f ms, longest %.2f ms (process "
        "%.2f, sync and render %.2f, freeing nodes %.2f)\n",
        cpu[cpu.size() / 2], cpu[cpu.size() * 99 / 100], cpu.back(), dearest.cpu_process,
        dearest.cpu_render, dearest.cpu_free);
    {
        // Frames without any streaming step: how far the machine alone spreads the fixed work
        // (caches, the clock, other programs), the floor under the figures above.
        std::vector<double> plain;
        for (const Frame& f : frames)
            if (f.steps.empty()) plain.push_back(f.cpu);
        std::sort(plain.begin(), plain.end());
        if (!plain.empty())
            std::printf(
                "[bench] frames without streaming steps: %zu, CPU median %.2f ms, p99 %.2f ms "
                "(%.1fx), longest %.2f ms\n",
                plain.size(), plain[plain.size() / 2], plain[plain.size() * 99 / 100],
                plain[plain.size() * 99 / 100] / std::max(plain[plain.size() / 2], 1e-6),
                plain.back());
        // What the kernel did in those frames, all of them against the dear ones (at or over
        // their p99): page faults and preemptions in the sync and the render, a new core.
        if (!plain.empty()) {
            const double plain_p99 = plain[plain.size() * 99 / 100];
            struct Tally {
                int frames = 0, faulted = 0, preempted = 0, moved = 0, busy = 0;
                long faults = 0;
            } all, dear;
            std::vector<double> untouched;
            for (const Frame& f : frames) {
                if (!f.steps.empty()) continue;
                const long faults = f.faults_sync + f.faults_render;
                const bool preempted = f.preempt_sync + f.preempt_render > 0;
                for (Tally* t : {&all, f.cpu >= plain_p99 ? &dear : nullptr}) {
                    if (!t) continue;
                    ++t->frames;
                    t->faults += faults;
                    t->faulted += faults > 0;
                    t->preempted += preempted;
                    t->moved += f.moved;
                    t->busy += f.workers_busy;
                }
                if (faults == 0 && !preempted && !f.moved) untouched.push_back(f.cpu);
            }
            for (const auto& [what, t] : {std::pair{"all", all}, std::pair{"dear", dear}})
                std::printf(
                    "[bench]   %s %d: %d with page faults in sync or render (%ld faults), %d "
                    "preempted there, %d woke on another core, %d while a batch ran on the "
                    "workers\n",
                    what, t.frames, t.faulted, t.faults, t.preempted, t.moved, t.busy);
            std::sort(untouched.begin(), untouched.end());
            if (!untouched.empty())
                std::printf(
                    "[bench]   of them without faults, preemption or a new core: %zu, CPU "
                    "median %.2f ms, p99 %.2f ms (%.1fx)\n",
                    untouched.size(), untouched[untouched.size() / 2],
                    untouched[untouched.size() * 99 / 100],
                    untouched[untouched.size() * 99 / 100] /
                        std::max(untouched[untouched.size() / 2], 1e-6));
        }
    }
    {
        // The parts of a plain frame: what every frame pays before any streaming step.
        auto median_of = [&](auto part) {
            std::vector<double> v;
            for (const Frame& f : frames)
                v.push_back(part(f));
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        std::printf(
            "[bench] frame CPU parts, medians: process %.3f, sync %.3f, render %.3f ms; "
            "%zu visual nodes at the end\n",
            median_of([](const Frame& f) { return f.cpu_process; }),
            median_of([](const Frame& f) { return f.cpu_sync; }),
            median_of([](const Frame& f) { return f.cpu_render - f.cpu_sync; }),
            frames.back().nodes);
    }
    // What the dearest frames did, and what made each frame over the CPU p99 dear: its largest
    // part, a streaming step by name or the frame's fixed parts.
    auto largest_part = [](const Frame& f) {
        double steps_cpu = 0;
        std::pair<double, std::string> best{0.0, ""};
        for (const auto& e : f.steps) {
            steps_cpu += e.cpu_usec / 1000.0;
            best = std::max(best, {e.cpu_usec / 1000.0, e.name});
        }
        best = std::max(best, {f.cpu_process - steps_cpu, "process, not streaming"});
        best = std::max(best, {f.cpu_sync, "sync"});
        best = std::max(best, {f.cpu_render - f.cpu_sync, "render"});
        best = std::max(best, {f.cpu_free, "freeing nodes"});
        return best;
    };
    std::vector<size_t> by_cpu(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        by_cpu[i] = i;
    std::sort(by_cpu.begin(), by_cpu.end(),
              [&](size_t x, size_t y) { return frames[x].cpu > frames[y].cpu; });
    for (size_t k = 0; k < std::min<size_t>(5, by_cpu.size()); ++k) {
        const Frame& f = frames[by_cpu[k]];
        std::printf("[bench] dear frame %zu: CPU %.2f ms = process %.2f (", by_cpu[k], f.cpu,
                    f.cpu_process);
        for (const auto& e : f.steps)
            std::printf("%s%s %.2f", &e == f.steps.data() ? "" : ", ", e.name.c_str(),
                        e.cpu_usec / 1000.0);
        std::printf(
            "), sync %.2f (%+d nodes), render %.2f, freeing nodes %.2f; faults sync/render "
            "%ld/%ld, preempted %ld/%ld%s\n",
            f.cpu_sync, f.new_nodes, f.cpu_render - f.cpu_sync, f.cpu_free, f.faults_sync,
            f.faults_render, f.preempt_sync, f.preempt_render, f.moved ? ", on another core" : "");
    }
    {
        const double cpu_p99 = cpu[cpu.size() * 99 / 100];
        std::map<std::string, int> why;
        for (const Frame& f : frames)
            if (f.cpu >= cpu_p99) ++why[largest_part(f).second];
        std::printf("[bench] frames at or over the CPU p99, by their largest part:");
        for (const auto& [name, n] : why)
            std::printf(" %s %d;", name.c_str(), n);
        std::printf("\n");
    }
    std::printf("[bench] draw calls mean %.0f, max %d\n", draw_sum / double(frames.size()),
                max_draws);
    const auto upload_max =
        std::max_element(frames.begin(), frames.end(),
                         [](const Frame& x, const Frame& y) { return x.upload < y.upload; });
    std::printf("[bench] longest upload frame %.2f ms\n", upload_max->upload);
    // The steps, longest first: the one on top names the next regression.
    auto print_steps = [](const char* when, const streaming::StepTimes& t) {
        std::printf(
            "[bench] %s: longest streaming step %.2f ms (%s), by CPU time %.2f ms (%s); "
            "by step:",
            when, t.longest_us() / 1000.0, t.longest_name().c_str(), t.longest_cpu_us() / 1000.0,
            t.longest_cpu_name().c_str());
        std::vector<std::pair<std::string, streaming::StepTimes::Step>> v(t.steps().begin(),
                                                                          t.steps().end());
        std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) {
            return x.second.longest_us > y.second.longest_us;
        });
        for (const auto& [name, st] : v)
            std::printf(" %s %.2f/%.2f/%d/%.1f", name.c_str(), st.longest_us / 1000.0,
                        st.longest_cpu_us / 1000.0, st.count, st.total_us / 1000.0);
        std::printf(" (longest ms/longest CPU ms/count/total ms)\n");
    };
    print_steps("first ring and settling", ring_steps);
    print_steps("fly-through", streamer->step_times());
    std::printf("[bench] memory with the first ring %.0f MiB", ram_ring / mib);
    for (size_t i = 0; i < ram_after_lap.size(); ++i)
        std::printf(", after lap %zu %.0f MiB (%.2fx)", i + 1, ram_after_lap[i] / mib,
                    double(ram_after_lap[i]) / double(std::max<uint64_t>(ram_ring, 1)));
    std::printf("\n");
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf(
        "[bench] peak resident %.0f MiB, texture memory %.1f MiB at most, %.1f MiB at "
        "the end (quality %s, budget %.0f MiB)\n",
        double(ru.ru_maxrss) / 1024.0, tex_peak / mib, sc.device->texture_memory_bytes() / mib,
        streamer->quality().c_str(), streaming::TEXTURE_BUDGET_BYTES / mib);
    return 0;
}
