// The service spots: the list read from the economy file, the ground markers that come and go
// with the player's distance, the nearest target and the button row it shows.
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/render_nodes.h"
#include "engine/render/shapes.h"
#include "engine/ui/containers.h"
#include "engine/ui/label_3d.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/custom/ui_kit.h"
#include "game/player/player.h"
#include "game/systems/panel_widgets.h"
#include "game/systems/systems.h"
#include "game/vehicles/driving.h"
#include "game/world/collision_layers.h"

namespace vel {

namespace {

// The title stands 2 above the ground point. At 0.006 metres per pixel, font size 44 comes to
// about 0.26 metres. Its visible distance of 35 is shorter than the 90 at which markers appear, so
// a distant marker shows its ring without the title.
constexpr float RING_RADIUS = 1.0f, RING_HEIGHT = 0.6f, TITLE_HEIGHT = 2.0f;
constexpr int TITLE_FONT = 44, TITLE_OUTLINE = 12;
constexpr float TITLE_MPP = 0.006f, TITLE_RANGE = 35.0f;
constexpr glm::vec2 BUTTON_MIN{210, 54};

// An open cylinder (no caps) standing on the origin, in the accent colour at 35 %.
MeshRef ring_mesh() {
    const Color& c = CustomMenu::JRED;
    return marker_ring(RING_RADIUS, RING_HEIGHT, glm::vec4(c.r, c.g, c.b, 0.35f));
}

// What a spot button does: open a panel (with an argument) or send a request.
struct SpotButton {
    // A non-empty open decides the case: the button opens that panel with arg. Otherwise request
    // is sent as the action. For the "loja" panel, arg is the key of a shop in the economy file.
    std::string_view kind, label, open, arg, request;
};

// The buttons of every spot kind, in row order ("emprego" has the job part's own button).
constexpr SpotButton SPOT_BUTTONS[] = {
    {"banco", "Banco", "banco", "", ""},
    {"banco", "Assaltar cofre", "", "", "rob_bank"},
    {"garagem", "Garagem", "garagem", "", ""},
    {"loja", "Comprar", "loja", "departamento", ""},
    {"loja", "Caixa eletrônico", "banco", "", ""},
    {"loja", "Roubar", "", "", "rob"},
    {"concessionaria", "Concessionária", "concessionaria", "", ""},
    {"mecanica", "Comprar", "loja", "mecanica", ""},
    {"mecanica", "Pintar carro", "pintura", "", ""},
    {"bau", "Abrir baú", "bau", "", ""},
    {"mercado_negro", "Comprar", "loja", "mercadonegro", ""},
    {"mercado_negro", "Lavar dinheiro", "", "", "launder"},
    {"armas", "Comprar", "loja", "armas", ""},
    {"hospital", "Comprar", "loja", "farmacia", ""},
    {"farmacia", "Comprar", "loja", "farmaciaclandestina", ""},
};

// The spot button look: accent, font 20, at least 210 x 54, with a drop shadow over the street.
std::unique_ptr<Button> spot_button(std::unique_ptr<Button> b) {
    // Adds the shadow to each flat style box the button holds, so it does not vanish when the
    // button changes state; other style types are left alone.
    for (auto& st : b->style)
        if (auto* box = dynamic_cast<StyleBoxFlat*>(st.get())) {
            box->shadow_size = 6;
            box->shadow_color = Color(0, 0, 0, 0.35f);
            box->shadow_offset = {0, 3};
        }
    // The maximum is taken per axis, so a 260 x 40 button becomes 260 x 54 and keeps its width.
    b->set_custom_minimum_size(glm::max(b->custom_minimum_size(), BUTTON_MIN));
    b->ignore_touch_mouse = true;
    return b;
}

}  // namespace

// Service spots come first and job spots after them. A spot's position in this list is its
// identity: markers_ and target_ refer to it by index.
std::vector<Systems::Spot> Systems::build_spots(const Json& eco,
                                                std::vector<std::string>* problems) {
    std::vector<Spot> out;
    auto problem = [&](std::string text) {
        if (problems) problems->push_back(std::move(text));
    };
    const Json& spots = json_at(eco, "spots");
    if (spots.is_object()) {
        for (auto it = spots.begin(); it != spots.end(); ++it) {
            // A key that is no known service kind is skipped without a problem line.
            const ServiceKind* k = find_service_kind(it.key());
            if (!k || k->kind == "emprego") continue;  // job spots come from the jobs
            if (!it.value().is_array()) {
                problem("\"spots\".\"" + it.key() + "\" is not a list");
                continue;
            }
            // Bad entries are counted and reported once per kind, and the good ones stay: three
            // entries with one malformed give two spots and one problem.
            size_t bad = 0;
            for (const Json& p : it.value()) {
                if (auto v = read_vec3(p))
                    out.push_back({*v, it.key(), {}});
                else
                    ++bad;
            }
            if (bad)
                problem("\"spots\".\"" + it.key() + "\": " + std::to_string(bad) +
                        " entries without [x, y, z]");
        }
    } else if (!spots.is_null()) {
        // A missing section reads as null and is no problem; only a value of the wrong type is
        // reported.
        problem("\"spots\" is not an object");
    }
    const Json& jobs = json_at(eco, "jobs");
    if (jobs.is_array()) {
        size_t bad = 0;
        for (const Json& j : jobs) {
            auto start = read_vec3(json_at(j, "start"));
            const std::string id = json_str(j, "id");
            // A job needs both, since the id is what later finds its title and its button. One
            // that lacks both still counts once.
            if (!start || id.empty()) {
                ++bad;
                continue;
            }
            out.push_back({*start, "emprego", id});
        }
        if (bad) problem("\"jobs\": " + std::to_string(bad) + " jobs without an id and a start");
    } else if (!jobs.is_null()) {
        problem("\"jobs\" is not a list");
    }
    return out;
}

// Labels come in table order, the order the row shows them. "emprego" has no rows in the table, so
// it gives an empty list.
std::vector<std::string_view> Systems::spot_labels(std::string_view kind) {
    std::vector<std::string_view> out;
    for (const SpotButton& b : SPOT_BUTTONS)
        if (b.kind == kind) out.push_back(b.label);
    return out;
}

// The markers go before the list is replaced, because their keys are indices into the old list and
// would point at other spots in the new one.
void Systems::_load_spots() {
    for (auto& [i, m] : markers_)
        m.root->queue_free();
    markers_.clear();
    std::vector<std::string> problems;
    spots_ = build_spots(profile().eco, &problems);
    if (!problems.empty()) {
        std::string line = "economy file: spots left out: ";
        for (size_t i = 0; i < problems.size(); ++i)
            line += (i ? "; " : "") + problems[i];
        log_line("[game]", line);
    }
    target_ = {};
}

Node3D* Systems::marker(int index) const {
    auto it = markers_.find(index);
    return it == markers_.end() ? nullptr : it->second.root;
}

// Casts from 3 above the spot to 6 below it against the world layer only: for a spot at height 10,
// from 13 down to 4. Without physics or a hit, the spot's own position is used.
glm::vec3 Systems::_ground_point(const Vec3d& s) const {
    const glm::vec3 p{float(s[0]), float(s[1]), float(s[2])};
    if (ctx_.physics) {
        auto hit = ctx_.physics->ray_cast(p + glm::vec3(0, 3, 0), p - glm::vec3(0, 6, 0),
                                          QueryFilter(LAYER_WORLD));
        if (hit) return hit->point;
    }
    return p;
}

std::string Systems::_marker_title(const Spot& s) const {
    if (s.kind == "emprego") return jobs_.marker_title(s.job);
    const ServiceKind* k = find_service_kind(s.kind);
    // A kind missing from the service table shows its raw name instead of a title.
    return k ? std::string(k->title) : s.kind;
}

// The world node owns the marker and the returned pointer only refers to it, which is why markers
// are removed with queue_free(). The caller must have checked that ctx_.world is set.
Node3D* Systems::_make_marker(const Spot& s, const glm::vec3& ground) {
    // Built on first use and then shared by the ring of each marker.
    if (!ring_) ring_ = ring_mesh();
    auto root = std::make_unique<Node3D>("SpotMarker");
    root->set_position(ground);
    auto* ring = root->emplace<MeshInstance3D>("Ring");
    ring->mesh = ring_;
    auto* title = root->emplace<Label3D>(_marker_title(s), "Title");
    TextImageStyle st;
    st.size = TITLE_FONT;
    st.outline = TITLE_OUTLINE;
    title->set_style(st);
    title->font = UIKit::font("body_bold");
    title->metres_per_pixel = TITLE_MPP;
    title->visible_distance = TITLE_RANGE;
    title->set_position({0, TITLE_HEIGHT, 0});
    return ctx_.world->add(std::move(root));
}

// Runs from process() only when there is a player and neither a panel nor a customization screen
// is open. One pass over the list updates the markers and finds the target; the button row is
// rebuilt only if that target changed.
void Systems::_walk_spots() {
    const glm::vec3 me = ctx_.player->global_position();
    Target now;
    for (int i = 0; i < int(spots_.size()); ++i) {
        const Spot& s = spots_[size_t(i)];
        // Horizontal distance only; height is tested separately, when a marker is made.
        const double d = std::hypot(double(me.x) - s.pos[0], double(me.z) - s.pos[2]);
        auto it = markers_.find(i);
        // Markers appear below 90 and go above 120, so walking back and forth across one limit
        // does not create and destroy them repeatedly. At 100, an existing marker stays and a
        // missing one is not made.
        if (d < SHOW_RANGE && it == markers_.end()) {
            if (ctx_.world && std::fabs(double(me.y) - s.pos[1]) < SHOW_HEIGHT) {
                const glm::vec3 g = _ground_point(s.pos);
                it = markers_.emplace(i, Marker{_make_marker(s, g), g}).first;
            }
        } else if (d > HIDE_RANGE && it != markers_.end()) {
            it->second.root->queue_free();
            markers_.erase(it);
            it = markers_.end();
        }
        // A spot can be used only while it has a marker, and reach is measured in three dimensions
        // from the ground point under it. If several are in reach, the one latest in the list is
        // taken.
        if (it != markers_.end() && glm::length(me - it->second.ground) < USE_RANGE)
            now = {Target::Spot, i};
    }
    // Either source is enough, as the driving part may be missing from the context.
    const bool driving = (ctx_.driving && ctx_.driving->is_driving()) || ctx_.player->driving();
    if (now.kind == Target::Spot && driving && spots_[size_t(now.index)].kind != "garagem")
        now = {};
    // A house door counts only on foot and when no spot is in reach, so a spot wins over a door
    // beside it.
    if (now.kind == Target::None && !driving)
        if (auto h = houses_.nearest()) now = {Target::House, *h};
    if (now != target_) {
        target_ = now;
        _show_buttons();
    }
}

void Systems::_show_buttons() {
    // The old buttons go at the next frame: one of them may be the one being pressed now.
    buttons_.clear();
    // Children move from the row into detached_, which keeps them alive until _drop_detached()
    // runs. buttons_ holds plain pointers to them, so it is emptied first.
    while (row_->child_count() > 0)
        detached_.push_back(row_->remove_child(row_->child(0)));
    bool any = false;
    if (target_.kind == Target::House) {
        any = houses_.add_buttons(*row_);
        // The houses part fills the row itself, so its buttons are collected here; wants_touch()
        // and press() work from buttons_.
        for (const auto& c : row_->children())
            if (auto* b = dynamic_cast<Button*>(c.get())) {
                b->ignore_touch_mouse = true;
                buttons_.push_back(b);
            }
    } else if (target_.kind == Target::Spot) {
        _spot_buttons(spots_[size_t(target_.index)]);
        any = !buttons_.empty();
    }
    // With no buttons the row is hidden, for example when the job part returns none for a job
    // spot.
    row_->set_visible(any);
}

// Only adds to buttons_ and the row; _show_buttons() has emptied both before the call.
void Systems::_spot_buttons(const Spot& s) {
    if (s.kind == "emprego") {
        if (auto b = jobs_.spot_button(s.job))
            buttons_.push_back(row_->add(spot_button(std::move(b))));
        return;
    }
    for (const SpotButton& e : SPOT_BUTTONS) {
        if (e.kind != s.kind) continue;
        auto b = spot_button(PanelWidgets::_accent_button(std::string(e.label), 20));
        if (!e.open.empty()) {
            const std::string kind(e.open), arg(e.arg);
            b->pressed.connect([this, kind, arg] { open(kind, arg); });
        } else {
            // The message is an object with the single key "a", such as {"a": "rob_bank"}.
            // request() drops a second press while the first still waits for its answer.
            const std::string action(e.request);
            b->pressed.connect([this, action] { request(Json{{"a", action}}); });
        }
        buttons_.push_back(row_->add(std::move(b)));
    }
}

std::vector<std::string> Systems::button_texts() const {
    return UIKit::button_texts(row_, buttons_);
}

bool Systems::press(const std::string& text) {
    return UIKit::press(row_, buttons_, text);
}

}  // namespace vel
