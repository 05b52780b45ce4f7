/*
 * Checks the sky and light values derived from a clock in hours. The small functions give night
 * and dusk amounts, and compute_day_night builds sun, moon, fog and exposure for one moment. The
 * tests sample noon, evening, midnight and dawn, where the leading light changes between sun and
 * moon.
 */
#include "game/core/day_night.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

using namespace vel;

TEST(DayNight, ClockCases) {
    struct Case {
        double t;
        float night, dusk;
        bool is_night;
    } cases[] = {
        {12.0, 0.0f, 0.0f, false}, {18.5, 0.0f, 1.0f, false}, {19.5, 0.5f, 0.648f, true},
        {0.0, 1.0f, 0.0f, true},   {6.0, 0.5f, 0.0f, false},  {19.39, 0.4f, 0.71f, false},
    };
    // 6:00 and 19:30 both have a night amount of 0.5, yet only 19:30 counts as night. The expected
    // values for 19.39 are rough, hence the wider tolerance.
    for (const auto& c : cases) {
        EXPECT_NEAR(night_amount(c.t), c.night, c.t == 19.39 ? 0.05f : 1e-3f) << c.t;
        EXPECT_NEAR(dusk_amount(c.t), c.dusk, c.t == 19.39 ? 0.05f : 1e-3f) << c.t;
        EXPECT_EQ(is_night(c.t), c.is_night) << c.t;
    }
}

TEST(DayNight, NoonSunAndExposure) {
    DayNightState s = compute_day_night(12.0);
    EXPECT_NEAR(s.sun.elevation_deg, 76.0f, 1e-3f);
    EXPECT_NEAR(s.sun.azimuth_deg, -90.0f, 1e-3f);
    EXPECT_NEAR(s.exposure, 0.85f, 1e-6f);
    EXPECT_NEAR(s.sun.energy, 0.95f, 1e-6f);
    // The vector points toward the sun: at 76 degrees its height is sin(76) = 0.97.
    EXPECT_GT(s.g_sun_dir.y, 0.9f);
    EXPECT_LT(s.g_sun_dir.x, 0.0f);  // azimuth -90: toward -x
}

TEST(DayNight, EveningSunBelowHorizonFollowsMoon) {
    DayNightState s = compute_day_night(18.5);
    EXPECT_NEAR(s.sun.color.g, 0.62f, 1e-5f);
    EXPECT_NEAR(s.sun.energy, 0.95f * 0.55f, 1e-5f);
    // -0.13 matches sin(187.5 degrees), which is 12.5 hours after 6:00 at 15 degrees an hour.
    EXPECT_NEAR(s.sun_path, -0.13f, 0.005f);
    EXPECT_NEAR(s.sun.elevation_deg, -5.4f, 0.2f);
    EXPECT_NEAR(s.moon.elevation_deg, 15.8f, 0.1f);
    // The sun still has energy here, but once it is below the horizon the shared direction is the
    // moon's, copied exactly.
    EXPECT_EQ(s.g_sun_dir, s.moon.toward);
}

TEST(DayNight, MidnightMoon) {
    DayNightState s = compute_day_night(0.0);
    EXPECT_EQ(s.sun.energy, 0.0f);
    EXPECT_NEAR(s.moon.elevation_deg, 68.0f, 1e-3f);
    EXPECT_NEAR(s.moon.energy, 0.22f, 1e-6f);
    EXPECT_EQ(s.g_sun_dir, s.moon.toward);
    EXPECT_EQ(s.g_night, 1.0f);
    // At 6:00 the sun is on the horizon (e = 0) and still leads.
    DayNightState dawn = compute_day_night(6.0);
    EXPECT_EQ(dawn.g_sun_dir, dawn.sun.toward);
}

TEST(DayNight, WrapsWithoutJumpAndUsesGivenFog) {
    // Both times lie on the full-night plateau, so the clock may pass midnight without a step in
    // the light.
    EXPECT_EQ(night_amount(23.999), night_amount(0.001));
    // The night values are 45 and 240; by day the end is 300.
    FogDistances perf{70, 45, 300, 240};
    DayNightState s = compute_day_night(0.0, perf);
    EXPECT_EQ(s.fog_begin, 45.0f);
    EXPECT_EQ(s.fog_end, 240.0f);
    DayNightState d = compute_day_night(12.0, perf);
    EXPECT_EQ(d.fog_end, 300.0f);
    // The horizon is pulled toward the fog colour, the ground bottom is darker fog.
    EXPECT_EQ(d.ground_bottom, d.fog_color * 0.6f);
}
