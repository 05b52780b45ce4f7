#pragma once
// What surrounds a 3D picture: the sky (a material drawn by a full-screen pass behind
// everything), ambient light (a fixed colour, part of it taken from the sky), depth and height fog
// (also laid over the sky) and filmic tone mapping. Plain values, read by the device when a
// viewport renders; main thread.
#include <memory>

#include <glm/glm.hpp>

#include "engine/render/material.h"

namespace vel {

enum class ToneMap : uint8_t { Linear, Filmic };

struct Environment {
    MaterialRef sky_material;  // none (or sky_enabled false): cleared to background
    bool sky_enabled = true;
    glm::vec4 background{0.0f, 0.0f, 0.0f, 1.0f};

    glm::vec3 ambient_color{0.78f, 0.76f, 0.72f};
    float ambient_energy = 0.42f;
    // Share of the ambient light that comes from the sky instead of the fixed colour (0..1),
    // and the sky's mean light (linear) that share takes.
    float ambient_sky_contribution = 0.0f;
    glm::vec3 sky_ambient{0.0f};

    bool fog_enabled = false;
    glm::vec3 fog_color{0.62f, 0.71f, 0.83f};  // display colour (sRGB), like the sky's
    float fog_energy = 1.0f;
    float fog_density = 1.0f;
    float fog_begin = 90.0f;
    float fog_end = 900.0f;
    float fog_curve = 2.0f;  // exponent on the 0..1 distance ramp
    float fog_sky_affect = 0.45f;
    bool height_fog_enabled = false;
    float fog_height = 20.0f;  // fog thickens below this height
    float fog_height_density = 0.003f;

    ToneMap tonemap = ToneMap::Filmic;
    float exposure = 0.85f;
    float white = 4.0f;
};

using EnvironmentRef = std::shared_ptr<Environment>;

}  // namespace vel
