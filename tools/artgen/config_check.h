#pragma once
// Validation of the packaged configuration against what the game reads from it: the economy
// file, the customization places and the launcher configuration. Each check returns the list of
// problems found, one readable line each; an empty list means the file is complete.
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace vel::art {

// The map square every world position must lie in (x and z, metres).
inline constexpr double MAP_MIN_X = -6000, MAP_MAX_X = 6000;
inline constexpr double MAP_MIN_Z = -7800, MAP_MAX_Z = 4200;

std::vector<std::string> check_economy(const Json& eco);
std::vector<std::string> check_places(const Json& places);
std::vector<std::string> check_launcher(const Json& launcher);

}  // namespace vel::art
