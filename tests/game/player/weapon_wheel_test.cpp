// The weapon wheel on its own: opening and closing with the game speed, choosing by pointer
// angle, keys, taps on both tabs and the events they raise.
#include "game/player/weapon_wheel.h"

#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include "engine/input/app.h"
#include "engine/input/input.h"

namespace vel {
namespace {

struct Wheel {
    WeaponWheel w;
    std::vector<int> selected;
    std::vector<std::string> menu;
    int closed = 0;
    Wheel() {
        Input::get().reset();
        set_time_scale(1.0);
        w.set_layout_rect(Rect2(0, 0, 1280, 720));
        w.weapon_selected.connect([this](int i) { selected.push_back(i); });
        w.menu_selected.connect([this](const std::string& id) { menu.push_back(id); });
        w.closed.connect([this] { ++closed; });
    }
    ~Wheel() {
        Input::get().reset();
        set_time_scale(1.0);
    }
    bool key(KeyCode k) { return w.handle_input(InputEvent::key_event(k, true)); }
    void touch(InputType t, glm::vec2 p) {
        InputEvent ev;
        ev.type = t;
        ev.position = p;
        EXPECT_TRUE(w.handle_input(ev));
    }
    glm::vec2 slot_center(Slot s) const { return WheelLayout(w.size()).slot_rect(s).center(); }
};

TEST(WeaponWheel, OpenCloseGameSpeedAndApply) {
    Wheel t;
    EXPECT_FALSE(t.w.is_open());
    t.w.close(true);  // ignored while hidden
    EXPECT_EQ(t.closed, 0);
    t.w.open();
    EXPECT_TRUE(t.w.is_open());
    EXPECT_DOUBLE_EQ(time_scale(), 0.3);
    EXPECT_EQ(t.w.hover, 3);  // the rifle is current at start
    // The current weapon chosen again: closes without an event.
    t.w.close(true);
    EXPECT_DOUBLE_EQ(time_scale(), 1.0);
    EXPECT_TRUE(t.selected.empty());
    EXPECT_EQ(t.closed, 1);
    // Escape closes without applying the hovered weapon.
    t.w.open();
    t.w.hover = 1;
    EXPECT_TRUE(t.key(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(t.w.is_open());
    EXPECT_EQ(t.w.current, 3);
    // Key 3 picks the SMG (index 2); a later opening starts at it.
    t.w.open();
    EXPECT_TRUE(t.key(SDL_SCANCODE_3));
    EXPECT_EQ(t.selected, std::vector<int>{2});
    EXPECT_EQ(t.w.weapon().id, "smg");
    t.w.open();
    EXPECT_EQ(t.w.hover, 2);
    // In the MENU tab a number key only closes; the tab stays for the next opening.
    t.w.set_tab(1);
    EXPECT_TRUE(t.key(SDL_SCANCODE_5));
    EXPECT_FALSE(t.w.is_open());
    EXPECT_EQ(t.selected.size(), 1u);
    t.w.open();
    EXPECT_EQ(t.w.tab, 1);
    t.w.close(true);  // applying is off in the MENU tab
    EXPECT_EQ(t.selected.size(), 1u);
    EXPECT_TRUE(t.menu.empty());
}

TEST(WeaponWheel, PointerAngleChoosesSlots) {
    struct Case {
        glm::vec2 v;
        std::optional<Slot> slot;
        int weapon;  // hover afterwards, from the rifle
    } cases[] = {
        {{0, -100}, Slot::Top, 1},      {{90, -90}, Slot::TopRight, 4},
        {{100, 0}, Slot::Right, 3},     {{0, 100}, Slot::Bottom, 0},
        {{-100, 0}, Slot::Left, 2},     {{-90, -90}, Slot::TopLeft, 3},  // empty slot
        {{20, -20}, std::nullopt, 3},   {{38, -92}, Slot::Top, 1},       // 22.4 deg: still top
        {{40, -90}, Slot::TopRight, 4},                                  // 23.9 deg
    };
    for (const Case& c : cases) {
        Wheel t;
        EXPECT_EQ(slot_for_vector(c.v), c.slot) << c.v.x << "," << c.v.y;
        t.w.open();
        t.w.choose_by_vector(c.v);
        EXPECT_EQ(t.w.hover, c.weapon) << c.v.x << "," << c.v.y;
    }
}

TEST(WeaponWheel, CapturedMotionIsLimitedAndFreePointerHovers) {
    Wheel t;
    t.w.open();
    Input::get().set_mouse_mode(MouseMode::Captured);
    InputEvent m;
    m.type = InputType::MouseMotion;
    m.relative = {0, 10};  // 10 px: below the 30 px threshold
    EXPECT_TRUE(t.w.handle_input(m));
    EXPECT_EQ(t.w.hover, 3);
    m.relative = {-500, 0};  // far left, limited to 200
    t.w.handle_input(m);
    EXPECT_EQ(t.w.hover, 2);
    m.relative = {400, -20};  // back by 400 overshoots only if the 500 were kept
    t.w.handle_input(m);
    EXPECT_EQ(t.w.hover, 3);
    // Motion synthesised from touches is not the wheel's.
    m.from_touch = true;
    EXPECT_FALSE(t.w.handle_input(m));
    // The left button while captured applies the hover.
    InputEvent b;
    b.type = InputType::MouseButton;
    b.button = MouseButton::Left;
    b.pressed = true;
    t.w.hover = 1;
    EXPECT_TRUE(t.w.handle_input(b));
    EXPECT_EQ(t.selected, std::vector<int>{1});
    // A free pointer hovers what lies under it.
    Input::get().set_mouse_mode(MouseMode::Visible);
    t.w.open();
    m.from_touch = false;
    m.position = t.slot_center(Slot::Left);
    t.w.handle_input(m);
    EXPECT_EQ(t.w.hover, 2);
}

TEST(WeaponWheel, TapsOnTabsSlotsAndOutside) {
    Wheel t;
    const WheelLayout l(t.w.size());
    t.w.open();
    // A tap on the MENU tab switches and stays open; a tap on an entry picks it.
    t.touch(InputType::TouchPress, l.tab_rect(1).center());
    t.touch(InputType::TouchRelease, l.tab_rect(1).center());
    EXPECT_EQ(t.w.tab, 1);
    EXPECT_TRUE(t.w.is_open());
    t.touch(InputType::TouchPress, t.slot_center(Slot::Left));
    t.touch(InputType::TouchRelease, t.slot_center(Slot::Left) + glm::vec2(0, 20));
    EXPECT_EQ(t.menu, std::vector<std::string>{"mapa"});
    EXPECT_FALSE(t.w.is_open());
    EXPECT_DOUBLE_EQ(time_scale(), 1.0);
    // Back on ARMAS: a finger that travels 40 px is no tap.
    t.w.open();
    t.w.tap(l.tab_rect(0).center());
    t.touch(InputType::TouchPress, t.slot_center(Slot::Top));
    t.touch(InputType::TouchRelease, t.slot_center(Slot::Top) + glm::vec2(40, 0));
    EXPECT_TRUE(t.w.is_open());
    // Inside the wheel but on no slot: nothing; outside it: closes without applying.
    t.w.tap(l.center());
    EXPECT_TRUE(t.w.is_open());
    t.w.tap({4, 700});
    EXPECT_FALSE(t.w.is_open());
    EXPECT_TRUE(t.selected.empty());
    // A tap on a weapon applies it.
    t.w.open();
    t.w.tap(t.slot_center(Slot::TopRight));
    EXPECT_EQ(t.selected, std::vector<int>{4});
    EXPECT_EQ(t.w.weapon().pellets, 8);
    // The live table is the wheel's own copy.
    t.w.weapon().clip = 1;
    EXPECT_EQ(WEAPONS[4].clip, 8);
}

}  // namespace
}  // namespace vel
