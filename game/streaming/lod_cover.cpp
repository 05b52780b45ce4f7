/*
 * Keeps the covered squares and a window origin: set_covered and center_on only mark a change, and
 * publish then repaints the whole mask and its rectangle.
 */
#include "game/streaming/lod_cover.h"

#include <vector>

#include <glm/vec4.hpp>

namespace vel::streaming {

void LodCover::set_covered(const std::set<std::pair<int, int>>& squares) {
    if (squares == covered_) return;
    covered_ = squares;
    dirty_ = true;
}

// The given square lands at index 16 of 32: for square (40, 20) the origin is (24, 4) and the
// window spans cx 24 to 55.
void LodCover::center_on(world::SquareCoord s) {
    const world::SquareCoord o{s.cx - LOD_COVER_SQUARES / 2, s.cy - LOD_COVER_SQUARES / 2};
    if (centred_ && o.cx == origin_.cx && o.cy == origin_.cy) return;
    origin_ = o;
    centred_ = true;
    dirty_ = true;
}

void LodCover::publish() {
    if (!dirty_) return;
    dirty_ = false;
    const int n = LOD_COVER_SQUARES;
    if (!texture_) {
        texture_ = Texture::make_float(n, n, std::vector<float>(size_t(n) * n * 4, 0.0f));
        if (globals_) globals_->set("g_lod_cover", texture_);
    }
    std::vector<float>& px = texture_->edit_float_pixels();
    std::fill(px.begin(), px.end(), 0.0f);
    for (const auto& [cx, cy] : covered_) {
        const int i = cx - origin_.cx, j = cy - origin_.cy;
        // Covered squares outside the window are left out. With origin (24, 4), square (26, 5) is
        // texel (2, 1), at float (1 * 32 + 2) * 4 = 136.
        if (i >= 0 && i < n && j >= 0 && j < n) px[(size_t(j) * n + size_t(i)) * 4] = 1.0f;
    }
    texture_->mark_changed();
    // Grid x grows with world x; grid y grows toward world -z (world_grid.h).
    const float x0 = float(origin_.cx) * world::CELL + world::ORIGIN;
    const float z0 = -(float(origin_.cy) * world::CELL + world::ORIGIN);
    if (globals_) globals_->set("g_lod_cover_rect", glm::vec4(x0, z0, world::CELL, float(n)));
}

}  // namespace vel::streaming
