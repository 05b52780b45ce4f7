#pragma once
// Label: text in one font, size and colour, optionally outlined, wrapped at word boundaries,
// aligned inside its rectangle and clipped to it. Ignores the mouse by default.
#include "engine/ui/control.h"

namespace vel {

class Label : public Control {
  public:
    explicit Label(std::string text = {}, std::string name = {});

    void set_text(std::string t) { text_ = std::move(t); }
    const std::string& text() const { return text_; }

    FontRef font;  // nullptr: the default font
    int font_size = 16;
    Color font_color = COLOR_WHITE;
    int outline_size = 0;  // outline width in pixels around the glyphs
    Color outline_color{0, 0, 0, 1};
    HAlign h_align = HAlign::Left;
    VAlign v_align = VAlign::Top;
    bool autowrap = false;   // wrap at word boundaries to the width
    bool clip_text = false;  // draw nothing outside the rectangle; no minimum width
    float line_spacing = 0;  // extra pixels between lines

    FontRef used_font() const;
    // The lines as drawn at the current width.
    std::vector<std::string> lines() const;
    glm::vec2 get_minimum_size() const override;
    void draw(Canvas& canvas) override;

  private:
    std::string text_;
    // Wrapping is redone only when what it depends on changes.
    struct WrapCache {
        std::string text;
        const Font* font = nullptr;
        int size = 0;
        float width = -1;
        std::vector<std::string> lines;
    };
    mutable WrapCache wrap_;
};

}  // namespace vel
