#pragma once
// A drivable car: a raycast vehicle body (1000 kg chassis box over four suspension rays)
// dressed with its model's parts, cabin boxes, a turning steering wheel, and head and tail
// lights. Each fixed step (physics_process, 60 Hz) it turns the inputs (touch fields, the
// keyboard on desktops while a driver sits in it) into drive force, brake and steering, and
// keeps speed, gear, fuel and the traction and anti-lock indicators up to date; it refuels
// standing at a filling station.
//
// The game root steps the physics world before its children's fixed steps, so each step
// first reads the world's result (placing the node, the wheels and the steering wheel) and
// then sets the controls for the next world step.
//
// A car without a driver holds its handbrake; once it rests on all four wheels it is held in
// place (woken by a driver or another moving body close by), so it never creeps. When the
// world collision under a driverless car goes away (streamed out far from the player), the car
// is held where it last stood until ground is there again, rather than falling out of the
// world.
//
// A frozen car (freeze()) is only its looks, for another player's avatar: it has left the
// physics world and takes no step; its owner places the node.
//
// Ownership: the creator adds the node to the tree; the chassis lives in the given physics
// world (which must outlive the car) from construction to destruction or freeze(). Main thread
// only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/physics/vehicle_body.h"
#include "engine/render/render_nodes.h"
#include "game/vehicles/car_model.h"
#include "game/vehicles/drive_rules.h"

namespace vel {

class Player;

inline constexpr glm::vec3 DEFAULT_PAINT{0.62f, 0.05f, 0.06f};

class Vehicle : public Node3D {
  public:
    static constexpr float MASS = 1000.0f;
    static constexpr float DEFAULT_GROUND_DROP = 0.71f;

    // A car of a model folder, or null when the model cannot be read (logged once).
    static std::unique_ptr<Vehicle> create(PhysicsWorld& world, const std::string& model = "gol",
                                           const glm::vec3& paint = DEFAULT_PAINT);
    Vehicle(PhysicsWorld& world, CarModelRef model, const glm::vec3& paint);
    ~Vehicle() override;

    const std::string& model() const { return model_->name; }
    const CarLayout& layout() const { return model_->layout; }
    const glm::vec3& paint() const { return paint_; }

    // Touch inputs (the car HUD).
    float throttle = 0.0f;
    float brake_in = 0.0f;
    float steer_in = 0.0f;  // +1 = left
    bool handbrake = false;
    // The seated driver (the driving module), and the head and tail lights.
    Player* driver = nullptr;
    bool lights_on = false;

    // Kept by the step.
    float fuel = 100.0f;
    float kmh = 0.0f;
    int gear = 0;
    bool tcs_active = false, abs_active = false;
    float ground_drop = DEFAULT_GROUND_DROP;

    // Puts the car at an origin with a heading in radians (0 faces -z), at rest.
    void place(const glm::vec3& origin, float heading);
    float heading() const;
    glm::vec3 forward() const;  // the body's -z axis
    glm::vec3 up() const;
    glm::vec3 velocity() const;
    float forward_speed() const;  // m/s along forward(), negative backwards
    // A point of the car's own space in world space.
    glm::vec3 to_world(const glm::vec3& local) const;

    size_t wheel_count() const { return vehicle_ ? vehicle_->wheel_count() : 0; }
    WheelState wheel(size_t i) const;
    float wheel_grip(size_t i) const { return wheel(i).grip; }
    float steering() const { return steer_; }
    // What the last step handed the raycast vehicle.
    drive::Forces applied() const { return applied_; }
    float tail_light() const { return tail_strength_; }
    float head_light() const { return head_strength_; }
    // Held in place: parked at rest (until a driver or another car comes), or for want of
    // ground under a driverless car.
    bool held() const;

    // For good: no simulation, no collision (no layers, no mask, no ray or shape query finds
    // it) and no fixed step; the wheels stay at rest and the lights off. The transform queries
    // above then read the node's own placement, and velocity() is zero.
    void freeze();
    bool frozen() const { return frozen_; }

    BodyId body() const { return body_; }  // none once frozen
    const VehicleBody* vehicle_body() const { return vehicle_.get(); }
    PhysicsWorld& world() const { return world_; }
    // Whether the keyboard is read for a driver (never on touch devices); set at creation.
    bool keyboard_allowed = true;

    void step(float dt);
    void physics_process(double dt) override { step(float(dt)); }

  private:
    void _build_body();
    void _build_visuals();
    void _build_interior();
    void _sync_visuals();
    drive::Inputs _inputs() const;
    void _hold();
    void _release();
    void _set_light(const MaterialRef& m, std::string_view role, float strength, float& kept);
    Transform3D _placement() const;

    PhysicsWorld& world_;
    CarModelRef model_;
    glm::vec3 paint_;
    BodyId body_;
    std::unique_ptr<VehicleBody> vehicle_;
    float steer_ = 0.0f;
    drive::Forces applied_;
    MaterialRef head_mat_, tail_mat_;
    float head_strength_ = -1.0f, tail_strength_ = -1.0f;
    std::vector<MeshInstance3D*> wheel_nodes_;  // per wheel: its surfaces under one node
    std::vector<Node3D*> wheel_holders_;
    Node3D* steering_wheel_ = nullptr;
    Transform3D last_rest_;
    bool have_rest_ = false;
    int ground_check_ = 0;
    int rest_steps_ = 0;
    enum class Hold { None, Parked, NoGround } hold_ = Hold::None;
    bool frozen_ = false;
};

// Heading (radians, 0 faces -z, growing towards -x) of a transform's -z axis.
float heading_of(const Transform3D& t);

}  // namespace vel
