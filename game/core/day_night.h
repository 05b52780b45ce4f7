#pragma once
// The day-night cycle: everything that changes between day and night, derived from the clock
// (hours, 0 <= t < 24). Pure functions: the game root applies the result to the sky material,
// the environment, the sun and moon lights and the global shader inputs on each refresh.
#include <glm/vec3.hpp>

namespace vel {

struct DayNightConstants {
    static constexpr float DAY_SUN = 0.95f;
    static constexpr float DAY_AMBIENT = 0.42f;
    static constexpr float DAY_EXPOSURE = 0.85f;
    static constexpr float DAY_WHITE = 4.0f;
    static constexpr glm::vec3 FOG_DAY{0.62f, 0.71f, 0.83f};
    static constexpr glm::vec3 FOG_DUSK{0.8f, 0.64f, 0.52f};
    static constexpr glm::vec3 FOG_NIGHT{0.06f, 0.075f, 0.11f};
    static constexpr float FOG_BEGIN_DAY = 90.0f, FOG_END_DAY = 900.0f;
    static constexpr float FOG_BEGIN_NIGHT = 50.0f, FOG_END_NIGHT = 600.0f;
    static constexpr glm::vec3 SUN_COLOR{1.0f, 0.96f, 0.88f};
    static constexpr glm::vec3 MOON_COLOR{0.55f, 0.68f, 1.0f};
    // The clock moves this many hours before the sky is refreshed again.
    static constexpr double REFRESH_HOURS = 0.008;
    static constexpr double TIME_SCALE = 0.035;  // hours per real second
};

// The four fog distances in use (the game root's fields, set by the graphics mode).
struct FogDistances {
    float begin_day = DayNightConstants::FOG_BEGIN_DAY;
    float begin_night = DayNightConstants::FOG_BEGIN_NIGHT;
    float end_day = DayNightConstants::FOG_END_DAY;
    float end_night = DayNightConstants::FOG_END_NIGHT;
};

struct DirectionalState {
    float elevation_deg = 0;
    float azimuth_deg = 0;
    glm::vec3 toward{0, 1, 0};  // unit vector from the scene toward the light
    glm::vec3 color{1};
    float energy = 0;
};

struct DayNightState {
    float night = 0;     // N
    float dusk = 0;      // D
    float sun_path = 0;  // e: 1 at noon, 0 at 6:00 and 18:00, -1 at midnight
    glm::vec3 sky_top{0}, sky_horizon{0}, ground_horizon{0}, ground_bottom{0};
    glm::vec3 fog_color{0};
    float fog_begin = 0, fog_end = 0;
    float ambient_energy = 0;
    glm::vec3 ambient_color{0};
    float exposure = 0, white = 0;
    DirectionalState sun, moon;
    // Global shader inputs.
    glm::vec3 g_sun_dir{0, 1, 0}, g_sun_col{0}, g_amb_col{0};
    float g_night = 0;
};

float night_amount(double t);
float dusk_amount(double t);
bool is_night(double t);  // t < 6.0 or t >= 19.4

// Direction from the scene toward a light at this elevation and azimuth (degrees), y up.
glm::vec3 light_direction(float elevation_deg, float azimuth_deg);

DayNightState compute_day_night(double t, const FogDistances& fog = {});

}  // namespace vel
