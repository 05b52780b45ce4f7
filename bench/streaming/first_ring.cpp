// First-ring benchmark: the world streamer at the city's spawn on the null render device, with
// its decode threads, until the first ring is loaded ("initial_loaded") and until every nearby
// cell is loaded. It reports both times and the rate at which the streamer got through the
// model, reduced-index and texture files it read, against reading exactly those files raw in
// the same run: streaming is disk-bound when the two rates are close.
//
//   bench_first_ring [--low|--high] [--cold] [--no-texture-cache]
// --cold drops the page cache (root only) before streaming and again before the raw read;
// --no-texture-cache decodes every PNG instead of reading the per-user texture cache.
// The city is the one AssetPath finds (e.g. VELMORA_RES_DIR=build/release/bin/res/).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/streaming/stream_scene.h"
#include "engine/core/args.h"
#include "engine/core/flags.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/os/device.h"
#include "engine/os/files.h"
#include "game/core/asset_path.h"
#include "game/streaming/world_streamer.h"

using namespace vel;
using bench::clock_type;
using bench::ms_since;

namespace {

bool drop_page_cache() {
    ::sync();
    FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!f) return false;
    const bool ok = std::fputs("3\n", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool low = false, high = false, cold = false, no_texture_cache = false;
    Flags flags("bench_first_ring",
                "time to the first streamed ring at the spawn, against raw reads");
    flags.toggle("--low", &low, "the low quality tier");
    flags.toggle("--high", &high, "the high quality tier");
    flags.toggle("--cold", &cold, "drop the page cache first (root only)");
    flags.toggle("--no-texture-cache", &no_texture_cache,
                 "decode every PNG instead of reading the texture cache");
    if (auto rc = flags.parse(argc, argv)) return *rc;
    Args::set(argc, argv);  // the quality tier is read from the arguments
    os::return_freed_memory_promptly();
    if (!AssetPath::available()) {
        warnf("bench_first_ring: no city under {}", AssetPath::root());
        return 1;
    }
    if (cold && !drop_page_cache()) {
        warnf("bench_first_ring: cannot drop the page cache (needs root); warm");
        cold = false;
    }

    bench::StreamScene sc;
    streaming::WorldStreamer* streamer = sc.streamer;
    streamer->model_cache().log_reads(true);

    const auto start = clock_type::now();
    streamer->setup(sc.probe, bench::quality_options());
    if (no_texture_cache) streamer->model_cache().set_texture_cache("");
    const Json& spawn = json_at(streamer->tables().world, "spawn");
    if (spawn.is_array() && spawn.size() >= 3 && spawn[0].is_number() && spawn[2].is_number())
        sc.probe->set_position({spawn[0].get<float>(), 40.0f, spawn[2].get<float>()});
    sc.run_until([&] { return sc.first_ring; }, start, 60000.0);
    const double ring_ms = ms_since(start);
    sc.run_until([&] { return !sc.streaming(); }, start, 60000.0);
    const double nearby_ms = ms_since(start);
    const uint64_t streamed = streamer->model_cache().bytes_read();
    const std::vector<streaming::ModelCache::CounterValue> counters =
        streamer->model_cache().counters();
    const std::string report = streamer->prof_report();
    const std::vector<std::string> files = streamer->model_cache().take_read_log();

    // The same files, read raw in the same order.
    if (cold) drop_page_cache();
    const auto raw_start = clock_type::now();
    uint64_t raw = 0;
    for (const std::string& rel : files)  // texture cache files are logged by full path
        if (auto bytes =
                os::read_file(rel.starts_with('/') ? rel : AssetPath::p(rel), uint64_t(1) << 30))
            raw += bytes->size();
    const double raw_ms = ms_since(raw_start);

    const double mib = 1024.0 * 1024.0;
    const double stream_rate = streamed / mib / (nearby_ms / 1000.0);
    const double raw_rate = raw / mib / (std::max(raw_ms, 1e-3) / 1000.0);
    std::printf("[bench] quality=%s threads=%d page cache %s, texture cache %s\n",
                streamer->quality().c_str(), streamer->decode_threads(), cold ? "cold" : "warm",
                streamer->model_cache().texture_cache().empty() ? "off" : "on");
    std::printf("[bench] initial_loaded %.0f ms, all nearby cells loaded %.0f ms\n", ring_ms,
                nearby_ms);
    std::printf(
        "[bench] %zu files, %.1f MiB: streamed at %.0f MiB/s, raw read %.0f MiB/s in "
        "%.0f ms (streaming takes %.1fx the raw read)\n",
        files.size(), streamed / mib, stream_rate, raw_rate, raw_ms,
        nearby_ms / std::max(raw_ms, 1e-3));
    // The worker time the counters add up, working and waiting apart.
    double work_ms = 0, wait_ms = 0;
    for (size_t i = 0; i < counters.size(); ++i)
        (i < streaming::PROF_WORK_COUNTERS ? work_ms : wait_ms) += counters[i].usec / 1000.0;
    std::printf(
        "[bench] worker time %.0f ms working, %.0f ms waiting (%s): %.0f MiB per "
        "worker-second\n",
        work_ms, wait_ms, report.c_str(), streamed / mib / (std::max(work_ms, 1e-3) / 1000.0));
    const streaming::WorldStreamer::FirstRing& fr = streamer->first_ring();
    std::printf(
        "[bench] main thread: %d frames to the first ring, %.1f ms of streaming steps "
        "(%.1f ms in the longest frame), longest step %.2f ms (%s)\n",
        fr.frames, fr.main_ms, fr.longest_frame_ms, streamer->step_times().longest_us() / 1000.0,
        streamer->step_times().longest_name().c_str());
    return 0;
}
