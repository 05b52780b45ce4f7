/*
 * Decides where the player starts in up to three independent steps: reading a debug spawn from
 * text, finding ground under a spawn point, and spreading joining players round that ground. The
 * last two see the world only through the ray and stand callbacks passed in, and keep no state
 * between calls.
 */
#include "game/core/spawn_rules.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vel {

std::optional<DebugSpawn> parse_debug_spawn(std::string_view text) {
    std::vector<double> f;
    std::string s(text);
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t comma = s.find(',', pos);
        std::string field =
            s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const char* start = field.c_str();
        while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n')
            ++start;
        char* end = nullptr;
        double v = std::strtod(start, &end);
        // The first field that is no finite number ends the list, but the numbers before it still
        // count: "1,2,3,12,x" gives a spawn without yaw.
        if (end == start || !std::isfinite(v)) break;
        f.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (f.size() < 4) return std::nullopt;
    DebugSpawn d;
    d.position = {float(f[0]), float(f[1]), float(f[2])};
    // The inner fmod keeps the sign, so 24 is added and wrapped again: 25 becomes 1, and -1.5
    // becomes 22.5.
    d.clock = float(std::fmod(std::fmod(f[3], 24.0) + 24.0, 24.0));
    if (f.size() >= 5) d.yaw_degrees = float(f[4]);
    if (f.size() >= 6) d.pitch = float(f[5]);
    return d;
}

std::optional<SpawnGrounding> ground_spawn_point(const glm::vec3& spawn, const DownRay& ray) {
    static constexpr float OFFSETS[][2] = {{0, 0},    {40, 0},    {-40, 0},     {0, 40},
                                           {0, -40},  {120, 120}, {-120, -120}, {220, 0},
                                           {-220, 0}, {0, 220},   {0, -220}};
    std::optional<glm::vec3> fallback;
    for (const auto& o : OFFSETS) {
        glm::vec3 from(spawn.x + o[0], 420.0f, spawn.z + o[1]);
        auto hit = ray(from, glm::vec3(from.x, -60.0f, from.z));
        if (!hit) continue;
        if (!fallback) fallback = *hit;
        // A hit at 100 or higher is only remembered as the fallback, and the search goes on to the
        // next column.
        if (hit->y < 100.0f) return SpawnGrounding{*hit, false};
    }
    if (fallback) return SpawnGrounding{*fallback, true};
    return std::nullopt;
}

glm::vec3 spread_spawn(const glm::vec3& ground, uint32_t slot, const DownRay& ray,
                       const StandTest& is_free) {
    struct Ring {
        int count;
        float radius;
    };
    // The first ring is the ground point itself, which makes 1 + 8 + 12 + 16 = 37 places.
    static constexpr Ring RINGS[] = {{1, 0.0f}, {8, 2.5f}, {12, 5.0f}, {16, 7.5f}};
    static constexpr float MAX_STEP = 1.5f;
    std::vector<glm::vec3> offsets;
    for (const Ring& r : RINGS)
        for (int i = 0; i < r.count; ++i) {
            const float a = 6.2831853f * float(i) / float(r.count);
            offsets.emplace_back(r.radius * std::cos(a), 0.0f, r.radius * std::sin(a));
        }
    const size_t n = offsets.size();
    for (size_t k = 0; k < n; ++k) {
        // Wraps round the list, so each place is tried once at most: slot 40 starts at place 3.
        const glm::vec3& o = offsets[(slot + k) % n];
        glm::vec3 stand = ground;
        // The centre needs no ray, as its height is already known.
        if (o.x != 0.0f || o.z != 0.0f) {
            const glm::vec3 top = ground + o + glm::vec3(0, 3.0f, 0);
            auto hit = ray(top, top - glm::vec3(0, 9.0f, 0));
            if (!hit || std::abs(hit->y - ground.y) > MAX_STEP) continue;
            stand = *hit;
        }
        if (!is_free || is_free(stand)) return stand;
    }
    return ground;
}

}  // namespace vel
