#pragma once
// A raycast vehicle: a dynamic chassis body carried by suspension rays with tyre friction
// (Bullet's btRaycastVehicle). Each wheel's settings are the raycast model's own:
//
//   position             where the suspension is attached, in the chassis's model space
//   radius               wheel radius
//   rest_length          suspension length at rest
//   travel               how far the suspension may compress or extend from rest
//   stiffness            spring stiffness (per unit of chassis mass)
//   max_force            largest suspension force, newtons
//   damping_compression  damper while compressing
//   damping_relaxation   damper while extending
//   friction_slip        tyre friction (largest side impulse per unit of suspension load)
//   roll_influence       how much side forces roll the chassis (0 none, 1 full)
//   steers, driven       steering and drive-force wheels
//
// The body's front is -z, up +y. Positive steering turns left; a positive engine force
// drives forward. Wheel rays see what the chassis's mask holds and never the chassis itself.
// While the chassis is frozen the vehicle does nothing (remote cars held in place).
//
// Main thread only. The vehicle does not own the chassis; a vehicle whose chassis was removed
// stays inert. The world must outlive the vehicle.
#include <memory>
#include <span>
#include <vector>

#include "engine/physics/physics_world.h"

class btRaycastVehicle;

namespace vel {

struct VehicleRaycaster;

struct WheelSettings {
    glm::vec3 position{0.0f};
    float radius = 0.34f;
    float rest_length = 0.2f;
    float travel = 0.2f;
    float stiffness = 75.0f;
    float max_force = 16000.0f;
    float damping_compression = 2.6f;
    float damping_relaxation = 3.4f;
    float friction_slip = 4.2f;
    float roll_influence = 0.05f;
    bool steers = false;
    bool driven = false;
};

struct WheelState {
    bool in_contact = false;
    glm::vec3 contact_point{0.0f};
    glm::vec3 contact_normal{0.0f, 1.0f, 0.0f};
    float grip = 1.0f;               // 0 sliding .. 1 full grip
    float suspension_length = 0.0f;  // current
    float steering = 0.0f;
    float rotation = 0.0f;  // spin angle about the axle, radians
    Transform3D transform;  // the wheel's world transform, for its mesh
};

class VehicleBody {
  public:
    // Fails (valid() false) when the chassis is not a dynamic body of this world.
    VehicleBody(PhysicsWorld& world, BodyId chassis, std::span<const WheelSettings> wheels);
    ~VehicleBody();
    VehicleBody(const VehicleBody&) = delete;
    VehicleBody& operator=(const VehicleBody&) = delete;

    bool valid() const { return vehicle_ != nullptr; }
    BodyId chassis() const { return chassis_; }
    size_t wheel_count() const { return settings_.size(); }
    const WheelSettings& wheel_settings(size_t i) const { return settings_.at(i); }

    // Every driven wheel gets the whole force (newtons; negative drives backwards).
    void set_engine_force(float force);
    // Brake on every wheel (the largest rolling-friction impulse per step).
    void set_brake(float brake);
    // Steering angle of the steering wheels, radians (positive turns left).
    void set_steering(float angle);
    // Per-wheel control for anything the helpers above do not cover.
    void set_wheel_engine_force(size_t i, float force);
    void set_wheel_brake(size_t i, float brake);
    void set_wheel_steering(size_t i, float angle);
    void set_wheel_friction_slip(size_t i, float slip);

    // As of the last step.
    WheelState wheel(size_t i) const;
    // Smallest grip over all wheels (1 with no wheels).
    float min_grip() const;
    // Speed along the chassis's forward (-z) axis, metres per second (negative backwards).
    float forward_speed() const;

  private:
    struct Action;
    PhysicsWorld& world_;
    BodyId chassis_;
    std::vector<WheelSettings> settings_;
    std::unique_ptr<VehicleRaycaster> raycaster_;
    std::unique_ptr<btRaycastVehicle> vehicle_;
    std::unique_ptr<Action> action_;
};

}  // namespace vel
