/*
 * Turns the hour into two weights, night and dusk, and blends fixed day, night and dusk values by
 * them into colours, fog, light energies and shader inputs. The sun and moon angles come straight
 * from the hour instead. Nothing is kept between calls, so equal inputs give equal results.
 */
#include "game/core/day_night.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

namespace vel {

namespace {

constexpr float PI = 3.14159265358979f;

float smoothstep(float e0, float e1, float x) {
    // Clamping holds the result within 0 to 1 outside the edges; e0 and e1 must differ.
    float s = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

template <class T>
T lerp(const T& a, const T& b, float f) {
    return a + (b - a) * f;
}

}  // namespace

float night_amount(double td) {
    float t = float(td);
    if (t >= 20.5f || t < 5.0f) return 1.0f;
    // Falls from 1 at 5:00 through 0.5 at 6:00 to 0 at 7:00, meeting the constant stretches
    // without a jump.
    if (t < 7.0f) return 1.0f - smoothstep(5.0f, 7.0f, t);
    if (t < 18.5f) return 0.0f;
    return smoothstep(18.5f, 20.5f, t);
}

float dusk_amount(double td) {
    float t = float(td);
    if (t < 15.5f || t > 21.0f) return 0.0f;
    // Peaks at 1 at 18:30, the hour at which night_amount() starts to rise.
    if (t < 18.5f) return smoothstep(15.5f, 18.5f, t);
    return 1.0f - smoothstep(18.5f, 21.0f, t);
}

bool is_night(double t) {
    return t < 6.0 || t >= 19.4;
}

glm::vec3 light_direction(float elevation_deg, float azimuth_deg) {
    float a = glm::radians(elevation_deg), b = glm::radians(azimuth_deg);
    // Unit length by construction. Azimuth 0 points along +Z and 90 along +X; elevation 90 is
    // straight up.
    return {std::cos(a) * std::sin(b), std::sin(a), std::cos(a) * std::cos(b)};
}

DayNightState compute_day_night(double t, const FogDistances& fog_dist) {
    using C = DayNightConstants;
    DayNightState s;
    const float n = night_amount(t), d = dusk_amount(t);
    s.night = n;
    s.dusk = d;

    const glm::vec3 top_day{0.26f, 0.47f, 0.83f}, top_dusk{0.32f, 0.2f, 0.38f},
        top_night{0.012f, 0.02f, 0.055f};
    const glm::vec3 hor_day{0.72f, 0.83f, 0.94f}, hor_dusk{0.95f, 0.45f, 0.22f},
        hor_night{0.035f, 0.055f, 0.11f};
    // Dusk is mixed in last, so at 18:30 (d = 1) the sky is wholly the dusk colour; the fog takes
    // only half of it.
    glm::vec3 top = lerp(lerp(top_day, top_night, n), top_dusk, d);
    glm::vec3 horizon = lerp(lerp(hor_day, hor_night, n), hor_dusk, d);
    glm::vec3 fog = lerp(lerp(C::FOG_DAY, C::FOG_NIGHT, n), C::FOG_DUSK, 0.5f * d);
    horizon = lerp(horizon, fog, 0.45f);
    s.sky_top = top;
    s.sky_horizon = horizon;
    s.ground_horizon = fog;
    s.ground_bottom = fog * 0.6f;

    s.ambient_energy = lerp(C::DAY_AMBIENT, 0.18f, n);
    s.ambient_color = lerp(glm::vec3(0.62f, 0.64f, 0.68f), glm::vec3(0.16f, 0.19f, 0.3f), n);
    s.exposure = lerp(C::DAY_EXPOSURE, 1.0f, n);
    s.white = lerp(C::DAY_WHITE, 1.0f, n);

    s.fog_color = fog;
    s.fog_begin = lerp(fog_dist.begin_day, fog_dist.begin_night, n);
    s.fog_end = lerp(fog_dist.end_day, fog_dist.end_night, n);

    // The sine is 0 at 6:00, 1 at noon and -1 at midnight, which puts the sun at 4, 76 and -68
    // degrees.
    const float e = std::sin(float((t - 6.0) / 12.0) * PI);
    s.sun_path = e;
    s.sun.elevation_deg = e * 72.0f + 4.0f;
    s.sun.azimuth_deg = 90.0f - 15.0f * float(t);
    s.sun.energy = lerp(C::DAY_SUN, 0.0f, n) * (1.0f - 0.45f * d);
    s.sun.color = lerp(C::SUN_COLOR, glm::vec3(1.0f, 0.62f, 0.36f), d);
    s.sun.toward = light_direction(s.sun.elevation_deg, s.sun.azimuth_deg);

    // The moon stays at 8 degrees while the sun path is positive and climbs to 68 at midnight,
    // with its azimuth opposite the sun's.
    s.moon.elevation_deg = std::max(0.0f, -e) * 60.0f + 8.0f;
    s.moon.azimuth_deg = 270.0f - 15.0f * float(t);
    s.moon.energy = 0.22f * n;
    s.moon.color = C::MOON_COLOR;
    s.moon.toward = light_direction(s.moon.elevation_deg, s.moon.azimuth_deg);

    // The switch comes about 11 minutes after 18:00, when the sun is still 0.4 degrees up.
    s.g_sun_dir = e > -0.05f ? s.sun.toward : s.moon.toward;
    s.g_sun_col = s.sun.color * s.sun.energy * 1.1f + glm::vec3(0.42f, 0.5f, 0.75f) * 0.45f * n;
    s.g_amb_col = lerp(lerp(glm::vec3(0.5f, 0.57f, 0.68f), glm::vec3(0.62f, 0.5f, 0.52f), 0.6f * d),
                       glm::vec3(0.17f, 0.2f, 0.32f), n);
    s.g_night = n;
    return s;
}

}  // namespace vel
