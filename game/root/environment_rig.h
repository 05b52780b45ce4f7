#pragma once
// The game scene's sky, light and fog rig: the render environment, the sky material, the "Sun"
// and "Moon" directional lights, and the refresh that sets them (and the global shader inputs)
// from the clock. Built first, so even the missing-data screen has a sky. Main thread only.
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

    // Sets sky, ambient, tone mapping, fog, lights and the global inputs from the clock.
    // Returns the night amount (handed on to the world streamer's lamps by the caller).
    float refresh(double time_of_day, const FogDistances& fog, GlobalShaderInputs* globals);

    EnvironmentRef env;
    MaterialRef sky_mat;
    DirectionalLight3D* sun = nullptr;
    DirectionalLight3D* moon = nullptr;
    DayNightState last;  // the state of the last refresh
};

}  // namespace vel
