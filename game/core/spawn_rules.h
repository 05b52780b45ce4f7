#pragma once
// The rules of where the player starts: the debug spawn file and the grounding of the spawn
// point by downward rays at the world-ready hand-off. Pure functions over a ray callback, so
// they can be checked without a physics world.
#include <functional>
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

namespace vel {

struct DebugSpawn {
    glm::vec3 position{0.0f};
    float clock = 0.0f;          // hours
    float yaw_degrees = 0.0f;    // 0 unless a fifth field is given
    std::optional<float> pitch;  // radians, the sixth field
};

// "x, y, z, clock[, yaw[, pitch]]" after stripping; none with fewer than four numbers.
std::optional<DebugSpawn> parse_debug_spawn(std::string_view text);

// A downward ray from `from` to `to` against the world: the hit point, if any.
using DownRay = std::function<std::optional<glm::vec3>(const glm::vec3& from, const glm::vec3& to)>;

struct SpawnGrounding {
    glm::vec3 ground;  // the hit point the spawn stands on (the spawn goes 1.1 m above it)
    bool fallback;     // true when no column had ground below 100 m
};

// Tries the 11 candidate columns around the spawn's x and z, from 420 m down to -60 m: the
// first hit below 100 m wins; otherwise the first hit of any column; none when nothing is hit.
std::optional<SpawnGrounding> ground_spawn_point(const glm::vec3& spawn, const DownRay& ray);

}  // namespace vel
