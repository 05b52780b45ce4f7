#pragma once
// The minimap's map: the radar tiles around the player turned so that the camera's forward
// direction points up, with the GPS route and waypoint. It keeps its drawing and paints again
// only when the HUD asks (refresh, at most every third frame while `dirty`); `dirty` is set by
// movement over 1.5 m, turning over 0.003 rad, a new route or a new night blend.
//
// The drawing is laid out in a view of VIEW_SIZE (twice the minimap) and scaled onto the
// control; route and waypoint sizes are view pixels. Radar tile index i (row-major from the
// north-west, 12 x 12 tiles of 1000 m) is "radar/radarNN.png"; a tile that is missing or does
// not decode leaves the ocean colour and is tried again at the next paint. Main thread only.
#include <array>
#include <string>
#include <unordered_map>

#include "engine/render/material.h"
#include "game/player/cached_control.h"

namespace vel {

class Gps;
class Player;

namespace radar {
inline constexpr int GRID = 12;
inline constexpr float TILE = 1000.0f;
inline constexpr glm::vec2 ORIGIN{-6000.0f, 7800.0f};  // north-west corner

// "radar/radar%02d.png"
std::string tile_path(int index);
// Columns and rows of the tiles to draw around map point p, clamped to 0..11: {c0, c1, r0, r1};
// c1 < c0 or r1 < r0 when the view does not reach the map.
std::array<int, 4> tile_range(glm::vec2 p, float view_meters, glm::vec2 view_size);
// A map point in a view centred on the player: offset, scale k, then turned by the yaw.
glm::vec2 to_view(glm::vec2 g, glm::vec2 player, float yaw, float k, glm::vec2 center);
// Turns a screen offset by the camera yaw (forward up).
glm::vec2 rotate(glm::vec2 v, float yaw);
// The player's map position (x, -z).
glm::vec2 player_map_point(const Player& p);
}  // namespace radar

class MapDrawer : public CachedControl {
  public:
    static constexpr glm::vec2 VIEW_SIZE{464, 288};
    static constexpr float MOVE_EPS = 1.5f;
    static constexpr float TURN_EPS = 0.003f;

    MapDrawer();

    void setup(Player* player) { player_ = player; }
    void set_gps(Gps* gps);

    bool dirty = true;
    float view_meters = 760.0f;
    Color ocean_color{0.035f, 0.23f, 0.43f};
    // The minimap effect ("shaders/minimap"; null when it does not load: the night blend is
    // then applied to the colours as they are drawn).
    std::shared_ptr<Material> effect;
    // Sets the effect's inputs: the night blend 0..1 and the control's rectangle on screen
    // (its size and top-left corner).
    void set_night(float n);
    float night() const { return night_; }
    void set_screen_rect(const Rect2& r);

    // Change detection, every frame: true when it marked the map dirty.
    bool track(glm::vec2 p, float yaw);
    // Where the map is drawn from (for tests without a player): position and yaw.
    glm::vec2 last_position() const { return last_pos_; }
    // Tile indices asked for at the last paint (tests).
    const std::vector<int>& requested_tiles() const { return requested_; }

  protected:
    void paint(Canvas& c) override;

  private:
    const TextureRef& _tile(int index);

    Player* player_ = nullptr;
    Gps* gps_ = nullptr;
    glm::vec2 last_pos_{1e9f, 1e9f};
    float last_yaw_ = 1e9f;
    std::unordered_map<int, TextureRef> radar_cache_;
    std::vector<int> requested_;
    float night_ = 0;
};

// The colour the minimap effect gives at night blend n (dimmed, bluish, desaturated).
Color night_tint(const Color& c, float n);

}  // namespace vel
