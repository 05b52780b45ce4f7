/*
 * Draws the HUD map from three children sharing one rectangle: the map drawing, the blips, and the
 * marks (arrow, north badge and distance pill). Minimap::update() runs once per HUD frame: it
 * passes scale, night blend and player position to the drawer, then invalidates map and blips
 * together on a frame divisible by three if the drawer is dirty. The marks get their values on
 * every call and repaint only on a change. The free functions work in unscaled design pixels, and
 * the paint methods multiply by the scale. Player and waypoint show only after setup().
 */
#include "game/hud/minimap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "engine/ui/style_box.h"
#include "game/hud/gps.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/player/weapon_wheel.h"

namespace vel {

namespace minimap {

std::vector<BlipMark> layout_blips(const BlipCatalogue& cat, glm::vec2 p, float yaw,
                                   float view_meters) {
    std::vector<BlipMark> out;
    // Pixels per metre: a view of 760 m over the 232 px width gives about 0.305.
    const float s = SIZE.x / view_meters;
    const glm::vec2 c = SIZE * 0.5f;
    const glm::vec2 half_inner = c - glm::vec2(INNER_MARGIN);  // 106 x 62
    // Blips beyond three view widths on either axis are dropped, edge markers included; with a 760
    // m view that is 2280 m.
    const float reach = 3 * view_meters;
    struct Edge {
        glm::vec2 q;
        float dist;
    };
    std::map<int, Edge> edges;  // ordered by category: markers draw in a stable order
    for (const Blip& b : cat.list) {
        const glm::vec2 d = b.position - p;
        if (std::abs(d.x) > reach || std::abs(d.y) > reach) continue;
        // Map y grows northwards and screen y downwards, so y is negated before the turn by the
        // camera yaw.
        const glm::vec2 q = c + radar::rotate(glm::vec2(d.x * s, -d.y * s), yaw);
        const glm::vec2 v = q - c;
        if (std::abs(v.x) < half_inner.x && std::abs(v.y) < half_inner.y) {
            out.push_back({b.category, q, ICON});
        } else if (cat.priority(b.category) >= EDGE_PRIO) {
            const float dist = glm::length(d);
            auto it = edges.find(b.category);
            // Keeps the nearest blip of the category. The comparison is strict, so of two equally
            // distant blips the earlier one in the catalogue stays.
            if (it == edges.end() || dist < it->second.dist) edges[b.category] = {q, dist};
        }
    }
    for (const auto& [category, e] : edges) {
        const glm::vec2 v = e.q - c;
        // Shrinks the offset until it touches the inner rectangle, by whichever side is reached
        // first. For v = (212, 31) the ratios are 0.5 and 2, so the marker lands at (106, 15.5)
        // from the centre. The 0.001 floor avoids dividing by zero when the blip lies straight
        // along one axis.
        const float t = std::min(half_inner.x / std::max(std::abs(v.x), 0.001f),
                                 half_inner.y / std::max(std::abs(v.y), 0.001f));
        out.push_back({category, c + v * t, EDGE_ICON});
    }
    return out;
}

// Casts a ray from the centre towards north and stops at the first side of the inset rectangle,
// whose half size is (102, 58). At yaw 0 the direction is (0, -1), so ty = 58 wins, the badge
// centre is (116, 14) and the returned corner is (106, 4).
glm::vec2 north_badge(float yaw) {
    const glm::vec2 dir{std::sin(yaw), -std::cos(yaw)};
    const glm::vec2 half = SIZE * 0.5f - glm::vec2(14);
    constexpr float INF = std::numeric_limits<float>::infinity();
    // A ray almost parallel to a pair of sides never meets them; infinity leaves the choice to the
    // other axis.
    const float tx = std::abs(dir.x) < 0.001f ? INF : half.x / std::abs(dir.x);
    const float ty = std::abs(dir.y) < 0.001f ? INF : half.y / std::abs(dir.y);
    return SIZE * 0.5f + dir * std::min(tx, ty) - glm::vec2(10);
}

std::string pill_text(bool has_waypoint, float remaining_m) {
    if (!has_waypoint) return "GPS";
    // Metres to miles: 1609.344 m prints as "1.00 mi".
    return fmt::format("{:.2f} mi", remaining_m * 0.000621371f);
}

}  // namespace minimap

// --- blips -----------------------------------------------------------------------------------

MinimapBlips::MinimapBlips() : CachedControl("Blips") {
    mouse_filter = MouseFilter::Ignore;
}

void MinimapBlips::paint(Canvas& c) {
    // Cleared before the early return, so drawn() is empty after a paint that had no player, atlas
    // or size.
    drawn_.clear();
    const BlipCatalogue& cat = BlipCatalogue::get();
    if (!player || !cat.atlas || size().x <= 0) return;
    const float s = size().x / minimap::SIZE.x;
    drawn_ = minimap::layout_blips(cat, radar::player_map_point(*player), player->camera_yaw,
                                   view_meters ? *view_meters : 760.0f);
    c.push_clip(Rect2(glm::vec2(0), size()));
    for (const minimap::BlipMark& m : drawn_)
        cat.draw(c, m.category, m.point * s, m.size * s);
    c.pop_clip();
}

// --- arrow, badge, pill ----------------------------------------------------------------------

MinimapMarks::MinimapMarks() : CachedControl("Marks") {
    mouse_filter = MouseFilter::Ignore;
}

void MinimapMarks::set(float scale, glm::vec2 badge, std::string pill, FontRef font) {
    // The badge is compared with the last accepted position, not the last offered one, so a slow
    // turn adds up until it passes a quarter pixel and repaints.
    if (scale == scale_ && glm::length(badge - badge_) < 0.25f && pill == pill_ && font == font_)
        return;
    scale_ = scale;
    badge_ = badge;
    pill_ = std::move(pill);
    font_ = std::move(font);
    invalidate();
}

void MinimapMarks::paint(Canvas& c) {
    const float s = scale_;
    // The player arrow, always pointing up.
    const glm::vec2 mid = size() * 0.5f;
    // Tip, right corner, notch and left corner; the notch at 3.5 sits above the corners at 7 and
    // gives the arrow its cut-in tail.
    const glm::vec2 arrow[4] = {mid + glm::vec2(0, -9) * s, mid + glm::vec2(7, 7) * s,
                                mid + glm::vec2(0, 3.5f) * s, mid + glm::vec2(-7, 7) * s};
    c.draw_polygon(arrow, Color(0.04f, 0.05f, 0.07f));
    c.draw_polyline(arrow, COLOR_WHITE, 1.8f * s, true);
    // The north badge.
    const glm::vec2 bc = (badge_ + glm::vec2(10)) * s;
    c.draw_circle(bc, 9 * s, Color(0.05f, 0.06f, 0.09f, 0.9f));
    c.draw_arc(bc, 9 * s, 0, 6.2832f, 32, Color(1, 1, 1, 0.35f), 1.2f * s);
    const TextStyle n{font_, std::max(6, int(std::round(12 * s))), COLOR_WHITE, 0, TEXT_OUTLINE};
    draw_text_centered(c, bc, "N", n);
    // The distance pill.
    StyleBoxFlat pill;
    pill.bg_color = Color(0.03f, 0.04f, 0.06f, 0.72f);
    // A radius of 11 is half the pill's height of 22, which makes both ends full half circles.
    pill.set_corner_radius_all(11 * s);
    pill.set_border_width_all(1 * s);
    pill.border_color = Color(1, 1, 1, 0.18f);
    const Rect2 r(glm::vec2(9) * s, glm::vec2(74, 22) * s);
    pill.draw(c, r);
    const TextStyle t{font_, std::max(6, int(std::round(13 * s))), COLOR_WHITE, 0, TEXT_OUTLINE};
    draw_text_centered(c, r.center(), pill_, t);
}

// --- the minimap -----------------------------------------------------------------------------

Minimap::Minimap() : Control("Minimap") {
    mouse_filter = MouseFilter::Stop;  // the tap area
    glass_ = WeaponWheel::load_tex("minimap_glass");
    drawer_ = emplace<MapDrawer>();
    blips_ = emplace<MinimapBlips>();
    // The blips read the drawer's own field through this pointer, so a change of the view width
    // reaches both without copying. The drawer must outlive any paint of the blips.
    blips_->view_meters = &drawer_->view_meters;
    marks_ = emplace<MinimapMarks>();
}

void Minimap::setup(Player* player, Gps* gps) {
    player_ = player;
    gps_ = gps;
    drawer_->setup(player);
    drawer_->set_gps(gps);
    blips_->player = player;
    BlipCatalogue::get().ensure();
}

// All three children get the full minimap rectangle at the origin, so a point computed by the
// layout functions means the same place in each.
void Minimap::layout_children(float s) {
    const Rect2 r(glm::vec2(0), minimap::SIZE * s);
    for (Control* c : {static_cast<Control*>(drawer_), static_cast<Control*>(blips_),
                       static_cast<Control*>(marks_)})
        c->set_rect(r);
}

void Minimap::draw(Canvas& c) {
    // The glass frame reaches 5 px beyond the minimap on every side.
    if (!glass_) return;
    // scale_ is 0 until the first update(), hence the floor.
    const float s = std::max(scale_, 0.01f);
    const float margins[4] = {24, 24, 24, 24};
    c.draw_nine_patch(glass_, Rect2(glm::vec2(-5 * s), size() + glm::vec2(10 * s)), margins);
}

bool Minimap::update(uint64_t frame, float s, float night, FontRef font) {
    // scale_ starts at 0, so the first call with a real scale also performs the first layout.
    if (s != scale_) {
        scale_ = s;
        layout_children(s);
        drawer_->dirty = true;
    }
    drawer_->set_screen_rect(global_rect());
    const Color day{0.79f, 0.85f, 0.88f}, dark{0.012f, 0.022f, 0.055f};
    const Color ocean = Color::lerp(day, dark, night);
    // A visibly new night blend paints again (the ocean is part of the kept drawing).
    if (std::abs(night - drawer_->night()) > 0.004f) {
        drawer_->set_night(night);
        drawer_->ocean_color = ocean;
        drawer_->dirty = true;
    }
    float yaw = 0;
    if (player_) {
        yaw = player_->camera_yaw;
        drawer_->track(radar::player_map_point(*player_), yaw);
    }
    bool painted = false;
    // dirty stays set until a frame divisible by three: a change on frame 4 is painted on frame 6,
    // together with whatever changed in between.
    if (frame % 3 == 0 && drawer_->dirty) {
        drawer_->dirty = false;
        drawer_->invalidate();
        // Invalidated with the map so that icons and streets show the same position and yaw.
        blips_->invalidate();
        ++refreshes_;
        painted = true;
    }
    const bool wp = gps_ && gps_->has_waypoint;
    // Not throttled like the map, so the badge turns smoothly; set() drops calls that change
    // nothing. The wp test also keeps a null gps_ from being read.
    marks_->set(s, minimap::north_badge(yaw), minimap::pill_text(wp, wp ? gps_->remaining() : 0),
                std::move(font));
    return painted;
}

bool Minimap::gui_input(const InputEvent& ev, glm::vec2) {
    // A touch can also arrive as a mouse event marked from_touch; leaving that one out makes a tap
    // call on_tap once.
    const bool press = ev.type == InputType::TouchPress ||
                       (ev.type == InputType::MouseButton && ev.pressed && !ev.from_touch);
    if (press && on_tap) on_tap();
    return ev.type == InputType::TouchPress || ev.type == InputType::TouchRelease ||
           ev.type == InputType::MouseButton;
}

}  // namespace vel
