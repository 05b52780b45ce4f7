#pragma once
// The game scene's day-night rig: the clock, the render environment, the sky material, the
// "Sun" and "Moon" directional lights, and the refresh that sets them (and the global shader
// inputs) from the clock. It also hears the T key (one clock hour on). Built first, so even the
// missing-data screen has a sky. Main thread only.
#include <string>

#include "engine/render/environment.h"
#include "engine/render/material.h"
#include "game/core/day_night.h"

namespace vel {

class Node;
class DirectionalLight3D;
class GlobalShaderInputs;

class EnvironmentRig {
  public:
    // Builds the environment and sky material and adds "Sun" and "Moon" under parent.
    // res_dir is the packaged resources directory (for shaders/sky.glsl); a sky shader that
    // cannot be read leaves the sky off (the background colour shows).
    void build(Node& parent, const std::string& res_dir);

    // The clock, in hours [0, 24).
    double time_of_day() const { return clock_; }
    // Sets the clock, wrapped into [0, 24); an hour that is not a number leaves it (false).
    bool set_time_of_day(double hours);
    // The clock's speed in hours per real second. Other parts of the game set it freely (0
    // stops the clock).
    double time_scale = DayNightConstants::TIME_SCALE;
    // Moves the clock on by dt seconds; true when it has moved more than REFRESH_HOURS since
    // the last refresh, so the sky wants one.
    bool advance(double dt);
    // The T key: when it was just pressed and the player may use it (offline, outside
    // automated runs), the clock moves one hour on; true then.
    bool hour_key(bool allowed);

    // Sets sky, ambient, tone mapping, fog, lights and the global inputs from the clock.
    // Returns the night amount (handed on to the world streamer's lamps by the caller).
    float refresh(const FogDistances& fog, GlobalShaderInputs* globals);

    EnvironmentRef env;
    MaterialRef sky_mat;
    DirectionalLight3D* sun = nullptr;
    DirectionalLight3D* moon = nullptr;
    DayNightState last;  // the state of the last refresh

  private:
    double clock_ = 10.0;
    double refreshed_at_ = -1.0;  // the clock at the last refresh; < 0 before the first
};

}  // namespace vel
