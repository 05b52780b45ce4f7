#pragma once
// The weapon wheel: a full-screen overlay with two tabs, "ARMAS" (an eight-slot wheel of the
// five weapons) and "MENU" (the same wheel holding eight shortcuts into the roleplay systems).
// It owns the live weapons table: combat spends and reloads the ammunition in weapon(). While
// it is open the whole game runs at 0.3 times normal speed.
//
// The HUD creates it (as "WeaponWheel"), gives it its font, opens and closes it and, while it
// is open, passes it every input event first (handle_input) and redraws it each frame.
// Missing art is simply not drawn. Main thread only.
#include <array>
#include <string>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "game/player/weapons.h"

namespace vel {

// Where the wheel's design space (742 x 650 units) lands on a screen of a given size.
struct WheelLayout {
    static constexpr glm::vec2 DESIGN{742, 650};
    explicit WheelLayout(glm::vec2 screen);

    glm::vec2 screen;
    float s;      // design units to pixels
    glm::vec2 o;  // screen position of the design origin
    glm::vec2 map(glm::vec2 q) const { return o + q * s; }
    Rect2 map(const Rect2& r) const { return {map(r.position), r.size * s}; }
    // A slot's rectangle on screen, and its hit area (grown by 6 px).
    Rect2 slot_rect(Slot slot) const;
    Rect2 slot_hit(Slot slot) const { return slot_rect(slot).grown(6, 6, 6, 6); }
    Rect2 tab_rect(int tab) const;
    Rect2 area() const;  // the wheel's own rectangle: taps outside it close the wheel
    glm::vec2 center() const { return map(DESIGN * 0.5f); }
};

// The slot a pointer vector (screen axes, y down) points at: straight up is Top, then
// clockwise in 45-degree sectors. None while the vector is shorter than 30 px.
std::optional<Slot> slot_for_vector(glm::vec2 v);

class WeaponWheel : public Control {
  public:
    static constexpr double OPEN_TIME_SCALE = 0.3;
    static constexpr float POINTER_LIMIT = 200.0f;  // px of accumulated captured motion
    static constexpr float TAP_TRAVEL = 40.0f;      // px a tap may move between press and release

    WeaponWheel();

    // Reads "hud/<name>.png" under the asset root; nullptr when missing or undecodable.
    static TextureRef load_tex(const std::string& name);

    std::vector<WeaponRecord> weapons;  // live copy of WEAPONS
    int current = 3;
    int hover = 3;
    int tab = 0;
    int menu_hover = 0;
    FontRef font;

    void open();
    void close(bool apply);
    bool is_open() const { return is_visible(); }
    WeaponRecord& weapon() { return weapons[size_t(current)]; }
    void set_tab(int t);

    Signal<int> weapon_selected;
    Signal<const std::string&> menu_selected;
    Signal<> closed;

    // Every input event while the wheel is shown; true when the wheel consumed it.
    bool handle_input(const InputEvent& ev);
    // A tap at a screen point (window pixels).
    void tap(glm::vec2 p);
    // Hovers the slot a pointer vector points at.
    void choose_by_vector(glm::vec2 v);

    void draw(Canvas& canvas) override;

  private:
    void _pick_menu();
    int _weapon_in(Slot s) const;
    int _entry_in(Slot s) const;
    std::optional<Slot> _slot_at(glm::vec2 p) const;
    void _hover_at(glm::vec2 p);
    WheelLayout _layout() const { return WheelLayout(size()); }
    TextureRef _tex(const std::string& name) const;

    glm::vec2 pointer_{0};
    glm::vec2 press_{0};
    bool armed_ = false;
    std::vector<std::pair<std::string, TextureRef>> art_;
};

}  // namespace vel
