#pragma once
// Per-tile models: the terrain mesh, the road surfaces (roadways, crossings, downtown pavement
// and kerbs, the runway), the tile's LOD model (simplified terrain, roads and building boxes
// with small textures) and its far LOD model (tree masses in vertex colour). Tiles are built in
// parallel; each tile's models depend only on the plan, the height grid and the placement.
#include "tools/citygen/content.h"

namespace vel::citygen {

// Builds and writes every tile model of the region and adds their instances. Returns false on
// a write error.
bool build_tiles(WorldOut& out, const Terrain& terrain, const HeightGrid& grid,
                 const Region& region, const Content& content, int threads);

}  // namespace vel::citygen
