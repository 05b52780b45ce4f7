#pragma once
// The light cars throw on the road: the headlights of the lit cars nearest to a point become
// spot lights of the world shader, the global inputs "g_spots" (a HEADLIGHT_SLOTS x 3 float
// RGBA texture: row 0 holds x, y, z and the range of slot k in pixel k, row 1 the direction and
// the cosine of the cone's half angle, row 2 the colour times the strength) and "g_spot_count".
// Main thread only.
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace vel {

class Vehicle;

inline constexpr int HEADLIGHT_SLOTS = 4;  // two cars, two lamps each
inline constexpr float HEADLIGHT_RANGE = 32.0f;
inline constexpr float HEADLIGHT_CONE_COS = 0.9f;  // about 26 degrees to the edge of the beam
// Only cars within this distance of the point are looked at.
inline constexpr float HEADLIGHT_REACH = 150.0f;

struct HeadlightSpot {
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
    float strength = 0.0f;
};

// The spots of the cars whose lights are on, nearest car to `from` first, both lamps of a car
// together, at most HEADLIGHT_SLOTS. Null entries and frozen cars are skipped.
std::vector<HeadlightSpot> headlight_spots(std::span<Vehicle* const> cars, const glm::vec3& from);

class HeadlightLights {
  public:
    // Fills the globals with the spots; none at all clears the count.
    void update(std::span<Vehicle* const> cars, const glm::vec3& from, GlobalShaderInputs* globals);
    int count() const { return count_; }

  private:
    std::shared_ptr<Texture> texture_;
    int count_ = -1;  // -1: never written
};

}  // namespace vel
