// What OpenAL Soft's loopback device really mixes, measured on the rendered samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/audio/audio_engine.h"
#include "engine/audio/pcm.h"
#include "tests/engine/audio/tone.h"

namespace vel::audio {
namespace {

constexpr int RATE = 44100;
constexpr double FRAME = 1.0 / 60.0;
constexpr int FRAME_SAMPLES = RATE / 60;  // 735

std::unique_ptr<AudioEngine> loopback(int voices = 32) {
    return AudioEngine::create({.backend = Backend::Loopback, .max_voices = voices});
}

// Renders seconds of sound in frames, calling between(t) before each frame; returns the left
// and right channels' mean (mono).
std::vector<float> run(AudioEngine& eng, double seconds, const std::function<void(double)>& between,
                       std::vector<int16_t>* stereo = nullptr) {
    std::vector<float> mono;
    std::vector<int16_t> buf(FRAME_SAMPLES * 2);
    for (int f = 0; f < int(seconds / FRAME); f++) {
        if (between) between(f * FRAME);
        eng.update(FRAME);
        eng.render(buf.data(), FRAME_SAMPLES);
        for (int i = 0; i < FRAME_SAMPLES; i++)
            mono.push_back((float(buf[size_t(2 * i)]) + float(buf[size_t(2 * i + 1)])) / 65536.0f);
        if (stereo) stereo->insert(stereo->end(), buf.begin(), buf.end());
    }
    return mono;
}

double rms(const std::vector<float>& s, size_t from, size_t n) {
    double acc = 0;
    for (size_t i = from; i < from + n && i < s.size(); i++)
        acc += double(s[i]) * s[i];
    return std::sqrt(acc / double(n));
}

// The tone's frequency from upward zero crossings over a window.
double frequency(const std::vector<float>& s, size_t from, size_t n) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < from + n && i < s.size(); i++)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * double(RATE) / double(last - first) : 0.0;
}

TEST(Mix, LoopbackOpens) {
    auto eng = loopback();
    ASSERT_EQ(eng->backend(), Backend::Loopback);
    EXPECT_EQ(eng->sample_rate(), 44100);
    EXPECT_EQ(eng->max_voices(), 32);
}

TEST(Mix, CarPassingTheListenerRisesFallsAndDropsInPitch) {
    // A 440 Hz engine tone drives along x at 20 m/s, 5 m in front of the listener, from 60 m on
    // the left to 60 m on the right (6 s): loudest as it passes, higher while it comes, lower
    // once it has gone by.
    auto eng = loopback();
    const SoundId car = eng->load(test::write_tone("car_tone.ogg", 440, 1.0));
    eng->finish_loads();
    const VoiceId v = eng->play(car, {.priority = VoicePriority::High,
                                      .loop = true,
                                      .position = {-60, 0, -5},
                                      .ref_distance = 5.0f,
                                      .max_distance = 500.0f});
    ASSERT_NE(v, 0u);
    std::vector<int16_t> stereo;
    const auto mono = run(
        *eng, 6.0,
        [&](double t) {
            eng->set_position(v, {float(-60 + 20 * t), 0, -5});
        },
        &stereo);
    std::string error;
    ASSERT_TRUE(write_wav(test::scratch_file("car_pass.wav"), stereo.data(), stereo.size() / 2, 2,
                          RATE, &error))
        << error;

    // Loudness in half-second windows: rising to the middle, falling after it.
    std::vector<double> loud;
    for (size_t w = 0; w + RATE / 2 <= mono.size(); w += RATE / 2)
        loud.push_back(rms(mono, w, RATE / 2));
    ASSERT_EQ(loud.size(), 12u);
    for (size_t i = 1; i < 6; i++)
        EXPECT_GT(loud[i], loud[i - 1]) << "window " << i;
    for (size_t i = 7; i < 12; i++)
        EXPECT_LT(loud[i], loud[i - 1]) << "window " << i;
    EXPECT_GT(loud[5], 4 * loud[0]);

    // Doppler: 440 * 343.3 / (343.3 - 20 cos a) coming, / (343.3 + 20 cos a) going; at 40 m
    // the cosine is ~0.99: ~467 Hz and ~416 Hz.
    const double coming = frequency(mono, RATE / 2, RATE / 2);
    const double going = frequency(mono, 5 * RATE, RATE / 2);
    EXPECT_NEAR(coming, 467.0, 4.0);
    EXPECT_NEAR(going, 416.0, 4.0);

    // Left to right: the left channel leads at the start, the right at the end.
    auto side = [&](size_t from, int ch) {
        double acc = 0;
        for (size_t i = from; i < from + RATE / 2; i++)
            acc += std::fabs(stereo[2 * i + size_t(ch)]);
        return acc;
    };
    EXPECT_GT(side(RATE / 2, 0), 1.5 * side(RATE / 2, 1));
    EXPECT_GT(side(5 * RATE, 1), 1.5 * side(5 * RATE, 0));
}

TEST(Mix, BusesMasterAndPause) {
    auto eng = loopback();
    const SoundId s = eng->load(test::write_tone("bed.ogg", 441, 1.0));
    eng->finish_loads();
    eng->play(s, {.bus = Bus::Ambience, .loop = true, .positional = false});
    const auto full = run(*eng, 0.5, {});
    eng->set_bus_gain(Bus::Ambience, 0.5f);
    const auto half = run(*eng, 0.5, {});
    eng->set_master_gain(0.5f);
    const auto quarter = run(*eng, 0.5, {});
    eng->set_bus_gain(Bus::Effects, 0.0f);  // another bus: no change
    const auto still = run(*eng, 0.5, {});
    eng->set_paused(true);
    const auto paused = run(*eng, 0.5, {});
    eng->set_paused(false);
    const auto back = run(*eng, 0.5, {});
    const size_t w = RATE / 4, at = RATE / 8;  // skip the gain ramp at each change
    const double r = rms(full, at, w);
    EXPECT_GT(r, 0.1);
    EXPECT_NEAR(rms(half, at, w) / r, 0.5, 0.02);
    EXPECT_NEAR(rms(quarter, at, w) / r, 0.25, 0.02);
    EXPECT_NEAR(rms(still, at, w) / r, 0.25, 0.02);
    EXPECT_LT(rms(paused, at, w), 0.001);
    EXPECT_NEAR(rms(back, at, w) / r, 0.25, 0.02);
}

TEST(Mix, ThirtyTwoNearestOfFortyAreMixed) {
    auto eng = loopback(32);
    const SoundId s = eng->load(test::write_tone("many.ogg", 300, 1.0));
    eng->finish_loads();
    std::vector<VoiceId> v;
    for (int i = 0; i < 40; i++)
        v.push_back(eng->play(s, {.loop = true, .position = {0, 0, -float(i + 1)}}));
    const VoiceId click = eng->play(s, {.bus = Bus::Ui,
                                        .priority = VoicePriority::Critical,
                                        .gain = 0.05f,
                                        .loop = true,
                                        .positional = false});
    run(*eng, 0.1, {});
    EXPECT_EQ(eng->stats().audible, 32);
    EXPECT_TRUE(eng->is_audible(click));
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(eng->is_audible(v[size_t(i)]), i < 31) << i;
    // The nearest moves away behind all the others: it loses its source, the 32nd gets one.
    eng->set_position(v[0], {0, 0, -100});
    run(*eng, 0.1, {});
    EXPECT_FALSE(eng->is_audible(v[0]));
    EXPECT_TRUE(eng->is_audible(v[31]));
    EXPECT_TRUE(eng->is_playing(v[0]));  // virtual, not stopped
}

TEST(Mix, FirstPlayStartsOnceDecodedWithoutWaiting) {
    // play() right after load(): the frame goes on; the voice sounds once the pool decoded it.
    auto eng = loopback();
    const SoundId s = eng->load(test::write_tone("first.ogg", 441, 0.5));
    const VoiceId v = eng->play(s, {.positional = false});
    ASSERT_NE(v, 0u);
    std::vector<int16_t> buf(FRAME_SAMPLES * 2);
    bool heard = false;
    // Frames go on without waiting for the pool; on a busy machine its decode may take longer
    // than a burst of frames, so the frames are paced and bounded by the wall clock.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!heard && std::chrono::steady_clock::now() < give_up) {
        eng->update(FRAME);
        eng->render(buf.data(), FRAME_SAMPLES);
        for (int16_t x : buf)
            heard = heard || std::abs(x) > 1000;
        if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(heard);
}

TEST(Mix, StreamedBedPlaysOnAndLoops) {
    auto eng = loopback();
    const SoundId s = eng->load(test::write_tone("stream.ogg", 441, 0.3), true);
    eng->finish_loads();
    const VoiceId v = eng->play(s, {.bus = Bus::Music, .loop = true, .positional = false});
    const auto out = run(*eng, 2.0, {});
    EXPECT_TRUE(eng->is_playing(v));
    // Sound throughout (after the first chunks are decoded), at the tone's pitch.
    for (size_t w = RATE / 4; w + RATE / 4 <= out.size(); w += RATE / 4)
        EXPECT_GT(rms(out, w, RATE / 4), 0.1) << "window at " << w;
    EXPECT_NEAR(frequency(out, RATE, RATE / 2), 441.0, 2.0);
    // A stream that does not loop ends by itself.
    eng->stop(v);
    const VoiceId once = eng->play(s, {.bus = Bus::Music, .positional = false});
    run(*eng, 1.0, {});
    EXPECT_FALSE(eng->is_playing(once));
}

}  // namespace
}  // namespace vel::audio
