/*
 * Picks the lit cars nearest to a point and packs their lamps into a small float texture for the
 * world shader. headlight_spots filters and sorts the cars and returns two spots for each car it
 * takes; update calls it, writes the result into the texture and publishes the count. The texture
 * is made at the first update that finds a spot and is rewritten in place from then on.
 */
#include "game/vehicles/headlights.h"

#include <algorithm>

#include "game/vehicles/vehicle.h"

namespace vel {

namespace {

// The lamps of the demo car, in its own space (front at -z), and how far the beams dip.
constexpr glm::vec3 LAMPS[2] = {{-0.49f, 0.075f, -2.0f}, {0.49f, 0.075f, -2.0f}};
constexpr float BEAM_DIP = 0.12f;
constexpr glm::vec3 BEAM_COLOUR{1.0f, 0.95f, 0.8f};

}  // namespace

std::vector<HeadlightSpot> headlight_spots(std::span<Vehicle* const> cars, const glm::vec3& from) {
    struct Near {
        float d2;
        const Vehicle* car;
    };
    std::vector<Near> near;
    for (const Vehicle* v : cars) {
        if (!v || !v->lights_on || v->frozen()) continue;
        const glm::vec3 d = v->global_position() - from;
        const float d2 = glm::dot(d, d);
        if (d2 <= HEADLIGHT_REACH * HEADLIGHT_REACH) near.push_back({d2, v});
    }
    std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.d2 < b.d2; });
    std::vector<HeadlightSpot> out;
    for (const Near& n : near) {
        // A car gets both lamps or none: with 4 slots the third car finds 4 + 2 > 4 and the loop
        // ends.
        if (out.size() + 2 > size_t(HEADLIGHT_SLOTS)) break;
        const glm::vec3 dir = glm::normalize(n.car->forward() - BEAM_DIP * n.car->up());
        for (const glm::vec3& lamp : LAMPS)
            out.push_back({n.car->to_world(lamp), dir, 1.0f});
    }
    return out;
}

void HeadlightLights::update(std::span<Vehicle* const> cars, const glm::vec3& from,
                             GlobalShaderInputs* globals) {
    const std::vector<HeadlightSpot> spots = headlight_spots(cars, from);
    if (spots.empty()) {
        // count_ starts at -1, so a first update without spots still writes the zero; later empty
        // ones skip it.
        if (count_ != 0 && globals) globals->set("g_spot_count", 0.0f);
        count_ = 0;
        return;
    }
    if (!texture_) {
        texture_ = Texture::make_float(HEADLIGHT_SLOTS, 3,
                                       std::vector<float>(size_t(HEADLIGHT_SLOTS) * 3 * 4, 0.0f));
        if (globals) globals->set("g_spots", texture_);
    }
    std::vector<float>& px = texture_->edit_float_pixels();
    for (size_t k = 0; k < spots.size(); ++k) {
        const HeadlightSpot& s = spots[k];
        float* pos = &px[k * 4];
        // A row is HEADLIGHT_SLOTS pixels of 4 floats, so slot 1 has its direction at float (4 +
        // 1) * 4 = 20.
        float* dir = &px[(size_t(HEADLIGHT_SLOTS) + k) * 4];
        float* col = &px[(size_t(2 * HEADLIGHT_SLOTS) + k) * 4];
        pos[0] = s.position.x, pos[1] = s.position.y, pos[2] = s.position.z;
        pos[3] = HEADLIGHT_RANGE;
        dir[0] = s.direction.x, dir[1] = s.direction.y, dir[2] = s.direction.z;
        dir[3] = HEADLIGHT_CONE_COS;
        col[0] = BEAM_COLOUR.r * s.strength, col[1] = BEAM_COLOUR.g * s.strength;
        col[2] = BEAM_COLOUR.b * s.strength, col[3] = 1.0f;
    }
    texture_->mark_changed();
    count_ = int(spots.size());
    if (globals) globals->set("g_spot_count", float(count_));
}

}  // namespace vel
