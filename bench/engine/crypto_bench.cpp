// Throughput of the digest and inflate paths the pack downloader uses, each beside a baseline
// measured on the same bytes in the same run: the system's sha256sum for SHA-256, zlib's own
// uncompress() for inflation. Prints the time ratios at the end (below 1 means faster than the
// baseline).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "engine/crypto/inflate.h"
#include "engine/crypto/sha256.h"
#include "engine/os/files.h"

// Builds its inputs on first use, keeps them in function-local statics, and feeds the same bytes
// to each measured path and to its baseline. One buffer is hashed in memory and also written to a
// scratch file, which the file hash and the child process both read; a second is deflated once and
// inflated by both decoders. The reporter collects wall times as the benchmarks finish, so the
// ratios can be printed only after the run.
extern char** environ;

namespace {

// The scratch file holds exactly this many bytes, which is why the file benchmarks can compute
// their rate from it.
constexpr size_t HASH_BYTES = 32u << 20;
constexpr size_t PLAIN_BYTES = 16u << 20;

// Bytes that look like game data: runs and repeats with noise, so deflate has work to do.
const std::vector<uint8_t>& sample(size_t n) {
    // Map nodes don't move on insertion, so a reference handed out for one size stays valid when
    // another is added.
    static std::map<size_t, std::vector<uint8_t>> cache;
    auto& v = cache[n];
    if (v.empty()) {
        v.resize(n);
        // The fixed seed gives the same bytes in every run. In each group of 64, the first 40 hold
        // i / 97 cut to 8 bits and the rest are noise: byte 970 is 10 into its group and holds 10.
        std::mt19937 rng(42);
        for (size_t i = 0; i < n; ++i)
            v[i] = (i % 64 < 40) ? uint8_t(i / 97) : uint8_t(rng());
    }
    return v;
}

const std::string& sample_file() {
    static std::string path;
    if (path.empty()) {
        const char* t = std::getenv("TMPDIR");
        // The process id keeps two simultaneous runs from sharing a file.
        path = std::string(t && *t ? t : "/tmp") + "/velmora-bench-" + std::to_string(getpid()) +
               ".bin";
        const auto& v = sample(HASH_BYTES);
        if (!vel::os::write_file(
                path, std::string_view(reinterpret_cast<const char*>(v.data()), v.size())))
            std::abort();  // the scratch folder must be writable
    }
    return path;
}

const std::vector<uint8_t>& compressed() {
    static std::vector<uint8_t> z;
    if (z.empty()) {
        const auto& plain = sample(PLAIN_BYTES);
        // compress2 reads the capacity from n and leaves the real length there, so the buffer
        // starts at the worst case and is then cut to the stream.
        uLongf n = compressBound(uLong(plain.size()));
        z.resize(n);
        compress2(z.data(), &n, plain.data(), uLong(plain.size()), 6);
        z.resize(n);
    }
    return z;
}

void BM_Sha256_Memory(benchmark::State& state) {
    const auto& data = sample(HASH_BYTES);
    for (auto _ : state) {
        vel::Sha256 h;
        h.update(data);
        benchmark::DoNotOptimize(h.finish());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_Sha256_File(benchmark::State& state) {
    const std::string& path = sample_file();
    for (auto _ : state)
        benchmark::DoNotOptimize(vel::sha256_file_hex(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HASH_BYTES));
}

void BM_Sha256_Baseline_sha256sum(benchmark::State& state) {
    const std::string& path = sample_file();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptor 1 of the child goes to /dev/null, or its digest lines would mix with the report.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::string file = path;
    char prog[] = "sha256sum";
    char* argv[] = {prog, file.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        // Failure comes back as a nonzero error number. The break still reaches the destroy call,
        // and the reporter drops the failed run.
        if (posix_spawnp(&pid, prog, &fa, nullptr, argv, environ) != 0) {
            state.SkipWithError("sha256sum not available");
            break;
        }
        int status = 0;
        // Waiting inside the loop puts the whole life of the process, start-up included, into the
        // measured time.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sha256sum failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&fa);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HASH_BYTES));
}

void BM_Inflate_Exact(benchmark::State& state) {
    const auto& z = compressed();
    std::vector<uint8_t> out(PLAIN_BYTES);
    for (auto _ : state) {
        if (!vel::inflate_zlib_into(z, out)) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PLAIN_BYTES));
}

void BM_Inflate_Baseline_uncompress(benchmark::State& state) {
    const auto& z = compressed();
    std::vector<uint8_t> out(PLAIN_BYTES);
    for (auto _ : state) {
        // uncompress takes the capacity in n and overwrites it with the length, so it is set again
        // each time.
        uLongf n = uLongf(out.size());
        if (uncompress(out.data(), &n, z.data(), uLong(z.size())) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PLAIN_BYTES));
}

BENCHMARK(BM_Sha256_Memory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256_File)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time matters here: the hashing runs in a child, whose CPU time isn't charged to this
// process.
BENCHMARK(BM_Sha256_Baseline_sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate_Exact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate_Baseline_uncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the console output and remembers each benchmark's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates and failed runs are left out, and with repetitions the last one wins. The
        // times are in each run's own unit, so benchmarks compared by ratio() must share one.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void ratio(const char* what, const std::string& ours, const std::string& base) const {
        // Names carry suffixes such as "/real_time".
        auto find = [&](const std::string& name) {
            // This is the first key not below name; the prefix test then rejects an unrelated
            // neighbour.
            auto it = times.lower_bound(name);
            return it != times.end() && it->first.rfind(name, 0) == 0 ? it : times.end();
        };
        auto a = find(ours), b = find(base);
        if (a == times.end() || b == times.end() || b->second <= 0) {
            std::printf("[bench] %s: baseline missing\n", what);
            return;
        }
        // 30 ms against 40 ms prints 0.750.
        std::printf("[bench] %s: %.3f x the baseline's time\n", what, a->second / b->second);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("sha256 in memory vs sha256sum", "BM_Sha256_Memory",
                   "BM_Sha256_Baseline_sha256sum");
    reporter.ratio("sha256 of the file vs sha256sum", "BM_Sha256_File",
                   "BM_Sha256_Baseline_sha256sum");
    reporter.ratio("exact-size inflate vs zlib uncompress", "BM_Inflate_Exact",
                   "BM_Inflate_Baseline_uncompress");
    if (!sample_file().empty()) std::remove(sample_file().c_str());
    benchmark::Shutdown();
    return 0;
}
