/*
 * Keeps one offset, scroll_, and shows it by placing the content at minus that offset. The wheel,
 * finger drags and the glide all change it through set_scroll, which clamps it before moving the
 * content. A touch press or steal_drag opens a drag; process then turns the finger movement
 * gathered by gui_input into a speed, and after the release it spends that speed as a glide.
 */
#include "engine/ui/scroll_container.h"

#include "engine/ui/style_box.h"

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

// A scrolling axis asks for no room, so the container may be smaller than its content. A disabled
// axis passes the content's minimum on, since scrolling could not reveal what is cut off there.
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
    // Only the placement is rounded to whole pixels; scroll_ keeps its fraction, so slow movement
    // still adds up.
    if (Control* c = content()) c->set_layout_rect({-glm::round(scroll_), c->size()});
}

void ScrollContainer::layout_children() {
    Control* c = content();
    if (!c) return;
    const glm::vec2 m = c->combined_minimum_size();
    glm::vec2 s = size();
    if (horizontal_enabled) s.x = std::max(s.x, m.x);
    if (vertical_enabled) s.y = std::max(s.y, m.y);
    // Has to come before set_scroll, whose limit is worked out from the content's size.
    c->set_layout_rect({-glm::round(scroll_), s});
    set_scroll(scroll_);  // the content may have shrunk
}

void ScrollContainer::draw(Canvas& canvas) {
    Control* c = content();
    const glm::vec2 ms = max_scroll();
    if (!show_scrollbar || !c || ms.y <= 0) return;
    // A thin rounded grabber along the right edge, as long as the visible share.
    const float view = size().y, total = c->size().y, w = 4;
    // A 300 pixel view of 1000 pixel content gives a 90 pixel bar; at scroll 350 of 700 its top is
    // at (300 - 90) * 0.5 = 105.
    const float bar = std::max(view * view / total, 24.0f);
    StyleBoxFlat grabber;
    grabber.bg_color = scrollbar_color;
    grabber.set_corner_radius_all(w * 0.5f);
    grabber.draw(canvas, Rect2(size().x - w - 2, (view - bar) * (scroll_.y / ms.y), w, bar));
}

bool ScrollContainer::gui_input(const InputEvent& ev, glm::vec2 /*local*/) {
    switch (ev.type) {
        case InputType::MouseWheel: {
            const glm::vec2 before = scroll_;
            glm::vec2 d(-ev.wheel.x, -ev.wheel.y);
            // With nothing to scroll vertically, the vertical wheel moves the content sideways.
            if (!vertical_enabled || max_scroll().y <= 0) d = {d.y + d.x, 0};
            set_scroll(scroll_ + d * wheel_step);
            return scroll_ != before || max_scroll() != glm::vec2(0);
        }
        case InputType::TouchPress:
            dragging_ = true;
            // Clearing the speed also stops a glide that is still running.
            velocity_ = frame_drag_ = {0, 0};
            return true;
        case InputType::TouchDrag:
            if (!dragging_) return false;
            set_scroll(scroll_ - ev.relative);
            frame_drag_ -= ev.relative;
            return true;
        case InputType::TouchRelease:
            dragging_ = false;
            if (glm::length(velocity_) < 60) velocity_ = {0, 0};
            return true;
        default:
            return false;
    }
}

void ScrollContainer::process(double dt) {
    if (dt <= 0) return;
    // From rest, a steady 500 pixels per second reads as 250, then 375. A finger held still halves
    // the speed each frame, so lifting it after a pause starts no glide.
    if (dragging_) {
        // Smoothed finger speed, so one uneven frame does not decide the glide.
        velocity_ = velocity_ * 0.5f + frame_drag_ / float(dt) * 0.5f;
        frame_drag_ = {0, 0};
        return;
    }
    if (!is_gliding()) return;
    const glm::vec2 before = scroll_;
    set_scroll(scroll_ + velocity_ * float(dt));
    // The exponential makes the slowdown independent of frame rate: two steps of 0.01 s brake as
    // much as one of 0.02 s.
    velocity_ *= std::exp(-4.0f * float(dt));
    // Stops when slow or against an end.
    if (glm::length(velocity_) < 20 || scroll_ == before) velocity_ = {0, 0};
}

bool ScrollContainer::steal_drag(const InputEvent& ev, glm::vec2 moved) {
    if (ev.type != InputType::TouchDrag) return false;
    const glm::vec2 ms = max_scroll();
    // An axis counts only if it has hidden content, so a sideways swipe over a vertical list stays
    // with the child.
    const bool can_y = vertical_enabled && ms.y > 0, can_x = horizontal_enabled && ms.x > 0;
    if (!((can_y && std::fabs(moved.y) > drag_threshold) ||
          (can_x && std::fabs(moved.x) > drag_threshold)))
        return false;
    // The press went to the child, so the drag is opened here; otherwise gui_input would refuse
    // the TouchDrag events that follow.
    dragging_ = true;
    velocity_ = frame_drag_ = {0, 0};
    return true;
}

}  // namespace vel
