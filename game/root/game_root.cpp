#include "game/root/game_root.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

#include <SDL2/SDL_scancode.h>

#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/input/input.h"
#include "engine/os/clock.h"
#include "engine/os/device.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_device.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "game/characters/appearance.h"
#include "game/characters/character_body.h"
#include "game/core/asset_path.h"
#include "game/core/overlay_layers.h"
#include "game/core/profile.h"
#include "game/core/settings.h"
#include "game/core/spawn_rules.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/root/dev_runs.h"
#include "game/streaming/lod_layer.h"
#include "game/streaming/world_streamer.h"
#include "game/water/water.h"
#include "game/world/collision_layers.h"
#include "game/world/world_grid.h"

namespace vel {
using streaming::WorldStreamer;

namespace {

struct FogRow {
    float begin_day, begin_night, end_day, end_night, lod_threshold;
};
constexpr FogRow FOG_PERFORMANCE{70, 45, 300, 240, 4.0f};
constexpr FogRow FOG_LOW{90, 50, 500, 400, 3.0f};
constexpr FogRow FOG_HIGH{90, 50, 900, 600, 1.0f};

}  // namespace

GameRoot::GameRoot(RenderDevice* device, GameOptions options)
    : RenderWorld("Game"),
      device_(device),
      options_(std::move(options)),
      physics_(std::make_unique<PhysicsWorld>()) {
    options_.quality = choose_quality(options_);
}

GameRoot::~GameRoot() {
    if (look_loaded_id_) Game().look_loaded.disconnect(look_loaded_id_);
    // The subsystems hold bodies in the physics world: they go before it does.
    while (child_count() > 0)
        remove_child(child(child_count() - 1));
}

void GameRoot::start() {
    if (started_) return;
    started_ = true;
    // The environment comes first: even the missing-data screen is drawn over a sky.
    rig.build(*this, os::res_dir());
    scene().environment = rig.env;
    refresh_sky();
    // Without map data there is nothing to stream, so nothing else is built.
    if (!AssetPath::available()) {
        show_missing_data_screen(AssetPath::p(AssetPath::PROBE) + " not found");
        return;
    }
    // The world description before anything that places itself in the world. One that cannot
    // be read as an object means the data is broken (a cut download, a wrong file): the world
    // would never load, so that is missing data too.
    const std::string world_path = AssetPath::p(AssetPath::PROBE);
    auto text = os::read_file(world_path);
    Json j = text ? parse_json(*text) : Json();
    if (!j.is_object()) {
        show_missing_data_screen(world_path + (!text              ? " cannot be read"
                                               : j.is_discarded() ? " is not valid JSON"
                                                                  : " is not a JSON object"));
        return;
    }
    world_data_ = std::move(j);
    // The streamer exists before the player so the player's camera rig can be handed to it.
    world_streamer_ = emplace<WorldStreamer>(physics_.get());
    // The player, at the spawn of the world description.
    auto player = std::make_unique<Player>(*physics_, options_);
    player->character_factory = [] { return std::make_unique<CharBody>(); };
    player_ = add(std::move(player));
    // A look the server supplies later dresses the player then; shot runs without a saved
    // character show the default look (not saved), so the pictures show a character.
    look_loaded_id_ = Game().look_loaded.connect([this] { player_->set_look(Game().look); });
    if (!Game().has_character() && options_.shot)
        player_->set_look(Appearance::default_for("female"));
    glm::vec3 spawn(0.0f, 120.0f, -700.0f);
    const Json& sp = json_at(world_data_, "spawn");
    if (sp.is_array() && sp.size() >= 3 && sp[0].is_number() && sp[1].is_number() &&
        sp[2].is_number())
        spawn = {sp[0].get<float>(), sp[1].get<float>(), sp[2].get<float>()};
    player_->set_spawn(spawn, float(json_real(world_data_, "spawn_yaw", 0.0)));
    player_->camera->make_current();
    // The debug spawn file overrides spawn and clock before streaming starts around the spawn.
    apply_debug_spawn();
    // Streaming around the player, with the far scenery beyond it; this chooses the quality
    // level, which the fog rows below depend on.
    world_streamer_->set_far_scenery(
        std::make_unique<streaming::LodLayer>(device_ ? &device_->globals() : nullptr));
    world_streamer_->setup(player_, options_);
    // Water after the streamer (it follows the same player), and the player's water query.
    water_ = emplace<Water>();
    water_->build(player_);
    player_->water_level = [w = water_](const glm::vec3& p) { return w->level_at(p); };
    // The quality level, then the stored graphics mode, once the streamer has chosen it.
    apply_quality_level();
    // The subsystems on top of the world, in the order they depend on each other: each one
    // finds the ones installed before it.
    for (GameSubsystem* s : subsystems_)
        s->setup(*this);  // doubles installed before start
    install_game_subsystems(*this);
    // The hand-off subscribes after the subsystems, so those that listen to the first ring
    // themselves (the HUD) hear it before the world is declared ready.
    world_streamer_->initial_loaded.connect([this] { on_initial_loaded(); });
    // Development runs last: they drive the finished scene, starting after this frame.
    dev_runs_ = emplace<DevRuns>(*this);
    std::vector<CameraView> views;
    for (const std::string& list : options_.views) {
        std::vector<CameraView> v = parse_view_list(list);
        views.insert(views.end(), v.begin(), v.end());
    }
    if (os::file_exists(os::user_path("bench"))) dev_runs_->schedule_benchmark();
    if (options_.shot) dev_runs_->schedule_screenshots();
    if (!options_.views.empty()) dev_runs_->schedule_views(std::move(views));
}

bool GameRoot::capture_frame(const std::string& path, std::string* error) {
    if (!device_ || !viewport) {
        if (error) *error = "no renderer";
        return false;
    }
    return device_->capture_png(*viewport, path, error);
}

void GameRoot::hide_overlays_for_capture() {
    overlays_hidden_ = true;
    for (GameSubsystem* s : subsystems_)
        s->hide_for_capture();
}

bool GameRoot::development_run_failed() const {
    return dev_runs_ && dev_runs_->failed();
}

void GameRoot::frame_drawn() {
    if (dev_runs_) dev_runs_->frame_drawn();
}

void GameRoot::show_missing_data_screen(std::string problem) {
    map_data_problem_ = std::move(problem);
    warnf("[game] no usable map data: {}", map_data_problem_);
    missing_layer_ = emplace<CanvasLayer>(overlay_layer::MISSING_DATA, "MissingData");
    missing_label_ = missing_layer_->emplace<Label>(
        "Dados do mapa nao encontrados.\nRode tools/install_android.sh com o celular no USB.",
        "Message");
    missing_label_->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    missing_label_->h_align = HAlign::Center;
    missing_label_->v_align = VAlign::Center;
    missing_label_->autowrap = true;
    missing_label_->font_size = 22;
}

void GameRoot::apply_debug_spawn() {
    auto text = os::read_file(os::user_path("debug_spawn"));
    if (!text) return;
    auto d = parse_debug_spawn(*text);
    if (!d) return;  // fewer than four fields: ignored
    player_->set_spawn(d->position, d->yaw_degrees);
    rig.set_time_of_day(d->clock);
    if (d->pitch) player_->camera_pitch = *d->pitch;
    refresh_sky();
}

void GameRoot::on_initial_loaded() {
    // The collision around the player at once, then three physics steps so the new bodies
    // take part in queries before the spawn is grounded on them (in physics_process).
    world_streamer_->force_collision_update();
    ready_wait_steps_ = 3;
}

void GameRoot::physics_process(double dt) {
    physics_->step(float(dt));
    if (ready_wait_steps_ > 0 && --ready_wait_steps_ == 0) finish_world_ready();
}

void GameRoot::ground_spawn() {
    auto ray = [this](const glm::vec3& from, const glm::vec3& to) -> std::optional<glm::vec3> {
        auto hit = physics_->ray_cast(from, to, QueryFilter(LAYER_WORLD));
        return hit ? std::optional<glm::vec3>(hit->point) : std::nullopt;
    };
    auto g = ground_spawn_point(player_->spawn_point, ray);
    if (!g) return;  // nothing hit: the spawn stays
    // A place is free when a standing capsule there touches nothing but the ground (the
    // player's own body excluded) and no other player stands within a metre of it.
    const BodyId own[] = {player_->body_id()};
    auto capsule = CollisionShape::capsule(0.4f, 1.8f);
    auto is_free = [&](const glm::vec3& ground) {
        const glm::vec3 centre = ground + glm::vec3(0, 0.15f + 0.9f, 0);
        if (!physics_->penetrations(*capsule, Transform3D(centre), QueryFilter(ALL_LAYERS, own))
                 .empty())
            return false;
        if (!Net().is_online()) return true;
        for (const auto& [id, other] : Net().others) {
            if (id == Net().my_id) continue;
            const glm::vec3 d = other.position - ground;
            if (d.x * d.x + d.z * d.z < 1.0f && std::abs(d.y) < 2.0f) return false;
        }
        return true;
    };
    const uint32_t slot = Net().is_online() ? Net().my_id : 0;
    const glm::vec3 stand = spread_spawn(g->ground, slot, ray, is_free);
    player_->set_spawn(stand + glm::vec3(0, 1.1f, 0), player_->spawn_yaw);
    log_line("[game]", std::string(g->fallback ? "spawn fallback at " : "spawn ground at ") +
                           format_position(stand));
}

void GameRoot::finish_world_ready() {
    ready_wait_steps_ = -1;
    // Ground the spawn on the fresh collision before the player may move.
    ground_spawn();
    player_->controls_enabled = true;
    world_ready_ = true;
    auto shot = os::read_file(os::user_path("debug_shot"));
    const bool debug_shot = shot && shot->find_first_not_of(" \t\r\n") != std::string::npos;
    // The network glue first (it starts sending the player's state), then what opens menus and
    // panels, which a debug shot must not show.
    for (GameSubsystem* s : subsystems_)
        if (s->hand_off() == GameSubsystem::HandOff::Always) s->world_ready();
    if (!debug_shot)
        for (GameSubsystem* s : subsystems_)
            if (s->hand_off() == GameSubsystem::HandOff::Play) s->world_ready();
    if (debug_shot) {
        const std::string text = shot->substr(0, shot->find_last_not_of(" \t\r\n") + 1);
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && std::isfinite(d) && d > 0.0)
            enter_debug_shot_mode(float(d), text);
        else
            warnf("[game] debug_shot holds no draw distance: {}", text);
    }
}

void GameRoot::enter_debug_shot_mode(float d, const std::string& text) {
    rig.time_scale = 0.0;
    hide_overlays_for_capture();
    if (player_ && player_->visual) player_->visual->set_visible(false);
    log_line("[game]", "debug shot mode, draw distance " + text);
    // The streamer leaves performance mode; the root's flag and the settings file stay.
    if (world_streamer_) world_streamer_->set_performance(false);
    set_view_distances({0.35f * d, 0.3f * d, d, 0.85f * d});
    log_line("[game]",
             "world ready, player enabled at " + format_position(player_->global_position()));
}

void GameRoot::apply_quality_level() {
    quality_ = options_.quality;
    if (player_) player_->camera->far = camera_far();
    log_line("[game]", "quality=" + quality_);
    set_performance(settings::performance());
}

void GameRoot::set_performance(bool on) {
    performance_ = on;
    if (world_streamer_) world_streamer_->set_performance(on);
    const FogRow& row = on ? FOG_PERFORMANCE : quality_ != "high" ? FOG_LOW : FOG_HIGH;
    set_view_distances({row.begin_day, row.begin_night, row.end_day, row.end_night},
                       row.lod_threshold);
    if (!settings::set_performance(on))
        warnf("[game] cannot save the graphics mode in {}", settings::path());
    log_line("[game]", std::string("graphics mode: ") + (on ? "Desempenho" : "Qualidade"));
}

void GameRoot::set_view_distances(const FogDistances& fog, std::optional<float> lod_threshold) {
    fog_ = fog;
    if (lod_threshold) scene().set_lod_threshold(*lod_threshold);
    if (player_) player_->camera->far = camera_far();
    refresh_sky();
}

bool GameRoot::is_night() const {
    return vel::is_night(rig.time_of_day());
}

void GameRoot::set_time_of_day(double hours) {
    // An hour from outside (the server's clock) that is not a number leaves the clock alone.
    if (rig.set_time_of_day(hours)) refresh_sky();
}

void GameRoot::refresh_sky() {
    float night = rig.refresh(fog_, device_ ? &device_->globals() : nullptr);
    if (world_streamer_) world_streamer_->night = night;
}

void GameRoot::process(double dt) {
    // Without map data the scene is only the missing-data screen.
    if (!started_ || map_data_missing()) return;
    if (rig.advance(dt)) refresh_sky();
    const bool automated = player_ && player_->automated;
    // Offline, T advances the clock by one hour; online the server owns the clock and T
    // opens the chat.
    if (rig.hour_key(!automated && !Net().is_online())) refresh_sky();
    if (!automated && player_ && Input::get().is_key_just_pressed(SDL_SCANCODE_R))
        player_->respawn();
}

}  // namespace vel
