#pragma once
// The city's lights ("world/lights.json": model name -> lights [x, y, z, r, g, b, A, B] in
// model space) as light entries, and the coronas that draw them: one multi-instance mesh of
// camera-facing 1 m quads, one instance per light at its position, with the light's colour
// and custom (A, B, phase, 0) for the corona shader. A light with B below 0.5 is a street
// lamp: it also lights the ground at night (lamp_slots.h). Pure functions, any thread.
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/json.h"
#include "engine/core/transform.h"
#include "engine/render/multimesh.h"
#include "game/streaming/lamp_slots.h"

namespace vel::streaming {

inline constexpr float CORONA_FADE_END = 700.0f;
inline constexpr float STREET_LAMP_MAX_B = 0.5f;
// Street lamps light the ground with their colour blended this far toward LAMP_WARM.
inline constexpr float LAMP_WARM_BLEND = 0.45f;
inline constexpr glm::vec3 LAMP_WARM{1.0f, 0.86f, 0.66f};

struct LightEntry {
    glm::vec3 position{0.0f};
    glm::vec3 color{1.0f};
    float a = 0.0f, b = 0.0f;
    float phase = 0.0f;
};

// The blink phase every light of an instance at (x, z) shares: (0.071 x + 0.113 z) mod 14,
// in [0, 14).
float light_phase(float x, float z);

// Appends one entry per light of `lights` (one model's array from lights.json) under the
// instance transform. Lights that are not arrays of 8 finite numbers are skipped.
void add_instance_lights(const Json& lights, const Transform3D& instance, float phase,
                         std::vector<LightEntry>& out);

// The street lamps among the entries (B below 0.5), with their ground-light colour.
std::vector<Lamp> lamps_from_lights(std::span<const LightEntry> lights);

// The multi-instance mesh of the "Coronas" node, or null when there are no lights. The corona
// shader is read from shader_path; when it cannot be read the glows draw with the device's
// default material. Made off the main thread (it is not in a scene yet).
MultiMeshRef make_corona_mesh(std::span<const LightEntry> lights, const std::string& shader_path);

}  // namespace vel::streaming
