#pragma once
// Reduced index lists with meshoptimizer: the LOD index tables of detailed models, and the
// simplification used for the tiles' LOD models. Pure functions; any thread.
#include <vector>

#include "game/world/model_format.h"

namespace vel::citygen {

// Two reduced lists per surface (about 50 % and 20 % of the triangles) with their error in
// metres as threshold; surfaces that do not simplify get an empty table.
std::vector<world::LodTable> lod_tables(const world::ModelData& m);

// Simplifies one surface in place to about ratio of its triangles, dropping unused vertices.
void simplify_surface(world::ModelSurface& s, float ratio, float max_error_m);

}  // namespace vel::citygen
