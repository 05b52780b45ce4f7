#pragma once
// A* path finding on a grid of free and blocked cells, 8-connected.
//
// Steps go to the eight neighbours; a diagonal step is allowed only when neither of the two
// cells beside it is blocked, so a path never cuts the corner of a blocked cell. Step costs
// are 1 straight and sqrt(2) diagonal (the octile metric, with a cell size of 1), and the
// octile distance is also the estimate to the goal, which keeps the result optimal.
//
// Built for repeated queries on large grids (512 x 512 and more): per-cell data live in flat
// arrays that are reused between queries, "visited" is marked by a generation counter instead
// of clearing, and the open list is a binary heap.
//
// Not thread-safe: one thread at a time may use an object (it may be built on a worker and
// handed over to another thread). Queries reuse internal scratch arrays, so find_path is not
// const.
#include <cstdint>
#include <vector>

namespace vel {

struct GridCell {
    int x = 0;
    int y = 0;
    bool operator==(const GridCell&) const = default;
};

// Octile distance: straight steps cost 1, diagonal steps sqrt(2).
float octile_distance(GridCell a, GridCell b);

class GridAStar {
  public:
    GridAStar() = default;
    // All cells free. A size of zero or less in either direction gives an empty grid.
    GridAStar(int width, int height) { resize(width, height); }
    void resize(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool in_bounds(GridCell c) const {
        return c.x >= 0 && c.y >= 0 && c.x < width_ && c.y < height_;
    }

    // Cells outside the grid count as blocked; setting one is ignored.
    void set_blocked(GridCell c, bool blocked);
    bool is_blocked(GridCell c) const;
    void fill_blocked(bool blocked);

    // The cells of a cheapest path from `from` to `to`, both included ({from} when they are
    // equal). Empty when `from` is outside the grid or blocked. When `to` cannot be reached
    // (blocked, outside the grid or walled off): with allow_partial, the path to the reachable
    // cell with the smallest octile distance to `to` (the cheaper path on a tie); else empty.
    std::vector<GridCell> find_path(GridCell from, GridCell to, bool allow_partial = false);

    // Cost of a path as returned by find_path (sum of its step costs).
    static float path_cost(const std::vector<GridCell>& path);

  private:
    struct OpenEntry {
        float f;
        float g;
        int32_t cell;
    };

    int index(GridCell c) const { return c.y * width_ + c.x; }
    std::vector<GridCell> build_path(int32_t end) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> blocked_;
    // Scratch state of the last query: valid only where seen_ equals the current generation.
    std::vector<uint32_t> seen_;
    std::vector<uint32_t> closed_;
    std::vector<float> g_;
    std::vector<int32_t> parent_;
    std::vector<OpenEntry> heap_;
    uint32_t generation_ = 0;
};

}  // namespace vel
