/*
 * Runs scripted camera captures as a queue of steps, each a function polled with the frame time
 * until it returns true. schedule_views() only fills the queue; process() does the work, one step
 * after another. The steps share the camera, which an early step creates, so their order matters.
 */
#include "game/core/dev_runs.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/os/paths.h"
#include "engine/render/render_nodes.h"
#include "game/core/game_root.h"

namespace vel {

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
            // A field without a finite number ends the entry, but the numbers before it still
            // count. "0,2,0,0,2,-5;1,2" gives one view, as the second entry has fewer than six;
            // numbers past the sixth are ignored.
            if (end == f.c_str() || !std::isfinite(d)) break;
            v.push_back(float(d));
        }
        if (v.size() >= 6) out.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
    }
    return out;
}

DevRuns::DevRuns(GameRoot& game) : Node("DevRuns"), game_(game) {}

DevRuns::Step DevRuns::wait_seconds(double s) {
    // The remainder is on the heap so that copies of the step count down the same value.
    auto left = std::make_shared<double>(s);
    return [left](double dt) { return (*left -= dt) <= 0.0; };
}

DevRuns::Step DevRuns::wait_draw() {
    auto target = std::make_shared<uint64_t>(0);
    return [this, target](double) {
        // The target is set at the first poll, not when the step is queued, so the frame waited
        // for is drawn after the steps before it. Zero marks it as unset.
        if (*target == 0) *target = frames_drawn_ + 1;
        return frames_drawn_ >= *target;
    };
}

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
    for (const CameraView& v : views) {
        add([this, v](double) {
            camera_->set_transform(Transform3D::looking_at(v.position, v.target));
            return true;
        });
        add(wait_seconds(2.5));
        add(wait_draw());
        // The number is captured by value, because n moves on before this step runs. A failed
        // capture is logged and the run continues.
        add([this, n](double) {
            std::string path = os::res_dir() + fmt::format("shot_view_{}.png", n);
            std::string error;
            if (!game_.capture_frame(path, &error))
                warnf("[shot] view {} not saved: {}", n, error);
            log_line("[shot]", fmt::format("view {}", n));
            return true;
        });
        ++n;
    }
    add([](double) {
        request_quit();
        return true;
    });
}

void DevRuns::process(double dt) {
    // Each frame polls the current step; a finished step lets the next one start at once.
    while (current_ < steps_.size()) {
        if (!steps_[current_](dt)) return;
        ++current_;
        // The finished step has used up this frame's time, so a wait that follows starts with its
        // full length.
        dt = 0.0;
    }
    steps_.clear();
    current_ = 0;
}

}  // namespace vel
