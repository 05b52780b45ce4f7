#pragma once
// The full-screen city map: the radar atlas north up, panned by dragging (mouse or one
// finger) and zoomed by the wheel, the buttons or two fingers (0.8 .. 14 metres per pixel; the
// centre stays on the map square), with the blips and their names, the GPS route and
// waypoint and the player's arrow. A tap sets the waypoint (on the nearest blip within 26 px,
// else on the tapped point), a tap on the waypoint clears it, and a button switches the game's
// graphics mode. While it is open the HUD claims every touch and the touch layer is hidden.
// The atlas "radar/atlas_2048.png" is decoded on the first opening that finds it. Main thread
// only.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/control.h"

namespace vel {

class GameContext;
class Gps;
class Player;

class MapScreen : public Control {
  public:
    static constexpr float X0 = -6000.0f, Y1 = 7800.0f, SIZE = 12000.0f;
    static constexpr float MIN_MPP = 0.8f, MAX_MPP = 14.0f;
    static constexpr float TAP_SLOP = 14.0f;     // px a tap may move
    static constexpr float PICK_RADIUS = 26.0f;  // px around the waypoint and blips
    static constexpr Color ROUTE_COL{1.0f, 0.3f, 0.62f, 1.0f};

    MapScreen();

    Gps* gps = nullptr;
    Player* player = nullptr;
    FontRef font;
    // The graphics mode: read and switch (filled from the game context by setup).
    std::function<bool()> performance;
    std::function<void(bool)> set_performance;
    void setup(Gps* g, Player* p, GameContext* game);

    glm::vec2 center{0};
    float meters_per_px = 6.0f;
    std::string destination;

    void open();
    void close() { hide(); }
    bool is_open() const { return is_visible(); }

    // Screen mapping at the current size, centre and zoom.
    glm::vec2 to_screen(glm::vec2 map) const;
    glm::vec2 to_map(glm::vec2 screen) const;
    void zoom(float factor, glm::vec2 about);
    // A tap at a screen point (buttons, waypoint, blips, map).
    void tap(glm::vec2 p);

    static float icon_size(float mpp);
    static bool names_shown(float mpp) { return mpp < 2.2f; }
    // A blip name's box on screen and its category's priority.
    struct Label {
        Rect2 box;
        int priority = 1;
    };
    // Which names are drawn: from the highest priority down (the earlier on a tie), each one
    // that overlaps none of those kept, so no two names ever cover each other.
    static std::vector<bool> fit_labels(const std::vector<Label>& labels);
    std::string info_text() const;
    std::string graphics_text() const;

    // Button rectangles at the current size.
    Rect2 close_rect() const;
    Rect2 zoom_in_rect() const;
    Rect2 zoom_out_rect() const;
    Rect2 graphics_rect() const;

    bool gui_input(const InputEvent& ev, glm::vec2 local) override;
    void draw(Canvas& c) override;

  private:
    void _clamp_center();
    void _pan(glm::vec2 step);
    void _press(int finger, glm::vec2 p);
    void _move(int finger, glm::vec2 p);
    void _release(int finger, glm::vec2 p);

    TextureRef atlas_;
    std::map<int, glm::vec2> fingers_;  // touches down (mouse is finger -1)
    glm::vec2 press_{0}, last_{0};
    bool dragging_ = false;
    bool down_ = false;
    bool pinched_ = false;
};

}  // namespace vel
