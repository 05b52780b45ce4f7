/*
 * Breaks text into lines and draws them aligned in the control's rectangle. lines() wraps through
 * the font and keeps the result in wrap_; the minimum size and the drawing both take their lines
 * from it, so they agree on the breaks. Without a font the label measures zero and draws nothing.
 */
#include "engine/ui/label.h"

namespace vel {

Label::Label(std::string text, std::string name)
    : Control(std::move(name)), text_(std::move(text)) {
    mouse_filter = MouseFilter::Ignore;
}

FontRef Label::used_font() const {
    return font ? font : inherited_font();
}

std::vector<std::string> Label::lines() const {
    FontRef f = used_font();
    if (!f) return {};
    // At least 1, because wrap() takes a width of 0 as no limit.
    const float width = autowrap ? std::max(size().x - 2.0f * float(outline_size), 1.0f) : 0.0f;
    // The cache starts with width -1, which the line above cannot produce, so the first call
    // always wraps.
    if (wrap_.font != f.get() || wrap_.size != font_size || wrap_.width != width ||
        wrap_.text != text_) {
        wrap_.lines = f->wrap(text_, font_size, width);
        wrap_.font = f.get();
        wrap_.size = font_size;
        wrap_.width = width;
        wrap_.text = text_;
    }
    return wrap_.lines;
}

glm::vec2 Label::get_minimum_size() const {
    FontRef f = used_font();
    if (!f) return {0, 0};
    const FontMetrics m = f->metrics(font_size);
    const auto ls = lines();
    // A label without lines still asks for the height of one.
    const size_t n = std::max<size_t>(ls.size(), 1);
    float w = 0;
    for (const auto& l : ls)
        w = std::max(w, f->text_width(l, font_size));
    const float pad = 2.0f * outline_size;
    const float h = float(n) * m.line_height + float(n - 1) * line_spacing + pad;
    return {autowrap || clip_text ? 0.0f : w + pad, clip_text ? 0.0f : h};
}

void Label::draw(Canvas& canvas) {
    FontRef f = used_font();
    if (!f || text_.empty()) return;
    const FontMetrics m = f->metrics(font_size);
    const auto ls = lines();
    const float step = m.line_height + line_spacing;
    // Spacing lies only between lines: two lines of 20 with spacing 4 make 44, which centres at y
    // = 28 in a height of 100.
    const float total = float(ls.size()) * m.line_height + float(ls.size() - 1) * line_spacing;
    const glm::vec2 s = size();
    float y = v_align == VAlign::Top      ? float(outline_size)
              : v_align == VAlign::Center ? (s.y - total) * 0.5f
                                          : s.y - total - float(outline_size);
    if (clip_text) canvas.push_clip({{0, 0}, s});
    const TextStyle st{f, font_size, font_color, outline_size, outline_color};
    for (const auto& line : ls) {
        const float w = f->text_width(line, font_size);
        const float x = h_align == HAlign::Left     ? float(outline_size)
                        : h_align == HAlign::Center ? (s.x - w) * 0.5f
                                                    : s.x - w - float(outline_size);
        canvas.draw_text({x, y + m.ascent}, line, st);
        y += step;
    }
    if (clip_text) canvas.pop_clip();
}

}  // namespace vel
