#include "engine/audio/voice_policy.h"

#include <algorithm>

namespace vel::audio {

float distance_gain(float distance, float ref_distance, float max_distance, float rolloff) {
    if (ref_distance <= 0.0f) return 1.0f;
    const float d = std::clamp(distance, ref_distance, std::max(ref_distance, max_distance));
    return ref_distance / (ref_distance + rolloff * (d - ref_distance));
}

namespace {
// True when a outranks b.
bool outranks(const VoiceRank& a, const VoiceRank& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    if (a.loudness != b.loudness) return a.loudness > b.loudness;
    return a.started < b.started;
}
}  // namespace

int choose_voices(std::span<const VoiceRank> ranks, int limit, std::span<bool> chosen,
                  float silent) {
    const size_t n = std::min(ranks.size(), chosen.size());
    // A voice is mixed when fewer than `limit` audible voices outrank it. Quadratic, but the
    // voice table is small (a few hundred at most) and this needs no scratch memory.
    int count = 0;
    for (size_t i = 0; i < n; i++) {
        chosen[i] = false;
        if (ranks[i].loudness <= silent || limit <= 0) continue;
        int above = 0;
        for (size_t j = 0; j < n && above < limit; j++)
            if (j != i && ranks[j].loudness > silent && outranks(ranks[j], ranks[i])) ++above;
        if (above < limit) {
            chosen[i] = true;
            ++count;
        }
    }
    return count;
}

}  // namespace vel::audio
