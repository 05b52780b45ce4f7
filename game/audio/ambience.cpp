/*
 * Turns a position and an hour into loudness for the ambience beds. place_of picks the place,
 * ambience_levels gives its targets, and AmbienceMix::update steps the kept levels towards them on
 * each call.
 */
#include "game/audio/ambience.h"

#include <algorithm>

namespace vel {

AmbienceLevels ambience_levels(Place place, double hour) {
    const bool night = hour >= 19.0 || hour < 5.5;
    AmbienceLevels l{};
    switch (place) {
        case Place::City:
            l = {1.0f, 0.0f, 0.1f, 0.0f};
            break;
        case Place::Beach:
            l = {0.25f, 1.0f, 0.0f, 0.0f};
            break;
        case Place::Morro:
            l = {0.2f, 0.0f, 0.9f, 0.0f};
            break;
    }
    if (night) {
        // Fewer cars, no birds, crickets wherever there is green.
        l[0] *= 0.5f;
        l[2] = 0.0f;
        l[3] = place == Place::City ? 0.35f : place == Place::Morro ? 1.0f : 0.5f;
    }
    return l;
}

Place place_of(float height_above_sea, float distance_to_sea) {
    // Height is tested first, so high ground beside the sea is still Morro.
    if (height_above_sea >= 30.0f) return Place::Morro;
    if (distance_to_sea <= 60.0f && height_above_sea < 10.0f) return Place::Beach;
    return Place::City;
}

const AmbienceLevels& AmbienceMix::update(const AmbienceLevels& target, float dt) {
    const float step = std::max(0.0f, dt) / FADE_SECONDS;
    for (int i = 0; i < AMBIENCE_BEDS; i++) {
        float& v = now_[size_t(i)];
        const float t = std::clamp(target[size_t(i)], 0.0f, 1.0f);
        // The min and max stop at the target instead of overshooting; a dt of 0.1 moves a level by
        // at most 0.04.
        v = v < t ? std::min(t, v + step) : std::max(t, v - step);
    }
    return now_;
}

}  // namespace vel
