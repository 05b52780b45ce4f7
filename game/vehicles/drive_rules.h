#pragma once
// The driving rules of a car, as plain functions of its inputs and speed: what the throttle,
// brake and handbrake make of drive force and brake, how far the front wheels may steer, how
// fast they get there, and which gear the display shows. The vehicle applies them every fixed
// step; they are kept apart so they can be checked case by case. Pure and reentrant.
#include <array>

#include <glm/vec3.hpp>

namespace vel::drive {

inline constexpr std::array<float, 6> GEARS = {0, 22, 42, 66, 95, 130};  // km/h
inline constexpr float MAX_KMH = 175.0f;   // forward drive force reaches zero here
inline constexpr float ENGINE = 5200.0f;   // full drive force, newtons
inline constexpr float BRAKE = 40.0f;      // full brake input of the raycast vehicle
inline constexpr float MAX_STEER = 0.6f;   // steering lock at standstill, radians
inline constexpr float MIN_STEER = 0.14f;  // lock from STEER_FADE_KMH on
inline constexpr float STEER_FADE_KMH = 130.0f;
inline constexpr float STEER_OUT_RATE = 3.2f;   // rad/s while turning further out
inline constexpr float STEER_BACK_RATE = 5.0f;  // rad/s while coming back
inline constexpr float REVERSE_SHARE = 0.55f;   // of ENGINE when reversing
inline constexpr float REVERSE_MAX_KMH = 40.0f;
inline constexpr float HANDBRAKE_SHARE = 0.6f;  // of BRAKE
inline constexpr float REAR_FRICTION = 3.8f;
inline constexpr float FRONT_FRICTION = 4.2f;
inline constexpr float SLIDE_FRICTION = 1.8f;  // rear tyres under the handbrake
inline constexpr float SLIDE_MIN_KMH = 15.0f;
inline constexpr float FUEL_PER_SECOND = 0.06f;   // percent at full throttle
inline constexpr float REFUEL_PER_SECOND = 8.0f;  // percent
inline constexpr float REFUEL_RANGE = 14.0f;      // metres from a filling station
inline constexpr float REFUEL_MAX_KMH = 2.0f;
inline constexpr float DOWNFORCE_PER_KMH = 6.0f;  // newtons
inline constexpr float STEERING_WHEEL_RATIO = 4.2f;
inline constexpr std::array<glm::vec3, 1> GAS_STATIONS = {glm::vec3(133, 28, 1104)};

struct Inputs {
    float throttle = 0;  // 0..1
    float brake = 0;     // 0..1, brake or reverse
    float steer = 0;     // -1..1, +1 = left
    bool handbrake = false;
};

struct Forces {
    float force = 0;  // newtons towards the front on the driven wheels (negative: backwards)
    float brake = 0;  // brake input of the raycast vehicle
};

// v: speed along the car's forward axis in m/s (negative backwards).
Forces forces(const Inputs& in, float v);
// Steering lock at a speed: MAX_STEER at rest, blended to MIN_STEER at STEER_FADE_KMH.
float steer_lock(float kmh);
// The current steering angle moved one step towards the target.
float steer_toward(float current, float target, float dt);
// -1 reverse, 0 neutral, 1..5.
int gear(float v, float throttle);
// Tail-light and headlight emission strengths.
float tail_light_strength(float brake, bool lights_on);
float head_light_strength(bool lights_on);

inline float kmh_of(float v) {
    return (v < 0 ? -v : v) * 3.6f;
}

}  // namespace vel::drive
