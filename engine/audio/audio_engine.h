#pragma once
// The mixer: sounds loaded by path, voices playing them on buses, one listener, a voice limit.
//
// Backends: Device mixes to the sound card through OpenAL Soft (its own mixing thread, which
// never calls into this code); Loopback is OpenAL Soft's loopback device, mixed only when
// render() asks (tests, benchmarks, recording a WAV); Null mixes nothing but keeps every voice's
// time, so the game behaves the same on a server, in CI and in headless runs. create() falls back
// to Null, with one log line, when the device cannot be opened.
//
// Loading never blocks: load() returns an id at once and the file is read and decoded on the
// worker pool (short effects whole, cached decoded for every later play; music and ambience are
// streamed, each chunk decoded on the pool too). A voice started before its sound is ready starts
// when it is; a sound that is missing or broken logs one "[audio]" line and its voices end
// silently. Each update() the voices are ranked (voice_policy.h) and at most max_voices get an
// OpenAL source; the rest run virtually.
//
// Main thread only, except that decoding runs on the pool. The pool must outlive the engine;
// the destructor waits for the engine's jobs.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/voice_policy.h"
#include "engine/core/transform.h"

namespace vel {
class WorkerPool;
}

namespace vel::audio {

enum class Backend : uint8_t { Null, Device, Loopback };
enum class Bus : uint8_t { Effects = 0, Ambience = 1, Music = 2, Ui = 3 };
inline constexpr int BUS_COUNT = 4;

struct Options {
    Backend backend = Backend::Device;
    int max_voices = 32;    // OpenAL sources mixed at once
    int max_tracked = 256;  // voices kept (audible or virtual); play() refuses past this
    int loopback_rate = 44100;
    WorkerPool* pool = nullptr;  // null: WorkerPool::shared()
};

using SoundId = uint32_t;  // 0: none
using VoiceId = uint64_t;  // 0: none

struct PlayParams {
    Bus bus = Bus::Effects;
    VoicePriority priority = VoicePriority::Normal;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    // Positional voices are placed in the world; others (music, ambience beds, UI) sit on the
    // listener.
    bool positional = true;
    glm::vec3 position{0.0f};
    float ref_distance = 4.0f;  // full loudness within this distance (metres)
    float max_distance = 150.0f;
    float rolloff = 1.0f;
};

struct Stats {
    int voices = 0;   // tracked voices
    int audible = 0;  // voices with a source this update
    int sounds_ready = 0, sounds_failed = 0, loads_pending = 0;
    int streams = 0;
};

class AudioEngine {
  public:
    static std::unique_ptr<AudioEngine> create(const Options& options);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    Backend backend() const;
    int max_voices() const;
    int sample_rate() const;  // the loopback's rate (0 for the other backends)

    // Starts loading a sound file (the same path again returns the same id). stream: decode
    // while playing (music, ambience beds) instead of once, whole.
    SoundId load(const std::string& path, bool stream = false);
    bool is_ready(SoundId id) const;
    bool has_failed(SoundId id) const;
    // Seconds of a ready, non-streamed sound (0 otherwise).
    double duration(SoundId id) const;
    // Blocks until every load started so far is decoded or failed (tests and loading screens;
    // never needed for playing).
    void finish_loads();

    // Returns 0 when the sound id is unknown or the voice table is full.
    VoiceId play(SoundId sound, const PlayParams& params);
    void stop(VoiceId voice);
    void stop_all();
    bool is_playing(VoiceId voice) const;  // tracked and not finished
    bool is_audible(VoiceId voice) const;  // holds a source after the last update
    void set_position(VoiceId voice, const glm::vec3& p);
    void set_gain(VoiceId voice, float gain);
    void set_pitch(VoiceId voice, float pitch);

    // The listener (the camera): -z of the basis is forward, +y up.
    void set_listener(const Transform3D& t);
    void set_bus_gain(Bus bus, float gain);
    void set_master_gain(float gain);
    float bus_gain(Bus bus) const;
    float master_gain() const;
    // Holds every voice (the app went to the background) or lets them go on.
    void set_paused(bool paused);
    bool paused() const;
    // Doppler strength (OpenAL's doppler factor; 0 switches it off).
    void set_doppler(float factor);

    // Once per frame: takes finished loads, ranks the voices and hands out sources, moves the
    // listener and the voices' velocities (for Doppler) by dt, refills streams.
    void update(double dt);

    // Loopback only: mixes `frames` frames of interleaved 16-bit stereo into out. False on the
    // other backends.
    bool render(int16_t* out, int frames);

    Stats stats() const;

    struct Impl;

  private:
    explicit AudioEngine(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vel::audio
