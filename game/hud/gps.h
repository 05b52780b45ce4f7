#pragma once
// The GPS: one waypoint and a route to it along the city's roads, in map coordinates (map x =
// world x, map y = -world z). The road mask "world/roads.png" (512 x 512, a cell is road when
// its grey exceeds 127) becomes a path-finding grid on a worker ("gps grid"); routes are A*
// cell paths simplified to their turning cells, framed by the player's position and the
// waypoint. Once a second the GPS clears the waypoint on arrival (25 m) or routes again when
// the player strayed more than 40 m from the route.
//
// Without a grid (still building, or a missing or broken mask: reported once) a route is the
// straight pair (player, waypoint), and so is the route to a waypoint whose cell has no road
// within 39 rings (the sea, the countryside).
//
// Threads: the worker touches only its own build result; the main thread takes it after the
// per-frame update saw the task done. Everything else is main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/node.h"
#include "engine/core/result.h"
#include "engine/core/signal.h"
#include "engine/image/image.h"
#include "engine/jobs/worker_pool.h"
#include "engine/nav/grid_astar.h"

namespace vel {

class Player;

// The grid and the grey mask behind it.
struct GpsGrid {
    GridAStar finder;
    std::vector<uint8_t> grey;  // RES * RES values, row by row
    bool is_road(GridCell c) const;
};

class Gps : public Node {
  public:
    static constexpr int RES = 512;
    static constexpr float X0 = -6000.0f;
    static constexpr float Y1 = 7800.0f;
    static constexpr float SIZE = 12000.0f;
    static constexpr float CELL = SIZE / RES;
    static constexpr float REROUTE_DIST = 40.0f;
    static constexpr float ARRIVE_DIST = 25.0f;
    static constexpr int SNAP_RINGS = 39;

    Gps();
    ~Gps() override;

    // Follows the player and builds the grid from the asset root's road mask on a worker.
    void setup(Player* player);
    // The same from another mask file (tests, benchmarks).
    void setup(Player* player, std::string mask_path);
    // Sets the waypoint and routes at once (a straight line when no road lies near it).
    void set_waypoint(glm::vec2 point);
    void clear_waypoint();
    // Route length with its first leg replaced by the straight way from the player now.
    float remaining() const;

    bool has_waypoint = false;
    glm::vec2 waypoint{0};
    std::vector<glm::vec2> route;
    float route_length = 0;
    Signal<> route_changed;
    // The route as the maps draw it: the staircases a diagonal street leaves on the grid
    // straightened (no point moves off the route by more than DRAW_TOLERANCE).
    const std::vector<glm::vec2>& drawn_route() const { return drawn_route_; }
    static constexpr float DRAW_TOLERANCE = 0.75f * CELL;

    bool grid_ready() const { return grid_ != nullptr; }
    // The build finished without a grid (missing or unreadable mask).
    bool grid_failed() const { return failed_; }
    // Blocks until a running build is collected (tests, benchmarks).
    void wait_for_grid();
    // Where the player stands, in map coordinates (tests may replace the source).
    glm::vec2 player_point() const;
    std::function<glm::vec2()> position_source;

    void process(double dt) override;

    // Pure helpers, shared with tests and benchmarks.
    static GridCell cell_of(glm::vec2 g);
    static glm::vec2 cell_center(GridCell c);
    // The grid from a decoded mask; empty when it is not RES x RES or holds no road.
    static std::unique_ptr<GpsGrid> build_grid(const Image& mask);
    // Reads and decodes the file, then build_grid; the reason when there is no grid.
    [[nodiscard]] static Result<std::unique_ptr<GpsGrid>> load_grid(const std::string& path);
    static std::optional<GridCell> nearest_road(const GpsGrid& grid, GridCell c);
    // Keeps the first cell, every cell where the step direction changes, and the last.
    static std::vector<GridCell> simplify(const std::vector<GridCell>& path);
    // The smallest distance from p to any segment of the polyline (infinite when it has no
    // segment).
    static float distance_to_route(const std::vector<glm::vec2>& route, glm::vec2 p);
    // Douglas-Peucker: the fewest points of the polyline that keep every dropped point within
    // tolerance of the result; the first and last stay.
    static std::vector<glm::vec2> straighten(const std::vector<glm::vec2>& line, float tolerance);

  private:
    bool _compute_route();
    void _collect();
    void _set_route(std::vector<glm::vec2> r);

    struct Build {
        std::unique_ptr<GpsGrid> grid;
        std::string error;
    };
    Player* player_ = nullptr;
    std::vector<glm::vec2> drawn_route_;
    std::unique_ptr<GpsGrid> grid_;
    std::shared_ptr<Build> build_;
    WorkerPool::Id task_ = 0;
    bool building_ = false;
    bool failed_ = false;
    double check_timer_ = 0;
};

}  // namespace vel
