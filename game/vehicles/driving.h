#pragma once
// Driving: every car the local player can use. A fixed set of parked cars appears near its
// spots and vanishes far from them; owned cars (garage, dealer, work vehicles) are ordered up
// next to the player by the roleplay systems through spawn_owned. The player enters the nearest
// car (the "ENTRAR" button or F), is hidden and parked under the car while driving, follows it
// with the chase camera, and leaves beside it on the driver's side, or the other side when
// that one is blocked (staying seated when both are).
//
// The game root installs it after combat as "Driving". While driving, the player's "driving"
// metadata value is true (combat and the network session read it), the touch controls are
// hidden and the car HUD (CarHud) on the driving overlay layer feeds the car's touch inputs.
//
// Main thread only. The cars are children of this node; they live in the root's physics world.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/render/render_nodes.h"
#include "game/core/game_subsystem.h"
#include "game/vehicles/headlights.h"
#include "game/vehicles/vehicle.h"

namespace vel {

class Button;
class CanvasLayer;
class CarHud;
class Control;
class Hud;
class Player;

struct ParkedSpot {
    glm::vec3 position;
    float heading_degrees;  // the front faces (-sin h, 0, -cos h)
};

class Driving : public Node, public GameSubsystem {
  public:
    static constexpr float SPAWN_RANGE = 140.0f;    // x and z to the spot
    static constexpr float DESPAWN_RANGE = 260.0f;  // 3D to the car
    static constexpr float ENTER_RANGE = 3.4f;
    static constexpr float ENTER_MAX_SPEED = 3.0f;
    static constexpr int WORK_VEHICLE_KEY = 100;
    static const std::array<ParkedSpot, 6> SPOTS;
    static const std::array<glm::vec3, 6> PAINTS;
    static constexpr glm::vec3 OWNED_PAINT{0.08f, 0.32f, 0.62f};
    // In the car's own space: where the door is, and where the driver gets out.
    static constexpr glm::vec3 DOOR_POINT{-1.0f, -0.5f, -0.4f};
    static constexpr glm::vec3 EXIT_POINT{-1.6f, 0.0f, -0.4f};

    Driving();
    ~Driving() override;

    void setup(GameContext& game) override;
    void hide_for_capture() override;

    // The enter button or the car HUD wants this touch (window pixels).
    bool wants_touch(glm::vec2 point) const;
    bool is_driving() const { return car_ != nullptr; }
    // The nearest car the player may enter, or null.
    Vehicle* nearest_car() const;
    void enter_car(Vehicle* vehicle);
    // Out at the first free place: the driver's door, the other door, behind, in front, the
    // roof; with none free, on the driver's side all the same. False only when not driving.
    bool exit_car();

    // An owned car of a model with a paint next to the player, under the caller's key (an
    // earlier car under the key is removed first). Null when the model is unknown (logged) or
    // there is no ground at any of the four places tried.
    Vehicle* spawn_owned(int key, const std::string& model = "gol",
                         const glm::vec3& paint = OWNED_PAINT);
    void remove_owned(int key);

    std::map<int, Vehicle*> parked;  // spot index -> car
    std::map<int, Vehicle*> owned;   // owner's key -> car
    // The car being driven (null on foot) and the parts made by setup.
    Vehicle* car() const { return car_; }
    CarHud* car_hud() const { return car_hud_; }
    Camera3D* chase_camera() const { return chase_camera_; }
    Button* enter_button() const { return enter_button_; }
    CanvasLayer* layer() const { return layer_; }

    void process(double dt) override;
    void physics_process(double dt) override;

  private:
    void _manage_parked();
    Vehicle* _add_car(const std::string& model, const glm::vec3& paint, const glm::vec3& ground,
                      float heading);
    void _remove_car(Vehicle* v);
    std::optional<glm::vec3> _ground(const glm::vec3& from, const glm::vec3& to) const;
    // The first free place round the car to step out at, in world space.
    std::optional<glm::vec3> _free_exit(const Vehicle& v) const;
    bool _side_is_free(const Vehicle& v, const glm::vec3& exit) const;
    void _leave(const glm::vec3& exit);
    void _set_on_foot_controls(bool on);
    void _chase(float dt);

    GameContext* game_ = nullptr;
    Vehicle* car_ = nullptr;
    CarHud* car_hud_ = nullptr;
    Camera3D* chase_camera_ = nullptr;
    Button* enter_button_ = nullptr;
    CanvasLayer* layer_ = nullptr;
    Hud* hud_layer_ = nullptr;
    Player* player_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
    float camera_yaw_ = 0.0f;
    bool hidden_for_capture_ = false;
    std::array<bool, 6> spot_skipped_{};  // spots found unusable (logged once)
    HeadlightLights headlights_;
    std::vector<Vehicle*> lit_cars_;  // the cars whose headlights may light the world
};

}  // namespace vel
