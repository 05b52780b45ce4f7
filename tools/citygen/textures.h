#pragma once
// The city's texture set: every picture is drawn here from the seed, written as
// textures/<name>.png, and listed in world/materials.json with its alpha mode and emission.
#include <string>

#include "tools/citygen/world_out.h"

namespace vel::citygen {

inline constexpr int FACADE_KINDS = 6;
inline constexpr int HOUSE_KINDS = 4;
inline constexpr int GLOW_KINDS = 3;

// Texture names used by the model builders.
std::string facade_tex(int k);
std::string glow_tex(int k);
std::string house_tex(int k);

// Writes every texture and materials.json; false on a write error.
bool write_textures(WorldOut& out, uint64_t seed, int threads);

}  // namespace vel::citygen
