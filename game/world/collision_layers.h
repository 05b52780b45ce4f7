#pragma once
// The game's collision layers (bit masks for the physics world): the static world on layer 1,
// the player on layer 2. Bodies and queries of the world use layer 1, the engine's default.
#include <cstdint>

#include "engine/physics/physics_world.h"

namespace vel {

constexpr uint32_t LAYER_WORLD = LAYER_DEFAULT;  // layer 1: the static world
constexpr uint32_t LAYER_PLAYER = 1u << 1;       // layer 2: the player

}  // namespace vel
