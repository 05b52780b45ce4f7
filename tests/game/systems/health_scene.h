#pragma once
// A plain game scene for the health and jobs tests: a player on a flat floor with a real HUD
// (and its GPS), optionally driving with the demo car, all under a TestHost. No world
// streamer, no renderer. Frames advance on a fake clock.
#include <memory>
#include <vector>

#include "engine/core/args.h"
#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "game/core/game_subsystem.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/vehicles/driving.h"
#include "tests/game/systems/panel_fixture.h"
#include "tests/game/vehicles/flat_floor.h"

namespace vel::test {

// The running game as Driving sees it, over the scene below.
class PlainGame : public GameContext {
  public:
    PlainGame(Player* p, PhysicsWorld& w, Node& scene) : player_(p), physics_(w), scene_(scene) {}
    Player* player() const override { return player_; }
    PhysicsWorld& physics() override { return physics_; }
    streaming::WorldStreamer* world_streamer() const override { return nullptr; }
    RenderDevice* device() const override { return nullptr; }
    bool is_night() const override { return false; }
    double time_of_day() const override { return 12; }
    void set_time_of_day(double) override {}
    bool performance() const override { return false; }
    void set_performance(bool) override {}
    Node& scene_node() override { return scene_; }
    std::vector<GameSubsystem*> subsystems;

  protected:
    const std::vector<GameSubsystem*>& installed_subsystems() const override { return subsystems; }
    void add_scene_child(std::unique_ptr<Node> node) override { scene_.add_child(std::move(node)); }

  private:
    Player* player_;
    PhysicsWorld& physics_;
    Node& scene_;
};

// Host: the TestHost or a class derived from it.
template <class Host = TestHost>
struct BasicScene {
    PhysicsWorld physics;
    SceneTree tree;
    Node* root = nullptr;
    Player* player = nullptr;
    Hud* hud = nullptr;
    Driving* driving = nullptr;
    std::unique_ptr<PlainGame> game;
    Host host;

    // with_driving needs the demo car in the packaged resources (use_car_res).
    explicit BasicScene(bool with_driving = false) {
        Args::set(std::vector<std::string>{});
        Input::get().reset();
        add_flat_floor(physics, 200, 20);
        root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        player = root->emplace<Player>(physics);
        player->teleport({0, 0.05f, 0});
        hud = root->emplace<Hud>();
        hud->setup(player, nullptr, nullptr);
        host.player_ = player;
        host.hud_ = hud;
        host.gps_ = hud->gps();
        if (with_driving) {
            game = std::make_unique<PlainGame>(player, physics, *root);
            game->subsystems.push_back(hud);
            driving = root->emplace<Driving>();
            driving->setup(*game);
            host.driving_ = driving;
        }
    }
    ~BasicScene() { Input::get().reset(); }

    float hp() const { return hud->stat_values[0] * 100.0f; }
};
using HealthScene = BasicScene<>;

}  // namespace vel::test
