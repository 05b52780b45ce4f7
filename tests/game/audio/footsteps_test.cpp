// Footsteps against the legs of a generated character walking and running: a step is heard
// each time a foot is set down, on that foot, and never while standing.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/audio/footsteps.h"
#include "game/characters/char_anim.h"
#include "tests/game/characters/char_fixture.h"

namespace vel {
namespace {

struct Walker {
    SceneInstance inst;
    CharAnim anim;
    bool ok = false;
    Walker() {
        test::use_generated();
        const std::string key = CustomDB::model_key(7);
        const CharacterSource& src = CustomDB::source(key);
        if (src.empty()) return;
        inst = instantiate(src.tpl);
        ok = anim.setup(&inst.skeleton, "c_" + key);
    }
    // The lowest point of a foot (ankle or ball) in model space.
    float low(int side) const {
        auto y = [&](int b) { return inst.skeleton.bone_global_pose(anim.bone_index(b)).origin.y; };
        return side == 0 ? std::min(y(FOOT_L), y(BALL_L)) : std::min(y(FOOT_R), y(BALL_R));
    }
};

TEST(Footsteps, OneStepEachTimeAFootIsSetDown) {
    struct Case {
        float speed;
        double min_rate, max_rate;  // steps per second
    };
    // People walk at about two steps a second; running takes three to four and a half.
    const Case cases[] = {{1.45f, 1.4, 2.4}, {4.6f, 2.8, 4.5}};
    for (const Case& c : cases) {
        Walker w;
        ASSERT_TRUE(w.ok);
        for (int i = 0; i < 60; i++)
            w.anim.update(1.0 / 60, c.speed, true);
        FootstepTracker tracker;
        std::vector<int> heard, lower_then;
        int last_lower = -1, settled_changes = 0;
        constexpr int FRAMES = 240;
        for (int i = 0; i < FRAMES; i++) {
            w.anim.update(1.0 / 60, c.speed, true);
            const float l = w.low(0), r = w.low(1);
            // What the test sees on its own: which foot is clearly (2 cm) the lower one.
            const int lower = l < r - 0.02f ? 0 : r < l - 0.02f ? 1 : -1;
            if (lower >= 0 && lower != last_lower) {
                if (last_lower >= 0) ++settled_changes;
                last_lower = lower;
            }
            const int step = tracker.update(w.anim.planted_foot);
            if (step >= 0) {
                heard.push_back(step);
                // The foot heard is the lower one (or level with the other, just set down).
                EXPECT_LE(step == 0 ? l : r, (step == 0 ? r : l) + 0.011f)
                    << c.speed << " m/s, frame " << i;
            }
        }
        const double rate = double(heard.size()) / (FRAMES / 60.0);
        EXPECT_GE(rate, c.min_rate) << c.speed << " m/s";
        EXPECT_LE(rate, c.max_rate) << c.speed << " m/s";
        // Feet alternate, and the steps match the changes of the lower foot.
        for (size_t i = 1; i < heard.size(); i++)
            EXPECT_NE(heard[i], heard[i - 1]) << i;
        EXPECT_NEAR(double(heard.size()), double(settled_changes + 1), 1.0) << c.speed << " m/s";
    }
}

TEST(Footsteps, SilentStandingInTheAirAndSeated) {
    Walker w;
    ASSERT_TRUE(w.ok);
    FootstepTracker tracker;
    for (int i = 0; i < 120; i++) {
        w.anim.update(1.0 / 60, 0.0f, true);
        tracker.update(w.anim.planted_foot);
    }
    for (int i = 0; i < 120; i++) {
        w.anim.update(1.0 / 60, 3.0f, false);
        if (i >= 30) tracker.update(w.anim.planted_foot);  // once the legs left the floor
    }
    for (int i = 0; i < 120; i++) {
        w.anim.update(1.0 / 60, 2.0f, true, true);
        if (i >= 30) tracker.update(w.anim.planted_foot);
    }
    EXPECT_EQ(tracker.steps(), 0u);
}

TEST(Footsteps, TrackerAndGroundSounds) {
    FootstepTracker t;
    const int planted[] = {-1, 0, 0, 1, 1, -1, 1, 0};
    const int expect[] = {-1, 0, -1, 1, -1, -1, 1, 0};
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(t.update(planted[i]), expect[i]) << i;
    EXPECT_EQ(t.steps(), 4u);
    EXPECT_EQ(step_sound(Ground::Asphalt), "step_asphalt");
    EXPECT_EQ(step_sound(Ground::Water), "step_water");
    EXPECT_EQ(step_sound(Ground::Sand), "step_sand");
}

}  // namespace
}  // namespace vel
