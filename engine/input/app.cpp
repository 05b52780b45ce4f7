/*
 * Drives a scene tree frame by frame: input first, then physics in fixed steps, then one
 * variable-length process call, rendering or idling, and last the deferred deletions. Time scale,
 * quit flag and frame timings are globals shared by every loop in the process and have no locking.
 * run() measures real time and repeats iteration() until the flag is raised; iteration() can also
 * be called directly with a chosen delta.
 */
#include "engine/input/app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <SDL.h>

namespace vel {
namespace {
double g_time_scale = 1.0;
bool g_quit = false;
FrameTimes g_frame_times;
}  // namespace

// Refers to the live record: while physics runs it still holds the previous frame's figures.
const FrameTimes& last_frame_times() {
    return g_frame_times;
}

double time_scale() {
    return g_time_scale;
}
void set_time_scale(double scale) {
    // Zero pauses the game: no time accumulates for physics, though process() still runs with a
    // delta of 0. Negative scales become 0, and NaN or infinity resets to 1.
    g_time_scale = std::isfinite(scale) ? std::max(0.0, scale) : 1.0;
}

void request_quit() {
    g_quit = true;
}
void keep_screen_on(bool on) {
    if (on)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}
// run() tests this between iterations, so a request lets the current frame finish. It leaves the
// flag up, and a later run() returns at once unless the flag is cleared.
bool quit_requested() {
    return g_quit;
}
void clear_quit_request() {
    g_quit = false;
}

MainLoop::MainLoop(SceneTree& tree, LoopConfig config, Input& input)
    : tree_(tree), input_(input), config_(config) {
    // At least one tick per second keeps the division below defined, and at least one step per
    // frame lets physics advance.
    config_.physics_ticks_per_second = std::max(1, config_.physics_ticks_per_second);
    config_.max_physics_steps = std::max(1, config_.max_physics_steps);
    step_ = 1.0 / config_.physics_ticks_per_second;
}

int MainLoop::iteration(double real_dt) {
    if (!std::isfinite(real_dt) || real_dt < 0) real_dt = 0;
    // The cap applies to real time before scaling, so a long stall enters the simulation as one
    // bounded frame.
    real_dt = std::min(real_dt, config_.max_frame_delta);
    const double dt = real_dt * time_scale();

    input_.begin_frame();
    std::vector<InputEvent> events;
    if (event_source) event_source(events);
    events.insert(events.end(), std::make_move_iterator(pending_.begin()),
                  std::make_move_iterator(pending_.end()));
    // Emptied before the events are handled, so one added to pending_ by a handler waits for the
    // next frame.
    pending_.clear();
    for (const InputEvent& ev : events) {
        if (ev.is_lifecycle()) {
            // A repeated notice (some platforms send both the will- and did- forms) is news once.
            const bool to_background = ev.type == InputType::AppBackground;
            if (to_background == background_) continue;
            background_ = to_background;
            if (background_ && on_background) on_background();
            if (!background_ && on_foreground) on_foreground();
            continue;
        }
        input_.apply(ev);
        tree_.dispatch_input(ev);
    }

    using clock = std::chrono::steady_clock;
    auto ms_since = [](clock::time_point t) {
        return std::chrono::duration<double, std::milli>(clock::now() - t).count();
    };
    const auto physics_start = clock::now();
    accumulator_ += dt;
    int steps = 0;
    // With a 100 ms step and a limit of 2, 350 ms runs two steps and leaves 150 ms; the remainder
    // below keeps 50 ms, so the backlog can't grow from frame to frame.
    while (accumulator_ >= step_ && steps < config_.max_physics_steps) {
        tree_.physics_process(step_);
        accumulator_ -= step_;
        ++steps;
    }
    // Drop what this frame could not catch up, keeping only the phase within one step.
    if (accumulator_ >= step_) accumulator_ = std::fmod(accumulator_, step_);

    g_frame_times.physics_ms = ms_since(physics_start);
    const auto process_start = clock::now();
    tree_.process(dt);
    g_frame_times.process_ms = ms_since(process_start);
    if (!background_ && render) render(dt);
    if (background_ && idle) idle(dt);
    // Comes after rendering, so nodes queued for deletion during the frame outlive every callback
    // in it.
    tree_.flush_deletions();
    ++frames_;
    return steps;
}

int MainLoop::run() {
    // An event source set by the caller is kept; the default polls input_ and turns a true result
    // into a quit request.
    if (!event_source)
        event_source = [this](std::vector<InputEvent>& out) {
            if (input_.poll(out)) request_quit();
        };
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!quit_requested()) {
        auto now = clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        iteration(dt);
        // No swap paces the frames while in the background: idle instead of spinning.
        if (background_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

}  // namespace vel
