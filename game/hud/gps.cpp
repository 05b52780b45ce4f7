/*
 * Keeps a route along the roads from the player to a waypoint. A worker task turns the road mask
 * into a grid, which process or wait_for_grid collects once the task is done; until then, or if it
 * failed, routes are straight lines. Setting a waypoint computes a route at once, and process then
 * checks it periodically, clearing it on arrival and recomputing it when the player has strayed.
 * All routes pass through _set_route, which also updates the length and the drawn line and raises
 * the signal.
 */
#include "game/hud/gps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/os/files.h"
#include "game/core/asset_path.h"
#include "game/player/player.h"
#include "game/world/asset_layout.h"

namespace vel {

namespace {

constexpr uint64_t MASK_MAX_BYTES = 64ull << 20;
constexpr double CHECK_PERIOD = 1.0;

// Clamping t measures points beyond an end to that end: from (13, 4) to the segment (0, 0)-(10,
// 0), t falls from 1.3 to 1 and the distance is 5. Equal ends give t = 0 instead of a division by
// zero.
float seg_distance(glm::vec2 a, glm::vec2 b, glm::vec2 p) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

}  // namespace

// The bounds are tested before indexing, so the ring search may ask about cells off the map; those
// are not road.
bool GpsGrid::is_road(GridCell c) const {
    return c.x >= 0 && c.y >= 0 && c.x < Gps::RES && c.y < Gps::RES &&
           grey[size_t(c.y) * Gps::RES + size_t(c.x)] > 127;
}

Gps::Gps() : Node("GPS") {}

Gps::~Gps() {
    // An uncollected task is waited for, so none outlives the node that started it.
    if (building_) WorkerPool::shared().wait_task(task_);
}

void Gps::setup(Player* player) {
    setup(player, AssetPath::p(layout::ROAD_MASK));
}

void Gps::setup(Player* player, std::string mask_path) {
    player_ = player;
    // While a build is running, a further call changes only the player; the new path is not used.
    if (building_) return;
    auto build = std::make_shared<Build>();
    build_ = build;
    building_ = true;
    // The task captures the shared Build and the path, not this node. Its results must not be read
    // before the task is done.
    task_ = WorkerPool::shared().add_task(
        [build, path = std::move(mask_path)] {
            auto grid = load_grid(path);
            if (grid)
                build->grid = std::move(grid).value();
            else
                build->error = grid.error();
        },
        JobPriority::Low, "gps grid");
}

void Gps::wait_for_grid() {
    if (!building_) return;
    WorkerPool::shared().wait_task(task_);
    _collect();
}

// Call only once the task has finished. The error text lives in the Build, so it is logged before
// the reset.
void Gps::_collect() {
    building_ = false;
    grid_ = std::move(build_->grid);
    failed_ = grid_ == nullptr;
    if (failed_) logf("[gps]", "no road grid ({}): routes are straight lines", build_->error);
    build_.reset();
    // Replaces the straight line that a waypoint set before the grid arrived was given.
    if (has_waypoint) _compute_route();
}

glm::vec2 Gps::player_point() const {
    if (position_source) return position_source();
    if (!player_) return glm::vec2(0);
    const glm::vec3 p = player_->global_position();
    // Map y runs against world z: a player at z = 50 is at map y = -50.
    return {p.x, -p.z};
}

// Rows count downwards from Y1 while map y grows upwards, hence the flip. Points off the map give
// the nearest edge cell.
GridCell Gps::cell_of(glm::vec2 g) {
    // Clamp in floating point first: a far point must not overflow the integer conversion.
    const float fx = std::clamp((g.x - X0) / CELL, 0.0f, float(RES - 1));
    const float fy = std::clamp((Y1 - g.y) / CELL, 0.0f, float(RES - 1));
    return {int(fx), int(fy)};
}

glm::vec2 Gps::cell_center(GridCell c) {
    return {X0 + (float(c.x) + 0.5f) * CELL, Y1 - (float(c.y) + 0.5f) * CELL};
}

std::unique_ptr<GpsGrid> Gps::build_grid(const Image& mask) {
    if (mask.empty() || mask.width != RES || mask.height != RES) return nullptr;
    auto grid = std::make_unique<GpsGrid>();
    const Image grey = mask.channels == 1 ? mask : to_grey8(mask);
    if (grey.pixels.size() < size_t(RES) * RES) return nullptr;
    grid->grey.assign(grey.pixels.begin(), grey.pixels.begin() + size_t(RES) * RES);
    grid->finder.resize(RES, RES);
    // Everything starts blocked and only road cells are opened, so paths cannot leave the road.
    grid->finder.fill_blocked(true);
    bool any = false;
    for (int y = 0; y < RES; ++y)
        for (int x = 0; x < RES; ++x)
            if (grid->is_road({x, y})) {
                grid->finder.set_blocked({x, y}, false);
                any = true;
            }
    if (!any) return nullptr;
    return grid;
}

Result<std::unique_ptr<GpsGrid>> Gps::load_grid(const std::string& path) {
    auto bytes = os::read_file(path, MASK_MAX_BYTES);
    if (!bytes) return fail("missing " + path);
    auto img = decode_image(as_bytes(*bytes));
    if (!img) return fail(path + " does not decode");
    // build_grid tests the size too; checking here puts the actual dimensions into the error.
    if (img->width != RES || img->height != RES)
        return fail(fmt::format("{} is {}x{}, not {}x{}", path, img->width, img->height, RES, RES));
    auto grid = build_grid(*img);
    if (!grid) return fail(path + " holds no road");
    return grid;
}

// Searches square rings outwards and takes the closest road cell of the first ring that has one.
// The ring decides first: offset (3, 3) in ring 3 is taken before (4, 0) in ring 4, although its
// squared distance is 18 against 16. Beyond SNAP_RINGS there is no result.
std::optional<GridCell> Gps::nearest_road(const GpsGrid& grid, GridCell c) {
    if (grid.is_road(c)) return c;
    for (int r = 1; r <= SNAP_RINGS; ++r) {
        std::optional<GridCell> best;
        int best_d = std::numeric_limits<int>::max();
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                // Inner cells were covered by the smaller rings.
                if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
                const GridCell n{c.x + dx, c.y + dy};
                if (!grid.is_road(n)) continue;
                const int d = dx * dx + dy * dy;
                if (d < best_d) {
                    best_d = d;
                    best = n;
                }
            }
        if (best) return best;
    }
    return std::nullopt;
}

// Keeps the ends and the cells where the step changes: (0,0), (1,0), (2,0), (3,1) becomes (0,0),
// (2,0), (3,1).
std::vector<GridCell> Gps::simplify(const std::vector<GridCell>& path) {
    if (path.size() < 3) return path;
    std::vector<GridCell> out{path.front()};
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        const int ix = path[i].x - path[i - 1].x, iy = path[i].y - path[i - 1].y;
        const int ox = path[i + 1].x - path[i].x, oy = path[i + 1].y - path[i].y;
        if (ix != ox || iy != oy) out.push_back(path[i]);
    }
    out.push_back(path.back());
    return out;
}

float Gps::distance_to_route(const std::vector<glm::vec2>& r, glm::vec2 p) {
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 1; i < r.size(); ++i)
        best = std::min(best, seg_distance(r[i - 1], r[i], p));
    return best;
}

// Splits each span at its farthest point while that point is more than tol away, using a stack
// instead of recursion. For (0,0), (5,3), (10,0) the middle is 3 away: it stays at tol 2 and goes
// at tol 4. The flags keep the output in order whatever order the spans are handled in.
std::vector<glm::vec2> Gps::straighten(const std::vector<glm::vec2>& line, float tol) {
    if (line.size() < 3) return line;
    std::vector<uint8_t> keep(line.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<size_t, size_t>> spans{{0, line.size() - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        float worst = -1;
        size_t at = a;
        for (size_t i = a + 1; i < b; ++i) {
            const float d = seg_distance(line[a], line[b], line[i]);
            if (d > worst) worst = d, at = i;
        }
        if (worst > tol) {
            keep[at] = 1;
            spans.push_back({a, at});
            spans.push_back({at, b});
        }
    }
    std::vector<glm::vec2> out;
    for (size_t i = 0; i < line.size(); ++i)
        if (keep[i]) out.push_back(line[i]);
    return out;
}

void Gps::set_waypoint(glm::vec2 point) {
    waypoint = point;
    has_waypoint = true;
    check_timer_ = 0;
    _compute_route();
}

void Gps::clear_waypoint() {
    has_waypoint = false;
    route.clear();
    drawn_route_.clear();
    route_length = 0;
    route_changed.emit();
}

// Swaps the stored first leg for the distance from where the player is now. On the route (0,0),
// (10,0), (10,20) of length 30, a player at (4,0) has 30 - 10 + 6 = 26 left.
float Gps::remaining() const {
    if (!has_waypoint || route.size() < 2) return 0;
    return route_length - glm::length(route[0] - route[1]) + glm::length(player_point() - route[1]);
}

void Gps::_set_route(std::vector<glm::vec2> r) {
    route = std::move(r);
    // Measured on the full route, before straightening shortens the drawn one.
    route_length = 0;
    for (size_t i = 1; i < route.size(); ++i)
        route_length += glm::length(route[i] - route[i - 1]);
    // The player's point is replaced by where the player stands at drawing; keep it apart.
    drawn_route_ = route;
    if (route.size() > 3) {
        const std::vector<glm::vec2> inner(route.begin() + 1, route.end());
        drawn_route_ = straighten(inner, DRAW_TOLERANCE);
        drawn_route_.insert(drawn_route_.begin(), route.front());
    }
    route_changed.emit();
}

// Returns true only when a road path was found. Otherwise the route still runs straight from the
// player to the waypoint, so there is always something to draw.
bool Gps::_compute_route() {
    const glm::vec2 from = player_point();
    if (!grid_) {
        _set_route({from, waypoint});
        return false;
    }
    const auto a = nearest_road(*grid_, cell_of(from));
    const auto b = nearest_road(*grid_, cell_of(waypoint));
    std::vector<GridCell> cells;
    if (a && b) cells = simplify(grid_->finder.find_path(*a, *b, true));
    std::vector<glm::vec2> r{from};
    for (GridCell c : cells)
        r.push_back(cell_center(c));
    r.push_back(waypoint);
    _set_route(std::move(r));
    return !cells.empty();
}

void Gps::process(double dt) {
    Node::process(dt);
    // Comes before the early return, so the grid is collected even with no waypoint set.
    if (building_ && WorkerPool::shared().is_task_done(task_)) _collect();
    if (!has_waypoint || (!player_ && !position_source)) return;
    check_timer_ += dt;
    if (check_timer_ < CHECK_PERIOD) return;
    check_timer_ = 0;
    const glm::vec2 p = player_point();
    // Arrival is tested first, so a player who is close enough ends the route instead of having it
    // recomputed.
    if (glm::length(p - waypoint) < ARRIVE_DIST)
        clear_waypoint();
    else if (route.size() < 2 || distance_to_route(route, p) > REROUTE_DIST)
        _compute_route();
}

}  // namespace vel
