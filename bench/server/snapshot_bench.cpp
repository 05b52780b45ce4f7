// The snapshots of one tick: every receiver's nearest players written as its S_SNAP, for the
// load script's layout (walkers 40 m apart) and for a crowd in one square, at 1000, 2048 and
// 4000 players. Reported per receiver; compare the sizes within a run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "server/snapshot.h"

using namespace vel;
using namespace vel::server;

namespace {

std::vector<SnapSource> layout(int n, bool crowd) {
    std::vector<SnapSource> out;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-40, 40);
    int cols = std::max(1, int(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        float x = crowd ? u(rng) : 180.0f + float(i % cols) * 40 + u(rng) / 2;
        float z = crowd ? u(rng) : 980.0f + float(i / cols) * 40 + u(rng) / 2;
        out.push_back({uint16_t(i + 1), {x, 30, z, uint16_t(i), 1, 0}, x, z});
    }
    return out;
}

void BM_SnapshotTick(benchmark::State& state) {
    auto src = layout(int(state.range(0)), state.range(1) != 0);
    proto::Packet pk;
    std::vector<uint32_t> chosen;
    SnapshotBuilder::Scratch scratch;
    size_t bytes = 0;
    for (auto _ : state) {
        SnapshotBuilder b(src, proto::VIEW_RANGE);
        for (const SnapSource& s : src) {
            b.snapshot(uint16_t(src.size()), s.id, s.x, s.z, proto::MAX_SNAPSHOT, pk, chosen,
                       scratch);
            bytes += pk.size();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_SnapshotTick)
    ->ArgsProduct({{1000, 2048, 4000}, {0, 1}})
    ->ArgNames({"players", "crowd"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
