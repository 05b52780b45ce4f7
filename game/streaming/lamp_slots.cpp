/*
 * Picks the street lamps around a point and writes them into the texture and count that shaders
 * read. LampSlots::update takes indices from nearest_lamps, copies those lamps into the pixels,
 * then publishes the count. The texture goes to the globals once, when it is made; later updates
 * edit its pixels in place and mark it changed.
 */
#include "game/streaming/lamp_slots.h"

#include <algorithm>

#include <glm/geometric.hpp>

namespace vel::streaming {

std::vector<size_t> nearest_lamps(std::span<const Lamp> lamps, const glm::vec3& p) {
    struct Near {
        float d2;
        size_t i;
    };
    std::vector<Near> near;
    for (size_t i = 0; i < lamps.size(); ++i) {
        const glm::vec3 d = lamps[i].position - p;
        const float d2 = glm::dot(d, d);
        if (d2 < LAMP_REACH * LAMP_REACH) near.push_back({d2, i});
    }
    // Only the kept front is sorted: with 30 lamps in reach and 8 slots, the order of the other 22
    // does not matter.
    const size_t keep = std::min(near.size(), size_t(LAMP_SLOTS));
    std::partial_sort(near.begin(), near.begin() + std::ptrdiff_t(keep), near.end(),
                      [](const Near& a, const Near& b) { return a.d2 < b.d2; });
    std::vector<size_t> out;
    out.reserve(keep);
    for (size_t k = 0; k < keep; ++k)
        out.push_back(near[k].i);
    return out;
}

void LampSlots::update(const glm::vec3& p, float night) {
    if (lamps_.empty()) return;
    if (night < LAMP_NIGHT_MIN) {
        count_ = 0;
        if (globals_) globals_->set("g_lamp_count", 0.0f);
        return;
    }
    if (!texture_) {
        texture_ = Texture::make_float(LAMP_SLOTS, 2,
                                       std::vector<float>(size_t(LAMP_SLOTS) * 2 * 4, 0.0f));
        if (globals_) globals_->set("g_lamps", texture_);
    }
    const std::vector<size_t> slots = nearest_lamps(lamps_, p);
    std::vector<float>& px = texture_->edit_float_pixels();
    for (size_t k = 0; k < slots.size(); ++k) {
        const Lamp& lamp = lamps_[slots[k]];
        float* pos = &px[k * 4];
        // Row 1 starts LAMP_SLOTS pixels in: slot 2 has its position at float 8 and its colour at
        // float (8 + 2) * 4 = 40.
        float* col = &px[(size_t(LAMP_SLOTS) + k) * 4];
        pos[0] = lamp.position.x;
        pos[1] = lamp.position.y;
        pos[2] = lamp.position.z;
        pos[3] = LAMP_RANGE;
        col[0] = lamp.color.r;
        col[1] = lamp.color.g;
        col[2] = lamp.color.b;
        col[3] = 1.0f;
    }
    texture_->mark_changed();
    count_ = int(slots.size());
    if (globals_) globals_->set("g_lamp_count", float(count_));
}

}  // namespace vel::streaming
