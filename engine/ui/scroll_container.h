#pragma once
// ScrollContainer: shows part of its first visible child control (the content), clipped to
// its rectangle. The wheel scrolls it; a finger dragged on it scrolls it, also when the finger
// went down on a button inside (past a few pixels the scroll takes the drag over and the
// button's press is cancelled). Horizontal scrolling can be turned off, for the usual vertical
// list whose content takes the area's width. A finger lifted while moving lets the list glide
// on and slow down (process(dt) drives it). A finger lifted while moving lets the list glide
// on and slow down (process(dt) drives it).
#include <glm/geometric.hpp>

#include "engine/ui/containers.h"

namespace vel {

class ScrollContainer : public Container {
  public:
    explicit ScrollContainer(std::string name = {});

    bool horizontal_enabled = true;
    bool vertical_enabled = true;
    float wheel_step = 48;      // pixels per wheel notch
    float drag_threshold = 10;  // pixels before a drag over a child becomes a scroll
    bool show_scrollbar = true;
    Color scrollbar_color{1, 1, 1, 0.35f};

    glm::vec2 scroll() const { return scroll_; }
    void set_scroll(glm::vec2 s);
    glm::vec2 max_scroll() const;
    Control* content() const;

    glm::vec2 get_minimum_size() const override;
    void layout_children() override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, glm::vec2 local) override;
    bool steal_drag(const InputEvent& ev, glm::vec2 moved) override;
    void process(double dt) override;
    bool is_gliding() const { return glm::length(velocity_) > 0; }

  private:
    void apply_scroll();
    glm::vec2 scroll_{0};
    bool dragging_ = false;
    glm::vec2 frame_drag_{0};  // finger movement since the last frame
    glm::vec2 velocity_{0};    // pixels per second, while dragging or gliding
};

}  // namespace vel
