// The roleplay layer inside the whole game scene, headless on the small generated city: it is
// installed after the customization places, the weapon wheel's menu entries reach it, the HUD's
// touch routing asks it, and a capture run hides it for good.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "engine/input/app.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/render/render_device.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/custom/custom_places.h"
#include "game/hud/hud.h"
#include "game/net/net.h"
#include "game/player/weapon_wheel.h"
#include "game/root/game_root.h"
#include "game/systems/systems.h"
#include "tests/support/test_city.h"

using namespace vel;
namespace fs = std::filesystem;

TEST(GameRootSystems, InstalledAfterThePlacesAndReachedFromTheWheel) {
    ASSERT_EQ(test::generate_small_city(os::user_data_dir() + "assets"), "");
    fs::remove(os::user_data_dir() + "debug_spawn");
    fs::remove(os::user_data_dir() + "debug_shot");
    AssetPath::reset();
    if (!Game().has_character()) Game().set_look(Json{{"gender", "male"}});
    ASSERT_FALSE(Net().is_online());

    auto device = RenderDevice::create_null();
    SceneTree tree;
    auto* game = static_cast<GameRoot*>(tree.set_root(std::make_unique<GameRoot>(device.get())));
    game->start();
    MainLoop loop(tree);
    loop.event_source = [](std::vector<InputEvent>&) {};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!game->world_is_ready() && std::chrono::steady_clock::now() < until) {
        loop.iteration(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(game->world_is_ready());

    // Right after the places among the root's children.
    std::vector<std::string> names;
    for (const auto& c : game->children())
        names.push_back(c->name());
    auto at = [&](const char* n) {
        return std::find(names.begin(), names.end(), n) - names.begin();
    };
    ASSERT_LT(at("Systems"), long(names.size()));
    EXPECT_EQ(at("Systems"), at("CustomPlaces") + 1);
    auto* systems = game->subsystem<Systems>();
    ASSERT_NE(systems, nullptr);
    EXPECT_EQ(systems->layer(), 24);
    Hud* hud = game->subsystem<Hud>();
    ASSERT_NE(hud, nullptr);

    // Offline, the backpack needs the server; the documents open, and the HUD's routing then
    // gives every touch to the panel.
    EXPECT_FALSE(hud->wants_touch({640, 360}));
    hud->wheel()->menu_selected.emit("mochila");
    EXPECT_FALSE(systems->is_open());
    ASSERT_FALSE(systems->notice_texts().empty());
    EXPECT_EQ(systems->notice_texts().back(), "Entre no servidor para usar isso.");
    hud->wheel()->menu_selected.emit("documentos");
    EXPECT_EQ(systems->panel_kind(), "documentos");
    EXPECT_TRUE(hud->wants_touch({640, 360}));
    loop.iteration(1.0 / 60.0);
    // The map closes the panel and opens the map screen.
    hud->wheel()->menu_selected.emit("mapa");
    EXPECT_FALSE(systems->is_open());
    EXPECT_TRUE(hud->map_screen()->is_visible());
    loop.iteration(1.0 / 60.0);

    // A capture hides the layer and opens nothing from then on.
    game->hide_overlays_for_capture();
    EXPECT_FALSE(systems->is_visible());
    hud->wheel()->menu_selected.emit("documentos");
    EXPECT_FALSE(systems->is_open());
}
