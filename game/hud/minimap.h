#pragma once
// The minimap in the HUD's top-left corner: the glass frame, the map (MapDrawer), the blips by
// category priority (icons inside the inner rectangle, an edge marker per priority-3 category
// for its nearest blip outside), the fixed player arrow, the north badge riding a rectangle
// inset 14 px from the rim and the remaining-distance pill. A press on it opens the map
// screen. Sizes are design pixels at 1280 x 720, scaled by the HUD's scale. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/hud/blips.h"
#include "game/hud/map_draw.h"

namespace vel {

class Gps;
class Player;

namespace minimap {
inline constexpr glm::vec2 SIZE{232, 144};
inline constexpr float INNER_MARGIN = 10;
inline constexpr float ICON = 17, EDGE_ICON = 12;
inline constexpr int EDGE_PRIO = 3;

struct BlipMark {
    int category = 0;
    glm::vec2 point{0};  // minimap pixels from its top-left corner
    float size = 0;
};
// The icons to draw for the blips around the player (map point p, camera yaw), in the order
// drawn: icons inside the inner rectangle, then one edge marker per priority-3 category.
std::vector<BlipMark> layout_blips(const BlipCatalogue& cat, glm::vec2 p, float yaw,
                                   float view_meters);
// The badge's top-left corner (minimap pixels, 20 x 20 badge) for the camera yaw.
glm::vec2 north_badge(float yaw);
// "%.2f mi" of the remaining metres, or "GPS" without a waypoint.
std::string pill_text(bool has_waypoint, float remaining_m);
}  // namespace minimap

class MinimapBlips : public CachedControl {
  public:
    MinimapBlips();
    Player* player = nullptr;
    float* view_meters = nullptr;
    // The marks of the last paint (tests).
    const std::vector<minimap::BlipMark>& drawn() const { return drawn_; }

  protected:
    void paint(Canvas& c) override;

  private:
    std::vector<minimap::BlipMark> drawn_;
};

// Arrow, north badge and pill; painted again when the badge moved or the text changed.
class MinimapMarks : public CachedControl {
  public:
    MinimapMarks();
    void set(float scale, glm::vec2 badge, std::string pill, FontRef font);
    glm::vec2 badge() const { return badge_; }
    const std::string& pill() const { return pill_; }

  protected:
    void paint(Canvas& c) override;

  private:
    float scale_ = 1;
    glm::vec2 badge_{-1};
    std::string pill_ = "0.00 mi";
    FontRef font_;
};

class Minimap : public Control {
  public:
    Minimap();
    void setup(Player* player, Gps* gps);
    // The press handler (the HUD opens the map screen).
    std::function<void()> on_tap;

    // One HUD frame: change detection, the refresh every third frame while dirty, the badge,
    // the pill and the night blend. Returns true when the map was painted again this frame.
    bool update(uint64_t frame, float scale, float night, FontRef font);

    MapDrawer* drawer() const { return drawer_; }
    MinimapBlips* blips() const { return blips_; }
    MinimapMarks* marks() const { return marks_; }
    // Refreshes requested so far (one per accepted change; benchmarks).
    uint64_t refresh_count() const { return refreshes_; }

    bool gui_input(const InputEvent& ev, glm::vec2 local) override;
    void draw(Canvas& c) override;
    void layout_children(float scale);

  private:
    Player* player_ = nullptr;
    Gps* gps_ = nullptr;
    MapDrawer* drawer_ = nullptr;
    MinimapBlips* blips_ = nullptr;
    MinimapMarks* marks_ = nullptr;
    TextureRef glass_;
    float scale_ = 0;
    uint64_t refreshes_ = 0;
};

}  // namespace vel
