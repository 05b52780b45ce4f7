#include "game/core/game_options.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(GameOptions, QualityForcedOrChosenByTheDevice) {
    struct Case {
        const char* forced;
        bool mobile;
        double memory;
        const char* want;
    } cases[] = {
        {"low", false, 64e9, "low"},
        {"high", true, 1e9, "high"},
        {"", true, 16e9, "low"},
        {"", false, 4e9, "low"},
        {"", false, 0, "high"},  // unknown memory
        {"", false, 16e9, "high"},
        {"ultra", false, 4e9, "low"},  // unknown level: ignored
        // Phones with 3 GiB get the low-memory preset; a desktop may ask for it.
        {"phone", false, 64e9, "phone"},
        {"", true, 3.0 * 1073741824.0, "phone"},
        {"", true, 4.0 * 1073741824.0, "low"},
        {"", true, 0, "low"},  // unknown memory
    };
    for (const Case& c : cases) {
        GameOptions o;
        o.quality = c.forced;
        EXPECT_EQ(choose_quality(o, c.mobile, c.memory), c.want) << c.forced << " " << c.memory;
    }
    GameOptions shot;
    shot.shot = true;
    EXPECT_TRUE(shot.automated());
    EXPECT_FALSE(GameOptions{}.automated());
}

}  // namespace
}  // namespace vel
