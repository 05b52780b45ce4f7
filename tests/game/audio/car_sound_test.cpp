/*
 * Checks the engine_sound functions against worked tables: speed, gear and throttle give an rpm,
 * the rpm gives a gain and pitch for each recorded loop, and rpm with load gives a loudness. The
 * tests create no audio engine and share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "game/audio/car_sound.h"

namespace vel {
namespace {

TEST(EngineSound, RpmFromSpeedGearAndThrottle) {
    struct Case {
        float kmh;
        int gear;
        float throttle, rpm;
    };
    // Gear bands start at 0, 22, 42, 66, 95 km/h; the fifth runs to 175 km/h.
    const Case cases[] = {
        {0, 0, 0, 900},      {0, 0, 1, 4080},           {11, 1, 0, 2900},       {0, 1, 1, 1500},
        {22, 2, 0.5f, 1500}, {32, 2, 0.5f, 3650},       {41.9f, 2, 1, 5778.5f}, {135, 5, 1, 3650},
        {175, 5, 1, 5800},   {-10, -1, 0.3f, 2636.36f},
    };
    // Second gear climbs linearly from 1500 to 5800 rpm over its band: 32 km/h is halfway from 22
    // to 42, so 3650. First and reverse scale from zero instead (10 / 22 x 5800 = 2636.36), with a
    // floor when pulling away.
    for (const Case& c : cases)
        EXPECT_NEAR(engine_sound::rpm(c.kmh, c.gear, c.throttle), c.rpm, 0.5f)
            << c.kmh << " km/h in gear " << c.gear << " at " << c.throttle;
}

TEST(EngineSound, LoopsPitchedAndCrossfadedToTheRpm) {
    const int loops[] = {900, 2100, 3600, 5400};
    struct Case {
        float rpm;
        float gain[4], pitch[4];
    };
    // Pitch is the rpm over the loop's own rpm. Gains cross over at equal power: 1500 is midway
    // between 900 and 2100, so both get 0.7071. Beyond either end the nearest loop plays alone.
    const Case cases[] = {
        {700, {1, 0, 0, 0}, {0.7778f, 0.3333f, 0.1944f, 0.1296f}},
        {900, {1, 0, 0, 0}, {1, 0.4286f, 0.25f, 0.1667f}},
        {1500, {0.7071f, 0.7071f, 0, 0}, {1.6667f, 0.7143f, 0.4167f, 0.2778f}},
        {3600, {0, 0, 1, 0}, {4, 1.7143f, 1, 0.6667f}},
        {4500, {0, 0, 0.7071f, 0.7071f}, {5, 2.1429f, 1.25f, 0.8333f}},
        {6200, {0, 0, 0, 1}, {6.8889f, 2.9524f, 1.7222f, 1.1481f}},
    };
    for (const Case& c : cases) {
        const auto m = engine_sound::mix(c.rpm, loops);
        ASSERT_EQ(m.size(), 4u);
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(m[size_t(i)].gain, c.gain[i], 1e-3f) << c.rpm << " rpm, loop " << i;
            EXPECT_NEAR(m[size_t(i)].pitch, c.pitch[i], 1e-3f) << c.rpm << " rpm, loop " << i;
        }
    }
    EXPECT_TRUE(engine_sound::mix(2000, {}).empty());
}

TEST(EngineSound, LouderWithRevsAndLoad) {
    EXPECT_FLOAT_EQ(engine_sound::loudness(900, 0), 0.45f);
    EXPECT_FLOAT_EQ(engine_sound::loudness(6200, 0), 0.75f);
    EXPECT_FLOAT_EQ(engine_sound::loudness(6200, 1), 1.0f);
}

}  // namespace
}  // namespace vel
