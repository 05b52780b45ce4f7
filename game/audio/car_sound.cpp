/*
 * Derives an engine speed from the car's motion and drives looping voices with it. CarSound's
 * constructor collects the engine loops in ascending speed; update then computes the rpm, asks mix
 * for each loop's gain and pitch, and scales the gains by loudness. The loop speeds, sounds and
 * voices are parallel vectors, so an index means the same loop in all of them. Voices start on the
 * first update and again after a stop.
 */
#include "game/audio/car_sound.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/audio/sound_table.h"
#include "game/vehicles/drive_rules.h"

namespace vel {
namespace engine_sound {

// Road speed is placed in the gear's band as a fraction f. Higher gears run from 1500 rpm at f = 0
// to 5800 at f = 1, while first starts from zero and relies on the floor, which is 900 to 1500 rpm
// depending on throttle.
float rpm(float kmh, int gear, float throttle) {
    throttle = std::clamp(throttle, 0.0f, 1.0f);
    kmh = std::fabs(kmh);
    // Neutral ignores road speed: full throttle gives 900 + 5300 * 0.6 = 4080 rpm.
    if (gear == 0) return IDLE_RPM + (REDLINE_RPM - IDLE_RPM) * 0.6f * throttle;
    const int g = gear < 0 ? 1 : std::min(gear, int(drive::GEARS.size()) - 1);
    const float lo = drive::GEARS[size_t(g - 1)];
    // A gear's band ends where the next one starts, and fifth runs up to the top speed. Reverse
    // borrows first gear's band.
    const float hi = g < 5 ? drive::GEARS[size_t(g)] : drive::MAX_KMH;
    const float f = std::clamp((kmh - lo) / std::max(1.0f, hi - lo), 0.0f, 1.0f);
    // Pulling away in first the clutch slips: the engine never drops under idle.
    return std::max(IDLE_RPM + 600.0f * throttle,
                    SHIFT_DOWN_RPM * (g == 1 ? f : 1.0f) + (SHIFT_UP_RPM - SHIFT_DOWN_RPM) * f);
}

std::vector<LoopMix> mix(float rpm, std::span<const int> loop_rpms) {
    std::vector<LoopMix> out(loop_rpms.size());
    if (loop_rpms.empty()) return out;
    for (size_t i = 0; i < out.size(); i++)
        out[i].pitch = rpm / float(loop_rpms[i]);
    if (rpm <= float(loop_rpms.front())) {
        out.front().gain = 1.0f;
        return out;
    }
    if (rpm >= float(loop_rpms.back())) {
        out.back().gain = 1.0f;
        return out;
    }
    // The early returns above leave rpm strictly between the first and last loop, so hi stays in
    // range and b > a.
    size_t hi = 1;
    while (hi < loop_rpms.size() && float(loop_rpms[hi]) < rpm)
        ++hi;
    const float a = float(loop_rpms[hi - 1]), b = float(loop_rpms[hi]);
    const float t = (rpm - a) / (b - a);
    // The squares of the two gains add up to 1. Halfway between loops at 1000 and 3000 rpm, both
    // gains are about 0.71 and the pitches are 2 and 0.67.
    out[hi - 1].gain = std::cos(t * 1.5707963f);
    out[hi].gain = std::sin(t * 1.5707963f);
    return out;
}

float loudness(float rpm, float throttle) {
    const float r = std::clamp((rpm - IDLE_RPM) / (REDLINE_RPM - IDLE_RPM), 0.0f, 1.0f);
    return 0.45f + 0.3f * r + 0.25f * std::clamp(throttle, 0.0f, 1.0f);
}

}  // namespace engine_sound

CarSound::CarSound(audio::AudioEngine& engine, const SoundTable& table) : eng_(engine) {
    std::vector<std::pair<int, const SoundEntry*>> loops;
    for (const auto& [name, e] : table.sounds)
        if (name.rfind("engine_", 0) == 0 && e.rpm > 0 && e.loop) loops.push_back({e.rpm, &e});
    // mix expects ascending speeds.
    std::sort(loops.begin(), loops.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [r, e] : loops) {
        loop_rpms_.push_back(r);
        loop_sounds_.push_back(eng_.load(e->files.front()));
        // The last loop wins, so the highest-speed loop's parameters serve all of this car's
        // voices.
        base_ = e->play_params();
    }
    auto load = [&](const char* name) -> audio::SoundId {
        const SoundEntry* e = table.find(name);
        return e ? eng_.load(e->files.front()) : 0;
    };
    gear_sound_ = load("gear_change");
    tyre_sound_ = load("tyre_screech");
    horn_sound_ = load("horn");
}

CarSound::~CarSound() {
    stop();
}

void CarSound::stop() {
    for (audio::VoiceId v : loops_)
        eng_.stop(v);
    // Emptying the list is what makes the next update start the loops again.
    loops_.clear();
    eng_.stop(tyre_);
    eng_.stop(horn_);
    tyre_ = horn_ = 0;
}

void CarSound::update(const State& s) {
    rpm_ = engine_sound::rpm(s.kmh, s.gear, s.throttle);
    if (loops_.empty() && !loop_sounds_.empty()) {
        for (audio::SoundId id : loop_sounds_) {
            audio::PlayParams p = base_;
            p.position = s.position;
            // Started silent; the real gain is set further down in this same call.
            p.gain = 0.0f;
            loops_.push_back(eng_.play(id, p));
        }
    }
    const auto m = engine_sound::mix(rpm_, loop_rpms_);
    const float loud = engine_sound::loudness(rpm_, s.throttle) * base_.gain;
    for (size_t i = 0; i < loops_.size() && i < m.size(); i++) {
        eng_.set_position(loops_[i], s.position);
        eng_.set_gain(loops_[i], m[i].gain * loud);
        eng_.set_pitch(loops_[i], m[i].pitch);
    }
    // Only a change between forward gears sounds, not one through neutral or reverse.
    if (s.gear != last_gear_ && s.gear > 0 && last_gear_ > 0 && gear_sound_) {
        audio::PlayParams p = base_;
        p.loop = false;
        p.position = s.position;
        eng_.play(gear_sound_, p);
    }
    last_gear_ = s.gear;
    // Starts the voice while its condition holds, restarts it if it has ended, and stops it once
    // the condition clears. A sound id of 0 is never played.
    auto hold = [&](audio::VoiceId& v, audio::SoundId id, bool on, bool loop) {
        if (on && !eng_.is_playing(v) && id) {
            audio::PlayParams p = base_;
            p.loop = loop;
            p.position = s.position;
            v = eng_.play(id, p);
        } else if (!on && v) {
            eng_.stop(v);
            v = 0;
        }
        if (v) eng_.set_position(v, s.position);
    };
    hold(tyre_, tyre_sound_, s.skidding, true);
    hold(horn_, horn_sound_, s.horn, true);
}

}  // namespace vel
