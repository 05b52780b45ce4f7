// The HUD in the game root's start-up on the small generated city: the overlays in place and
// wired to each other, the loading cover until the first ring, and captures hiding the HUD and
// the touch controls.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/input/app.h"
#include "engine/os/paths.h"
#include "engine/render/render_device.h"
#include "game/core/asset_path.h"
#include "game/hud/hud.h"
#include "game/player/weapon_wheel.h"
#include "game/root/game_root.h"
#include "tests/support/test_city.h"

namespace vel {
namespace {

// The low quality level, as the slower machines run it.
GameOptions low_quality() {
    GameOptions o;
    o.quality = "low";
    return o;
}

constexpr double DT = 1.0 / 60.0;

// The game root on the small city, headless.
struct GameScene {
    std::unique_ptr<RenderDevice> device = RenderDevice::create_null();
    SceneTree tree;
    GameRoot* game = nullptr;
    std::unique_ptr<MainLoop> loop;
    GameScene() {
        game = static_cast<GameRoot*>(
            tree.set_root(std::make_unique<GameRoot>(device.get(), low_quality())));
        game->start();
        loop = std::make_unique<MainLoop>(tree);
        loop->event_source = [](std::vector<InputEvent>&) {};
    }
};

TEST(HudScene, StartUpCoverAndCaptures) {
    ASSERT_EQ(test::generate_small_city(os::user_data_dir() + "assets"), "");
    AssetPath::reset();
    GameScene s;
    Hud* hud = s.game->subsystem<Hud>();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->name(), "HUD");
    EXPECT_EQ(hud->layer(), 10);
    auto* touch = dynamic_cast<TouchLayer*>(s.game->find_child("TouchLayer"));
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->layer(), 20);
    EXPECT_EQ(touch->controls()->name(), "TouchControls");
    EXPECT_EQ(touch->controls()->router(), hud);
    auto* combat = dynamic_cast<Combat*>(s.game->find_child("Combat"));
    ASSERT_NE(combat, nullptr);
    EXPECT_EQ(hud->combat(), combat);
    EXPECT_EQ(touch->controls()->combat(), combat);
    EXPECT_EQ(hud->wheel()->name(), "WeaponWheel");
    // The cover hides the first load, then fades over 0.6 s and stays hidden.
    EXPECT_TRUE(hud->cover_visible());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!s.game->world_is_ready() && std::chrono::steady_clock::now() < until) {
        s.loop->iteration(DT);
        EXPECT_TRUE(hud->cover_visible());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(s.game->world_is_ready());
    for (int i = 0; i < 20; ++i)
        s.loop->iteration(DT);
    EXPECT_TRUE(hud->cover_visible());
    EXPECT_LT(hud->cover_alpha(), 1.0f);
    for (int i = 0; i < 30; ++i)
        s.loop->iteration(DT);
    EXPECT_FALSE(hud->cover_visible());
    // The open map screen hides the touch layer; closing it shows it again.
    Control map;
    hud->set_map_screen(&map);
    s.loop->iteration(DT);
    EXPECT_FALSE(touch->is_visible());
    map.hide();
    s.loop->iteration(DT);
    EXPECT_TRUE(touch->is_visible());
    hud->set_map_screen(nullptr);
    // A capture hides the HUD and the touch controls.
    s.game->hide_overlays_for_capture();
    EXPECT_FALSE(hud->is_visible());
    EXPECT_FALSE(touch->is_visible());
    EXPECT_FALSE(touch->controls()->is_visible());
}

}  // namespace
}  // namespace vel
