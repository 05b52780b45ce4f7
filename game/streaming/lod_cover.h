#pragma once
// Which grid squares the detailed cells draw, for the far scenery. A LOD model covers a whole
// tile, so hiding whole meshes cannot keep it out of the squares around the player; instead
// the world shader's LOD variants drop every fragment that falls in a covered square. The
// streamer says which squares are covered: those whose every cell (all size classes) is
// loaded at level "hd", and empty squares within the detailed reach.
//
// The mask is a window of LOD_COVER_SQUARES x LOD_COVER_SQUARES squares centred on the
// player's square, published as two global shader inputs:
//   "g_lod_cover"       float texture, one texel per square, red 1 = covered
//   "g_lod_cover_rect"  (world x of the window's west edge, world z of its north edge,
//                        square side, squares per side); side 0 = no mask
// Square (i, j) of the window spans x0 + i s .. x0 + (i + 1) s and z0 - (j + 1) s .. z0 - j s.
// Main thread only.
#include <set>
#include <utility>

#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "game/world/world_grid.h"

namespace vel::streaming {

inline constexpr int LOD_COVER_SQUARES = 32;

class LodCover {
  public:
    explicit LodCover(GlobalShaderInputs* globals) : globals_(globals) {}

    void set_covered(const std::set<std::pair<int, int>>& squares);
    bool covered(world::SquareCoord s) const { return covered_.count({s.cx, s.cy}) != 0; }
    // Moves the window so that it is centred on this square.
    void center_on(world::SquareCoord s);
    // Writes the mask and its inputs when something changed since the last call.
    void publish();

    const TextureRef& texture() const { return texture_; }
    world::SquareCoord window_origin() const { return origin_; }

  private:
    GlobalShaderInputs* globals_;
    std::set<std::pair<int, int>> covered_;
    world::SquareCoord origin_{0, 0};  // the window's square (0, 0)
    bool centred_ = false, dirty_ = false;
    TextureRef texture_;
};

}  // namespace vel::streaming
