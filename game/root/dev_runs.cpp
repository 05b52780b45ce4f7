/*
 * Runs scripted development jobs as a queue of step functions and prints periodic diagnostic lines
 * beside them. The schedule functions only append steps, so jobs requested together play one after
 * another in the order they were scheduled. Code inside a step's lambda runs later, from
 * process(), while code around the lambdas runs at scheduling time. Steps pass state on through
 * camera_, the count of drawn frames and failed_. The two view list functions are independent of
 * the queue and read the same text with different strictness.
 */
#include "game/root/dev_runs.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/os/clock.h"
#include "engine/os/device.h"
#include "engine/os/paths.h"
#include "engine/render/render_device.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "game/hud/hud.h"
#include "game/net/game_net.h"
#include "game/player/combat.h"
#include "game/player/player.h"
#include "game/player/touch_controls.h"
#include "game/player/weapon_wheel.h"
#include "game/root/game_root.h"
#include "game/streaming/world_streamer.h"
#include "game/water/water.h"

namespace vel {

// Reads each entry up to its first unreadable field and keeps the numbers before it:
// "1,2,3,4,5,6,x" still gives a view, "1,2,x,4,5,6" gives none. Numbers after the sixth are
// ignored. A field such as "5m" counts as 5 here, because only the start of the field has to be a
// number.
std::vector<CameraView> parse_view_list(const std::string& text) {
    std::vector<CameraView> out;
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        std::vector<float> v;
        std::stringstream fields(entry);
        std::string f;
        while (std::getline(fields, f, ',')) {
            char* end = nullptr;
            double d = std::strtod(f.c_str(), &end);
            // An unmoved end pointer means no number was read, which includes an empty field. The
            // finite check is needed as strtod also accepts "nan" and "inf".
            if (end == f.c_str() || !std::isfinite(d)) break;
            v.push_back(float(d));
        }
        if (v.size() >= 6) out.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
    }
    return out;
}

// Stricter than parse_view_list: the first field that is not entirely a finite number is reported,
// even when another entry is good. A wholly empty entry, as between the semicolons of ";;", has no
// fields and so is not an error by itself.
std::string view_list_problem(const std::string& text) {
    std::stringstream entries(text);
    std::string entry;
    bool any_view = false;
    while (std::getline(entries, entry, ';')) {
        std::stringstream fields(entry);
        std::string f;
        int numbers = 0;
        while (std::getline(fields, f, ',')) {
            char* end = nullptr;
            const double d = std::strtod(f.c_str(), &end);
            // The number must reach the end of the field, so "5m" and "5 " are refused, while " 5"
            // passes because strtod skips leading blanks. The test for an empty field is separate
            // because there the start and the end are the same pointer.
            if (f.empty() || end != f.c_str() + f.size() || !std::isfinite(d))
                return fmt::format("'{}' is not a number (views are px,py,pz,tx,ty,tz;...)", f);
            ++numbers;
        }
        any_view = any_view || numbers >= 6;
    }
    // Empty text ends up here too, as it has no entries.
    if (!any_view) return "no view with six numbers px,py,pz,tx,ty,tz";
    return {};
}

namespace {

constexpr uint64_t MIB = 1024 * 1024;

// Rounds to integers, so -0.4 prints as 0, where a float format without decimals would print -0.
std::string format_rounded_position(const glm::vec3& p) {
    return fmt::format("({}, {}, {})", std::lround(p.x), std::lround(p.y), std::lround(p.z));
}

// The renderer's figures of the last frame (all zero without a renderer).
const RenderStats& frame_stats(const RenderDevice* device) {
    // Static because a reference to it is returned; an ordinary local would be gone by the time
    // the caller reads it.
    static const RenderStats none;
    return device ? device->frame_stats() : none;
}

}  // namespace

std::string format_position(const glm::vec3& p) {
    return fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z);
}

DevRuns::DevRuns(GameRoot& game)
    : Node("DevRuns"),
      // Phones have no other way to show them; VELMORA_PERF_LINES=1 asks for them elsewhere.
      perf_lines(os::is_mobile() || std::getenv("VELMORA_PERF_LINES") != nullptr),
      game_(game) {}

// The player and the streamer are used without a null check: GameRoot::start adds this node after
// both exist. Only the device may be missing, and its figures are then 0.
std::string DevRuns::test_line() const {
    RenderDevice* device = game_.device();
    Player* player = game_.player();
    streaming::WorldStreamer* streamer = game_.world_streamer();
    const RenderStats& st = frame_stats(device);
    auto& cache = streamer->model_cache();
    return fmt::format(
        "pos={} floor={} col={} cells={} models={} mats={} ram={}MB vram={}MB tex={}MB draws={} "
        "objs={} tris={}k",
        format_position(player->global_position()), player->is_on_floor() ? "true" : "false",
        streamer->collision_body_count(), streamer->loaded_tile_count(), cache.model_count(),
        cache.material_count(), os::process_memory() / MIB,
        device ? device->video_memory_bytes() / MIB : 0,
        device ? device->texture_memory_bytes() / MIB : 0, st.draw_calls, st.objects,
        st.primitives / 1000);
}

std::string DevRuns::perf_line(int fps, double cpu_ms, double phys_ms) const {
    RenderDevice* device = game_.device();
    Player* player = game_.player();
    streaming::WorldStreamer* streamer = game_.world_streamer();
    const RenderStats& st = frame_stats(device);
    return fmt::format(
        "fps={} cpu={:.1f}ms phys={:.1f}ms rcpu={:.1f}ms gpu={:.1f}ms draws={} tris={}k vram={}MB "
        "ram={}MB cells={} models={} pos={}",
        fps, cpu_ms, phys_ms, st.cpu_ms, st.gpu_ms, st.draw_calls, st.primitives / 1000,
        device ? device->video_memory_bytes() / MIB : 0, os::process_memory() / MIB,
        streamer->loaded_tile_count(), streamer->model_cache().model_count(),
        format_rounded_position(player->global_position()));
}

void DevRuns::print_diagnostic_lines(double dt) {
    if (perf_lines) print_perf_lines();
    // The timer counts inside the condition, so it moves only in test runs. It restarts from zero
    // and not from the overshoot, so the lines come at least 3 s apart in the time passed to
    // process().
    if (game_.options().test && (test_line_timer_ += dt) >= 3.0) {
        test_line_timer_ = 0.0;
        log_line("[test]", test_line());
    }
}

void DevRuns::print_perf_lines() {
    // Real time: the clock of the game may run slower (weapon wheel) or stand still.
    const double now = os::monotonic_seconds();
    // The first call only opens the measuring window and is not counted itself, so frames and
    // elapsed time cover the same intervals.
    if (perf_since_ < 0.0) {
        perf_since_ = now;
        if (RenderDevice* device = game_.device()) device->set_time_measurement(true);
        return;
    }
    ++perf_frames_;
    const double elapsed = now - perf_since_;
    if (elapsed < 5.0) return;
    const FrameTimes& times = last_frame_times();
    // The rate is an average over the whole window, 301 frames in 5.02 s giving 60, while the two
    // times printed beside it belong to the last frame alone.
    const int fps = int(std::lround(perf_frames_ / elapsed));
    perf_since_ = now;
    perf_frames_ = 0;
    log_line("[perf]", perf_line(fps, times.process_ms, times.physics_ms));
    log_line("[load]", game_.world_streamer()->prof_report());
    if (const GameNet* glue = game_.subsystem<GameNet>())
        for (const std::string& line : glue->diagnostic_lines())
            log_line("[net]", line);
}

// The countdown starts when the step is first polled, not when it is scheduled. It lives behind a
// shared pointer because the lambda's own captures are constant, and because copies of the
// function must share one countdown. A finished countdown stays finished, so every wait needs its
// own call.
DevRuns::Step DevRuns::wait_seconds(double s) {
    auto left = std::make_shared<double>(s);
    return [left](double dt) { return (*left -= dt) <= 0.0; };
}

// Fixes its target at the first poll, so it waits for a frame drawn after the steps before it took
// effect. With 41 frames drawn the target becomes 42, and the step ends once frame_drawn() has
// counted that one. Zero can mean "not set yet" because a real target is at least 1.
DevRuns::Step DevRuns::wait_draw() {
    auto target = std::make_shared<uint64_t>(0);
    return [this, target](double) {
        if (*target == 0) *target = frames_drawn_ + 1;
        return frames_drawn_ >= *target;
    };
}

void DevRuns::schedule_benchmark() {
    add([this](double) { return game_.world_is_ready(); });
    add([this](double) {
        // Settled means nothing queued, no batch running and the far scenery present. There is no
        // time limit on this wait.
        auto* s = game_.world_streamer();
        return !s || (s->queue_size() == 0 && !s->batch_running() && s->far_scenery().exists());
    });
    add(wait_seconds(3.0));
    add([this](double) {
        if (game_.device()) game_.device()->set_time_measurement(true);
        return true;
    });
    const std::string phases[] = {game_.performance() ? "mode_perf" : "mode_quality", "turn_90",
                                  "turn_180", "turn_270"};
    for (int i = 0; i < 4; ++i) {
        const std::string name = phases[i];
        add([this, i](double) {
            // Each turn adds to the current yaw, in radians, so the turns build up to 270 degrees
            // in the last phase. Phase 0 keeps the view as it is.
            if (i > 0 && game_.player()) game_.player()->camera_yaw += 3.14159265f / 2.0f;
            return true;
        });
        // Keeps the first moments after a turn out of the averages.
        add(wait_seconds(2.0));
        struct Tally {
            bool started = false;
            std::chrono::steady_clock::time_point t0;
            uint64_t frame0 = 0;
            double gpu_ms = 0, prims = 0;
        };
        auto tally = std::make_shared<Tally>();
        add([this, tally, name](double) {
            // Measured on a steady real clock, since the dt given to steps follows the speed of
            // the game.
            auto now = std::chrono::steady_clock::now();
            // The first poll only takes the starting marks; figures are summed from the second
            // poll on.
            if (!tally->started) {
                tally->started = true;
                tally->t0 = now;
                tally->frame0 = frames_drawn_;
                return false;
            }
            if (RenderDevice* d = game_.device()) {
                tally->gpu_ms += d->frame_stats().gpu_ms;
                tally->prims += double(d->frame_stats().primitives);
            }
            double ms = std::chrono::duration<double, std::milli>(now - tally->t0).count();
            if (ms < 6000.0) return false;
            // At least 1, so that a phase without a drawn frame does not divide by zero. As an
            // example, 360 frames in 6000 ms print as 60.0 fps.
            double frames = double(std::max<uint64_t>(1, frames_drawn_ - tally->frame0));
            log_line("[bench]", fmt::format("{:<16} fps={:.1f} gpu={:.1f}ms tris={}k", name,
                                            frames * 1000.0 / ms, tally->gpu_ms / frames,
                                            int64_t(tally->prims / frames / 1000.0)));
            return true;
        });
    }
    add([this](double) {
        log_line("[bench]", "done");
        if (game_.world_streamer()) game_.world_streamer()->set_visible(true);
        if (game_.water()) game_.water()->set_visible(true);
        if (auto* hud = game_.subsystem<Hud>()) hud->set_visible(true);
        if (auto* touch = game_.subsystem<TouchLayer>()) touch->set_visible(true);
        if (game_.rig.env) {
            // Without a sky material the sky stays off, as EnvironmentRig::build left it.
            game_.rig.env->sky_enabled = bool(game_.rig.env->sky_material);
            game_.rig.env->fog_enabled = true;
        }
        return true;
    });
}

// Appends three steps: the wait, one freshly drawn frame, and the save. The line function is
// called only after a successful save, so it reports the state of that moment and not of
// scheduling time.
void DevRuns::add_capture(double wait, std::string file, std::function<std::string()> line) {
    add(wait_seconds(wait));
    add(wait_draw());
    add([this, file = std::move(file), line = std::move(line)](double) {
        std::string error;
        const std::string path = os::res_dir() + file;
        if (game_.capture_frame(path, &error)) {
            log_line("[shot]", line() + " to " + path);
        } else {
            // The run goes on (later pictures may still work) but cannot end as a success.
            warnf("[shot] {} not saved: {}", file, error);
            failed_ = true;
        }
        return true;
    });
}

void DevRuns::schedule_screenshots() {
    add([this](double) { return game_.world_is_ready(); });
    add_capture(1.6, "screenshot_day.png", [this] {
        const Viewport* vp = game_.viewport;
        return fmt::format("day saved ({}, {})", vp ? vp->width() : 0, vp ? vp->height() : 0);
    });
    add_wheel_and_aim_shots();
    add([this](double) {
        auto* s = game_.world_streamer();
        return !s || s->far_scenery().exists();
    });
    add([this](double) {
        if (!game_.player()) return true;
        const glm::vec3 p = game_.player()->global_position();
        camera_ = game_.emplace<Camera3D>("OverviewCamera");
        camera_->far = 3000.0f;
        // For a player at the origin the camera stands at (160, 190, 210) and looks at (0, 10, 0),
        // about 320 units away.
        camera_->set_transform(Transform3D::looking_at(p + glm::vec3(160.0f, 190.0f, 210.0f),
                                                       p + glm::vec3(0.0f, 10.0f, 0.0f)));
        camera_->make_current();
        return true;
    });
    add_capture(1.5, "screenshot_overview.png", [] { return std::string("overview saved"); });
    add([this](double) {
        // The pointer is null when there was no player to look at. Otherwise the player's camera
        // takes over before this one is freed, and the pointer is cleared so that no later step
        // uses a freed node.
        if (camera_) {
            if (game_.player()) game_.player()->camera->make_current();
            camera_->queue_free();
            camera_ = nullptr;
        }
        return true;
    });
    add([this](double) {
        game_.set_time_of_day(22.0);
        // The HUD's eased night amount would lag behind the jump of the clock.
        if (auto* hud = game_.subsystem<Hud>()) hud->night = 1.0f;
        return true;
    });
    add_capture(2.0, "screenshot_night.png", [] { return std::string("night saved"); });
    add([](double) {
        request_quit();
        return true;
    });
}

// The wheel and combat pointers are fetched now and kept by the steps, so the subsystems must be
// installed before this call and outlive the run. Without a HUD wheel neither picture is
// scheduled, the aiming one included.
void DevRuns::add_wheel_and_aim_shots() {
    Hud* hud = game_.subsystem<Hud>();
    Combat* combat = game_.subsystem<Combat>();
    if (!hud || !hud->wheel()) return;
    WeaponWheel* wheel = hud->wheel();
    add([wheel](double) {
        wheel->open();
        return true;
    });
    // The open wheel slows the game: wait in real time.
    auto left = std::make_shared<double>(0.8);
    // Dividing by the time scale turns game time back into real time: at a scale of 0.1 a dt of
    // 0.002 counts as 0.02 s. The lower bound avoids a division by zero when the game stands
    // still.
    add([left](double dt) { return (*left -= dt / std::max(time_scale(), 1e-3)) <= 0.0; });
    add(wait_draw());
    add(wait_draw());
    add_capture(0.0, "screenshot_wheel.png", [] { return std::string("wheel saved"); });
    add([wheel](double) {
        wheel->close(false);
        return true;
    });
    add([this](double) {
        if (game_.player()) game_.player()->aiming = true;
        return true;
    });
    add(wait_seconds(0.8));
    add([combat](double) {
        if (combat) combat->set_trigger(true);
        return true;
    });
    add(wait_seconds(0.25));
    add([combat](double) {
        if (combat) combat->set_trigger(false);
        return true;
    });
    add_capture(0.0, "screenshot_aim.png", [this, wheel] {
        const WeaponRecord& w = wheel->weapon();
        if (game_.player()) game_.player()->aiming = false;
        return fmt::format("aim saved, ammo {}/{}", w.clip, w.reserve);
    });
}

// One camera serves all the views, created when the run begins. Two views numbered from 0 become
// shot_view_0.png and shot_view_1.png. An empty list takes no picture but still hides the overlays
// and quits.
void DevRuns::schedule_views(std::vector<CameraView> views, int first_number) {
    add([this](double) { return game_.world_is_ready(); });
    add([this](double) {
        game_.hide_overlays_for_capture();
        camera_ = game_.emplace<Camera3D>("ViewCamera");
        camera_->far = 1500.0f;
        camera_->fov = 65.0f;
        camera_->make_current();
        return true;
    });
    int n = first_number;
    // The steps capture the view and its number by value, because the list and the counter are
    // gone when they run.
    for (const CameraView& v : views) {
        // The streaming follows the player: it waits, hidden, at each view, so the view shows
        // the detailed city there and not only the far scenery.
        add([this, v](double) {
            camera_->set_transform(Transform3D::looking_at(v.position, v.target));
            if (Player* p = game_.player()) {
                p->set_visible(false);
                p->set_processing(false);
                p->teleport(v.position);
            }
            return true;
        });
        // The first half second is always waited, as the queue may still look empty before the
        // streamer reacts to the new position. After 20 s the picture is taken even if streaming
        // has not settled.
        add([this, waited = 0.0](double dt) mutable {
            auto* s = game_.world_streamer();
            waited += dt;
            return !s || waited > 20.0 ||
                   (waited > 0.5 && s->queue_size() == 0 && !s->batch_running() &&
                    !s->tiles_pending());
        });
        add_capture(2.5, fmt::format("shot_view_{}.png", n),
                    [n] { return fmt::format("view {}", n); });
        ++n;
    }
    add([](double) {
        request_quit();
        return true;
    });
}

void DevRuns::process(double dt) {
    print_diagnostic_lines(dt);
    // Each frame polls the current step; a finished step lets the next one start at once.
    while (current_ < steps_.size()) {
        // Steps must not call add(): growing the vector could move the very function that is
        // running.
        if (!steps_[current_](dt)) return;
        ++current_;
        // The finished step has used up this frame's time. After a 3 s frame ends one 2 s wait,
        // the next wait still lasts its full 2 s.
        dt = 0.0;
    }
    // Finished steps stay in the list until the last one is done, so idle() turns true only here.
    steps_.clear();
    current_ = 0;
}

}  // namespace vel
