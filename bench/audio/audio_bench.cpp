// The sound's cost per frame on OpenAL Soft's loopback device (the same mixer the sound card
// thread runs): 32 voices playing (engine loops and footsteps moving around the listener, the
// ambience beds and the radio streamed), the main thread's update plus the mix of one 60 Hz
// frame, beside the baseline of the same device mixing nothing. Also the decoding the worker
// pool does: a whole effect, and one stream chunk. Prints each as a share of a 16.7 ms frame.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/audio/audio_engine.h"
#include "engine/audio/pcm.h"
#include "engine/os/files.h"
#include "tools/soundgen/soundgen.h"

namespace {

constexpr double FRAME_MS = 1000.0 / 60.0;
constexpr int FRAME_SAMPLES = 44100 / 60;

const std::string& sounds() {
    static std::string dir;
    if (dir.empty()) {
        const char* t = std::getenv("TMPDIR");
        dir =
            std::string(t && *t ? t : "/tmp") + "/velmora-bench-sounds-" + std::to_string(getpid());
        vel::soundgen::Options o;
        o.out = dir;
        vel::soundgen::generate(o);
    }
    return dir;
}

void mix(benchmark::State& state, int voices) {
    using namespace vel::audio;
    auto eng = AudioEngine::create({.backend = Backend::Loopback, .max_voices = 32});
    const std::string d = sounds();
    const char* loops[] = {"engine_900",   "engine_2100",    "engine_3600",  "engine_5400",
                           "tyre_screech", "step_asphalt_1", "step_grass_2", "shot_pistol_1"};
    std::vector<SoundId> effects;
    for (const char* n : loops)
        effects.push_back(eng->load(d + "/" + n + ".ogg"));
    std::vector<SoundId> beds;
    for (const char* n : {"amb_traffic", "amb_waves", "amb_birds", "amb_crickets", "radio"})
        beds.push_back(eng->load(d + "/" + n + ".ogg", true));
    eng->finish_loads();
    std::vector<VoiceId> moving;
    const int streamed = voices >= 5 ? 5 : 0;
    for (int i = 0; i < streamed; i++)
        eng->play(beds[size_t(i)],
                  {.bus = Bus::Ambience, .gain = 0.5f, .loop = true, .positional = false});
    for (int i = 0; i < voices - streamed; i++)
        moving.push_back(eng->play(effects[size_t(i) % effects.size()],
                                   {.gain = 0.7f, .loop = true, .position = {float(i), 0, -5}}));
    std::vector<int16_t> out(FRAME_SAMPLES * 2);
    for (int f = 0; f < 30; f++) {  // the streams' first chunks
        eng->update(1.0 / 60);
        eng->render(out.data(), FRAME_SAMPLES);
    }
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        for (size_t i = 0; i < moving.size(); i++) {
            const float a = float(t * 0.7 + double(i));
            eng->set_position(moving[i], {20.0f * std::cos(a), 0, 20.0f * std::sin(a)});
        }
        eng->update(1.0 / 60);
        eng->render(out.data(), FRAME_SAMPLES);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audible"] = eng->stats().audible;
}

void BM_MixFrame(benchmark::State& state) {
    mix(state, int(state.range(0)));
}
BENCHMARK(BM_MixFrame)->Arg(0)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_DecodeEffect(benchmark::State& state) {
    const auto bytes = vel::os::read_file(sounds() + "/shot_rifle_1.ogg");
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(vel::audio::decode_vorbis(*bytes, &error));
    state.counters["seconds_of_sound"] = 0.8;
}
BENCHMARK(BM_DecodeEffect)->Unit(benchmark::kMicrosecond);

void BM_StreamChunk(benchmark::State& state) {
    auto bytes = std::make_shared<const std::string>(*vel::os::read_file(sounds() + "/radio.ogg"));
    std::string error;
    auto s = vel::audio::VorbisStream::open(bytes, &error);
    std::vector<int16_t> buf(8192 * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(s->read(buf.data(), 8192, true));
}
BENCHMARK(BM_StreamChunk)->Unit(benchmark::kMicrosecond);

// Prints the shares of a frame after the table.
class ShareReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const double us = r.GetAdjustedRealTime();  // microseconds (the unit above)
            const std::string name = r.benchmark_name();
            if (name == "BM_MixFrame/0") base_ = us;
            if (name == "BM_MixFrame/32")
                std::printf(
                    "[bench] 32 voices: %.3f ms a frame, %.2f%% of 16.7 ms (empty mixer "
                    "%.3f ms)\n",
                    us / 1000, 100 * us / 1000 / FRAME_MS, base_ / 1000);
            if (name == "BM_DecodeEffect")
                std::printf("[bench] decoding a 0.8 s effect: %.3f ms on a worker\n", us / 1000);
            if (name == "BM_StreamChunk")
                std::printf(
                    "[bench] one 0.19 s stream chunk: %.3f ms on a worker (%.2f%% of its "
                    "playing time)\n",
                    us / 1000, 100 * us / 1000 / (8192.0 / 44.1));
        }
    }

  private:
    double base_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove_all(sounds());
    return 0;
}
