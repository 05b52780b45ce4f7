#pragma once
// The rules of where the player starts: the debug spawn file and the grounding of the spawn
// point by downward rays at the world-ready hand-off. Pure functions over a ray callback, so
// they can be checked without a physics world.
#include <cstdint>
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

// Whether a player may stand on a ground point (no other player, car or wall there).
using StandTest = std::function<bool(const glm::vec3& ground)>;

// Where a joining player stands near the grounded spawn, so that players who join at the same
// moment (and cannot see each other yet) are not drawn inside each other: the places are the
// ground point and three rings round it (8 places at 2.5 m, 12 at 5 m, 16 at 7.5 m); a player
// starts at place `slot` modulo their number (its session id online, 0 offline) and takes the
// first free one from there on. A ring place counts only when a ray from 3 m above to 6 m below
// it finds ground within 1.5 m of the spawn's height (not a roof, not a drop). With no free
// place the ground point itself is returned.
glm::vec3 spread_spawn(const glm::vec3& ground, uint32_t slot, const DownRay& ray,
                       const StandTest& is_free);

}  // namespace vel
