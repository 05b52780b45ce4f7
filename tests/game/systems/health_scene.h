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
#include "game/systems/health.h"
#include "game/systems/jobs.h"
#include "tests/game/systems/panel_fixture.h"

namespace vel::test {

// The health and job effects of an account update, in the effects map's order, as the
// systems host applies them (the other keys belong to other parts).
inline void apply_effects(Health& health, Jobs& jobs, const Json& fx) {
    auto num = [&](const char* k) { return fx.contains(k) && fx[k].is_number(); };
    auto flag = [&](const char* k) { return fx.contains(k) && fx[k].is_boolean(); };
    if (!fx.is_object()) return;
    if (num("health")) health.change_health(fx["health"].get<double>());
    if (num("armor")) health.set_armor(fx["armor"].get<double>());
    if (num("damage")) health.change_health(-fx["damage"].get<double>());
    if (fx.contains("revive")) health.revive();
    if (fx.contains("teleport")) health.teleport(fx["teleport"]);
    if (flag("hood")) health.set_hood(fx["hood"].get<bool>());
    if (flag("cuffed")) health.set_cuffed(fx["cuffed"].get<bool>());
    if (fx.contains("job")) jobs.set_run(fx["job"]);
    if (flag("work_vehicle")) jobs.work_vehicle(fx["work_vehicle"].get<bool>());
}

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
