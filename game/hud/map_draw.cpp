/*
 * Draws the player-centred map in a fixed view space that is scaled onto the control at the end.
 * track() stores a position and yaw, and paint() draws from that stored pose instead of asking the
 * player, so tiles, route and waypoint agree within one drawing. Map points reach the view through
 * radar::to_view, which scales, flips north to up and turns them. The night look comes either from
 * the shader or, without it, from night_tint applied to the ocean and tile colours.
 */
#include "game/hud/map_draw.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/os/paths.h"
#include "engine/render/shader.h"
#include "game/hud/gps.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/world/asset_layout.h"

namespace vel {

namespace radar {

std::string tile_path(int index) {
    return layout::radar_tile(index);
}

// The extra whole tile on both half extents covers the corners that a turned view sweeps. With p =
// (0, 0), 760 m and a 464 x 288 view the halves are 1380 and about 1236 m, giving columns 4..8 and
// rows 6..10.
std::array<int, 4> tile_range(glm::vec2 p, float view_meters, glm::vec2 vs) {
    const float half_x = view_meters / 2 + TILE;
    const float half_y = (view_meters / 2) * (vs.y / vs.x) + TILE;
    auto clamp_cell = [](float v) { return int(std::clamp(v, 0.0f, float(GRID - 1))); };
    // A view wholly off the map yields an empty range (never an index outside 0..143).
    const float c0 = std::floor((p.x - half_x - ORIGIN.x) / TILE);
    const float c1 = std::ceil((p.x + half_x - ORIGIN.x) / TILE);
    const float r0 = std::floor((ORIGIN.y - (p.y + half_y)) / TILE);
    const float r1 = std::ceil((ORIGIN.y - (p.y - half_y)) / TILE);
    // Tested before clamping, which would otherwise turn an off-map view into a strip of edge
    // tiles.
    if (c1 < 0 || c0 > GRID - 1 || r1 < 0 || r0 > GRID - 1) return {0, -1, 0, -1};
    return {clamp_cell(c0), clamp_cell(c1), clamp_cell(r0), clamp_cell(r1)};
}

// With y pointing down a positive yaw turns clockwise on screen, which brings the camera's forward
// direction (-sin, -cos) to straight up.
glm::vec2 rotate(glm::vec2 v, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Map y grows north and screen y grows down, hence the minus. At yaw 0 and k = 464 / 760, a point
// 100 m north lands about 61 px above the centre.
glm::vec2 to_view(glm::vec2 g, glm::vec2 player, float yaw, float k, glm::vec2 center) {
    return center + rotate(glm::vec2((g.x - player.x) * k, -(g.y - player.y) * k), yaw);
}

glm::vec2 player_map_point(const Player& p) {
    const glm::vec3 w = p.global_position();
    return {w.x, -w.z};
}

}  // namespace radar

// White at n = 1 becomes (0.44, 0.52, 0.76); at n = 0 the colour comes back unchanged. Alpha is
// kept.
Color night_tint(const Color& c, float n) {
    n = std::clamp(n, 0.0f, 1.0f);
    const float luma = c.r * 0.3f + c.g * 0.59f + c.b * 0.11f;
    auto ch = [&](float v, float tint) {
        const float night_v = (luma + (v - luma) * 0.55f) * tint * 0.8f;
        return v + (night_v - v) * n;
    };
    return {ch(c.r, 0.55f), ch(c.g, 0.65f), ch(c.b, 0.95f), c.a};
}

MapDrawer::MapDrawer() : CachedControl("MapDrawer") {
    mouse_filter = MouseFilter::Ignore;
    std::string error;
    if (ShaderRef shader = Shader::load(os::res_path("shaders/minimap.glsl"), &error)) {
        effect = std::make_shared<Material>(std::move(shader));
        effect->blend = BlendMode::Mix;
        effect->set_param("night", 0.0f);
    } else {
        warnf("[minimap] cannot load shaders/minimap.glsl: {}", error);
    }
}

void MapDrawer::set_night(float n) {
    night_ = n;
    if (effect) effect->set_param("night", n);
}

void MapDrawer::set_screen_rect(const Rect2& r) {
    if (!effect) return;
    effect->set_param("rect_size", r.size);
    effect->set_param("rect_origin", r.position);
}

// The slot captures this, so the drawer must be alive whenever route_changed fires.
void MapDrawer::set_gps(Gps* gps) {
    gps_ = gps;
    if (gps_) gps_->route_changed.connect([this] { dirty = true; });
}

// Compares with the last accepted pose, not the last frame, so slow drift adds up: steps of 0.4 m
// trigger on the fourth. The huge initial pose makes the first call report a change.
bool MapDrawer::track(glm::vec2 p, float yaw) {
    if (glm::length(p - last_pos_) > MOVE_EPS || std::abs(yaw - last_yaw_) > TURN_EPS) {
        last_pos_ = p;
        last_yaw_ = yaw;
        dirty = true;
        return true;
    }
    return false;
}

// Only loaded textures are cached. The returned reference survives later insertions, because
// unordered_map does not move its elements when it rehashes.
const TextureRef& MapDrawer::_tile(int index) {
    auto it = radar_cache_.find(index);
    if (it != radar_cache_.end()) return it->second;
    static const TextureRef none;
    TextureRef t = load_art(radar::tile_path(index));
    if (!t) return none;  // tried again at the next paint
    return radar_cache_.emplace(index, std::move(t)).first->second;
}

void MapDrawer::paint(Canvas& c) {
    requested_.clear();
    if (size().x <= 0 || size().y <= 0) return;
    const glm::vec2 vs = VIEW_SIZE;
    const glm::vec2 to_control = size() / vs;
    // The effect does the night blend; without it the colours carry it.
    const float tint = effect ? 0.0f : night_;
    if (effect) c.push_material(effect);
    c.push_clip(Rect2(glm::vec2(0), size()));
    c.push_transform(Affine2::scaling(to_control, glm::vec2(0)));
    c.draw_rect(Rect2(-vs, vs * 3.0f), night_tint(ocean_color, tint));

    const glm::vec2 center = vs * 0.5f;
    const glm::vec2 p = last_pos_;
    const float yaw = last_yaw_;
    const float k = vs.x / view_meters;
    const auto [c0, c1, r0, r1] = radar::tile_range(p, view_meters, vs);
    const Color tile_tint = night_tint(COLOR_WHITE, tint);
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
            const int index = row * radar::GRID + col;
            // Recorded before loading, so tiles that fail to load are listed too.
            requested_.push_back(index);
            const TextureRef& tex = _tile(index);
            if (!tex) continue;
            const glm::vec2 nw = radar::ORIGIN + glm::vec2(col, -row) * radar::TILE;
            // Clockwise from the north-west corner, in the same order as the uvs below.
            const glm::vec2 corners[4] = {
                radar::to_view(nw, p, yaw, k, center),
                radar::to_view(nw + glm::vec2(radar::TILE, 0), p, yaw, k, center),
                radar::to_view(nw + glm::vec2(radar::TILE, -radar::TILE), p, yaw, k, center),
                radar::to_view(nw + glm::vec2(0, -radar::TILE), p, yaw, k, center)};
            const glm::vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            c.draw_textured_polygon(corners, uvs, tex, tile_tint);
        }

    if (gps_ && gps_->has_waypoint) {
        if (gps_->drawn_route().size() >= 2) {
            // The view centre replaces the route's first point, so the line starts at the player.
            std::vector<glm::vec2> line{center};
            for (size_t i = 1; i < gps_->drawn_route().size(); ++i)
                line.push_back(radar::to_view(gps_->drawn_route()[i], p, yaw, k, center));
            c.draw_polyline(line, Color(0.45f, 0.0f, 0.3f, 0.55f), 13);
            c.draw_polyline(line, Color(1.0f, 0.3f, 0.62f), 7);
            // Discs at the inner vertices round the joints of the 7 px line.
            for (size_t i = 1; i + 1 < line.size(); ++i)
                c.draw_circle(line[i], 6.5f, Color(1.0f, 0.3f, 0.62f));
        }
        const glm::vec2 w = radar::to_view(gps_->waypoint, p, yaw, k, center);
        c.draw_circle(w, 11, COLOR_WHITE);
        c.draw_circle(w, 8, Color(1.0f, 0.25f, 0.58f));
    }
    c.pop_transform();
    c.pop_clip();
    if (effect) c.pop_material();
}

}  // namespace vel
