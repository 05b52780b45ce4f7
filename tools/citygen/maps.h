#pragma once
// The 2D maps of the city: radar tiles (radar/radar00..143.png) and the whole-map atlas
// (radar/atlas_2048.png), the GPS road mask (world/roads.png, 512 x 512, one pixel per
// 23.4375 m cell, white where a road runs), the ocean mask (world/ocean_mask.png, red = sea)
// and the water description (world/water.json).
#include "tools/citygen/content.h"

namespace vel::citygen {

// tile_px: radar tile size in pixels. radar_grid: heights over the whole square (coarser in
// the small mode). False on a write error.
bool write_maps(WorldOut& out, const Terrain& terrain, const HeightGrid& radar_grid,
                const Content& content, int tile_px, int threads);

}  // namespace vel::citygen
