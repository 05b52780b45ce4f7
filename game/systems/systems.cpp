// The layer's set-up, its frame and the account update with its effects.
#include "game/systems/systems.h"

#include <cmath>

#include "engine/core/node3d.h"
#include "engine/ui/containers.h"
#include "engine/ui/line_edit.h"
#include "game/core/profile.h"
#include "game/custom/custom_places.h"
#include "game/hud/gps.h"
#include "game/hud/hud.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/player/touch_controls.h"
#include "game/player/ui_draw.h"
#include "game/records/account.h"
#include "game/systems/commerce.h"
#include "game/vehicles/driving.h"

namespace vel {

Systems::Systems()
    : CanvasLayer(LAYER, "Systems"), health_(*this), jobs_(*this), houses_(*this), phone_(*this) {
    auto overlay = std::make_unique<Control>("Overlay");
    overlay->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    overlay->mouse_filter = MouseFilter::Ignore;
    overlay_ = add(std::move(overlay));

    auto row = std::make_unique<HBoxContainer>("SpotButtons");
    row->separation = 12;
    row->alignment = BoxAlign::Center;
    row->mouse_filter = MouseFilter::Ignore;
    // Under the player's feet: above it the marker's title floats, and the notices.
    row->set_anchors(0, 1, 1, 1);
    row->set_offsets(0, -200, 0, -146);
    row->hide();
    row_ = add(std::move(row));

    // Top centre, over the panels: a notice stays readable while a panel is open.
    auto column = std::make_unique<VBoxContainer>("Notices");
    column->separation = 8;
    column->mouse_filter = MouseFilter::Ignore;
    column->set_anchors(0.5f, 0, 0.5f, 0);
    column->set_offsets(-NOTICE_WIDTH / 2, 16, NOTICE_WIDTH / 2, 16);
    notices_ = add(std::move(column));
}

Systems::~Systems() {
    if (account_id_) net().account_changed.disconnect(account_id_);
    if (notice_id_) net().notice.disconnect(notice_id_);
}

ProfileStore& Systems::profile() {
    return ctx_.profile ? *ctx_.profile : Game();
}

NetSession& Systems::net() {
    return ctx_.session ? *ctx_.session : Net();
}

Gps* Systems::gps() const {
    return ctx_.hud ? ctx_.hud->gps() : nullptr;
}

bool Systems::performance() const {
    return ctx_.game && ctx_.game->performance();
}

void Systems::set_performance(bool on) {
    if (ctx_.game) ctx_.game->set_performance(on);
}

void Systems::setup(GameContext& game) {
    SystemsContext c;
    c.player = game.player();
    c.world = dynamic_cast<Node3D*>(&game.scene_node());
    c.physics = &game.physics();
    c.hud = game.subsystem<Hud>();
    c.driving = game.subsystem<Driving>();
    c.streamer = game.world_streamer();
    c.places = game.subsystem<CustomPlaces>();
    c.game = &game;
    if (TouchLayer* t = game.subsystem<TouchLayer>()) {
        c.set_touch_controls = [t](bool on) { t->set_controls_on(on); };
    }
    setup(c);
}

void Systems::setup(const SystemsContext& ctx) {
    if (account_id_) net().account_changed.disconnect(account_id_);
    if (notice_id_) net().notice.disconnect(notice_id_);
    ctx_ = ctx;
    _load_spots();
    houses_.setup(profile().eco);
    jobs_.setup();
    if (ctx_.hud) {
        ctx_.hud->add_touch_claim([this](glm::vec2 p) { return wants_touch(p); });
        ctx_.hud->set_menu_handler([this](const std::string& id) { open(id); });
    }
    account_id_ = net().account_changed.connect([this](const Json& fx) { _on_account(fx); });
    notice_id_ = net().notice.connect([this](uint8_t kind, const std::string& text) {
        notice_flag_ = true;
        pending_.clear();  // the answer to what was asked
        notify(text, kind);
    });
}

void Systems::world_ready() {
    ready_ = true;
    if (!panels_at_ready) spawn_offered_ = true;  // a capture shows the street, not a panel
    const Json& rec = profile().account;
    if (rec.is_object() && !rec.empty()) _on_account(Json::object());
}

void Systems::hide_for_capture() {
    captured_ = true;
    spawn_offered_ = true;
    if (is_open()) close();
    set_visible(false);
}

bool Systems::wants_touch(glm::vec2 point) const {
    if (is_open()) return true;
    if (Control* down = health_.unconscious(); down && down->is_visible_in_tree()) return true;
    if (!row_ || !row_->is_visible()) return false;
    for (const Button* b : buttons_)
        if (b->global_rect().contains(point)) return true;  // both in window pixels
    return false;
}

bool Systems::request(const Json& req) {
    if (!net().is_online()) {
        net().action(req);  // says it has no connection and sends nothing
        return false;
    }
    // Answers clear the waiting list; a lost answer frees the request after a while.
    std::erase_if(pending_, [&](const Pending& p) { return clock_ - p.at >= REQUEST_TIMEOUT; });
    for (const Pending& p : pending_)
        if (p.req == req) return false;
    pending_.push_back({req, clock_});
    net().action(req);
    return true;
}

void Systems::process(double dt) {
    CanvasLayer::process(dt);
    clock_ += dt;
    _drop_detached();
    set_content_scale(ui_scale(viewport_size()));
    _update_notices(dt);

    // 1. The death countdown runs whatever else is on screen.
    health_.countdown(dt);
    // 2. Nothing of the street while there is no player or a customization screen is open.
    if (!ctx_.player) return;
    if (ctx_.places && ctx_.places->screen()) {
        // The screen covers the street: no spot buttons over it, and fresh ones after it.
        row_->hide();
        target_ = {Target::Refresh, -1};
        return;
    }
    // 3. The job's checkpoint.
    jobs_.checkpoint(clock_ * 1000.0);
    // 4. Houses four times a second.
    house_timer_ -= dt;
    if (house_timer_ <= 0) {
        house_timer_ = Houses::SCAN_PERIOD;
        if (houses_.scan()) target_ = {Target::Refresh, -1};
    }
    // 5. A panel hides the row.
    if (is_open()) {
        row_->hide();
        return;
    }
    // 6 to 9. The spots, the car, the house door and the row.
    _walk_spots();
}

bool Systems::_typing() const {
    Control* f = Control::focus_owner();
    if (!f || !panel_ || !dynamic_cast<LineEdit*>(f)) return false;
    for (const Node* n = f; n; n = n->parent())
        if (n == panel_) return true;
    return false;
}

void Systems::_on_account(const Json& fx) {
    pending_.clear();
    // 1. The door labels.
    houses_.refresh_labels();
    // 2. The spawn choice, once per game scene, once there is a character out of jail.
    const Json& rec = profile().account;
    if (!spawn_offered_ && ready_ && profile().has_character() && !(json_real(rec, "jail") > 0)) {
        spawn_offered_ = true;
        open("spawn");
    }
    // 3. Hunger and thirst on the HUD.
    if (ctx_.hud) ctx_.hud->refresh_stats();
    // 4. The effects.
    _apply_effects(fx);
    // 5. The open panel, unless the player is typing and nothing was said since the last one.
    if (is_open() && !(_typing() && !notice_flag_)) rebuild();
    // 6.
    notice_flag_ = false;
}

void Systems::_apply_effects(const Json& fx) {
    if (!fx.is_object()) return;
    for (std::string_view key : EFFECT_ORDER) {
        const Json& v = json_at(fx, key);
        if (v.is_null()) continue;
        const bool number = v.is_number() && std::isfinite(v.get<double>());
        const bool whole =
            v.is_number_integer() || (number && v.get<double>() == std::floor(v.get<double>()));
        bool applied = true;
        if (key == "health" && number)
            health_.change_health(v.get<double>());
        else if (key == "armor" && number)
            health_.set_armor(v.get<double>());
        else if (key == "damage" && number)
            health_.change_health(-v.get<double>());
        else if (key == "revive")
            health_.revive();
        else if (key == "teleport" && v.is_array())
            health_.teleport(v);
        else if (key == "hood" && v.is_boolean())
            health_.set_hood(v.get<bool>());
        else if (key == "cuffed" && v.is_boolean())
            health_.set_cuffed(v.get<bool>());
        else if (key == "waypoint") {
            auto p = read_vec3(v);
            if (p && gps()) gps()->set_waypoint({float((*p)[0]), float(-(*p)[2])});
            applied = p.has_value();
        } else if (key == "mdt" && v.is_object())
            phone_.set_mdt(v);
        else if (key == "job" && v.is_object())
            jobs_.set_run(v);
        else if (key == "work_vehicle" && v.is_boolean())
            jobs_.work_vehicle(v.get<bool>());
        else if (key == "vehicle_out" && whole && std::fabs(v.get<double>()) < 1e9)
            commerce::vehicle_out(*this, int64_t(v.get<double>()));
        else if (key == "vehicle_in" && whole && std::fabs(v.get<double>()) < 1e9)
            commerce::vehicle_in(*this, int64_t(v.get<double>()));
        else
            applied = false;  // the wrong type reads as missing
        if (applied && effect_applied) effect_applied(key);
    }
}

}  // namespace vel
