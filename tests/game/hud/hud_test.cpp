// The HUD headless (null renderer, synthetic input): touch routing, the stat setters and
// rings, the wheel key, driving, the hit marker and what gets painted again.
#include "game/hud/hud.h"

#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/args.h"
#include "engine/input/app.h"
#include "engine/input/input.h"
#include "engine/os/paths.h"
#include "engine/render/render_device.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/hud/hud_elements.h"
#include "game/player/player.h"
#include "game/player/weapon_wheel.h"
#include "tests/support/test_city.h"

namespace vel {
namespace {

constexpr double DT = 1.0 / 60.0;

void key(KeyCode k, bool down) {
    Input::get().apply(InputEvent::key_event(k, down));
}

// A HUD on a 1280 x 720 layer with a player, no streamer and no renderer.
struct HudScene {
    PhysicsWorld world;
    SceneTree tree;
    Player* player = nullptr;
    Hud* hud = nullptr;
    DrawList2D list;

    HudScene() {
        Args::set(std::vector<std::string>{});
        Input::get().reset();
        set_time_scale(1.0);
        Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        player = root->emplace<Player>(world);
        hud = root->emplace<Hud>();
        hud->setup(player, nullptr, nullptr);
        frames(1);
    }
    ~HudScene() {
        Input::get().reset();
        set_time_scale(1.0);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            tree.process(DT);
            list.clear();
            hud->layout({1280, 720});
            hud->draw(list);
        }
    }
};

TEST(Hud, TouchRouting) {
    HudScene s;
    const glm::vec2 card(1280 - 16 - 64, 16 + 30), minimap(100, 80), free_spot(640, 500);
    EXPECT_TRUE(s.hud->wants_touch(card));
    EXPECT_TRUE(s.hud->wants_touch(minimap));
    EXPECT_FALSE(s.hud->wants_touch(free_spot));
    // An open wheel or map screen takes every touch.
    s.hud->wheel()->open();
    EXPECT_TRUE(s.hud->wants_touch(free_spot));
    s.hud->wheel()->close(false);
    Control map;
    s.hud->set_map_screen(&map);
    EXPECT_TRUE(s.hud->wants_touch(free_spot));
    map.hide();
    EXPECT_FALSE(s.hud->wants_touch(free_spot));
    // Later modules' claims (driving, places, systems) are asked too.
    s.hud->add_touch_claim([](glm::vec2 p) { return p.y > 400; });
    EXPECT_TRUE(s.hud->wants_touch(free_spot));
    EXPECT_FALSE(s.hud->wants_touch({640, 300}));
    // A press on the card opens the wheel and is consumed.
    InputEvent press;
    press.type = InputType::TouchPress;
    press.position = card;
    EXPECT_TRUE(s.hud->layer_input(press));
    EXPECT_TRUE(s.hud->wheel()->is_open());
}

TEST(Hud, StatsSettersRingsAndRedraws) {
    HudScene s;
    struct Case {
        float in, stored;
    } cases[] = {{150, 1.0f}, {-5, 0.0f}, {42, 0.42f}};
    for (const Case& c : cases) {
        s.hud->set_health(c.in);
        EXPECT_FLOAT_EQ(s.hud->stat_values[0], c.stored);
        s.hud->set_armor(c.in);
        EXPECT_FLOAT_EQ(s.hud->stat_values[1], c.stored);
    }
    // Idle frames paint nothing again.
    s.frames(3);
    const uint64_t stats = s.hud->stats()->paint_count(), card = s.hud->card()->paint_count(),
                   cross = s.hud->crosshair()->paint_count();
    s.frames(30);
    EXPECT_EQ(s.hud->stats()->paint_count(), stats);
    EXPECT_EQ(s.hud->card()->paint_count(), card);
    EXPECT_EQ(s.hud->crosshair()->paint_count(), cross);
    EXPECT_FALSE(s.list.empty());  // yet the elements are drawn every frame
    // A visible change paints the strip once.
    s.hud->set_health(80);
    s.frames(3);
    EXPECT_EQ(s.hud->stats()->paint_count(), stats + 1);
    // Offline four rings, with an account record six.
    EXPECT_EQ(s.hud->stats()->ring_count(), 4);
    Game().account = Json{{"hunger", 40}};
    EXPECT_EQ(s.hud->stats()->ring_count(), 6);
    Game().account = Json::object();
    // Standing still, stealth rises toward 1.
    s.hud->stat_values[3] = 0.5f;
    s.frames(120);
    EXPECT_GT(s.hud->stat_values[3], 0.99f);

    // Stamina drains by 0.12 a second only while sprinting faster than 1 m/s and comes back at
    // 0.2 a second otherwise; stealth settles at 1 - v / 10, never under 0.15.
    struct Move {
        const char* what;
        bool sprinting;
        glm::vec3 velocity;
        float stamina_after_1s;  // from 0.5
        float stealth;           // where it settles
    } moves[] = {
        {"sprinting at run speed", true, {0, 0, -9.6f}, 0.38f, 0.15f},
        {"sprinting sideways", true, {6.0f, 0, 0}, 0.38f, 0.4f},
        {"sprint held standing still", true, {0, 0, 0}, 0.7f, 1.0f},
        {"sprint held falling", true, {0, -12, 0.5f}, 0.7f, 0.95f},
        {"walking", false, {0, 0, -5.4f}, 0.7f, 0.46f},
    };
    for (const Move& m : moves) {
        HudScene t;
        t.player->sprinting = m.sprinting;
        t.player->velocity() = m.velocity;
        t.hud->stat_values[2] = 0.5f;
        t.frames(60);
        EXPECT_NEAR(t.hud->stat_values[2], m.stamina_after_1s, 0.01f) << m.what;
        t.frames(240);
        EXPECT_NEAR(t.hud->stat_values[3], m.stealth, 0.01f) << m.what;
    }
}

TEST(Hud, WheelKeyDrivingAndHitMarker) {
    HudScene s;
    // Tab held for several frames toggles once; Q also works.
    key(SDL_SCANCODE_TAB, true);
    s.frames(5);
    EXPECT_TRUE(s.hud->wheel()->is_open());
    EXPECT_FALSE(s.hud->card_visible());  // the card hides under the open wheel
    key(SDL_SCANCODE_TAB, false);
    s.frames(1);
    key(SDL_SCANCODE_Q, true);
    s.frames(3);
    EXPECT_FALSE(s.hud->wheel()->is_open());
    key(SDL_SCANCODE_Q, false);
    s.frames(1);
    EXPECT_TRUE(s.hud->card_visible());
    // While driving the card and the readout hide; on foot they return.
    s.player->set_meta(Player::META_DRIVING, true);
    s.frames(1);
    EXPECT_FALSE(s.hud->card_visible());
    EXPECT_FALSE(s.hud->readout()->is_visible());
    s.player->set_meta(Player::META_DRIVING, false);
    s.frames(1);
    EXPECT_TRUE(s.hud->card_visible());
    // A hit marker at full strength is gone 0.2 s later, and the crosshair paints that frame.
    s.hud->show_hit();
    s.frames(11);
    EXPECT_GT(s.hud->hit_flash, 0.0f);
    EXPECT_TRUE(s.hud->crosshair()->drawn_hit);
    s.frames(1);
    EXPECT_EQ(s.hud->hit_flash, 0.0f);
    s.frames(1);
    EXPECT_FALSE(s.hud->crosshair()->drawn_hit);
    const uint64_t n = s.hud->crosshair()->paint_count();
    s.frames(10);
    EXPECT_EQ(s.hud->crosshair()->paint_count(), n);
    // Aiming draws the crosshair.
    s.player->aiming = true;
    s.frames(1);
    EXPECT_TRUE(s.hud->crosshair()->drawn_aiming);
}

TEST(Hud, CardTextFollowsTheWeapon) {
    HudScene s;
    EXPECT_EQ(s.hud->card()->ammo_text(), "30 / 150");
    s.hud->wheel()->open();
    s.hud->wheel()->hover = 0;
    s.hud->wheel()->close(true);
    EXPECT_EQ(s.hud->card()->ammo_text(), "");  // the fist has no ammunition
    EXPECT_TRUE(s.hud->card()->is_dirty());
}

}  // namespace
}  // namespace vel
