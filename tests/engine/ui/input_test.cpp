/*
 * Builds small scenes, sends made-up events through SceneTree::dispatch_input and checks which
 * control reacted and whether the event got through to the game node. Higher layers are asked
 * first, then lower ones, and what no control takes ends up in GameProbe. Controls need a layout
 * pass before pointer events can find them, so tests call Scene::layout after building the
 * controls and again after scrolling. A press ties the pointer to a control until the release, so
 * most presses are paired with one.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/scroll_container.h"

namespace vel {
namespace {

// from_touch marks a mouse event that was synthesised from a touch, which controls must tell apart
// from a real click.
InputEvent mouse(bool down, glm::vec2 p, bool from_touch = false) {
    InputEvent e;
    e.type = InputType::MouseButton;
    e.button = MouseButton::Left;
    e.pressed = down;
    e.position = p;
    e.from_touch = from_touch;
    return e;
}
InputEvent motion(glm::vec2 p) {
    InputEvent e;
    e.type = InputType::MouseMotion;
    e.position = p;
    return e;
}
// rel is the movement since the previous event. Scrolling is driven by it, so drags have to pass
// it along with the new position.
InputEvent touch(InputType t, glm::vec2 p, int finger = 0, glm::vec2 rel = {0, 0}) {
    InputEvent e;
    e.type = t;
    e.position = p;
    e.finger = finger;
    e.relative = rel;
    return e;
}
InputEvent key(int code, bool down = true) {
    InputEvent e;
    e.type = InputType::Key;
    e.key = code;
    e.pressed = down;
    return e;
}
InputEvent text(std::string s) {
    InputEvent e;
    e.type = InputType::Text;
    e.text = std::move(s);
    return e;
}

// Records the pointer presses it is given and accepts them when told to.
class Probe : public Control {
  public:
    Probe(Rect2 r, MouseFilter f, bool accept) : accept_(accept) {
        // Offsets are edges, not a size: Rect2(50, 50, 100, 100) becomes 50, 50, 150, 150.
        set_offsets(r.position.x, r.position.y, r.end().x, r.end().y);
        mouse_filter = f;
    }
    // Counts presses only, but gives the same answer to every event, so a probe that accepts also
    // takes releases.
    bool gui_input(const InputEvent& ev, glm::vec2) override {
        if ((ev.type == InputType::MouseButton && ev.pressed) || ev.type == InputType::TouchPress)
            ++hits;
        return accept_;
    }
    int hits = 0;

  private:
    bool accept_;
};

// A full-screen dimming layer that takes every pointer event.
class ColorRectProbe : public Control {
  public:
    bool gui_input(const InputEvent&, glm::vec2) override { return true; }
};

// Stands for the game behind the interface: it counts each event that reaches it, releases and
// keys included, and not just presses.
class GameProbe : public Node {
  public:
    bool unhandled_input(const InputEvent&) override {
        ++heard;
        return true;
    }
    int heard = 0;
};

// The tree owns the nodes; the raw pointers here and in the tests are borrowed and stay valid
// until a node is freed or the Scene goes away.
struct Scene {
    SceneTree tree;
    Node* root;
    GameProbe* game;
    Scene() {
        root = tree.set_root(std::make_unique<Node>("Root"));
        game = root->emplace<GameProbe>();
    }
    CanvasLayer* layer(int index) {
        auto* l = root->emplace<CanvasLayer>(index);
        return l;
    }
    // Runs the drawing pass over an 800 x 600 view for its side effect of placing the controls;
    // the draw lists are thrown away.
    void layout() {
        std::vector<LayerDrawList> lists;
        draw_canvas_layers(root, {800, 600}, lists);
    }
};

TEST(Input, MouseFiltersAndLayerOrder) {
    struct Case {
        const char* name;
        MouseFilter top;
        bool top_accepts;
        int top_hits, below_hits, game_heard;
    };
    // Both probes contain the point (60,60), and the top one was added later, so it is asked
    // first.
    const Case cases[] = {
        {"stop consumes even when not accepted", MouseFilter::Stop, false, 1, 0, 0},
        {"pass lets the control below try", MouseFilter::Pass, false, 1, 1, 0},
        {"accepted pass stops there", MouseFilter::Pass, true, 1, 0, 0},
        {"ignore is skipped", MouseFilter::Ignore, false, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        auto* hud = s.layer(10);
        auto* below = hud->emplace<Probe>(Rect2(0, 0, 200, 200), MouseFilter::Stop, true);
        auto* top = hud->emplace<Probe>(Rect2(50, 50, 100, 100), c.top, c.top_accepts);
        s.layout();
        s.tree.dispatch_input(mouse(true, {60, 60}));
        // The release matters too: the expected count of 0 for the game covers both events.
        s.tree.dispatch_input(mouse(false, {60, 60}));
        EXPECT_EQ(top->hits, c.top_hits);
        EXPECT_EQ(below->hits, c.below_hits);
        EXPECT_EQ(s.game->heard, c.game_heard);
    }
    // Higher layers first; a pass-through full-screen root lets the rest reach the game.
    Scene s;
    auto* hud = s.layer(10);
    auto* modal = s.layer(24);
    auto* hud_card = hud->emplace<Probe>(Rect2(0, 0, 100, 100), MouseFilter::Stop, true);
    auto* overlay = modal->emplace<Probe>(Rect2(0, 0, 800, 600), MouseFilter::Pass, false);
    auto* dialog = overlay->emplace<Probe>(Rect2(40, 40, 20, 20), MouseFilter::Stop, true);
    s.layout();
    s.tree.dispatch_input(mouse(true, {45, 45}));
    // All three controls lie under (45,45). The dialog takes the press, so neither its parent
    // overlay nor the HUD card sees it.
    EXPECT_EQ(dialog->hits, 1);
    EXPECT_EQ(hud_card->hits, 0);
    s.tree.dispatch_input(mouse(false, {45, 45}));
    s.tree.dispatch_input(mouse(true, {10, 10}));
    // (10,10) misses the dialog: the overlay is asked, declines, and the press goes on to the
    // lower layer.
    EXPECT_EQ(overlay->hits, 1);
    EXPECT_EQ(hud_card->hits, 1);
    s.tree.dispatch_input(mouse(false, {10, 10}));
    s.tree.dispatch_input(mouse(true, {500, 500}));
    // Nothing in the HUD lies at (500,500), so the press reaches the game. A count of exactly 1
    // also shows that the four events before it did not.
    EXPECT_EQ(s.game->heard, 1);
    // A hidden layer takes nothing.
    modal->set_visible(false);
    s.tree.dispatch_input(mouse(true, {45, 45}));
    EXPECT_EQ(dialog->hits, 1);
}

TEST(Input, ButtonStatesPressesAndTouch) {
    Scene s;
    auto* layer = s.layer(10);
    auto* b = layer->emplace<Button>("Comprar");
    b->set_offsets(100, 100, 300, 150);
    s.layout();
    int presses = 0;
    // The counter is captured by reference and checked after each sequence, which catches double
    // firing as well as missing presses.
    b->pressed.connect([&] { ++presses; });
    EXPECT_EQ(b->state(), Button::State::Normal);
    s.tree.dispatch_input(motion({150, 120}));
    EXPECT_EQ(b->state(), Button::State::Hover);
    s.tree.dispatch_input(mouse(true, {150, 120}));
    EXPECT_EQ(b->state(), Button::State::Pressed);
    EXPECT_EQ(presses, 0);  // fires on release
    s.tree.dispatch_input(mouse(false, {150, 120}));
    EXPECT_EQ(presses, 1);
    // Released outside: no press. The release is still the button's (captured).
    s.tree.dispatch_input(mouse(true, {150, 120}));
    s.tree.dispatch_input(motion({600, 500}));
    // Held outside its rectangle, the button shows Hover instead of Pressed, although it still
    // owns the pointer.
    EXPECT_EQ(b->state(), Button::State::Hover);
    s.tree.dispatch_input(mouse(false, {600, 500}));
    EXPECT_EQ(presses, 1);
    // The release happened over empty space, yet it went to the button that took the press, so the
    // game does not see half a click.
    EXPECT_EQ(s.game->heard, 0);
    // Touch presses it; the mouse events synthesised from that touch do nothing.
    s.tree.dispatch_input(touch(InputType::TouchPress, {150, 120}, 0));
    s.tree.dispatch_input(mouse(true, {150, 120}, true));
    s.tree.dispatch_input(mouse(false, {150, 120}, true));
    s.tree.dispatch_input(touch(InputType::TouchRelease, {150, 120}, 0));
    // One more than before: counting the touch and its synthesised click would give 3.
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(s.game->heard, 0);  // consumed without effect
    // Disabled: the press is taken, nothing fires.
    b->set_disabled(true);
    EXPECT_EQ(b->state(), Button::State::Disabled);
    s.tree.dispatch_input(mouse(true, {150, 120}));
    s.tree.dispatch_input(mouse(false, {150, 120}));
    // Still 2, as the disabled button fires nothing.
    EXPECT_EQ(presses, 2);
    // No-focus buttons never take the focus.
    b->set_disabled(false);
    b->set_focusable(false);
    s.tree.dispatch_input(mouse(true, {150, 120}));
    s.tree.dispatch_input(mouse(false, {150, 120}));
    EXPECT_FALSE(b->has_focus());
    // The click still fires without the focus; the two are independent.
    EXPECT_EQ(presses, 3);
    // A layer hidden while the button is held drops the press: the release fires nothing.
    s.tree.dispatch_input(mouse(true, {150, 120}));
    layer->set_visible(false);
    EXPECT_FALSE(b->is_pressed_down());
    // Shown again before the release, so the button lies under the pointer once more. Only the
    // forgotten press keeps it from firing.
    layer->set_visible(true);
    s.tree.dispatch_input(mouse(false, {150, 120}));
    EXPECT_EQ(presses, 3);
}

TEST(Input, LineEditLimitsLettersSubmitsAndRequestsKeyboard) {
    Scene s;
    auto* layer = s.layer(10);
    auto* edit = layer->emplace<LineEdit>();
    edit->set_offsets(10, 10, 440, 44);
    edit->placeholder = "Mensagem (/o para chat global)";
    // The limit counts letters, not bytes; the accented text below would otherwise be cut too
    // early.
    edit->set_max_length(5);
    std::vector<bool> keyboard;
    // The hook is shared by all line edits and captures a local by reference, so it is reset at
    // the end of the test.
    LineEdit::on_screen_keyboard() = [&](bool show) { keyboard.push_back(show); };
    std::vector<std::string> submitted;
    edit->text_submitted.connect([&](const std::string& t) { submitted.push_back(t); });
    s.layout();
    // Keys before the focus go to the game.
    s.tree.dispatch_input(text("x"));
    EXPECT_EQ(edit->text(), "");
    s.tree.dispatch_input(touch(InputType::TouchPress, {20, 20}));
    s.tree.dispatch_input(touch(InputType::TouchRelease, {20, 20}));
    ASSERT_TRUE(edit->has_focus());
    // Taking the focus asks for the keyboard once, not for both the press and the release.
    EXPECT_EQ(keyboard, std::vector<bool>{true});
    s.tree.dispatch_input(text("ação"));
    // Four of five letters are used, so "ç" fits and "é" is dropped; input that is too long is
    // cut, not refused as a whole.
    s.tree.dispatch_input(text("çé"));  // one more letter fits
    EXPECT_EQ(edit->text(), "açãoç");
    // The caret counts letters as well: 5 here, although the text takes 8 bytes.
    EXPECT_EQ(edit->caret(), 5u);
    s.tree.dispatch_input(key(SDL_SCANCODE_BACKSPACE));
    s.tree.dispatch_input(key(SDL_SCANCODE_HOME));
    // Backspace has removed the last "ç" and Home has moved the caret to the front, so Delete
    // takes the "a" and leaves "ção".
    s.tree.dispatch_input(key(SDL_SCANCODE_DELETE));
    EXPECT_EQ(edit->text(), "ção");
    s.tree.dispatch_input(key(SDL_SCANCODE_END));
    s.tree.dispatch_input(text("\n\t!"));  // control characters never enter
    // Only the newline and the tab are filtered out; the "!" from the same event is kept.
    EXPECT_EQ(edit->text(), "ção!");
    const int heard = s.game->heard;
    s.tree.dispatch_input(key(SDL_SCANCODE_W));  // typing does not reach the game
    EXPECT_EQ(s.game->heard, heard);
    s.tree.dispatch_input(key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(submitted, std::vector<std::string>{"ção!"});
    // Setting a long text cuts it at a letter boundary, never inside "ã".
    edit->set_text("ããããããã");
    // Seven letters are cut to five, which is 10 bytes; a limit of 5 bytes would split the third
    // "ã".
    EXPECT_EQ(edit->text(), "ããããã");
    // Escape goes on to the game; a press elsewhere drops the focus and the keyboard.
    s.tree.dispatch_input(key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(s.game->heard, heard + 1);
    // (700,500) lies outside the edit, whose offsets end at 440, 44.
    s.tree.dispatch_input(mouse(true, {700, 500}));
    EXPECT_FALSE(edit->has_focus());
    EXPECT_EQ(keyboard, (std::vector<bool>{true, false}));
    LineEdit::on_screen_keyboard() = nullptr;
}

TEST(Input, ScrollAreaTakesOverADragStartedOnAButton) {
    Scene s;
    auto* layer = s.layer(24);
    auto* scroll = layer->emplace<ScrollContainer>();
    scroll->horizontal_enabled = false;
    // The view is 200 px high, while ten buttons of at least 60 px need 600 or more, so there is
    // something to scroll.
    scroll->set_offsets(0, 0, 300, 200);
    auto* list = scroll->emplace<VBoxContainer>();
    std::vector<Button*> buttons;
    int presses = 0;
    for (int i = 0; i < 10; ++i) {
        auto* b = list->emplace<Button>("Item");
        b->set_custom_minimum_size({0, 60});
        b->pressed.connect([&] { ++presses; });
        buttons.push_back(b);
    }
    s.layout();
    // A tap presses the button.
    s.tree.dispatch_input(touch(InputType::TouchPress, {100, 30}));
    s.tree.dispatch_input(touch(InputType::TouchRelease, {100, 30}));
    // The scroll area must let a touch that doesn't move through to the button, since it can't yet
    // know whether a drag will follow.
    EXPECT_EQ(presses, 1);
    // A drag scrolls instead, and the button under the finger does not fire.
    s.tree.dispatch_input(touch(InputType::TouchPress, {100, 150}));
    s.tree.dispatch_input(touch(InputType::TouchDrag, {100, 145}, 0, {0, -5}));
    EXPECT_FLOAT_EQ(scroll->scroll().y, 0);  // under the threshold
    s.tree.dispatch_input(touch(InputType::TouchDrag, {100, 100}, 0, {0, -45}));
    s.tree.dispatch_input(touch(InputType::TouchDrag, {100, 60}, 0, {0, -40}));
    // Only movement after the threshold counts: 45 + 40 = 85. The first 5 px are not made up for,
    // so the list does not jump.
    EXPECT_FLOAT_EQ(scroll->scroll().y, 85);
    // When the scroll area takes over, it cancels the press on the button at once, before the
    // finger lifts.
    EXPECT_FALSE(buttons[2]->is_pressed_down());
    s.tree.dispatch_input(touch(InputType::TouchRelease, {100, 60}));
    EXPECT_EQ(presses, 1);
    // The wheel scrolls, clamped at the end.
    InputEvent wheel;
    wheel.type = InputType::MouseWheel;
    wheel.position = {100, 100};
    // A negative value scrolls down; 100 steps are more than the content needs, so the position
    // has to stop at the maximum.
    wheel.wheel = {0, -100};
    s.tree.dispatch_input(wheel);
    EXPECT_FLOAT_EQ(scroll->scroll().y, scroll->max_scroll().y);
    EXPECT_EQ(s.game->heard, 0);
    // A hit inside the scrolled content lands on the right button.
    s.layout();
    const int before = presses;
    // Scrolled to the end, the last button sits at the bottom of the 200 px view, so y = 190 falls
    // on it.
    s.tree.dispatch_input(touch(InputType::TouchPress, {100, 190}));
    EXPECT_TRUE(buttons.back()->is_pressed_down());
    s.tree.dispatch_input(touch(InputType::TouchRelease, {100, 190}));
    EXPECT_EQ(presses, before + 1);
    // A flick: the list glides on after the finger lifts, slows down and stops.
    scroll->set_scroll({0, 0});
    s.tree.dispatch_input(touch(InputType::TouchPress, {250, 180}));
    for (int i = 0; i < 3; ++i) {
        s.tree.dispatch_input(touch(InputType::TouchDrag, {250, 160.0f - 20 * i}, 0, {0, -20}));
        // Lets a frame pass between drags, giving the glide a speed to work with: 20 px in 1/60 s
        // is 1200 px per second.
        scroll->process(1 / 60.0);
    }
    s.tree.dispatch_input(touch(InputType::TouchRelease, {250, 120}));
    EXPECT_TRUE(scroll->is_gliding());
    scroll->process(1 / 60.0);
    // The three drags cover 60 px in total, so anything beyond that comes from the glide.
    EXPECT_GT(scroll->scroll().y, 60);
    // The limit of 300 frames, 5 seconds, makes a glide that doesn't stop fail the check below
    // instead of hanging the test.
    for (int i = 0; i < 300 && scroll->is_gliding(); ++i)
        scroll->process(1 / 60.0);
    EXPECT_FALSE(scroll->is_gliding());
    EXPECT_LE(scroll->scroll().y, scroll->max_scroll().y);
}

TEST(Input, ScaledControlsHitAboutTheirPivotAndFreedControlsAreForgotten) {
    Scene s;
    auto* layer = s.layer(10);
    auto* b = layer->emplace<Button>("X");
    b->set_offsets(100, 100, 200, 200);
    b->pivot_offset = {50, 50};
    b->scale = {1.5f, 1.5f};
    s.layout();
    // The pivot lies at (150,150) on screen. The 100 px side grows to 150, reaching 75 to either
    // side, so the rectangle starts at 75.
    EXPECT_EQ(b->global_rect(), Rect2(75, 75, 150, 150));
    int presses = 0;
    b->pressed.connect([&] { ++presses; });
    // (80,80) is outside the unscaled rectangle, which starts at 100, but inside the scaled one.
    s.tree.dispatch_input(mouse(true, {80, 80}));
    s.tree.dispatch_input(mouse(false, {80, 80}));
    EXPECT_EQ(presses, 1);
    // Freed while holding the pointer and the hover: later events must not touch it.
    s.tree.dispatch_input(motion({150, 150}));
    s.tree.dispatch_input(mouse(true, {150, 150}));
    // queue_free only marks the node; flush_deletions destroys it, and b must not be used after
    // that.
    b->queue_free();
    s.tree.flush_deletions();
    s.tree.dispatch_input(motion({160, 160}));
    s.tree.dispatch_input(mouse(false, {160, 160}));
    // The layer must drop its hover pointer when the control goes, or it would still refer to
    // freed memory.
    EXPECT_EQ(layer->hovered(), nullptr);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST(Input, HoverLeavesLowerLayersAndFontsInherit) {
    Scene s;
    auto* hud = s.layer(10);
    auto* modal = s.layer(24);
    auto* under = hud->emplace<Button>("A");
    under->set_offsets(0, 0, 200, 200);
    auto* dim = modal->emplace<ColorRectProbe>();
    dim->set_offsets(0, 0, 800, 600);
    // Hidden at first, so the motion below reaches the button in the lower layer.
    dim->hide();
    s.layout();
    s.tree.dispatch_input(motion({50, 50}));
    EXPECT_TRUE(under->is_hovered());
    dim->show();
    s.tree.dispatch_input(motion({60, 60}));
    // The pointer is still over the button, but the higher layer now takes the motion, so the
    // lower layer has to be told that its hover is over.
    EXPECT_FALSE(under->is_hovered());
    EXPECT_EQ(modal->hovered(), dim);
    // Text widgets take the nearest theme font up the chain.
    auto font = Font::load_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    dim->theme_font = font;
    // The plain Control in between has no font of its own, so the lookup must go past it to dim.
    auto* label = dim->emplace<Control>()->emplace<Label>("x");
    EXPECT_EQ(label->used_font(), font);
    EXPECT_EQ(under->inherited_font(), Font::default_font());
    // A tooltip shows once the pointer rested on its control long enough.
    dim->hide();
    under->tooltip_text = "Comprar item";
    // Hover is updated by motion, not by hiding dim, so the pointer has to move before the
    // tooltip's waiting time can start.
    s.tree.dispatch_input(motion({52, 52}));
    ASSERT_EQ(hud->hovered(), under);
    DrawList2D before, after;
    hud->draw(before);
    s.tree.process(0.7);
    hud->draw(after);
    // The tooltip's 11 visible letters alone need 44 vertices at four each, so more than 40 extra
    // means that its text was drawn.
    EXPECT_GT(after.vertices.size(), before.vertices.size() + 40);
}

}  // namespace
}  // namespace vel
