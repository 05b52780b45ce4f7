#pragma once
// The main loop. One frame:
//   poll input -> dispatch each event (overlay layers top-down, then unhandled input to the game
//   nodes) -> fixed physics steps -> process -> render hook -> free the nodes queued for deletion.
//
// Physics runs at a fixed rate (60 steps per second) from an accumulator. The global time scale
// (0.3 while the weapon wheel is open) scales both the frame time given to process and the time
// fed to the physics accumulator; the physics step itself stays 1/60 s of game time. A slow
// frame never spirals: a frame runs at most max_physics_steps steps and drops the rest of the
// backlog, and a frame longer than max_frame_delta counts as max_frame_delta.
//
// iteration(real_dt) runs one frame with a given real duration and no SDL, so the stepping can
// be tested with injected time; run() is the real loop over SDL events and the clock. The
// renderer owns the window and GL context: the loop only calls the render hook.
//
// Main thread only (request_quit and the time scale accessors included).
#include <functional>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/node.h"
#include "engine/input/input.h"

namespace vel {

// Process-wide game speed; 1 is normal. Negative values count as 0.
double time_scale();
void set_time_scale(double scale);

// Ends run() after the current frame (the platform's quit, the game's exit button).
void request_quit();
// Keeps the display from dimming or locking while on (needs the video system up).
void keep_screen_on(bool on);
bool quit_requested();
void clear_quit_request();  // tests, or a loop started again

// Main-thread time the last frame of the running loop spent in its fixed-rate steps and in
// process, in milliseconds (diagnostics).
struct FrameTimes {
    double physics_ms = 0.0;
    double process_ms = 0.0;
};
const FrameTimes& last_frame_times();

struct LoopConfig {
    int physics_ticks_per_second = 60;
    int max_physics_steps = 8;      // per frame; the backlog beyond them is dropped
    double max_frame_delta = 0.25;  // seconds of real time one frame may account for
};

class MainLoop {
  public:
    explicit MainLoop(SceneTree& tree, LoopConfig config = {}, Input& input = Input::get());

    // Called after process with the scaled frame time; the renderer draws here.
    std::function<void(double dt)> render;
    // Where a frame's events come from. run() installs SDL polling; without a source only the
    // events given to push_event arrive.
    std::function<void(std::vector<InputEvent>& out)> event_source;

    // The app's life cycle (SDL's will-enter-background and did-enter-foreground): called in
    // the frame whose events carry the change, before the other events are dispatched. While in
    // the background the loop keeps running the scene but calls idle instead of render: there is
    // no surface to draw on, and what must not stop (the network session) goes in idle too.
    std::function<void()> on_background;
    std::function<void()> on_foreground;
    std::function<void(double dt)> idle;
    bool in_background() const { return background_; }

    // Queues an event for the next frame (after the event source's events).
    void push_event(InputEvent ev) { pending_.push_back(std::move(ev)); }

    // One frame of the given real duration (seconds). Returns the physics steps it ran.
    int iteration(double real_dt);

    // Runs frames on the real clock until a quit is requested (SDL's quit event, the window
    // closing, request_quit), then returns 0. Without an event source it polls SDL, whose
    // video subsystem the caller (the renderer's window) has initialised.
    int run();

    double physics_step() const { return step_; }
    // Fraction of a physics step accumulated towards the next one, in [0, 1).
    double physics_fraction() const { return accumulator_ / step_; }
    uint64_t frames() const { return frames_; }
    const LoopConfig& config() const { return config_; }

  private:
    SceneTree& tree_;
    Input& input_;
    LoopConfig config_;
    double step_;
    double accumulator_ = 0;
    uint64_t frames_ = 0;
    bool background_ = false;
    std::vector<InputEvent> pending_;
};

}  // namespace vel
