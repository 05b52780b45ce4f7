#pragma once
// LineEdit: a single-line UTF-8 text field with a placeholder, a maximum length in letters
// (code points, so "ã" counts once), a caret moved by arrows/Home/End, Backspace and Delete,
// and Enter to submit. It takes the focus on a click or tap; while focused it consumes every
// key except Escape (typing must not drive the game) and asks the platform for the on-screen
// keyboard through on_screen_keyboard.
#include <functional>

#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace vel {

class LineEdit : public Control {
  public:
    explicit LineEdit(std::string name = {});

    // Filled by the platform layer: called with true when a field gains the focus and false
    // when it loses it (show or hide the on-screen keyboard, start or stop text events).
    static std::function<void(bool show)>& on_screen_keyboard();

    // Cut to max_length letters.
    void set_text(std::string t);
    const std::string& text() const { return text_; }
    void clear() { set_text({}); }
    size_t caret() const { return caret_; }  // in letters
    void set_caret(size_t letters);
    // 0 means no limit; an existing longer text is cut.
    void set_max_length(size_t letters);
    size_t max_length() const { return max_length_; }
    // Inserts at the caret as much as fits; returns false when nothing could be inserted.
    bool insert_text(std::string_view utf8);

    std::string placeholder;
    bool editable = true;
    FontRef font;
    int font_size = 16;
    Color font_color = COLOR_WHITE;
    Color placeholder_color{1, 1, 1, 0.45f};
    Color caret_color = COLOR_WHITE;
    StyleBoxRef style_normal;
    StyleBoxRef style_focus;  // nullptr: style_normal while focused too

    Signal<const std::string&> text_changed;
    Signal<const std::string&> text_submitted;

    glm::vec2 get_minimum_size() const override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, glm::vec2 local) override;
    void process(double dt) override { blink_ += dt; }

  private:
    FontRef used_font() const { return font ? font : inherited_font(); }
    const StyleBox* current_style() const;
    Rect2 content_rect() const;
    void caret_from_x(float x);
    void changed();

    std::string text_;
    size_t caret_ = 0;
    size_t max_length_ = 0;
    float scroll_x_ = 0;
    double blink_ = 0;
};

}  // namespace vel
