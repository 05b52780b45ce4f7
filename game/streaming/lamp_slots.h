#pragma once
// The street lamps that light the ground at night: the eight lamps nearest the player, passed
// to every shader as the global inputs "g_lamps" (an 8 x 2 float RGBA texture: row 0 holds
// x, y, z and the range 24 m of slot k in pixel k, row 1 its colour) and "g_lamp_count" (the
// number of filled slots, 0 to 8). Slots beyond the count keep their old content. Main thread.
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace vel::streaming {

inline constexpr int LAMP_SLOTS = 8;
inline constexpr float LAMP_RANGE = 24.0f;
// Lamps farther than this (in three dimensions) are never passed.
inline constexpr float LAMP_REACH = 120.0f;
// Below this night amount the lamps are off.
inline constexpr float LAMP_NIGHT_MIN = 0.02f;

struct Lamp {
    glm::vec3 position{0.0f};
    glm::vec3 color{1.0f};
};

// Indices of the lamps closer than LAMP_REACH to p, nearest first, at most LAMP_SLOTS.
std::vector<size_t> nearest_lamps(std::span<const Lamp> lamps, const glm::vec3& p);

class LampSlots {
  public:
    // The inputs are published into `globals` (null: kept here only, for tests and tools).
    explicit LampSlots(GlobalShaderInputs* globals = nullptr) : globals_(globals) {}

    void set_lamps(std::vector<Lamp> lamps) { lamps_ = std::move(lamps); }
    const std::vector<Lamp>& lamps() const { return lamps_; }

    // Refills the slots around p. Nothing without lamps; while night < LAMP_NIGHT_MIN only the
    // count goes to 0. The texture is made on the first night-time update.
    void update(const glm::vec3& p, float night);

    int count() const { return count_; }
    const TextureRef& texture() const { return texture_; }

  private:
    GlobalShaderInputs* globals_;
    std::vector<Lamp> lamps_;
    TextureRef texture_;
    int count_ = 0;
};

}  // namespace vel::streaming
