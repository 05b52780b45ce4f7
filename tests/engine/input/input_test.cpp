/*
 * Passes hand-made SDL events to Input and checks both the engine events that come out and the
 * state it remembers. Each event takes two steps: translate turns it into zero or more engine
 * events, and apply updates keys, buttons and positions from those. The helper feed does both, in
 * that order, and returns the events. Nothing goes through SDL's queue, so the tests need no
 * window.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "engine/input/input.h"

using namespace vel;

namespace {

SDL_Event key_event(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat;
    return e;
}

// Positions and movements are fractions of the window from 0 to 1, as SDL reports fingers, not
// pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0, float dy = 0) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = dx;
    e.tfinger.dy = dy;
    return e;
}

struct InputTest : ::testing::Test {
    // With this size a finger at (0.5, 0.5) lands on pixel (500, 250).
    void SetUp() override { in.set_viewport_size({1000, 500}); }
    std::vector<InputEvent> feed(const SDL_Event& e) {
        std::vector<InputEvent> out;
        in.translate(e, out);
        for (auto& ev : out)
            in.apply(ev);
        return out;
    }
    Input in;
};

}  // namespace

TEST_F(InputTest, KeysHaveEdgesEchoesAndHeldState) {
    auto down = feed(key_event(SDL_SCANCODE_F, true));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_TRUE(down[0].is_press(SDL_SCANCODE_F));
    EXPECT_TRUE(in.is_key_pressed(SDL_SCANCODE_F));
    EXPECT_TRUE(in.is_key_just_pressed(SDL_SCANCODE_F));
    // Starting a frame ends the just-pressed edge but keeps the key held. Without it, the check
    // after the echo would still see the first press.
    in.begin_frame();
    auto echo = feed(key_event(SDL_SCANCODE_F, true, true));
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_TRUE(echo[0].echo);
    // An echo is not a press, so code that reacts to is_press fires once per key stroke, however
    // long the key is held.
    EXPECT_FALSE(echo[0].is_press(SDL_SCANCODE_F));
    EXPECT_FALSE(in.is_key_just_pressed(SDL_SCANCODE_F));  // a repeat is no new press
    feed(key_event(SDL_SCANCODE_F, false));
    EXPECT_FALSE(in.is_key_pressed(SDL_SCANCODE_F));
    // Key numbers outside the table, below or above, read as not pressed.
    EXPECT_FALSE(in.is_key_pressed(-1));
    EXPECT_FALSE(in.is_key_pressed(100000));

    // Losing focus releases what is held, with events so nodes hear about it.
    feed(key_event(SDL_SCANCODE_W, true));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // F was released above, so W is the only key held and exactly one release comes out.
    auto released = feed(focus);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].key, SDL_SCANCODE_W);
    EXPECT_FALSE(released[0].pressed);
    EXPECT_FALSE(in.is_key_pressed(SDL_SCANCODE_W));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    std::vector<InputEvent> out;
    // A quit is reported by the return value alone and makes no engine event.
    EXPECT_TRUE(in.translate(quit, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(InputTest, MouseEventsMarkTouchSynthesisedOnes) {
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_LEFT;
    b.button.x = 30;
    b.button.y = 40;
    auto ev = feed(b);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputType::MouseButton);
    EXPECT_EQ(ev[0].button, MouseButton::Left);
    EXPECT_FALSE(ev[0].from_touch);
    EXPECT_TRUE(in.is_mouse_button_pressed(MouseButton::Left));
    EXPECT_EQ(in.mouse_position(), glm::vec2(30, 40));

    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    // SDL marks the mouse events it makes up from touches with this id. The button event above
    // left the field at 0, so it counts as a real mouse.
    m.motion.which = SDL_TOUCH_MOUSEID;
    m.motion.x = 50;
    m.motion.y = 60;
    m.motion.xrel = 20;
    m.motion.yrel = -5;
    ev = feed(m);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_TRUE(ev[0].from_touch);
    EXPECT_EQ(ev[0].relative, glm::vec2(20, -5));

    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 2;
    // A flipped wheel reports its direction reversed, so the 2 becomes -2. The wheel event sets no
    // position here, so it gets that of the last motion, (50, 60).
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ev = feed(w);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].wheel, glm::vec2(0, -2));
    EXPECT_EQ(ev[0].position, glm::vec2(50, 60));
}

TEST_F(InputTest, FingersGetSmallReusedIndicesAndPixelPositions) {
    // SDL's finger ids can be any number; the engine gives out the lowest free index, so 900 and
    // 901 become 0 and 1.
    auto a = feed(finger(SDL_FINGERDOWN, 900, 0.5f, 0.5f));
    auto b = feed(finger(SDL_FINGERDOWN, 901, 0.1f, 0.2f));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].type, InputType::TouchPress);
    EXPECT_EQ(a[0].finger, 0);
    EXPECT_EQ(b[0].finger, 1);
    EXPECT_EQ(a[0].position, glm::vec2(500, 250));
    EXPECT_EQ(in.touch_count(), 2);

    auto drag = feed(finger(SDL_FINGERMOTION, 901, 0.2f, 0.2f, 0.1f, 0.f));
    ASSERT_EQ(drag.size(), 1u);
    EXPECT_EQ(drag[0].type, InputType::TouchDrag);
    EXPECT_EQ(drag[0].finger, 1);
    // 0.1 of the 1000-pixel width, with a tolerance because 0.1f is not exact.
    EXPECT_NEAR(drag[0].relative.x, 100, 1e-3);

    auto up = feed(finger(SDL_FINGERUP, 900, 0.5f, 0.5f));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].type, InputType::TouchRelease);
    EXPECT_EQ(up[0].finger, 0);
    // The freed index goes to the next finger down; the other finger keeps its index.
    auto c = feed(finger(SDL_FINGERDOWN, 902, 0.f, 0.f));
    EXPECT_EQ(c[0].finger, 0);
    EXPECT_EQ(feed(finger(SDL_FINGERMOTION, 901, 0.3f, 0.2f))[0].finger, 1);
    // Fingers we never saw go down are ignored.
    EXPECT_TRUE(feed(finger(SDL_FINGERUP, 777, 0, 0)).empty());
    EXPECT_TRUE(feed(finger(SDL_FINGERMOTION, 777, 0, 0)).empty());

    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = 200;
    resize.window.data2 = 100;
    // A resize changes the scale for fingers already down: 0.5 of 200x100 is (100, 50), although
    // finger 902 was pressed at the old size.
    feed(resize);
    EXPECT_EQ(feed(finger(SDL_FINGERUP, 902, 0.5f, 0.5f))[0].position, glm::vec2(100, 50));
}

TEST_F(InputTest, TextModesAndCapture) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // SDL's text field is a fixed array of 32 bytes. In UTF-8 this text takes 5 bytes and a
    // terminator, and it must come through with its accents whole.
    std::strcpy(t.text.text, "ção");
    auto ev = feed(t);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, InputType::Text);
    EXPECT_EQ(ev[0].text, "ção");
    EXPECT_FALSE(ev[0].is_pointer());

    in.start_text_input();
    EXPECT_TRUE(in.text_input_active());
    in.stop_text_input();
    EXPECT_FALSE(in.text_input_active());
    // Checks only that the mode reads back as set, and leaves the mouse visible at the end.
    in.set_mouse_mode(MouseMode::Captured);
    EXPECT_EQ(in.mouse_mode(), MouseMode::Captured);
    in.set_mouse_mode(MouseMode::Visible);
    EXPECT_EQ(in.mouse_mode(), MouseMode::Visible);
}
