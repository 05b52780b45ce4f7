#include <gtest/gtest.h>

#include "engine/ui/control.h"
#include "engine/ui/tween.h"

namespace vel {
namespace {

TEST(Tween, EasingEndsAndShapes) {
    for (Ease e : {Ease::Linear, Ease::QuadOut, Ease::CubicOut, Ease::CubicInOut, Ease::SineInOut,
                   Ease::BackOut}) {
        EXPECT_NEAR(ease(e, 0), 0, 1e-6f);
        EXPECT_NEAR(ease(e, 1), 1, 1e-6f);
    }
    EXPECT_FLOAT_EQ(ease(Ease::CubicOut, 0.5f), 0.875f);
    float peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, ease(Ease::BackOut, i / 100.0f));
    EXPECT_GT(peak, 1.05f);  // overshoots before settling
    EXPECT_FLOAT_EQ(ease(Ease::Linear, 2.0f), 1);
}

TEST(Tween, ParallelStepsThenSequenceWithCallbacks) {
    // The modal card's pop: scale 0.92 -> 1 in 0.22 s (back out) and alpha 0 -> 1 in 0.15 s at
    // once, then a callback, then a hold and a fade.
    Control card;
    card.scale = {0.92f, 0.92f};
    card.modulate.a = 0;
    Tween t;
    std::vector<std::string> log;
    t.set_parallel(true);
    t.scale_to(&card, {1, 1}, 0.22, Ease::BackOut);
    t.fade(&card, 1, 0.15);
    t.chain().tween_callback([&] { log.push_back("shown"); });
    t.set_parallel(false);
    t.tween_interval(1.0);
    t.fade(&card, 0, 0.4);
    t.finished.connect([&] { log.push_back("finished"); });

    t.step(0.075);
    EXPECT_NEAR(card.modulate.a, 0.5f, 1e-4f);
    EXPECT_GT(card.scale.x, 0.92f);
    t.step(0.1);
    EXPECT_FLOAT_EQ(card.modulate.a, 1);
    EXPECT_GT(card.scale.x, 1.0f);  // overshooting
    EXPECT_TRUE(log.empty());
    t.step(0.05);  // 0.225: the pop ends, the callback runs, the hold begins
    EXPECT_FLOAT_EQ(card.scale.x, 1);
    EXPECT_EQ(log, std::vector<std::string>{"shown"});
    t.step(1.0 + 0.2 - 0.005);  // 0.22 + 1.0 + 0.2: half way through the fade
    EXPECT_NEAR(card.modulate.a, 0.5f, 1e-3f);
    EXPECT_TRUE(t.is_running());
    EXPECT_FALSE(t.step(1));
    EXPECT_FLOAT_EQ(card.modulate.a, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"shown", "finished"}));
}

TEST(Tween, KillStopsAndOwnedTweensFreeThemselves) {
    float v = 0;
    Tween t;
    t.tween_value<float>([&](float x) { v = x; }, 0.0f, 10.0f, 1.0);
    bool finished = false;
    t.finished.connect([&] { finished = true; });
    t.step(0.3);
    t.kill();
    t.step(1);
    EXPECT_FLOAT_EQ(v, 3);
    EXPECT_FALSE(t.is_running());
    EXPECT_FALSE(finished);

    SceneTree tree;
    auto* owner = static_cast<Control*>(tree.set_root(std::make_unique<Control>("Owner")));
    Tween* tw = Tween::create(owner);
    tw->move_to(owner, {40, 0}, 0.3, Ease::CubicOut);
    EXPECT_EQ(owner->child_count(), 1u);
    tree.process(0.1);
    EXPECT_GT(owner->position().x, 0);
    tree.process(0.3);
    tree.flush_deletions();
    EXPECT_FLOAT_EQ(owner->position().x, 40);
    EXPECT_EQ(owner->child_count(), 0u);  // freed after finishing
    // A callback that kills its own tween ends it at once.
    Tween* k = Tween::create(owner);
    int calls = 0;
    k->tween_callback([&] { ++calls, k->kill(); });
    k->tween_callback([&] { ++calls; });
    tree.process(0.1);
    tree.flush_deletions();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(owner->child_count(), 0u);
    // Loops: a pulse repeated three times, then done; an endless one runs until killed.
    Tween pulse;
    int beats = 0;
    float a = 0;
    pulse.tween_value<float>([&](float v) { a = v; }, 0.0f, 1.0f, 0.5).tween_callback([&] {
        ++beats;
    });
    pulse.set_loops(3);
    pulse.step(0.75);
    EXPECT_EQ(beats, 1);
    EXPECT_NEAR(a, 0.5f, 1e-4f);
    EXPECT_FALSE(pulse.step(1.0));
    EXPECT_EQ(beats, 3);
    Tween forever;
    forever.tween_interval(0.1).tween_callback([&] { ++beats; }).set_loops(0);
    for (int i = 0; i < 50; ++i)
        forever.step(0.1);
    EXPECT_TRUE(forever.is_running());
    EXPECT_EQ(beats, 53);
}

}  // namespace
}  // namespace vel
