#pragma once
// Placement of the city's objects: downtown blocks with buildings, the plaza, the tower and
// the filling station; suburb and town houses; the stadium and the airport; trees in the
// countryside; street lamps along the roads. Only tiles of the region are filled. Placement
// is single-threaded and in a fixed order, so the tile files come out the same every run.
#include <set>
#include <string>
#include <vector>

#include "tools/citygen/terrain.h"
#include "tools/citygen/world_out.h"

namespace vel::citygen {

// Two buildings or houses whose footprint circles come closer than this are neighbours and
// never share a model.
inline constexpr double NEIGHBOUR_GAP = 12.0;

struct Placed {
    Instance inst;
    glm::dvec2 half;  // footprint half extents in model space
    enum Kind { building, house, tree, lamp, landmark, prop, furniture } kind;
};

// Pavement slabs of downtown blocks (world rectangles) and which one is the plaza.
struct Block {
    Rect r;
    bool plaza = false;
};

struct Content {
    std::vector<Placed> placed;
    std::vector<Block> blocks;
    Rect runway{0, 0, 0, 0};
    bool has_runway = false;
};

struct Region {
    std::set<std::pair<int, int>> tiles;  // (tx, ty) pairs to fill
    Rect bounds;                          // world rectangle around them
    bool contains(double x, double z) const;
};

Content place_content(const Terrain& terrain, const HeightGrid& grid, const Region& region);

}  // namespace vel::citygen
