/*
 * Works in two stages: translate turns one SDL event into zero or more InputEvents, and apply
 * folds such an event into the held keys, buttons and mouse position that the query methods read.
 * Finger slots and the viewport size are kept by translate itself, because touch indices and pixel
 * positions must be settled before an event goes out. begin_frame clears the just-pressed keys, so
 * it has to run before a frame's events are applied, not after. release_all goes outside the two
 * stages: it emits release events and clears the held state at once.
 */
#include "engine/input/input.h"

#include <cstring>

#include "engine/os/device.h"

namespace vel {

Input& Input::get() {
    static Input instance;
    return instance;
}

// Only the members return to their defaults; SDL itself gets no call from here.
void Input::reset() {
    *this = Input();
}

// The key pairs the touch device with the finger id, so equal finger ids on two devices stay
// apart. Empty slots match nothing.
int Input::finger_index(FingerKey key) const {
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] && *fingers_[i] == key) return int(i);
    return -1;
}

int Input::claim_finger(FingerKey key) {
    if (int i = finger_index(key); i >= 0) return i;  // a repeated down: keep its index
    // Fill the lowest hole before growing. With fingers 0, 1 and 2 down, lifting 1 leaves slot 1
    // empty, and the next finger down becomes 1.
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (!fingers_[i]) {
            fingers_[i] = key;
            return int(i);
        }
    fingers_.push_back(key);
    return int(fingers_.size() - 1);
}

void Input::release_finger(int index) {
    if (index < 0 || size_t(index) >= fingers_.size()) return;
    fingers_[size_t(index)].reset();
    // Trim empty slots from the end only: removing one in the middle would shift the index of a
    // finger that is still down. After lifting 1 and then 2 out of three, the size drops from 3 to
    // 1.
    while (!fingers_.empty() && !fingers_.back())
        fingers_.pop_back();
}

int Input::touch_count() const {
    int n = 0;
    // Count filled slots, since the vector's size includes holes left by lifted fingers.
    for (const auto& f : fingers_)
        n += f.has_value();
    return n;
}

// A pure scale with no offset, so it serves positions and movements alike: (0.5, 0.25) in a 1280
// by 720 viewport gives (640, 180).
glm::vec2 Input::touch_pixels(const SDL_TouchFingerEvent& t, float x, float y) const {
    glm::vec2 size = viewport_;
    // No viewport size known yet: ask the window the touch belongs to. If that is not found
    // either, the unset size is used as it stands.
    if (size.x <= 0 || size.y <= 0) {
        if (SDL_Window* w = SDL_GetWindowFromID(t.windowID)) {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(w, &ww, &wh);
            size = {float(ww), float(wh)};
        }
    }
    return {x * size.x, y * size.y};
}

// The result speaks only of quitting; false does not tell whether an event was appended.
bool Input::translate(const SDL_Event& e, std::vector<InputEvent>& out) {
    InputEvent ev;
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            return true;
        case SDL_APP_WILLENTERBACKGROUND:
            os::set_app_in_background(true);
            // Nothing stays held while away: the fingers and keys are gone when we return.
            release_all(out);
            // The slot position is the finger index the game knows, so the releases are built
            // before the slots are cleared. A late SDL_FINGERUP for one of these fingers then
            // finds no slot and is dropped.
            for (size_t i = 0; i < fingers_.size(); ++i) {
                if (!fingers_[i]) continue;
                InputEvent up;
                up.type = InputType::TouchRelease;
                up.finger = int(i);
                out.push_back(up);
            }
            fingers_.clear();
            ev.type = InputType::AppBackground;
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            os::set_app_in_background(false);
            ev.type = InputType::AppForeground;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The scancode becomes an index into bitsets of SDL_NUM_SCANCODES bits, so values
            // outside that range end here.
            if (e.key.keysym.scancode <= SDL_SCANCODE_UNKNOWN ||
                e.key.keysym.scancode >= SDL_NUM_SCANCODES)
                return false;
            ev.type = InputType::Key;
            ev.key = e.key.keysym.scancode;
            ev.pressed = e.type == SDL_KEYDOWN;
            ev.echo = ev.pressed && e.key.repeat != 0;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The same range, 1 to 5, that release_all walks; a button let through beyond it would
            // not be released on focus loss.
            if (e.button.button < 1 || e.button.button > 5) return false;
            ev.type = InputType::MouseButton;
            ev.button = MouseButton(e.button.button);
            ev.pressed = e.type == SDL_MOUSEBUTTONDOWN;
            ev.position = {float(e.button.x), float(e.button.y)};
            ev.from_touch = e.button.which == SDL_TOUCH_MOUSEID;
            break;
        case SDL_MOUSEMOTION:
            ev.type = InputType::MouseMotion;
            ev.position = {float(e.motion.x), float(e.motion.y)};
            ev.relative = {float(e.motion.xrel), float(e.motion.yrel)};
            ev.from_touch = e.motion.which == SDL_TOUCH_MOUSEID;
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel reports its amounts with the sign reversed; multiplying by -1 makes
            // both directions read the same.
            float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            ev.type = InputType::MouseWheel;
            ev.wheel = {sign * float(e.wheel.x), sign * float(e.wheel.y)};
            // The position comes from the state, as last stored by apply.
            ev.position = mouse_pos_;
            ev.from_touch = e.wheel.which == SDL_TOUCH_MOUSEID;
            break;
        }
        case SDL_FINGERDOWN:
            ev.type = InputType::TouchPress;
            ev.finger = claim_finger({e.tfinger.touchId, e.tfinger.fingerId});
            ev.position = touch_pixels(e.tfinger, e.tfinger.x, e.tfinger.y);
            break;
        case SDL_FINGERUP: {
            int i = finger_index({e.tfinger.touchId, e.tfinger.fingerId});
            if (i < 0) return false;  // went down before we were listening
            ev.type = InputType::TouchRelease;
            ev.finger = i;
            ev.position = touch_pixels(e.tfinger, e.tfinger.x, e.tfinger.y);
            // Freed only after the index has been copied into the event; the next finger down may
            // take it over.
            release_finger(i);
            break;
        }
        case SDL_FINGERMOTION: {
            int i = finger_index({e.tfinger.touchId, e.tfinger.fingerId});
            if (i < 0) return false;
            ev.type = InputType::TouchDrag;
            ev.finger = i;
            ev.position = touch_pixels(e.tfinger, e.tfinger.x, e.tfinger.y);
            ev.relative = touch_pixels(e.tfinger, e.tfinger.dx, e.tfinger.dy);
            break;
        }
        case SDL_TEXTINPUT:
            ev.type = InputType::Text;
            // The length is bounded by SDL's fixed array, so the read stays inside it even if no
            // terminator is found.
            ev.text = std::string(e.text.text, strnlen(e.text.text, sizeof e.text.text));
            if (ev.text.empty()) return false;
            break;
        // Window events only update state here and have no InputEvent of their own; a lost focus
        // still appends the releases for whatever was held.
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                viewport_ = {float(e.window.data1), float(e.window.data2)};
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                release_all(out);
            else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                os::set_app_in_background(true);
            else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
                os::set_app_in_background(false);
            return false;
        default:
            return false;
    }
    // Reached by the cases that filled in ev and left the switch with break; the others returned
    // earlier.
    out.push_back(std::move(ev));
    return false;
}

bool Input::poll(std::vector<InputEvent>& out) {
    bool quit = false;
    SDL_Event e;
    // translate stands first in the || so that it still runs once quit is true. The other way
    // round, the events after a quit would be drained but not translated.
    while (SDL_PollEvent(&e))
        quit = translate(e, out) || quit;
    return quit;
}

void Input::apply(const InputEvent& ev) {
    switch (ev.type) {
        case InputType::Key:
            // The range is checked again because events can also arrive without passing through
            // translate. Key repeats change nothing.
            if (ev.key <= 0 || ev.key >= MAX_KEYS || ev.echo) break;
            // Compare with held_ before updating it: only the change from up to down counts as a
            // new press. A key pressed and released within one frame still reads as just pressed,
            // though no longer held.
            if (ev.pressed && !held_[size_t(ev.key)]) just_pressed_.set(size_t(ev.key));
            held_.set(size_t(ev.key), ev.pressed);
            break;
        case InputType::MouseButton: {
            // Each button uses the bit of its own number, so button 1 is bit 1 and bit 0 stays
            // unused.
            uint32_t bit = 1u << unsigned(ev.button);
            buttons_ = ev.pressed ? (buttons_ | bit) : (buttons_ & ~bit);
            mouse_pos_ = ev.position;
            break;
        }
        case InputType::MouseMotion:
            mouse_pos_ = ev.position;
            break;
        // Touch, wheel and text events leave this state alone; fingers were already tracked in
        // translate.
        default:
            break;
    }
}

void Input::begin_frame() {
    just_pressed_.reset();
}

bool Input::is_key_pressed(KeyCode key) const {
    return key > 0 && key < MAX_KEYS && held_[size_t(key)];
}

bool Input::is_key_just_pressed(KeyCode key) const {
    return key > 0 && key < MAX_KEYS && just_pressed_[size_t(key)];
}

bool Input::is_mouse_button_pressed(MouseButton b) const {
    return (buttons_ >> unsigned(b)) & 1u;
}

// Applying the emitted events later is harmless, as they clear bits that are already clear.
void Input::release_all(std::vector<InputEvent>& out) {
    for (int k = 1; k < MAX_KEYS; ++k) {
        if (held_[size_t(k)]) out.push_back(InputEvent::key_event(k, false));
    }
    for (unsigned b = 1; b <= 5; ++b) {
        if (!((buttons_ >> b) & 1u)) continue;
        InputEvent ev;
        ev.type = InputType::MouseButton;
        ev.button = MouseButton(b);
        ev.pressed = false;
        ev.position = mouse_pos_;
        out.push_back(ev);
    }
    // The state follows at once: the events are only news for the nodes.
    held_.reset();
    buttons_ = 0;
}

void Input::set_mouse_mode(MouseMode mode) {
    mouse_mode_ = mode;
    // The mode is remembered even without video, so mouse_mode() answers the same in a run without
    // SDL.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_SetRelativeMouseMode(mode == MouseMode::Captured ? SDL_TRUE : SDL_FALSE);
    // Captured and Hidden both hide the cursor; only Captured turns on relative mode as well.
    SDL_ShowCursor(mode == MouseMode::Visible ? SDL_ENABLE : SDL_DISABLE);
}

void Input::start_text_input() {
    text_input_ = true;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

void Input::stop_text_input() {
    text_input_ = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

}  // namespace vel
