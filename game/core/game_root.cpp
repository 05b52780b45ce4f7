#include "game/core/game_root.h"

#include <cmath>

#include <SDL2/SDL_scancode.h>

#include "engine/core/args.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/os/device.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/render/render_device.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "game/core/asset_path.h"
#include "game/core/dev_runs.h"
#include "game/core/settings.h"
#include "game/world/world_grid.h"

namespace vel {

namespace {

struct FogRow {
    float begin_day, begin_night, end_day, end_night, lod_threshold;
};
constexpr FogRow FOG_PERFORMANCE{70, 45, 300, 240, 4.0f};
constexpr FogRow FOG_LOW{90, 50, 500, 400, 3.0f};
constexpr FogRow FOG_HIGH{90, 50, 900, 600, 1.0f};

}  // namespace

GameRoot::GameRoot(RenderDevice* device) : RenderWorld("Game"), device_(device) {}

GameRoot::~GameRoot() = default;

void GameRoot::start() {
    if (started_) return;
    started_ = true;
    // 1. Environment, sky, sun and moon, and the clock applied once.
    rig.build(*this, os::res_dir());
    scene().environment = rig.env;
    refresh_sky();
    // 2. Nothing else without map data.
    if (!AssetPath::available()) {
        show_missing_data_screen();
        return;
    }
    // 3. The world description.
    if (auto text = os::read_file(AssetPath::p("world/world.json"))) {
        Json j = parse_json(*text);
        // A world.json that is not an object counts as no description: defaults apply.
        if (j.is_object()) world_data = std::move(j);
    }
    // 4.-8. World streamer, player and water join here.
    // 9. The quality level, then the stored graphics mode.
    apply_quality_level();
    // 10.-17. HUD, touch controls, combat, driving, customization places, roleplay systems and
    // the multiplayer glue join here; until the world streamer reports its first ring the world
    // counts as ready at once.
    world_ready_ = true;
    // 18. Development runs start after this frame.
    dev_runs_ = emplace<DevRuns>(*this);
    std::vector<CameraView> views;
    for (const std::string& list : Args::values("--views=")) {
        std::vector<CameraView> v = parse_view_list(list);
        views.insert(views.end(), v.begin(), v.end());
    }
    if (!Args::values("--views=").empty()) dev_runs_->schedule_views(std::move(views));
}

bool GameRoot::capture_frame(const std::string& path, std::string* error) {
    if (!device_ || !viewport) {
        if (error) *error = "no renderer";
        return false;
    }
    return device_->capture_png(*viewport, path, error);
}

void GameRoot::hide_overlays_for_capture() {}

void GameRoot::frame_drawn() {
    if (dev_runs_) dev_runs_->frame_drawn();
}

void GameRoot::show_missing_data_screen() {
    missing_layer_ = emplace<CanvasLayer>(100, "MissingData");
    missing_label_ = missing_layer_->emplace<Label>(
        "Dados do mapa nao encontrados.\nRode tools/install_android.sh com o celular no USB.",
        "Message");
    missing_label_->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    missing_label_->h_align = HAlign::Center;
    missing_label_->v_align = VAlign::Center;
    missing_label_->autowrap = true;
    missing_label_->font_size = 22;
}

void GameRoot::apply_quality_level() {
    quality = std::string(
        world::pick_quality(Args::all(), os::is_mobile(), double(os::physical_memory())));
    camera_far = fog_end_day + 40.0f;
    log_line("[game]", "quality=" + quality);
    set_performance(settings::performance());
}

void GameRoot::set_performance(bool on) {
    performance = on;
    const FogRow& row = on ? FOG_PERFORMANCE : quality == "low" ? FOG_LOW : FOG_HIGH;
    fog_begin_day = row.begin_day;
    fog_begin_night = row.begin_night;
    fog_end_day = row.end_day;
    fog_end_night = row.end_night;
    scene().set_lod_threshold(row.lod_threshold);
    camera_far = fog_end_day + 40.0f;
    refresh_sky();
    settings::set_performance(on);
    log_line("[game]", std::string("graphics mode: ") + (on ? "Desempenho" : "Qualidade"));
}

bool GameRoot::is_night() const { return vel::is_night(time_of_day); }

void GameRoot::refresh_sky() {
    FogDistances fog{fog_begin_day, fog_begin_night, fog_end_day, fog_end_night};
    rig.refresh(time_of_day, fog, device_ ? &device_->globals() : nullptr);
    last_sky_time_ = time_of_day;
}

void GameRoot::process(double dt) {
    // Without map data the scene is only the missing-data screen.
    if (!started_ || map_data_missing()) return;
    time_of_day = std::fmod(time_of_day + dt * time_scale, 24.0);
    if (time_of_day < 0) time_of_day += 24.0;
    double moved = std::abs(time_of_day - last_sky_time_);
    moved = std::min(moved, 24.0 - moved);  // across midnight
    if (moved > DayNightConstants::REFRESH_HOURS) refresh_sky();
    // Offline, T advances the clock by one hour.
    if (Input::get().is_key_just_pressed(SDL_SCANCODE_T)) {
        time_of_day = std::fmod(time_of_day + 1.0, 24.0);
        refresh_sky();
    }
}

}  // namespace vel
