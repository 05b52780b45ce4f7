#pragma once
// Button: a style box per state (normal, hover, pressed, disabled, and a focus box drawn on
// top while focused), a text and an optional icon, centred. pressed fires on release over the
// button, for a mouse button or a touch; with touch support the button handles fingers itself
// and consumes the mouse events synthesised from them. Disabled buttons take the press
// without effect. Accept/Space on a focused button press it too.
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace vel {

class Button : public Control {
  public:
    explicit Button(std::string text = {}, std::string name = {});

    enum class State : uint8_t { Normal, Hover, Pressed, Disabled };

    void set_text(std::string t) { text_ = std::move(t); }
    const std::string& text() const { return text_; }
    void set_disabled(bool d);
    bool is_disabled() const { return disabled_; }
    // Buttons that must never take the keyboard focus.
    void set_focusable(bool on) {
        focus_mode = on ? FocusMode::All : FocusMode::None;
        if (!on) release_focus();
    }
    State state() const;
    bool is_pressed_down() const { return held_ && inside_; }

    // By State; a missing one falls back to Normal (a button nobody styled gets a plain
    // dark look).
    StyleBoxRef style[4];
    StyleBoxRef style_focus;  // drawn over the state box while focused (nullptr: nothing)
    Color font_color[4] = {COLOR_WHITE, COLOR_WHITE, COLOR_WHITE, {1, 1, 1, 0.5f}};
    // One text colour for every state (disabled at half opacity).
    void set_font_color(Color c) {
        font_color[0] = font_color[1] = font_color[2] = c;
        font_color[3] = c.with_alpha(c.a * 0.5f);
    }
    FontRef font;
    int font_size = 16;
    int outline_size = 0;
    Color outline_color{0, 0, 0, 1};
    TextureRef icon;
    float icon_max_width = 0;  // 0: the icon's own size
    Color icon_modulate[4] = {COLOR_WHITE, COLOR_WHITE, COLOR_WHITE, {1, 1, 1, 0.5f}};
    float icon_separation = 6;
    HAlign text_align = HAlign::Center;

    Signal<> pressed;
    Signal<> button_down;
    Signal<> button_up;
    // Fires after any button's pressed (the interface's click sound listens here).
    static Signal<>& any_pressed();

    glm::vec2 get_minimum_size() const override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, glm::vec2 local) override;
    void pointer_cancelled() override;

  private:
    FontRef used_font() const { return font ? font : inherited_font(); }
    glm::vec2 icon_size() const;
    const StyleBox* box(State s) const;
    void release(bool fire);

    std::string text_;
    bool disabled_ = false;
    bool held_ = false;
    bool inside_ = false;
};

}  // namespace vel
