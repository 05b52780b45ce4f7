#pragma once
// A plain game scene for the health and jobs tests: a player with a real HUD (and its GPS)
// under a TestHost. No world streamer, no renderer. Frames advance on a fake clock.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "tests/game/systems/panel_fixture.h"

namespace vel::test {

// Host: the TestHost or a class derived from it.
template <class Host = TestHost>
struct BasicScene {
    PhysicsWorld physics;
    SceneTree tree;
    Node* root = nullptr;
    Player* player = nullptr;
    Hud* hud = nullptr;
    Host host;

    BasicScene() {
        Args::set(std::vector<std::string>{});
        Input::get().reset();
        root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        player = root->emplace<Player>(physics);
        player->teleport({0, 0.05f, 0});
        hud = root->emplace<Hud>();
        hud->setup(player, nullptr, nullptr);
        host.player_ = player;
        host.hud_ = hud;
        host.gps_ = hud->gps();
    }
    ~BasicScene() { Input::get().reset(); }

    float hp() const { return hud->stat_values[0] * 100.0f; }
};
using HealthScene = BasicScene<>;

}  // namespace vel::test
