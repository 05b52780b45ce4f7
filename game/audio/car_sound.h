#pragma once
// The car's sound: the engine speed from road speed, gear and throttle, the engine loops
// crossfaded and pitched to it, the gear change, tyres and horn. The engine rules are pure
// functions; CarSound plays them through the mixer for one car. Main thread.
#include <array>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/audio/audio_engine.h"

namespace vel {

struct SoundTable;

namespace engine_sound {

inline constexpr float IDLE_RPM = 900.0f;
inline constexpr float SHIFT_DOWN_RPM = 1500.0f;  // each gear starts here
inline constexpr float SHIFT_UP_RPM = 5800.0f;    // and ends here
inline constexpr float REDLINE_RPM = 6200.0f;

// Engine speed for a road speed, the displayed gear (-1 reverse, 0 neutral, 1..5) and the
// throttle 0..1, over the car's gear bands (km/h where each gear starts).
float rpm(float kmh, int gear, float throttle);

struct LoopMix {
    float gain = 0.0f;   // share of this loop in the engine sound
    float pitch = 1.0f;  // playback rate: the engine speed over the loop's recorded speed
};
// How the engine loops, recorded at loop_rpms (ascending), play at an engine speed: the two
// loops around it share the sound with equal power, each pitched to the engine speed; below the
// first or above the last only that one plays.
std::vector<LoopMix> mix(float rpm, std::span<const int> loop_rpms);
// Overall loudness: idle purr to full load.
float loudness(float rpm, float throttle);

}  // namespace engine_sound

// One car's engine, tyres and horn, following a position.
class CarSound {
  public:
    // Plays nothing when the table has no engine loops.
    CarSound(audio::AudioEngine& engine, const SoundTable& table);
    ~CarSound();
    CarSound(const CarSound&) = delete;
    CarSound& operator=(const CarSound&) = delete;

    struct State {
        glm::vec3 position{0.0f};
        float kmh = 0.0f;
        int gear = 0;
        float throttle = 0.0f;
        bool skidding = false;
        bool horn = false;
    };
    void update(const State& s);
    void stop();
    float rpm() const { return rpm_; }
    const std::vector<audio::VoiceId>& loop_voices() const { return loops_; }

  private:
    audio::AudioEngine& eng_;
    std::vector<int> loop_rpms_;
    std::vector<audio::SoundId> loop_sounds_;
    std::vector<audio::VoiceId> loops_;
    audio::PlayParams base_;
    audio::SoundId gear_sound_ = 0, tyre_sound_ = 0, horn_sound_ = 0;
    audio::VoiceId tyre_ = 0, horn_ = 0;
    int last_gear_ = 0;
    float rpm_ = engine_sound::IDLE_RPM;
};

}  // namespace vel
