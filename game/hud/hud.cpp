#include "game/hud/hud.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <SDL_scancode.h>
#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/input/input.h"
#include "engine/render/render_device.h"
#include "game/core/asset_path.h"
#include "game/hud/gps.h"
#include "game/hud/hud_elements.h"
#include "game/hud/map_screen.h"
#include "game/hud/minimap.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/player/weapon_wheel.h"
#include "game/streaming/world_streamer.h"

namespace vel {

namespace {

constexpr float STAT_EPSILON = 0.01f;
constexpr float HIT_FADE = 5.0f;  // per second: a marker lasts 0.2 s
constexpr float STAMINA_DRAIN = 0.12f, STAMINA_GAIN = 0.2f;

// The platform's type as a font of this HUD's own, so its glyph pages belong to the display
// this HUD draws on: the shared default font keeps the pages it made for an earlier display,
// which a later one draws as boxes. The condensed face the packaged font is copied from first,
// then the other Debian sans faces and Android's; the shared default only when none is there.
FontRef platform_font() {
    static const std::vector<std::string> paths = {
        "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
        "/system/fonts/Roboto-Regular.ttf",
    };
    if (FontRef f = Font::load_first(paths)) return f;
    return Font::default_font();
}

}  // namespace

Hud::Hud() : CanvasLayer(LAYER, "HUD") {
    font = Font::load_file(AssetPath::p("hud/ui_font.ttf"));
    if (!font) {
        log_line("[hud]", "missing hud/ui_font.ttf: the platform font is used");
        font = platform_font();
    }
    root_ = emplace<Control>("Root");
    root_->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    root_->mouse_filter = MouseFilter::Ignore;
    root_->theme_font = font;

    minimap_ = root_->emplace<Minimap>();
    stats_ = root_->emplace<HudStats>(*this);
    card_ = root_->emplace<HudCard>(*this);
    card_->set_anchors(1, 0, 1, 0);
    crosshair_ = root_->emplace<HudCrosshair>(*this);
    crosshair_->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    readout_ = root_->emplace<HudReadout>(*this);
    readout_->set_anchors(0.5f, 0, 0.5f, 0);

    wheel_ = root_->emplace<WeaponWheel>();
    wheel_->font = font;
    wheel_->weapon_selected.connect([this](int) { _refresh_weapon(); });
    // The entries open the roleplay layer's panels; without that layer the map still opens.
    wheel_->menu_selected.connect([this](const std::string& id) {
        if (menu_handler_)
            menu_handler_(id);
        else if (id == "mapa")
            open_map();
    });
    map_view_ = root_->emplace<MapScreen>();
    map_view_->font = font;
    map_screen_ = map_view_;
    minimap_->on_tap = [this] { open_map(); };
    cover_ = root_->emplace<HudCover>(*this);
    _place(1.0f);
}

Hud::~Hud() = default;

void Hud::setup(Player* p, streaming::WorldStreamer* s, RenderDevice* d) {
    player_ = p;
    streamer_ = s;
    device_ = d;
    if (streamer_) streamer_->initial_loaded.connect([this] { first_ring_loaded(); });
    if (!gps_) gps_ = emplace<Gps>();
    gps_->setup(p);
    minimap_->setup(p, gps_);
    map_view_->setup(gps_, p, game_);
}

void Hud::open_map() {
    if (wheel_->is_open()) wheel_->close(false);
    map_view_->open();
}

void Hud::setup(GameContext& game) {
    game_ = &game;
    setup(game.player(), game.world_streamer(), game.device());
}

void Hud::set_chat(Control* chat, std::function<bool(glm::vec2)> wants_touch) {
    chat_ = chat;
    chat_wants_touch_ = std::move(wants_touch);
}

void Hud::lower_chat(bool lowered) {
    chat_lowered_ = lowered;
    const os::SafeInsets safe = os::safe_insets();
    if (chat_) chat_->set_position({safe.left, safe.top + (lowered ? 190.0f : 0.0f)});
}

void Hud::hide_for_capture() {
    set_visible(false);
}

void Hud::first_ring_loaded() {
    if (cover_->fade < 0) cover_->fade = 0;
}

bool Hud::cover_visible() const {
    return cover_->is_visible();
}

float Hud::cover_alpha() const {
    return cover_->is_visible() ? cover_->modulate.a : 0.0f;
}

bool Hud::card_visible() const {
    return card_->is_visible();
}

void Hud::_place(float s) {
    const os::SafeInsets safe = os::safe_insets();
    if (s == scale_ && safe == placed_safe_) return;
    scale_ = s;
    placed_safe_ = safe;
    // The corner elements keep their distances from the safe area's corners (a notch).
    const glm::vec2 tl(safe.left, safe.top);
    minimap_->set_rect(Rect2(tl + MINIMAP_POS * s, MINIMAP_SIZE * s));
    stats_->set_rect(
        Rect2(tl + glm::vec2(MINIMAP_POS.x - 1, MINIMAP_POS.y + MINIMAP_SIZE.y + 10) * s,
              HudStats::SIZE * s));
    card_->set_offsets(-(16 + CARD_SIZE.x) * s - safe.right, 16 * s + safe.top,
                       -16 * s - safe.right, (16 + CARD_SIZE.y) * s + safe.top);
    readout_->set_offsets(-260 * s, 16 * s, 260 * s, 36 * s);
    if (chat_) lower_chat(chat_lowered_);
    for (CachedControl* c :
         std::initializer_list<CachedControl*>{stats_, card_, crosshair_, readout_, cover_})
        c->invalidate();
}

bool Hud::_driving() const {
    return player_ && player_->driving();
}

bool Hud::wants_touch(glm::vec2 point) {
    if (chat_ && chat_->is_visible_in_tree() &&
        (chat_wants_touch_ ? chat_wants_touch_(point) : chat_->global_rect().contains(point)))
        return true;
    for (const auto& claim : touch_claims_)
        if (claim(point)) return true;
    if (wheel_->is_open() || (map_screen_ && map_screen_->is_visible())) return true;
    // The layer has content scale 1: control rectangles are window pixels.
    if (card_->is_visible_in_tree() && card_->global_rect().contains(point)) return true;
    return minimap_->global_rect().contains(point);
}

void Hud::set_health(float v) {
    stat_values[0] = std::clamp(v / 100.0f, 0.0f, 1.0f);
}

void Hud::set_armor(float v) {
    stat_values[1] = std::clamp(v / 100.0f, 0.0f, 1.0f);
}

void Hud::_refresh_weapon() {
    card_->invalidate();
}

void Hud::refresh_stats() {
    stats_->invalidate();
}

bool Hud::layer_input(const InputEvent& ev) {
    if (!is_visible()) return false;
    if (wheel_->is_open() && wheel_->handle_input(ev)) return true;
    return CanvasLayer::layer_input(ev);
}

void Hud::process(double dt_d) {
    CanvasLayer::process(dt_d);
    const float dt = float(dt_d);
    _place(ui_scale(viewport_size()));
    if (cover_->fade >= 0 && cover_->is_visible()) {
        cover_->fade += dt;
        cover_->modulate.a = std::max(0.0f, 1.0f - cover_->fade / COVER_FADE);
        if (cover_->fade >= COVER_FADE) cover_->hide();
    }
    if (!player_) return;
    Input& in = Input::get();

    // 1. The wheel key toggles on the frame it goes down.
    const bool key = !player_->automated &&
                     (in.is_key_pressed(SDL_SCANCODE_TAB) || in.is_key_pressed(SDL_SCANCODE_Q));
    if (key && !wheel_key_down_) {
        if (wheel_->is_open())
            wheel_->close(true);
        else
            wheel_->open();
    }
    wheel_key_down_ = key;

    // 2. Card and readout only with the wheel closed and on foot.
    const bool show_card = !wheel_->is_open() && !_driving();
    if (show_card != card_->is_visible()) {
        card_->set_visible(show_card);
        readout_->set_visible(show_card);
    }

    // 3. Hit marker and crosshair.
    hit_flash -= HIT_FADE * dt;
    if (hit_flash < 1e-4f) hit_flash = 0;  // no float crumbs left after 0.2 s
    const bool aiming = player_->aiming;
    if (aiming != crosshair_->drawn_aiming || hit_flash > 0 || crosshair_->drawn_hit)
        crosshair_->invalidate();

    // 4. Minimap refresh, north badge and distance pill.
    minimap_->update(minimap_frames_++, scale_, night, font);

    // 5, 6. Stamina and stealth from the horizontal speed.
    const glm::vec3 vel = player_->velocity();
    const float v = std::sqrt(vel.x * vel.x + vel.z * vel.z);
    const bool sprint =
        player_->sprinting || (!player_->automated && (in.is_key_pressed(SDL_SCANCODE_LSHIFT) ||
                                                       in.is_key_pressed(SDL_SCANCODE_RSHIFT)));
    if (sprint && v > 1.0f)
        stat_values[2] = std::max(0.0f, stat_values[2] - STAMINA_DRAIN * dt);
    else
        stat_values[2] = std::min(1.0f, stat_values[2] + STAMINA_GAIN * dt);
    const float target = std::clamp(1.0f - v / 10.0f, 0.15f, 1.0f);
    stat_values[3] += (target - stat_values[3]) * std::min(1.0f, 3.0f * dt);

    // 7. The strip paints again only when a value moved visibly.
    bool moved = false;
    for (size_t i = 0; i < 4; ++i)
        moved = moved || std::abs(stat_values[i] - drawn_stats_[i]) > STAT_EPSILON;
    if (moved) {
        drawn_stats_ = stat_values;
        stats_->invalidate();
    }

    // 8. Night for the minimap: 4 % of the gap each frame.
    if (game_) night += ((game_->is_night() ? 1.0f : 0.0f) - night) * 0.04f;

    // 9. The readout: frames per second over half-second windows (real time).
    fps_time_ += dt_d / std::max(1e-6, time_scale());
    ++fps_frames_;
    if (fps_time_ >= 0.5) {
        fps_ = int(std::lround(fps_frames_ / fps_time_));
        fps_time_ = 0;
        fps_frames_ = 0;
    }
    if (readout_->is_visible()) {
        const int cells = streamer_ ? streamer_->loaded_tile_count() : 0;
        const int models = streamer_ ? int(streamer_->model_cache().model_count()) : 0;
        const int draws = device_ ? device_->frame_stats().draw_calls : 0;
        readout_->set_text(
            fmt::format("{} FPS   {} cells   {} models   {} draws", fps_, cells, models, draws));
    }
}

}  // namespace vel
