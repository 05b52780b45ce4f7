#include "engine/ui/scroll_container.h"

#include <algorithm>
#include <cmath>

namespace vel {

ScrollContainer::ScrollContainer(std::string name) : Container(std::move(name)) {
    clip_contents = true;
    mouse_filter = MouseFilter::Stop;
    ignore_touch_mouse = true;
}

Control* ScrollContainer::content() const {
    auto kids = visible_children();
    return kids.empty() ? nullptr : kids.front();
}

glm::vec2 ScrollContainer::get_minimum_size() const {
    Control* c = content();
    if (!c) return {0, 0};
    const glm::vec2 m = c->combined_minimum_size();
    return {horizontal_enabled ? 0.0f : m.x, vertical_enabled ? 0.0f : m.y};
}

glm::vec2 ScrollContainer::max_scroll() const {
    Control* c = content();
    if (!c) return {0, 0};
    return glm::max(c->size() - size(), glm::vec2(0));
}

void ScrollContainer::set_scroll(glm::vec2 s) {
    scroll_ = glm::clamp(s, glm::vec2(0), max_scroll());
    if (!horizontal_enabled) scroll_.x = 0;
    if (!vertical_enabled) scroll_.y = 0;
    apply_scroll();
}

void ScrollContainer::apply_scroll() {
    if (Control* c = content()) c->set_layout_rect({-glm::round(scroll_), c->size()});
}

void ScrollContainer::layout_children() {
    Control* c = content();
    if (!c) return;
    const glm::vec2 m = c->combined_minimum_size();
    glm::vec2 s = size();
    if (horizontal_enabled) s.x = std::max(s.x, m.x);
    if (vertical_enabled) s.y = std::max(s.y, m.y);
    c->set_layout_rect({-glm::round(scroll_), s});
    set_scroll(scroll_);  // the content may have shrunk
}

void ScrollContainer::draw(Canvas& canvas) {
    Control* c = content();
    if (!show_scrollbar || !c) return;
    const glm::vec2 ms = max_scroll();
    if (ms.y <= 0) return;
    const float view = size().y, total = c->size().y;
    const float bar_h = std::max(view * view / total, 24.0f);
    const float y = (view - bar_h) * (scroll_.y / ms.y);
    const float w = 4;
    canvas.fill_convex(
        [&] {
            std::vector<glm::vec2> pts;
            const float x0 = size().x - w - 2, x1 = size().x - 2, r = w * 0.5f;
            for (int i = 0; i <= 6; ++i) {
                float a = 3.14159265f + 3.14159265f * float(i) / 6;
                pts.push_back({x0 + r + std::cos(a) * r, y + r + std::sin(a) * r});
            }
            for (int i = 0; i <= 6; ++i) {
                float a = 3.14159265f * float(i) / 6;
                pts.push_back({x0 + r + std::cos(a) * r, y + bar_h - r + std::sin(a) * r});
            }
            (void)x1;
            return pts;
        }(),
        scrollbar_color, 1);
}

bool ScrollContainer::gui_input(const InputEvent& ev, glm::vec2 /*local*/) {
    switch (ev.type) {
        case InputType::MouseWheel: {
            const glm::vec2 before = scroll_;
            glm::vec2 d(-ev.wheel.x, -ev.wheel.y);
            if (!vertical_enabled || max_scroll().y <= 0) d = {d.y + d.x, 0};
            set_scroll(scroll_ + d * wheel_step);
            return scroll_ != before || max_scroll() != glm::vec2(0);
        }
        case InputType::TouchPress:
            dragging_ = true;
            return true;
        case InputType::TouchDrag:
            if (!dragging_) return false;
            set_scroll(scroll_ - ev.relative);
            return true;
        case InputType::TouchRelease:
            dragging_ = false;
            return true;
        default:
            return false;
    }
}

bool ScrollContainer::steal_drag(const InputEvent& ev, glm::vec2 moved) {
    if (ev.type != InputType::TouchDrag) return false;
    const glm::vec2 ms = max_scroll();
    const bool can_y = vertical_enabled && ms.y > 0, can_x = horizontal_enabled && ms.x > 0;
    if (!((can_y && std::fabs(moved.y) > drag_threshold) ||
          (can_x && std::fabs(moved.x) > drag_threshold)))
        return false;
    dragging_ = true;
    return true;
}

}  // namespace vel
