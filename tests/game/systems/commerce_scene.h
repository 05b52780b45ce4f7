#pragma once
// The seams the car cards and effects reach, real and without a world: a flat floor at a
// height, the player standing on it, Driving set up on a small game context (no HUD, touch
// layer or streamer) and a GPS without a road grid (its routes are straight lines).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "game/core/game_subsystem.h"
#include "game/hud/gps.h"
#include "game/player/player.h"
#include "game/vehicles/driving.h"
#include "game/world/collision_layers.h"
#include "tests/engine/physics/physics_fixture.h"
#include "tests/game/vehicles/car_res.h"

namespace vel::test {

class CarScene : public GameContext {
  public:
    explicit CarScene(float floor_y = 0.0f, glm::vec3 at = {0, 0, 0}) {
        use_car_res();
        Soup floor;
        add_floor(floor, 300, floor_y);
        add_static(world_, floor, LAYER_WORLD);
        root_ = static_cast<RenderWorld*>(tree_.set_root(std::make_unique<RenderWorld>("Game")));
        GameOptions o;
        o.test = true;
        person = root_->emplace<Player>(world_, o);
        person->teleport(at);
        driving = root_->emplace<Driving>();
        driving->setup(*this);
        gps = root_->emplace<Gps>();
        gps->setup(person, "missing/roads.png");
    }

    Player* person = nullptr;  // the player
    Driving* driving = nullptr;
    Gps* gps = nullptr;

    Player* player() const override { return person; }
    PhysicsWorld& physics() override { return world_; }
    streaming::WorldStreamer* world_streamer() const override { return nullptr; }
    RenderDevice* device() const override { return nullptr; }
    bool is_night() const override { return false; }
    double time_of_day() const override { return 12.0; }
    void set_time_of_day(double) override {}
    bool performance() const override { return false; }
    void set_performance(bool) override {}
    Node& scene_node() override { return *root_; }

  protected:
    const std::vector<GameSubsystem*>& installed_subsystems() const override { return none_; }
    void add_scene_child(std::unique_ptr<Node> node) override { root_->add(std::move(node)); }

  private:
    PhysicsWorld world_;
    SceneTree tree_;
    RenderWorld* root_ = nullptr;
    std::vector<GameSubsystem*> none_;
};

}  // namespace vel::test
