/*
 * Edits one line of UTF-8 text with a caret, scrolling it sideways to fit the field. The caret and
 * the length limit count code points, and utf8_offset turns them into byte positions whenever
 * text_ is cut or extended. gui_input routes typing to insert_text and clicks to caret_from_x;
 * edits end in changed(), which restarts the blink and emits text_changed. draw() settles
 * scroll_x_ from the caret, and caret_from_x uses that same value to map a click back to the text.
 */
#include "engine/ui/line_edit.h"

#include <SDL2/SDL_scancode.h>

#include <cmath>

#include "engine/ui/utf8.h"

namespace vel {

// The hook is shared by all fields and starts empty, so it is tested before each call. Assign
// through the returned reference to install one; it gets true on focus and false when focus
// leaves.
std::function<void(bool)>& LineEdit::on_screen_keyboard() {
    static std::function<void(bool)> hook;
    return hook;
}

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {
    // A plain dark field with a lighter border while focused, until the owner styles it.
    static const StyleBoxRef normal = [] {
        auto b = std::make_shared<StyleBoxFlat>();
        b->bg_color = Color(0.08f, 0.09f, 0.11f, 0.95f);
        b->set_corner_radius_all(4);
        b->set_border_width_all(1);
        b->border_color = Color(1, 1, 1, 0.15f);
        b->set_content_margins(8, 4, 8, 4);
        return b;
    }();
    static const StyleBoxRef focus = [] {
        auto b = std::make_shared<StyleBoxFlat>(*static_cast<StyleBoxFlat*>(normal.get()));
        b->border_color = Color(1, 1, 1, 0.6f);
        return b;
    }();
    // Both default boxes are made once and shared by the fields that keep them, so restyle one
    // field by giving it another box, not by changing this one.
    style_normal = normal;
    style_focus = focus;
    focus_mode = FocusMode::Click;
    ignore_touch_mouse = true;
    focus_entered.connect([this] {
        blink_ = 0;
        if (auto& hook = on_screen_keyboard()) hook(true);
    });
    focus_exited.connect([] {
        if (auto& hook = on_screen_keyboard()) hook(false);
    });
}

// Cuts the text to the limit before comparing, so a text that is equal after cutting emits
// nothing. The caret keeps its place unless the new text is shorter.
void LineEdit::set_text(std::string t) {
    if (max_length_ > 0 && utf8_length(t) > max_length_) t.resize(utf8_offset(t, max_length_));
    if (t == text_) return;
    text_ = std::move(t);
    caret_ = std::min(caret_, utf8_length(text_));
    text_changed.emit(text_);
}

void LineEdit::set_caret(size_t letters) {
    caret_ = std::min(letters, utf8_length(text_));
}

void LineEdit::set_max_length(size_t letters) {
    max_length_ = letters;
    // Passing the current text back through set_text applies the new limit; text_changed is
    // emitted only if something was cut. A limit of 0 means none.
    set_text(text_);
}

// Call it after both text_ and caret_ are updated, so that handlers of the signal find them in
// step.
void LineEdit::changed() {
    blink_ = 0;
    text_changed.emit(text_);
}

// Inserts at the caret and moves it behind the new text; returns false when nothing is left to
// insert. It does not look at editable, which gui_input tests before calling.
bool LineEdit::insert_text(std::string_view utf8) {
    // Control characters never enter a single-line field.
    std::u32string add;
    for (char32_t c : utf8_decode(utf8))
        if (c >= 0x20 && c != 0x7F) add += c;
    const size_t len = utf8_length(text_);
    // Only what still fits is kept: with a limit of 10 and 8 letters present, 5 new ones are cut
    // to 2. A full field leaves 0 and avoids wrapping the unsigned subtraction.
    if (max_length_ > 0)
        add.resize(std::min(add.size(), max_length_ > len ? max_length_ - len : 0));
    if (add.empty()) return false;
    const size_t at = utf8_offset(text_, caret_);
    text_.insert(at, utf8_encode(add));
    caret_ += add.size();
    changed();
    return true;
}

const StyleBox* LineEdit::current_style() const {
    if (has_focus() && style_focus) return style_focus.get();
    return style_normal.get();
}

Rect2 LineEdit::content_rect() const {
    const Rect2 r({0, 0}, size());
    const StyleBox* s = current_style();
    return s ? s->content_rect(r) : r;
}

// Measured with the normal style even while focused, so gaining focus does not change the minimum
// size. The width is left to the layout.
glm::vec2 LineEdit::get_minimum_size() const {
    FontRef f = used_font();
    const float h = f ? f->metrics(font_size).line_height : 0;
    const StyleBox* s = style_normal.get();
    return glm::vec2(0, h) + (s ? s->minimum_size() : glm::vec2(0));
}

void LineEdit::caret_from_x(float x) {
    FontRef f = used_font();
    if (!f) return;
    std::vector<PlacedGlyph> placed;
    const float total = f->layout_line(text_, font_size, &placed);
    // From control coordinates to text coordinates: the content offset comes off and the
    // scrolled-away part is added back.
    const float local = x - content_rect().position.x + scroll_x_;
    size_t best = placed.size();
    for (size_t i = 0; i < placed.size(); ++i) {
        const float right = i + 1 < placed.size() ? placed[i + 1].x : total;
        // The caret goes to the nearer side of a glyph: for one spanning 20 to 30, a click at 24
        // lands before it and one at 26 after it. A click past the last midpoint keeps the end
        // position.
        if (local < (placed[i].x + right) * 0.5f) {
            best = i;
            break;
        }
    }
    caret_ = best;
    blink_ = 0;
}

// Returns true for events the field takes. Text and keys are taken even when it is not editable;
// only the changes are held back.
bool LineEdit::gui_input(const InputEvent& ev, glm::vec2 local) {
    switch (ev.type) {
        case InputType::MouseButton:
            if (ev.button != MouseButton::Left) return false;
            if (ev.pressed) {
                // Focus comes before placing the caret because content_rect() depends on the
                // focused style.
                grab_focus();
                caret_from_x(local.x);
            }
            return true;
        case InputType::TouchPress:
            grab_focus();
            caret_from_x(local.x);
            return true;
        case InputType::TouchRelease:
        case InputType::TouchDrag:
        case InputType::MouseMotion:
            return false;
        case InputType::Text:
            if (editable) insert_text(ev.text);
            return true;
        case InputType::Key: {
            // Escape is left to others, on press and release alike, while other key releases are
            // taken without effect.
            if (ev.key == SDL_SCANCODE_ESCAPE) return false;
            if (!ev.pressed) return true;
            const size_t len = utf8_length(text_);
            switch (ev.key) {
                case SDL_SCANCODE_RETURN:
                case SDL_SCANCODE_KP_ENTER:
                    if (!ev.echo) {
                        // A handler may well clear or replace the field's text, so the signal
                        // carries a copy. Key repeat does not submit again.
                        const std::string submitted = text_;
                        text_submitted.emit(submitted);
                    }
                    break;
                case SDL_SCANCODE_BACKSPACE:
                    if (editable && caret_ > 0) {
                        // The bytes between two neighbouring caret positions are one code point,
                        // so a two-byte letter goes as a whole. The caret steps back before
                        // changed() reports the edit.
                        const size_t a = utf8_offset(text_, caret_ - 1),
                                     b = utf8_offset(text_, caret_);
                        text_.erase(a, b - a);
                        --caret_;
                        changed();
                    }
                    break;
                case SDL_SCANCODE_DELETE:
                    if (editable && caret_ < len) {
                        const size_t a = utf8_offset(text_, caret_),
                                     b = utf8_offset(text_, caret_ + 1);
                        text_.erase(a, b - a);
                        changed();
                    }
                    break;
                case SDL_SCANCODE_LEFT:
                    caret_ = caret_ > 0 ? caret_ - 1 : 0;
                    break;
                case SDL_SCANCODE_RIGHT:
                    caret_ = std::min(caret_ + 1, len);
                    break;
                case SDL_SCANCODE_HOME:
                    caret_ = 0;
                    break;
                case SDL_SCANCODE_END:
                    caret_ = len;
                    break;
                default:
                    break;
            }
            // Restarts the blink on any key press, so the caret stays visible while it is being
            // moved.
            blink_ = 0;
            return true;
        }
        default:
            return false;
    }
}

void LineEdit::draw(Canvas& canvas) {
    const Rect2 r({0, 0}, size());
    if (const StyleBox* s = current_style()) s->draw(canvas, r);
    FontRef f = used_font();
    if (!f) return;
    const Rect2 cr = content_rect();
    const FontMetrics m = f->metrics(font_size);
    // Centres the line in the content: with height 30, line height 20 and ascent 15, the baseline
    // lies 5 + 15 = 20 below the content top.
    const float baseline = cr.position.y + (cr.size.y - m.line_height) * 0.5f + m.ascent;
    // Keep the caret inside the visible part.
    const float caret_x =
        f->text_width(std::string_view(text_).substr(0, utf8_offset(text_, caret_)), font_size);
    // Two pixels are kept for the caret at the right edge. In a width of 100, a caret at 150
    // scrolls to 52 and shows at 98; moving it back to 30 then scrolls to 30, placing it at the
    // left edge.
    if (caret_x - scroll_x_ > cr.size.x - 2) scroll_x_ = caret_x - cr.size.x + 2;
    if (caret_x - scroll_x_ < 0) scroll_x_ = caret_x;
    if (scroll_x_ < 0) scroll_x_ = 0;
    canvas.push_clip(cr.grown(1));
    if (text_.empty()) {
        if (!placeholder.empty())
            canvas.draw_text({cr.position.x, baseline}, placeholder,
                             {f, font_size, placeholder_color});
    } else {
        canvas.draw_text({cr.position.x - scroll_x_, baseline}, text_, {f, font_size, font_color});
    }
    // Visible for the first 0.6 of each blink period, so setting blink_ to 0 shows the caret at
    // once.
    if (has_focus() && std::fmod(blink_, 1.0) < 0.6) {
        const float x = cr.position.x + caret_x - scroll_x_;
        canvas.draw_rect(Rect2(x, baseline - m.ascent, 1.5f, m.ascent + m.descent), caret_color);
    }
    canvas.pop_clip();
}

}  // namespace vel
