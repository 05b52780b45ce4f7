#include "game/systems/health.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/widgets.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/hud/hud.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/streaming/world_streamer.h"
#include "game/systems/panel_host.h"
#include "game/systems/panel_widgets.h"
#include "game/vehicles/driving.h"

namespace vel {

namespace {

const Color UNCONSCIOUS_RED(0.42f, 0.02f, 0.04f, 0.45f);
constexpr glm::vec2 DEATH_BUTTON{240, 50};

// A full-screen colour that either takes every pointer event (the death screen: nothing under
// it may be used) or lets them all through (the hood: the player still walks and steers).
class Shade : public ColorRect {
  public:
    Shade(Color c, bool blocks, std::string name) : ColorRect(c, std::move(name)), blocks_(blocks) {
        mouse_filter = blocks ? MouseFilter::Stop : MouseFilter::Ignore;
        set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    }
    bool gui_input(const InputEvent&, glm::vec2) override { return blocks_; }

  private:
    bool blocks_;
};

CenterContainer* centred(Control& shade, MouseFilter filter) {
    auto* c = shade.emplace<CenterContainer>("Centre");
    c->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    c->mouse_filter = filter;
    return c;
}

}  // namespace

Health::Health(PanelHost& host) : host_(host) {}

Health::~Health() = default;

void Health::_retire(Control*& node) {
    if (!node) return;
    Control* n = std::exchange(node, nullptr);
    n->hide();
    // Inside a running tree the node may sit under the pointer the layer is routing (the
    // hospital button revives offline from its own press): it goes at the end of the frame.
    if (n->is_inside_tree()) return n->queue_free();
    if (Node* parent = n->parent()) retired_.push_back(parent->remove_child(n));
}

void Health::change_health(double delta) {
    Hud* hud = host_.hud();
    if (!hud || dead_ || !std::isfinite(delta)) return;
    const double value = double(hud->stat_values[0]) * 100.0 + delta;
    hud->set_health(float(std::clamp(value, 0.0, 100.0)));
    // Half a point of float noise must not keep a player alive at "0".
    if (value <= 0.0005) die();
}

void Health::set_armor(double value) {
    if (Hud* hud = host_.hud(); hud && std::isfinite(value)) hud->set_armor(float(value));
}

void Health::die() {
    if (dead_) return;
    dead_ = true;
    host_.close();
    if (Player* p = host_.player()) p->set_input_locked(true);
    countdown_ = COUNTDOWN;

    auto* shade = host_.overlay().emplace<Shade>(UNCONSCIOUS_RED, true, "Unconscious");
    unconscious_ = shade;
    auto* stack = centred(*shade, MouseFilter::Pass)->emplace<VBoxContainer>("Stack");
    stack->separation = 14;
    stack->mouse_filter = MouseFilter::Pass;
    auto title = PanelWidgets::text("Você está desacordado", 34, true);
    title->h_align = HAlign::Center;
    stack->add(std::move(title));
    auto line = PanelWidgets::text("Chame um paramédico (/192) ou aguarde para ir ao hospital", 17);
    line->h_align = HAlign::Center;
    stack->add(std::move(line));
    auto* row = stack->emplace<HBoxContainer>("Buttons");
    row->separation = 16;
    row->mouse_filter = MouseFilter::Pass;
    row->h_size_flags = SIZE_SHRINK_CENTER;

    auto call = PanelWidgets::_soft_button("Chamar paramédico");
    call->set_custom_minimum_size(DEATH_BUTTON);
    call->pressed.connect([this] {
        // Offline there is nobody to call: nothing is sent and nothing is shown.
        if (host_.net().is_online()) host_.net().send_chat("/192 Pessoa desacordada");
    });
    paramedic_ = row->add(std::move(call));

    auto go = PanelWidgets::_accent_button(_hospital_text());
    go->set_custom_minimum_size(DEATH_BUTTON);
    go->set_disabled(true);
    go->pressed.connect([this] { _hospital(); });
    hospital_ = row->add(std::move(go));
}

std::string Health::_hospital_text() const {
    if (countdown_ <= 0) return "Ir ao hospital";
    return fmt::format("Ir ao hospital ({})", int(std::ceil(countdown_)));
}

void Health::_hospital() {
    if (!dead_ || countdown_ > 0) return;
    // Online the server decides: its "revive" (with the trip to the hospital) takes the screen
    // away. Offline nobody else can, so the player wakes up where they fell.
    if (host_.net().is_online())
        host_.request(Json{{"a", "respawn"}});
    else
        revive();
}

void Health::countdown(double dt) {
    retired_.clear();
    if (!dead_) return;
    if (std::isfinite(dt) && dt > 0) countdown_ = std::max(0.0, countdown_ - dt);
    if (hospital_) {
        hospital_->set_text(_hospital_text());
        hospital_->set_disabled(countdown_ > 0);
    }
}

void Health::revive() {
    dead_ = false;
    hospital_ = nullptr;
    paramedic_ = nullptr;
    _retire(unconscious_);
    if (Player* p = host_.player()) p->set_input_locked(p->cuffed());
    if (Hud* hud = host_.hud()) hud->set_health(100.0f);
}

void Health::teleport(const Json& point) {
    if (auto p = read_vec3(point)) teleport_to(*p);
}

void Health::teleport_to(const Vec3d& p) {
    Player* player = host_.player();
    if (!player) return;
    // A point far outside any map would only break the physics around the player.
    for (double v : p)
        if (!(std::abs(v) <= MAX_TELEPORT)) return;
    if (Driving* d = host_.driving(); d && d->is_driving()) d->exit_car();
    player->teleport(glm::vec3(float(p[0]), float(p[1] + 1.0), float(p[2])));
    player->velocity() = glm::vec3(0.0f);
    if (streaming::WorldStreamer* s = host_.streamer()) s->force_collision_update();
}

void Health::set_hood(bool on) {
    if (!on) return _retire(hood_);
    if (hood_) return;
    auto* shade = host_.overlay().emplace<Shade>(Color(0, 0, 0, 0.97f), false, "Hood");
    hood_ = shade;
    centred(*shade, MouseFilter::Ignore)
        ->add(PanelWidgets::text("Você está encapuzado", 22, true, Color(1, 1, 1, 0.6f)));
}

void Health::set_cuffed(bool on) {
    Player* p = host_.player();
    if (!p) return;
    p->set_cuffed(on);
    // Taking the cuffs off an unconscious player does not let them walk away.
    p->set_input_locked(on || dead_);
}

void Health::fill_spawn(VBoxContainer& content) {
    struct Option {
        std::string name;
        std::optional<Vec3d> pos;
    };
    std::vector<Option> options;
    const Json& account = host_.profile().account;
    if (auto last = read_vec3(json_at(account, "last_pos")))
        options.push_back({"Última posição", last});
    if (const Json& house = json_at(account, "house"); house.is_object() && !house.empty())
        options.push_back({"Minha casa", read_vec3(json_at(house, "pos"))});
    options.push_back({"Ficar aqui", std::nullopt});
    for (const SpawnPlace& s : SPAWNS)
        options.push_back({std::string(s.name), s.pos});

    for (size_t i = 0; i < options.size(); ++i) {
        auto b = i == 0 ? PanelWidgets::_accent_button(options[i].name, 17)
                        : PanelWidgets::_soft_button(options[i].name, 17);
        b->set_custom_minimum_size({0, 52});
        b->h_size_flags = SIZE_EXPAND_FILL;
        b->pressed.connect([this, pos = options[i].pos] {
            // Closing the panel destroys this button and the copy of pos it holds.
            const std::optional<Vec3d> to = pos;
            host_.close();
            if (to) teleport_to(*to);
        });
        content.add(std::move(b));
    }
}

}  // namespace vel
