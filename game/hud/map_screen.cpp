/*
 * Shows the city map and turns gestures on it into panning, zooming and a GPS destination. Drawing
 * and picking share one mapping, made of center and meters_per_px, so what is tapped matches what
 * is seen. gui_input feeds mouse and touch into the same press, move and release steps; a gesture
 * that stays a tap ends in tap(), which tries the buttons, the waypoint, the blips and then the
 * bare map. setup() supplies the data sources, and open() loads the art, recentres and resets the
 * gesture state before showing the screen.
 */
#include "game/hud/map_screen.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/input/input.h"
#include "engine/os/device.h"
#include "game/core/game_subsystem.h"
#include "game/hud/blips.h"
#include "game/hud/gps.h"
#include "game/hud/map_draw.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/player/weapons.h"
#include "game/world/asset_layout.h"

namespace vel {

namespace {

constexpr int MOUSE = -1;
const Color SEA{0.0f, 0.38f, 0.68f};
const Color DARK{0.03f, 0.04f, 0.06f, 0.82f};

TextStyle text(const FontRef& f, int px, const Color& c, int outline = 0) {
    return TextStyle{f, px, c, outline, TEXT_OUTLINE};
}

}  // namespace

MapScreen::MapScreen() : Control("MapScreen") {
    set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    mouse_filter = MouseFilter::Stop;
    hide();
}

// Without a game context the two functions are left as they are; while they are empty the graphics
// button is neither drawn nor tappable. The lambdas keep the bare pointer, so the context must
// outlive their use.
void MapScreen::setup(Gps* g, Player* p, GameContext* game) {
    gps = g;
    player = p;
    if (game) {
        performance = [game] { return game->performance(); };
        set_performance = [game](bool on) { game->set_performance(on); };
    }
}

void MapScreen::open() {
    if (!atlas_) atlas_ = load_art(layout::RADAR_ATLAS);
    BlipCatalogue::get().ensure();
    if (player) center = radar::player_map_point(*player);
    _clamp_center();
    // gui_input ignores events while hidden, so a release may have been missed. A finger left in
    // the map would turn the next press into a pinch.
    fingers_.clear();
    down_ = dragging_ = pinched_ = false;
    show();
    if (Input::get().mouse_mode() == MouseMode::Captured)
        Input::get().set_mouse_mode(MouseMode::Visible);
}

// On a 1280 x 720 screen centred on (0, 0) at 6 m per pixel, map point (600, 300) lands at (740,
// 310). to_map is the exact inverse and has to change together with this.
glm::vec2 MapScreen::to_screen(glm::vec2 g) const {
    return size() * 0.5f + glm::vec2(g.x - center.x, center.y - g.y) / meters_per_px;
}

glm::vec2 MapScreen::to_map(glm::vec2 p) const {
    const glm::vec2 d = (p - size() * 0.5f) * meters_per_px;
    return {center.x + d.x, center.y - d.y};
}

// Holds x in -6000..6000 and y in -4200..7800. Only the centre is bound, so sea can still fill
// part of the screen at the map's edge.
void MapScreen::_clamp_center() {
    center.x = std::clamp(center.x, X0, X0 + SIZE);
    center.y = std::clamp(center.y, Y1 - SIZE, Y1);
}

// A factor below 1 zooms in. The map point under `about` is read at the old scale and the centre
// is then moved to put it back there: 100 px right of a centre at x = 0, going from 6 to 4.2 m per
// pixel moves the centre to 600 - 420 = 180. The point shifts only when the centre is clamped.
void MapScreen::zoom(float f, glm::vec2 about) {
    const glm::vec2 under = to_map(about);
    meters_per_px = std::clamp(meters_per_px * f, MIN_MPP, MAX_MPP);
    const glm::vec2 d = (about - size() * 0.5f) * meters_per_px;
    center = {under.x - d.x, under.y + d.y};
    _clamp_center();
}

// The map follows the finger, so the centre goes the other way: dragging right moves it west,
// dragging down moves it north.
void MapScreen::_pan(glm::vec2 step) {
    center += glm::vec2(-step.x, step.y) * meters_per_px;
    _clamp_center();
}

// Icons shrink as the map zooms out: 22.8 px at 6 m per pixel, 28 below about 1.7 and 16 above
// about 11.7.
float MapScreen::icon_size(float mpp) {
    return std::clamp(30.0f - mpp * 1.2f, 16.0f, 28.0f);
}

// The map fills the whole screen; its buttons keep clear of a notch and rounded corners.
Rect2 MapScreen::close_rect() const {
    const os::SafeInsets s = os::safe_insets();
    // 74 is the 56 px button plus an 18 px margin.
    return {size().x - 74 - s.right, 18 + s.top, 56, 56};
}
Rect2 MapScreen::zoom_in_rect() const {
    const os::SafeInsets s = os::safe_insets();
    // Ends 94 px above the bottom inset, 10 px clear of the zoom-out button that starts at 84.
    return {size().x - 74 - s.right, size().y - 150 - s.bottom, 56, 56};
}
Rect2 MapScreen::zoom_out_rect() const {
    const os::SafeInsets s = os::safe_insets();
    return {size().x - 74 - s.right, size().y - 84 - s.bottom, 56, 56};
}
Rect2 MapScreen::graphics_rect() const {
    const os::SafeInsets s = os::safe_insets();
    return {18 + s.left, size().y - 74 - s.bottom, 300, 56};
}

// Buttons are tested first because they lie over the map, and a hit returns so that it does not
// also place a waypoint.
void MapScreen::tap(glm::vec2 p) {
    if (close_rect().contains(p)) {
        close();
        return;
    }
    if (performance && set_performance && graphics_rect().contains(p)) {
        set_performance(!performance());
        return;
    }
    if (zoom_in_rect().contains(p)) {
        zoom(0.7f, size() * 0.5f);
        return;
    }
    if (zoom_out_rect().contains(p)) {
        zoom(1.4f, size() * 0.5f);
        return;
    }
    if (!gps) return;
    // Checked before the blips, so tapping a marked blip again clears the waypoint instead of
    // setting it anew.
    if (gps->has_waypoint && glm::length(to_screen(gps->waypoint) - p) < PICK_RADIUS) {
        gps->clear_waypoint();
        destination.clear();
        return;
    }
    const Blip* best = nullptr;
    // Starting at the pick radius lets one comparison both limit the reach and find the nearest;
    // on equal distances the earlier blip stays.
    float best_d = PICK_RADIUS;
    for (const Blip& b : BlipCatalogue::get().list) {
        const float d = glm::length(to_screen(b.position) - p);
        if (d < best_d) {
            best_d = d;
            best = &b;
        }
    }
    const glm::vec2 target = best ? best->position : to_map(p);
    gps->set_waypoint(target);
    // An empty name makes info_text fall back to its generic label.
    destination = best ? best->name : std::string{};
}

void MapScreen::_press(int finger, glm::vec2 p) {
    fingers_[finger] = p;
    if (fingers_.size() == 1) {
        down_ = true;
        dragging_ = false;
        pinched_ = false;
        press_ = last_ = p;
    } else {
        pinched_ = true;  // a second finger: a pinch, never a tap
    }
}

void MapScreen::_move(int finger, glm::vec2 p) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return;
    if (fingers_.size() >= 2) {
        // Two fingers: zoom by the change of their spread about their midpoint, pan with it.
        auto other = fingers_.begin();
        // The map is ordered by id, so with three or more fingers the partner is the lowest id
        // other than the moving one.
        if (other->first == finger) ++other;
        const glm::vec2 o = other->second;
        // Both spreads and midpoints need the finger's old position, so they are computed before
        // it is overwritten.
        const float before = glm::length(it->second - o), after = glm::length(p - o);
        const glm::vec2 mid_before = (it->second + o) * 0.5f, mid_after = (p + o) * 0.5f;
        it->second = p;
        // Panning first carries the map from the old midpoint to the new one, and the zoom then
        // holds that point still. A spread growing from 100 to 200 px gives factor 0.5. Spreads of
        // 1 px or less skip the zoom, which avoids dividing by zero and wild jumps.
        _pan(mid_after - mid_before);
        if (before > 1 && after > 1) zoom(before / after, mid_after);
        // The finger that remains after a pinch keeps panning without having to pass the tap slop
        // again.
        dragging_ = true;
        return;
    }
    const glm::vec2 step = p - it->second;
    // Stored even while the slop holds the map still, so panning starts with the current step and
    // does not jump by the distance already moved.
    it->second = p;
    if (!down_) return;
    if (dragging_ || glm::length(p - press_) > TAP_SLOP) {
        dragging_ = true;
        _pan(step);
    }
    last_ = p;
}

void MapScreen::_release(int finger, glm::vec2 p) {
    // A release whose press was not recorded here is ignored.
    if (!fingers_.erase(finger)) return;
    if (!fingers_.empty()) return;
    // Decided when the last finger lifts, and read before the flags are reset. The tap acts at the
    // release point, which can be up to TAP_SLOP from the press.
    const bool was_tap = down_ && !dragging_ && !pinched_;
    down_ = dragging_ = pinched_ = false;
    if (was_tap) tap(p);
}

bool MapScreen::gui_input(const InputEvent& ev, glm::vec2 local) {
    if (!is_visible()) return false;
    // Handling both would enter one touch as two fingers, and a tap would become a pinch.
    if (ev.from_touch) return true;  // the touch itself arrives as its own event
    switch (ev.type) {
        case InputType::MouseWheel:
            if (ev.wheel.y > 0) zoom(0.85f, local);
            // 1.18 is close to 1 / 0.85, so a notch up and a notch down nearly cancel.
            if (ev.wheel.y < 0) zoom(1.18f, local);
            return true;
        case InputType::MouseButton:
            if (ev.button != MouseButton::Left) return true;
            if (ev.pressed)
                _press(MOUSE, local);
            else
                _release(MOUSE, local);
            return true;
        case InputType::MouseMotion:
            // The mouse is in the map only while its left button is down, so plain hovering does
            // not pan.
            if (fingers_.count(MOUSE)) _move(MOUSE, local);
            return true;
        case InputType::TouchPress:
            _press(ev.finger, local);
            return true;
        case InputType::TouchDrag:
            _move(ev.finger, local);
            return true;
        case InputType::TouchRelease:
            _release(ev.finger, local);
            return true;
        default:
            return false;
    }
}

std::string MapScreen::graphics_text() const {
    return performance && performance() ? "Grafico: Desempenho (60 FPS)" : "Grafico: Qualidade";
}

std::string MapScreen::info_text() const {
    if (!gps || !gps->has_waypoint) return "Toque no mapa para marcar o destino";
    const std::string who = destination.empty() ? "Destino: " : destination + ": ";
    // The factor converts metres to miles: 1609 m reads 1.00.
    return fmt::format("{}{:.2f} mi pela pista  (toque no marcador para remover)", who,
                       gps->remaining() * 0.000621371f);
}

// Sorts indices, not labels, so the result lines up with the input. If a priority 3 name overlaps
// a priority 1 name on either side, it is kept and both neighbours drop, even if they do not touch
// each other.
std::vector<bool> MapScreen::fit_labels(const std::vector<Label>& labels) {
    std::vector<size_t> order(labels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return labels[a].priority > labels[b].priority; });
    std::vector<bool> keep(labels.size(), false);
    std::vector<Rect2> taken;
    for (size_t i : order) {
        const Rect2& box = labels[i].box;
        bool free = true;
        for (const Rect2& t : taken) {
            const Rect2 o = box.intersection(t);
            // Both sides must be positive, so boxes that only share an edge are both kept.
            if (o.size.x > 0 && o.size.y > 0) {
                free = false;
                break;
            }
        }
        // A dropped name is not added to `taken`, so it cannot block a later one.
        if (!free) continue;
        keep[i] = true;
        taken.push_back(box);
    }
    return keep;
}

void MapScreen::draw(Canvas& c) {
    const glm::vec2 s = size();
    c.draw_rect(Rect2(glm::vec2(0), s), SEA);
    if (atlas_) {
        // The north-west and south-east corners of the map square; at 6 m per pixel the atlas
        // spans 2000 px.
        const glm::vec2 a = to_screen({X0, Y1}), b = to_screen({X0 + SIZE, Y1 - SIZE});
        c.draw_texture_rect(atlas_, Rect2(a, b - a));
    }
    const BlipCatalogue& cat = BlipCatalogue::get();
    if (cat.atlas) {
        const float icon = icon_size(meters_per_px);
        const bool names = names_shown(meters_per_px);
        // A 30 px margin on all sides keeps icons whose centre is just off screen from popping out
        // while part of them still shows.
        const Rect2 grown(glm::vec2(-30), s + glm::vec2(60));
        const TextStyle name_style = text(font, 14, COLOR_WHITE, 2);
        std::vector<Label> labels;
        // Grows in step with `labels`, so keep[i] applies to named[i]. Names are drawn after the
        // loop, which puts them above the icons.
        std::vector<std::pair<const Blip*, glm::vec2>> named;  // with the baseline's start
        for (const Blip& b : cat.list) {
            const glm::vec2 q = to_screen(b.position);
            if (!grown.contains(q)) continue;
            cat.draw(c, b.category, q, icon);
            if (names && !b.name.empty() && font) {
                const float w = font->text_width(b.name, 14);
                const glm::vec2 at(q.x - w * 0.5f, q.y + icon * 0.5f + 15);
                // The type's height above the baseline and below it, with the outline.
                labels.push_back({Rect2(at.x - 2, at.y - 16, w + 4, 21), cat.priority(b.category)});
                named.emplace_back(&b, at);
            }
        }
        const std::vector<bool> keep = fit_labels(labels);
        for (size_t i = 0; i < named.size(); ++i)
            if (keep[i]) c.draw_text(named[i].second, named[i].first->name, name_style);
    }
    // Without a player the route line starts at the middle of the screen.
    const glm::vec2 me = player ? to_screen(radar::player_map_point(*player)) : s * 0.5f;
    if (gps && gps->has_waypoint) {
        if (gps->drawn_route().size() >= 2) {
            std::vector<glm::vec2> line{me};
            for (size_t i = 1; i < gps->drawn_route().size(); ++i)
                line.push_back(to_screen(gps->drawn_route()[i]));
            c.draw_polyline(line, Color(0.45f, 0.0f, 0.3f, 0.6f), 9);
            c.draw_polyline(line, ROUTE_COL, 5);
        }
        const glm::vec2 w = to_screen(gps->waypoint);
        c.draw_circle(w, 13, COLOR_WHITE);
        c.draw_circle(w, 9.5f, ROUTE_COL);
    }
    if (player) {
        const float yaw = player->camera_yaw;
        // Screen directions on a north-up map: yaw 0 gives forward (0, -1), which is up, and right
        // (1, 0).
        const glm::vec2 fwd{-std::sin(yaw), -std::cos(yaw)}, right{-fwd.y, fwd.x};
        // Tip, right barb, notch and left barb; the notch lies 4 px behind the position and makes
        // the shape concave.
        const glm::vec2 arrow[4] = {me + 14.0f * fwd, me - 9.0f * fwd + 9.0f * right,
                                    me - 4.0f * fwd, me - 9.0f * fwd - 9.0f * right};
        c.draw_polygon(arrow, COLOR_WHITE);
        c.draw_polyline(arrow, Color(0, 0, 0, 0.8f), 1.5f, true);
    }
    // Round buttons: close (X), zoom in (+), zoom out (-).
    auto round_button = [&](const Rect2& r) {
        c.draw_circle(r.center(), 27, DARK);
        c.draw_arc(r.center(), 27, 0, 6.2832f, 48, Color(1, 1, 1, 0.5f), 2);
    };
    const glm::vec2 cc = close_rect().center(), zi = zoom_in_rect().center(),
                    zo = zoom_out_rect().center();
    round_button(close_rect());
    c.draw_line(cc + glm::vec2(-6.4f, -6.4f), cc + glm::vec2(6.4f, 6.4f), COLOR_WHITE, 3);
    c.draw_line(cc + glm::vec2(6.4f, -6.4f), cc + glm::vec2(-6.4f, 6.4f), COLOR_WHITE, 3);
    round_button(zoom_in_rect());
    c.draw_line(zi + glm::vec2(-10, 0), zi + glm::vec2(10, 0), COLOR_WHITE, 3);
    c.draw_line(zi + glm::vec2(0, -10), zi + glm::vec2(0, 10), COLOR_WHITE, 3);
    round_button(zoom_out_rect());
    c.draw_line(zo + glm::vec2(-10, 0), zo + glm::vec2(10, 0), COLOR_WHITE, 3);
    if (performance) {
        const Rect2 g = graphics_rect();
        c.draw_rect(g, DARK);
        c.draw_rect(Rect2(g.position, {5, g.size.y}), ACCENT);
        c.draw_text(g.position + glm::vec2(18, 25), graphics_text(), text(font, 18, COLOR_WHITE));
        c.draw_text(g.position + glm::vec2(18, 45), "toque para trocar",
                    text(font, 13, Color(0.7f, 0.72f, 0.76f)));
    }
    const std::string info = info_text();
    // Without a font the width is estimated at 8 px per byte. The extra 32 px leave 16 on both
    // sides.
    const float w = (font ? font->text_width(info, 15) : 8.0f * float(info.size())) + 32;
    const Rect2 box(glm::vec2((s.x - w) * 0.5f, 18), glm::vec2(w, 36));
    c.draw_rect(box, DARK);
    c.draw_rect(Rect2(box.position, {4, box.size.y}), ACCENT);
    // The 2 px shift centres the text in the space right of the 4 px accent bar.
    draw_text_centered(c, box.center() + glm::vec2(2, 0), info, text(font, 15, COLOR_WHITE));
}

}  // namespace vel
