#pragma once
// Development runs the game root schedules after start-up: the benchmark ("bench" file), the
// screenshot series (shot option) and the view capture (views option); and the diagnostic
// lines: "[test]" every 3 s in test runs, "[perf]", "[load]" and "[net]" every 5 s when asked.
// A run is a sequence of steps driven by the frame loop: each step is polled once per frame
// and says when it is done, so waits on time and on drawn frames never block the game.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/node.h"

namespace vel {

class GameRoot;
class Camera3D;

struct CameraView {
    glm::vec3 position;
    glm::vec3 target;
};

// Views of one "--views=" argument: entries separated by ';', six comma-separated numbers
// each; entries with fewer than six numbers are skipped.
std::vector<CameraView> parse_view_list(const std::string& text);
// What makes a "--views=" value unusable, or empty when it is fine: a field that is not a
// number, or no entry with six numbers. Short entries beside good ones are skipped, as above.
std::string view_list_problem(const std::string& text);

// Positions in the diagnostic lines: three numbers with two decimals in parentheses.
std::string format_position(const glm::vec3& p);

class DevRuns : public Node {
  public:
    explicit DevRuns(GameRoot& game);

    // The "[test]" diagnostic line (printed every 3 s in test runs).
    std::string test_line() const;
    // The "[perf]" line for a frame rate and the last frame's update and fixed-step times.
    std::string perf_line(int fps, double cpu_ms, double phys_ms) const;
    // The "[perf]" and "[load]" lines every 5 s (with the renderer's time measurement switched
    // on at the first frame); true on phones, where there is no other way to see them.
    bool perf_lines = false;

    // Appends the benchmark: once the world is ready and streaming has settled, four phases
    // of 6 s (the graphics mode, then three quarter turns of the camera) with "[bench]" lines.
    void schedule_benchmark();

    // Appends the screenshot series: by day, the open weapon wheel, aiming after a burst, an
    // overview from above once the far scenery exists, and at night (22:00), each saved as PNG into
    // the resources directory; then quits.
    void schedule_screenshots();

    // Appends a view capture of these views, numbered from first_number.
    void schedule_views(std::vector<CameraView> views, int first_number = 0);

    // The frame loop calls this after each frame was drawn.
    void frame_drawn() { ++frames_drawn_; }
    bool idle() const { return steps_.empty(); }
    // True once a capture could not be saved: the program then ends with a failure status.
    bool failed() const { return failed_; }

    void process(double dt) override;

  private:
    using Step = std::function<bool(double dt)>;
    void add(Step s) { steps_.push_back(std::move(s)); }
    Step wait_seconds(double s);
    Step wait_draw();
    // Waits `wait` seconds and the next drawn frame, saves that frame as `file` in the
    // resources directory and prints "[shot] " followed by line().
    void add_capture(double wait, std::string file, std::function<std::string()> line);
    // The open weapon wheel, then aiming with the trigger pressed for 0.25 s.
    void add_wheel_and_aim_shots();

    void print_diagnostic_lines(double dt);
    void print_perf_lines();

    GameRoot& game_;
    double test_line_timer_ = 0.0;
    double perf_since_ = -1.0;  // real time of the last "[perf]" line; < 0 before the first frame
    int perf_frames_ = 0;
    std::vector<Step> steps_;
    size_t current_ = 0;
    uint64_t frames_drawn_ = 0;
    Camera3D* camera_ = nullptr;
    bool failed_ = false;
};

}  // namespace vel
