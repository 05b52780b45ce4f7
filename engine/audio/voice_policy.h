#pragma once
// Which voices the device mixes when more play than it has sources for. A voice's rank is its
// priority first (a UI click or the music is never pushed out by a far-away footstep), then how
// loud it reaches the listener: its gain times the distance falloff, so among equals the nearest
// and loudest win. Voices left out stay "virtual": they keep their place in time and come back
// when a source frees up. Pure functions, any thread.
#include <cstdint>
#include <span>

namespace vel::audio {

enum class VoicePriority : uint8_t { Low = 0, Normal = 1, High = 2, Critical = 3 };

// OpenAL's inverse-distance-clamped falloff, the one the mixer uses.
float distance_gain(float distance, float ref_distance, float max_distance, float rolloff);

struct VoiceRank {
    VoicePriority priority = VoicePriority::Normal;
    float loudness = 0.0f;  // gain reaching the listener
    uint64_t started = 0;   // start order: among exact ties the older voice keeps its source
};

// Marks in `chosen` (same size as ranks) the at most `limit` voices to mix; voices whose
// loudness is at or below `silent` are never mixed. Returns how many were chosen. Allocates
// nothing; the chosen set is independent of the order of the ranks.
int choose_voices(std::span<const VoiceRank> ranks, int limit, std::span<bool> chosen,
                  float silent = 1e-4f);

}  // namespace vel::audio
