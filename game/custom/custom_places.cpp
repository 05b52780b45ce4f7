/*
 * Turns a JSON list of places into markers, shop buttons and a customization screen. setup stores
 * the context, loads the places and builds an empty button row, so it has to come before
 * world_ready and before process has anything to do. From then on process calls scan each frame,
 * which compares the player's position with the places, keeps the marker map in step and calls
 * show_buttons when the place in use changes. A pressed button leads to open, which hands control
 * to a CustomScreen; scanning pauses until the screen's finished signal reaches on_finished.
 */
#include "game/custom/custom_places.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_nodes.h"
#include "engine/render/shapes.h"
#include "engine/ui/containers.h"
#include "engine/ui/label_3d.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/custom/custom_screen.h"
#include "game/custom/ui_kit.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/world/collision_layers.h"

namespace vel {

namespace {

struct KindInfo {
    const char* kind;
    const char* title;
    glm::vec3 color;
    std::vector<CustomPlaces::Entry> buttons;
};

// Built once on first use and constant afterwards, so the pointers info_of returns into it stay
// valid.
const std::vector<KindInfo>& kinds() {
    static const std::vector<KindInfo> k = {
        {"clothing",
         "Loja de Roupas",
         {0.28f, 0.47f, 0.99f},
         {{"Roupas", "clothing"}, {"Acessórios", "acessorie"}}},
        {"barber", "Barbearia", {0.95f, 0.75f, 0.2f}, {{"Barbearia", "barber"}}},
        {"tattoo", "Loja de Tatuagem", {0.85f, 0.25f, 0.55f}, {{"Tatuagem", "tattoo"}}},
    };
    return k;
}

const KindInfo* info_of(const std::string& kind) {
    for (const auto& k : kinds())
        if (kind == k.kind) return &k;
    return nullptr;
}

// The radius is just what is drawn: scan offers the buttons within USE_RANGE (2.6) of the ground
// point, well outside the 0.9 ring.
constexpr float RING_RADIUS = 0.9f, RING_HEIGHT = 0.9f, TITLE_HEIGHT = 2.2f;

// An open cylinder (no caps) standing on the origin.
MeshRef ring_mesh(const glm::vec3& color) {
    return marker_ring(RING_RADIUS, RING_HEIGHT, glm::vec4(color, 0.35f));
}

}  // namespace

CustomPlaces::CustomPlaces() : CanvasLayer(LAYER, "CustomPlaces") {}

// The look_loaded listener captures this, so it must be gone before the object is. An id of 0
// means nothing was connected.
CustomPlaces::~CustomPlaces() {
    if (look_loaded_id_) Game().look_loaded.disconnect(look_loaded_id_);
}

// An unknown kind still gets a marker: its own name as the title, white as the colour and no
// buttons.
std::string CustomPlaces::title_of(const std::string& kind) {
    const KindInfo* k = info_of(kind);
    return k ? k->title : kind;
}

glm::vec3 CustomPlaces::color_of(const std::string& kind) {
    const KindInfo* k = info_of(kind);
    return k ? k->color : glm::vec3(1.0f);
}

std::vector<CustomPlaces::Entry> CustomPlaces::buttons_of(const std::string& kind) {
    const KindInfo* k = info_of(kind);
    return k ? k->buttons : std::vector<Entry>{};
}

std::vector<CustomPlaces::Place> CustomPlaces::parse_places(std::string_view text, bool* ok) {
    std::vector<Place> out;
    // With exceptions off, broken text parses to a discarded value, which is_array then rejects
    // like any other non-array.
    Json doc = Json::parse(text, nullptr, false);
    if (ok) *ok = doc.is_array();
    if (!doc.is_array()) return out;
    for (const Json& e : doc) {
        const Json& pos = json_at(e, "pos");
        if (!pos.is_array() || pos.size() < 3) continue;
        bool numbers = true;
        glm::vec3 p(0);
        for (int i = 0; i < 3; ++i) {
            if (!json_is_number(pos[size_t(i)]) || !std::isfinite(pos[size_t(i)].get<double>()))
                numbers = false;
            else
                p[i] = float(pos[size_t(i)].get<double>());
        }
        // One missing or non-finite coordinate drops the whole entry, so a place is never built
        // from a partly filled position.
        if (!numbers) continue;
        out.push_back({json_str(e, "kind"), p});
    }
    return out;
}

void CustomPlaces::load() {
    places_.clear();
    const std::string path = os::res_path(FILE);
    auto text = os::read_file(path, 1 << 20);
    bool ok = false;
    if (text) places_ = parse_places(*text, &ok);
    if (!text)
        log_line("[game]", std::string("customization places: ") + FILE + " is missing; no places");
    else if (!ok)
        log_line("[game]",
                 std::string("customization places: ") + FILE + " is not a JSON array; no places");
}

// A repeated call replaces the look_loaded listener instead of adding a second one.
void CustomPlaces::setup(const PlacesContext& ctx) {
    ctx_ = ctx;
    load();
    auto row = std::make_unique<HBoxContainer>("PlaceButtons");
    row->separation = 12;
    row->alignment = BoxAlign::Center;
    row->mouse_filter = MouseFilter::Ignore;
    row->set_anchors(0, 0, 1, 0);
    // The strip spans the full width from y 250 to 310, which leaves room for the 56-high buttons.
    // Its mouse filter is Ignore so the empty part does not take pointer events.
    row->set_offsets(0, 250, 0, 310);
    row->hide();
    row_ = add(std::move(row));
    if (ctx_.add_touch_claim) ctx_.add_touch_claim([this](glm::vec2 p) { return wants_touch(p); });
    if (look_loaded_id_) Game().look_loaded.disconnect(look_loaded_id_);
    look_loaded_id_ = Game().look_loaded.connect([this] { on_look_loaded(); });
}

void CustomPlaces::world_ready() {
    if (captured_ || !menus_at_ready) return;  // a capture run shows no menus
    if (!Game().has_character())
        open("create");
    else if (police_at_ready)
        open("police");
}

void CustomPlaces::hide_for_capture() {
    // Set before abandon, because that call runs on_finished, which would otherwise bring the HUD
    // and touch controls back into the capture.
    captured_ = true;
    set_visible(false);
    // A screen opened before the capture began goes without a trace (its camera, light and
    // cards with it); the player keeps the look it wore.
    if (screen_) screen_->abandon();
}

// An open screen claims every point. Otherwise a claim covers the button rectangles alone, so the
// gaps between buttons stay free for other touch handling.
bool CustomPlaces::wants_touch(glm::vec2 point) const {
    if (screen_) return true;
    if (!row_ || !row_->is_visible()) return false;
    for (const Button* b : buttons_)
        if (b->global_rect().contains(point)) return true;  // both in window pixels
    return false;
}

// Casts from 3 above the place to 6 below it: for a place at y 10 the ray runs from 13 down to 4.
// With no physics or no hit the answer is 1 below the place, here 9.
glm::vec3 CustomPlaces::ground_point(const glm::vec3& p) const {
    if (ctx_.physics) {
        auto hit = ctx_.physics->ray_cast(p + glm::vec3(0, 3, 0), p - glm::vec3(0, 6, 0),
                                          QueryFilter(LAYER_WORLD));
        if (hit) return hit->point;
    }
    return p - glm::vec3(0, 1, 0);
}

// The world owns the marker; the returned pointer is kept so that scan can queue it for removal.
Node3D* CustomPlaces::make_marker(const Place& p, const glm::vec3& ground) {
    auto root = std::make_unique<Node3D>("PlaceMarker");
    root->set_position(ground);
    auto* ring = root->emplace<MeshInstance3D>("Ring");
    ring->mesh = ring_mesh(color_of(p.kind));
    auto* title = root->emplace<Label3D>(title_of(p.kind), "Title");
    TextImageStyle st;
    st.size = 48;
    st.outline = 12;
    title->set_style(st);
    title->font = UIKit::font("body_bold");
    title->metres_per_pixel = 0.006f;
    title->visible_distance = 40.0f;
    title->set_position({0, TITLE_HEIGHT, 0});
    return ctx_.world->add(std::move(root));
}

void CustomPlaces::scan() {
    const glm::vec3 me = ctx_.player->global_position();
    int use = -1;
    for (int i = 0; i < int(places_.size()); ++i) {
        const Place& p = places_[size_t(i)];
        // Markers use the flat distance, ignoring height. The gap between SHOW_RANGE (120) and
        // HIDE_RANGE (150) stops flicker at the edge: at 130 an existing marker stays, but a new
        // one is not made.
        const float d = glm::length(glm::vec2(p.pos.x - me.x, p.pos.z - me.z));
        auto it = markers_.find(i);
        if (d < SHOW_RANGE && it == markers_.end() && ctx_.world) {
            const glm::vec3 g = ground_point(p.pos);
            it = markers_.emplace(i, Marker{make_marker(p, g), g}).first;
        } else if (d > HIDE_RANGE && it != markers_.end()) {
            it->second.root->queue_free();
            markers_.erase(it);
            it = markers_.end();
        }
        // Use is measured in three dimensions from the ground point, so standing on a floor far
        // above a shop does not offer it. If several places are in reach, the one with the highest
        // index wins.
        if (it != markers_.end() && glm::length(me - it->second.ground) < USE_RANGE) use = i;
    }
    if (use != in_use_) {
        in_use_ = use;
        show_buttons(use);
    }
}

void CustomPlaces::show_buttons(int index) {
    // Old buttons are hidden at once because queue_free removes them later, and they would
    // otherwise share the row with the new ones.
    for (Button* b : buttons_) {
        b->hide();
        b->queue_free();
    }
    buttons_.clear();
    if (index < 0) {
        row_->hide();
        return;
    }
    const auto entries = buttons_of(places_[size_t(index)].kind);
    for (const Entry& e : entries) {
        auto b = fill_button(e.text, CustomMenu::JRED, CustomMenu::RED2,
                             CustomMenu::JRED.darkened(0.2f), CustomMenu::ON_ACCENT, 20, 12);
        for (int s = 0; s < 3; ++s) {
            // The cast is unchecked and relies on fill_button making these three styles
            // StyleBoxFlat.
            auto* box = static_cast<StyleBoxFlat*>(b->style[s].get());
            box->shadow_size = 6;
            box->shadow_color = Color(0, 0, 0, 0.35f);
            box->shadow_offset = {0, 3};
        }
        b->set_custom_minimum_size({200, 56});
        b->ignore_touch_mouse = true;
        const std::string mode = e.mode;
        b->pressed.connect([this, mode] { open(mode); });
        buttons_.push_back(row_->add(std::move(b)));
    }
    row_->set_visible(!buttons_.empty());
}

std::vector<std::string> CustomPlaces::button_texts() const {
    return UIKit::button_texts(row_, buttons_);
}

bool CustomPlaces::press(const std::string& text) {
    return UIKit::press(row_, buttons_, text);
}

// One screen at a time: a second call while one is open does nothing, and neither does a call
// without a player.
void CustomPlaces::open(const std::string& mode) {
    if (screen_ || !ctx_.player) return;
    if (row_) row_->hide();
    auto s = std::make_unique<CustomScreen>(mode, ctx_.world, ctx_.player);
    if (ctx_.set_hud_visible) ctx_.set_hud_visible(false);
    if (ctx_.set_touch_controls) ctx_.set_touch_controls(false);
    s->finished.connect([this](bool) { on_finished(); });
    screen_ = add(std::move(s));
}

void CustomPlaces::on_finished() {
    // The screen queues its own removal, so the pointer is just dropped here. The player's camera
    // must be made current again because the screen's camera is going away.
    screen_ = nullptr;
    if (ctx_.player && ctx_.player->camera) ctx_.player->camera->make_current();
    if (ctx_.set_hud_visible && !captured_) ctx_.set_hud_visible(true);
    if (ctx_.set_touch_controls && !captured_) ctx_.set_touch_controls(true);
}

// A creation screen is abandoned, not closed with its opening look, since the player is dressed in
// the stored look right after. Screens in other modes stay open.
void CustomPlaces::on_look_loaded() {
    if (screen_ && screen_->mode() == "create") screen_->abandon();
    if (ctx_.player) ctx_.player->set_look(Game().look);
}

void CustomPlaces::process(double dt) {
    CanvasLayer::process(dt);
    set_content_scale(ui_scale(viewport_size()));
    if (!ctx_.player || screen_) return;
    scan();
}

}  // namespace vel
