#pragma once
// Turns SDL events into engine InputEvents and keeps the input state the game asks about
// (held physical keys, mouse position and buttons, touch fingers, pointer mode, text input).
//
// Touches: each finger gets a small index, 0 for the first finger down, the lowest free index
// for the next; an index is free again when its finger lifts. Touch positions are window pixels
// (SDL gives them as fractions of the window). Mouse events that SDL synthesises from touches
// come through with from_touch set, so touch-driven controls can ignore them.
//
// Main thread only. The main loop polls, calls apply() for every event and then dispatches it;
// tests can feed SDL events to translate() without initialising SDL.
#include <bitset>
#include <optional>
#include <utility>
#include <vector>

#include <SDL.h>
#include <glm/vec2.hpp>

#include "engine/core/input_event.h"

namespace vel {

enum class MouseMode : uint8_t {
    Visible,   // normal pointer
    Captured,  // hidden and held in the window; motion keeps reporting relative movement
    Hidden,    // hidden over the window but free to leave it
};

class Input {
  public:
    static constexpr int MAX_KEYS = SDL_NUM_SCANCODES;

    // The process-wide instance that the main loop feeds.
    static Input& get();

    // Appends the engine events for one SDL event (none for events we do not use). Returns
    // true when the event asks the program to quit. Keeps the finger indices and viewport size.
    bool translate(const SDL_Event& e, std::vector<InputEvent>& out);
    // Drains SDL's queue through translate(); true when a quit was asked.
    bool poll(std::vector<InputEvent>& out);

    // Updates the queried state from one event; call for every event before dispatching it.
    void apply(const InputEvent& ev);
    // Starts a new frame for is_key_just_pressed.
    void begin_frame();

    bool is_key_pressed(KeyCode key) const;
    // Pressed (not by key repeat) since the last begin_frame.
    bool is_key_just_pressed(KeyCode key) const;
    bool is_mouse_button_pressed(MouseButton b) const;
    glm::vec2 mouse_position() const { return mouse_pos_; }
    int touch_count() const;

    // Release events for everything held, applied to the state (used when the window loses
    // focus, so no key stays stuck down). Going to the background releases the fingers too.
    void release_all(std::vector<InputEvent>& out);

    void set_mouse_mode(MouseMode mode);
    MouseMode mouse_mode() const { return mouse_mode_; }

    // Window size in pixels, used to place touches. Updated from window events.
    void set_viewport_size(glm::vec2 size) { viewport_ = size; }
    glm::vec2 viewport_size() const { return viewport_; }

    // The on-screen keyboard (and text events on desktop).
    void start_text_input();
    void stop_text_input();
    bool text_input_active() const { return text_input_; }

    // Forgets all state (tests).
    void reset();

  private:
    using FingerKey = std::pair<SDL_TouchID, SDL_FingerID>;
    int finger_index(FingerKey key) const;
    int claim_finger(FingerKey key);
    void release_finger(int index);
    glm::vec2 touch_pixels(const SDL_TouchFingerEvent& t, float x, float y) const;

    std::bitset<MAX_KEYS> held_;
    std::bitset<MAX_KEYS> just_pressed_;
    uint32_t buttons_ = 0;
    glm::vec2 mouse_pos_{0};
    std::vector<std::optional<FingerKey>> fingers_;
    glm::vec2 viewport_{0};
    MouseMode mouse_mode_ = MouseMode::Visible;
    bool text_input_ = false;
};

}  // namespace vel
