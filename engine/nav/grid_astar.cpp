/*
 * Finds cheapest paths on a grid with A*, moving in eight directions at cost 1 for a straight step
 * and the square root of 2 for a diagonal one. Cells are numbered row by row, and the per-cell
 * arrays made by resize are reused by every search. Instead of clearing them, find_path stamps the
 * cells it touches with a generation number, so a g_ or parent_ value counts only where seen_
 * holds the current one. build_path then follows the parents back from the end cell.
 */
#include "engine/nav/grid_astar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vel {

namespace {

constexpr float SQRT2 = 1.41421356237f;

// A heap entry is better when its estimate is lower; on equal estimates the one further along
// (higher g) goes first, which cuts the number of expanded cells on open ground.
bool worse(float fa, float ga, float fb, float gb) {
    return fa > fb || (fa == fb && ga < gb);
}

}  // namespace

// The exact cost on open ground, and so a lower bound once cells are blocked. For dx 5 and dy 2 it
// is 3 straight steps plus 2 diagonal ones, about 5.83.
float octile_distance(GridCell a, GridCell b) {
    int dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
    int lo = std::min(dx, dy), hi = std::max(dx, dy);
    return float(hi - lo) + SQRT2 * float(lo);
}

void GridAStar::resize(int width, int height) {
    // A size that is not positive gives an empty grid, in which each cell counts as blocked.
    if (width <= 0 || height <= 0) width = height = 0;
    width_ = width;
    height_ = height;
    size_t n = size_t(width_) * size_t(height_);
    blocked_.assign(n, 0);
    seen_.assign(n, 0);
    closed_.assign(n, 0);
    g_.assign(n, 0.0f);
    parent_.assign(n, -1);
    // Matches the zeroed marks; find_path increments it before use, so zero is not a current
    // generation.
    generation_ = 0;
}

void GridAStar::set_blocked(GridCell c, bool blocked) {
    if (in_bounds(c)) blocked_[size_t(index(c))] = blocked ? 1 : 0;
}

bool GridAStar::is_blocked(GridCell c) const {
    // Outside counts as blocked, which spares find_path a bounds check on neighbours.
    return !in_bounds(c) || blocked_[size_t(index(c))] != 0;
}

void GridAStar::fill_blocked(bool blocked) {
    std::fill(blocked_.begin(), blocked_.end(), blocked ? 1 : 0);
}

float GridAStar::path_cost(const std::vector<GridCell>& path) {
    float cost = 0.0f;
    for (size_t i = 1; i < path.size(); ++i)
        cost += octile_distance(path[i - 1], path[i]);
    return cost;
}

std::vector<GridCell> GridAStar::build_path(int32_t end) const {
    std::vector<GridCell> out;
    // The start's parent is -1 and ends the walk. With width 10, cell 23 is x 3, y 2.
    for (int32_t c = end; c >= 0; c = parent_[size_t(c)])
        out.push_back({c % width_, c / width_});
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<GridCell> GridAStar::find_path(GridCell from, GridCell to, bool allow_partial) {
    if (is_blocked(from)) return {};
    bool goal_ok = !is_blocked(to);
    if (!goal_ok && !allow_partial) return {};

    if (++generation_ == 0) {  // wrapped: old marks could look current, so clear once
        std::fill(seen_.begin(), seen_.end(), 0);
        std::fill(closed_.begin(), closed_.end(), 0);
        generation_ = 1;
    }
    const uint32_t gen = generation_;
    // The standard heap keeps its greatest element in front, so ordering by worse brings the best
    // entry there.
    auto cmp = [](const OpenEntry& a, const OpenEntry& b) { return worse(a.f, a.g, b.f, b.g); };

    const int32_t start = index(from);
    // No cell has index -1, so with a blocked goal the search covers everything reachable and ends
    // with the nearest cell.
    const int32_t goal = goal_ok ? index(to) : -1;
    heap_.clear();
    seen_[size_t(start)] = gen;
    g_[size_t(start)] = 0.0f;
    parent_[size_t(start)] = -1;
    heap_.push_back({octile_distance(from, to), 0.0f, start});

    int32_t best = start;  // reachable cell nearest the goal, for partial paths
    float best_h = octile_distance(from, to), best_g = 0.0f;

    static constexpr int DX[8] = {1, -1, 0, 0, 1, 1, -1, -1};
    static constexpr int DY[8] = {0, 0, 1, -1, 1, -1, 1, -1};

    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), cmp);
        OpenEntry e = heap_.back();
        heap_.pop_back();
        size_t ci = size_t(e.cell);
        // A cell whose cost improves is pushed again rather than moved within the heap; its older
        // entries are recognised here by their higher g or by the closed mark.
        if (closed_[ci] == gen || e.g > g_[ci]) continue;  // stale entry
        closed_[ci] = gen;
        // Tested on leaving the heap, not on entering it, because a cheaper way to the goal may
        // turn up in between.
        if (e.cell == goal) return build_path(goal);

        GridCell c{e.cell % width_, e.cell / width_};
        float h = octile_distance(c, to);
        if (h < best_h || (h == best_h && e.g < best_g)) {
            best = e.cell;
            best_h = h;
            best_g = e.g;
        }
        for (int k = 0; k < 8; ++k) {
            GridCell n{c.x + DX[k], c.y + DY[k]};
            if (is_blocked(n)) continue;
            bool diagonal = k >= 4;
            // No cutting of corners: going from (2, 2) to (3, 3) needs both (3, 2) and (2, 3)
            // free.
            if (diagonal && (is_blocked({c.x + DX[k], c.y}) || is_blocked({c.x, c.y + DY[k]})))
                continue;
            size_t ni = size_t(index(n));
            if (closed_[ni] == gen) continue;
            float g = e.g + (diagonal ? SQRT2 : 1.0f);
            // The seen_ test comes first, as g_ may still hold a cost from an earlier search.
            if (seen_[ni] == gen && g >= g_[ni]) continue;
            seen_[ni] = gen;
            g_[ni] = g;
            parent_[ni] = e.cell;
            heap_.push_back({g + octile_distance(n, to), g, int32_t(ni)});
            std::push_heap(heap_.begin(), heap_.end(), cmp);
        }
    }
    if (!allow_partial) return {};
    // If nothing reachable was nearer than the start, this is a path of the start cell alone.
    return build_path(best);
}

}  // namespace vel
