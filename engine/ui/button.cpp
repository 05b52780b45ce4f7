/*
 * Turns pointer and key input into presses and draws the button to match. gui_input() records a
 * left-button or touch press in held_ and whether the pointer lies over the button in inside_;
 * state() derives the look from these, the hover and disabled_, and draw() picks box and colours
 * by it. The release event, a cancelled pointer and disabling all end a press through release(),
 * which decides whether pressed fires. Keys skip the held state and emit pressed at once.
 */
#include "engine/ui/button.h"

#include <SDL2/SDL_scancode.h>

#include <array>

#include "engine/ui/label.h"

namespace vel {

Signal<>& Button::any_pressed() {
    static Signal<> signal;
    return signal;
}

namespace {
// A plain dark look so a button made without styles is still visible and responsive.
StyleBoxRef default_style(Button::State s) {
    // Built on the first call and shared by the buttons without styles. The array keeps the boxes
    // alive, which is what lets box() return a raw pointer taken from a temporary reference.
    static const std::array<StyleBoxRef, 4> boxes = [] {
        // Indexed by State, so the order must follow the enum: hover is lighter than normal,
        // pressed darker, disabled the normal shade at 0.5 alpha.
        const float shade[4] = {0.20f, 0.27f, 0.14f, 0.20f};
        std::array<StyleBoxRef, 4> out;
        for (int i = 0; i < 4; ++i) {
            auto b = std::make_shared<StyleBoxFlat>();
            b->bg_color = Color(shade[i], shade[i], shade[i] + 0.02f, i == 3 ? 0.5f : 0.95f);
            b->set_corner_radius_all(4);
            b->set_content_margins(10, 4, 10, 4);
            out[size_t(i)] = b;
        }
        return out;
    }();
    return boxes[size_t(s)];
}
}  // namespace

Button::Button(std::string text, std::string name)
    : Control(std::move(name)), text_(std::move(text)) {
    focus_mode = FocusMode::All;
    ignore_touch_mouse = true;
}

void Button::set_disabled(bool d) {
    disabled_ = d;
    // Disabling in mid-press ends it: button_up fires but pressed does not, and the later release
    // event finds held_ false and emits nothing.
    if (d) release(false);
}

Button::State Button::state() const {
    if (disabled_) return State::Disabled;
    if (held_ && inside_) return State::Pressed;
    // A held button whose pointer slid off shows Hover, in line with release() not firing pressed
    // there.
    if (is_hovered() || held_) return State::Hover;
    return State::Normal;
}

const StyleBox* Button::box(State s) const {
    if (const StyleBox* b = style[int(s)].get()) return b;
    if (const StyleBox* b = style[int(State::Normal)].get()) return b;
    return default_style(s).get();  // a button nobody styled
}

glm::vec2 Button::icon_size() const {
    if (!icon || icon->width() <= 0 || icon->height() <= 0) return {0, 0};
    glm::vec2 s(icon->width(), icon->height());
    // One factor for both axes keeps the proportions: a 64x32 icon with icon_max_width 32 becomes
    // 32x16.
    if (icon_max_width > 0 && s.x > icon_max_width) s *= icon_max_width / s.x;
    return s;
}

glm::vec2 Button::get_minimum_size() const {
    glm::vec2 content(0);
    if (FontRef f = used_font(); f && !text_.empty()) {
        content = f->text_size(text_, font_size);
        content += glm::vec2(2.0f * outline_size);
    }
    const glm::vec2 is = icon_size();
    if (is.x > 0) {
        content.x += is.x + (text_.empty() ? 0 : icon_separation);
        content.y = std::max(content.y, is.y);
    }
    // Measured with the Normal box whatever the state, so hovering or pressing does not change the
    // layout.
    const StyleBox* b = box(State::Normal);
    return content + (b ? b->minimum_size() : glm::vec2(0));
}

void Button::draw(Canvas& canvas) {
    const State s = state();
    const Rect2 r({0, 0}, size());
    if (const StyleBox* b = box(s)) b->draw(canvas, r);
    if (has_focus() && style_focus) style_focus->draw(canvas, r);
    // Content is placed by the Normal box even when another one was drawn, so text and icon do not
    // shift between states.
    const StyleBox* b = box(State::Normal);
    const Rect2 content = b ? b->content_rect(r) : r;
    FontRef f = used_font();
    const glm::vec2 is = icon_size();
    float text_w = 0;
    if (f && !text_.empty()) text_w = f->text_width(text_, font_size);
    const float total = text_w + is.x + (is.x > 0 && text_w > 0 ? icon_separation : 0);
    float x = text_align == HAlign::Left    ? content.position.x
              : text_align == HAlign::Right ? content.end().x - total
                                            : content.position.x + (content.size.x - total) * 0.5f;
    if (is.x > 0) {
        canvas.draw_texture_rect(
            icon, Rect2({x, content.position.y + (content.size.y - is.y) * 0.5f}, is),
            icon_modulate[int(s)]);
        x += is.x + (text_w > 0 ? icon_separation : 0);
    }
    if (f && !text_.empty()) {
        const FontMetrics m = f->metrics(font_size);
        const float y = content.position.y + (content.size.y - m.line_height) * 0.5f + m.ascent;
        canvas.draw_text({x, y}, text_,
                         {f, font_size, font_color[int(s)], outline_size, outline_color});
    }
}

void Button::release(bool fire) {
    if (!held_) return;
    const bool was_inside = inside_;
    // Cleared before any signal goes out: a button_up handler that disables the button re-enters
    // release(), which returns at once, and the disabled_ test below then holds back pressed.
    held_ = false;
    inside_ = false;
    button_up.emit();
    if (fire && was_inside && !disabled_ && is_visible_in_tree()) {
        pressed.emit();
        any_pressed().emit();
    }
}

void Button::pointer_cancelled() {
    release(false);
}

bool Button::gui_input(const InputEvent& ev, glm::vec2 local) {
    const bool inside = Rect2({0, 0}, size()).contains(local);
    switch (ev.type) {
        case InputType::MouseButton:
            if (ev.button != MouseButton::Left) return false;
            [[fallthrough]];
        case InputType::TouchPress:
        case InputType::TouchRelease: {
            const bool down = ev.type == InputType::TouchPress ||
                              (ev.type == InputType::MouseButton && ev.pressed);
            if (down) {
                // Consumed without setting held_, so the matching release emits nothing.
                if (disabled_) return true;
                held_ = true;
                inside_ = inside;
                button_down.emit();
            } else {
                inside_ = inside;
                release(true);  // may run anything: touch no member after this
            }
            return true;
        }
        case InputType::MouseMotion:
        case InputType::TouchDrag:
            if (held_) inside_ = inside;
            return held_;
        case InputType::Key:
            // Echoes are left out so that a key kept down presses once.
            if (ev.pressed && !ev.echo && !disabled_ &&
                (ev.key == SDL_SCANCODE_SPACE || ev.key == SDL_SCANCODE_RETURN ||
                 ev.key == SDL_SCANCODE_KP_ENTER)) {
                pressed.emit();
                any_pressed().emit();
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace vel
