#pragma once
// Engine input events, translated from SDL by engine/input. Keys are physical keys
// (SDL scancodes), so shortcuts stay on the same place whatever the keyboard layout.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

namespace vel {

enum class InputType : uint8_t {
    Key,
    MouseButton,
    MouseMotion,
    MouseWheel,
    TouchPress,
    TouchRelease,
    TouchDrag,
    Text,
    // The app goes to the background (a phone's home button, a call) or comes back. The main
    // loop handles them itself; nodes never see them.
    AppBackground,
    AppForeground,
};

// Physical key codes: the values of SDL_Scancode.
using KeyCode = int;

enum class MouseButton : uint8_t { None = 0, Left = 1, Middle = 2, Right = 3, X1 = 4, X2 = 5 };

struct InputEvent {
    InputType type = InputType::Key;
    KeyCode key = 0;       // Key
    bool pressed = false;  // Key, MouseButton (touch press/release are their own types)
    bool echo = false;     // Key: repeat from holding the key down
    MouseButton button = MouseButton::None;
    glm::vec2 position{0};    // window pixels: mouse and touch
    glm::vec2 relative{0};    // MouseMotion, TouchDrag: movement since the last event
    glm::vec2 wheel{0};       // MouseWheel: x and y steps
    int finger = 0;           // touch: finger index (0 = first finger down)
    bool from_touch = false;  // mouse event synthesised by the platform from a touch
    std::string text;         // Text: UTF-8

    // A key going down or up (not a repeat).
    static InputEvent key_event(KeyCode k, bool down) {
        InputEvent ev;
        ev.type = InputType::Key;
        ev.key = k;
        ev.pressed = down;
        return ev;
    }
    bool is_press(KeyCode k) const {
        return type == InputType::Key && key == k && pressed && !echo;
    }
    bool is_pointer() const {
        return type != InputType::Key && type != InputType::Text && !is_lifecycle();
    }
    bool is_lifecycle() const {
        return type == InputType::AppBackground || type == InputType::AppForeground;
    }
};

}  // namespace vel
