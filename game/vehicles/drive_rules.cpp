#include "game/vehicles/drive_rules.h"

#include <algorithm>
#include <cmath>

namespace vel::drive {

Forces forces(const Inputs& in, float v) {
    const float kmh = kmh_of(v);
    Forces out;
    if (in.throttle > 0.01f) {
        if (v < -1.0f)  // rolling backwards: the throttle brakes first
            out.brake = BRAKE * in.throttle;
        else
            out.force = ENGINE * in.throttle * std::clamp(1.0f - kmh / MAX_KMH, 0.0f, 1.0f);
    }
    // The brake pedal replaces what the throttle asked for in the same field only: above
    // 1 m/s forward, throttle and brake together give both the drive force and the brake.
    if (in.brake > 0.01f) {
        if (v > 1.0f)
            out.brake = BRAKE * in.brake;
        else
            out.force = -ENGINE * REVERSE_SHARE * in.brake *
                        std::clamp(1.0f - kmh / REVERSE_MAX_KMH, 0.0f, 1.0f);
    }
    if (in.handbrake) out.brake = std::max(out.brake, BRAKE * HANDBRAKE_SHARE);
    return out;
}

float steer_lock(float kmh) {
    const float f = std::clamp(kmh / STEER_FADE_KMH, 0.0f, 1.0f);
    return MAX_STEER + (MIN_STEER - MAX_STEER) * f;
}

float steer_toward(float current, float target, float dt) {
    const float rate = std::abs(target) > std::abs(current) ? STEER_OUT_RATE : STEER_BACK_RATE;
    const float step = rate * dt;
    if (std::abs(target - current) <= step) return target;
    return current + (target > current ? step : -step);
}

int gear(float v, float throttle) {
    if (v < -0.5f) return -1;
    const float kmh = kmh_of(v);
    if (kmh < 1.0f && throttle < 0.01f) return 0;
    int n = 0;
    for (float t : GEARS)
        if (t <= kmh) ++n;
    return std::min(n, 5);
}

float tail_light_strength(float brake, bool lights_on) {
    if (brake > 0.5f) return 3.0f;
    return lights_on ? 0.8f : 0.0f;
}

float head_light_strength(bool lights_on) {
    return lights_on ? 2.5f : 0.0f;
}

}  // namespace vel::drive
