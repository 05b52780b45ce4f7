#pragma once
// Side-view weapon silhouettes ("fist", "pistol", "smg", "rifle", "shotgun"), each in its own
// design box with the proportions of the real thing, muzzle to the right.
#include <optional>
#include <string_view>

#include "tools/artgen/sketch.h"

namespace vel::art {

// The silhouette in one ink colour, or nullopt for an unknown weapon.
std::optional<Sketch> weapon_sketch(std::string_view name, Color ink);

}  // namespace vel::art
