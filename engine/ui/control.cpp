/*
 * Derives the rectangle of a control from its anchors and offsets, and answers questions about its
 * place in the tree, its visibility, hover and keyboard focus. Layout runs from the top down:
 * layout_recursive lets a control place its child controls and only then descends, so a parent's
 * size is settled before its children's own layout reads it. Layout results pass through
 * set_layout_rect, which filters out unchanged rectangles and reports the others. Focus is a
 * single pointer shared by all controls, so hiding, leaving the tree and destruction each have to
 * clear it.
 */
#include "engine/ui/control.h"

#include "engine/ui/canvas_layer.h"

namespace vel {

namespace {
Control* g_focus = nullptr;  // one keyboard focus for the whole interface
}

// A control is handed to f but not entered, so f sees just the nearest controls of each branch.
// Going deeper is up to the caller, as layout_recursive does. A node queued for deletion is
// skipped together with its subtree.
void for_each_control_below(const Node* n, const std::function<void(Control&)>& f) {
    for (size_t i = 0; i < n->child_count(); ++i) {
        Node* c = n->child(i);
        if (!c || c->is_queued_for_deletion() || dynamic_cast<CanvasLayer*>(c)) continue;
        if (auto* ctl = dynamic_cast<Control*>(c))
            f(*ctl);
        else
            for_each_control_below(c, f);
    }
}

Control::Control(std::string name) : Node(std::move(name)) {}

Control::~Control() {
    // Clears the pointer directly instead of calling release_focus, so no focus_exited is emitted
    // from an object being destroyed.
    if (g_focus == this) g_focus = nullptr;
    CanvasLayer::forget_control(this);
}

void Control::_exit_tree() {
    release_focus();
    CanvasLayer::forget_control(this);
}

void Control::set_anchors(float l, float t, float r, float b) {
    anchor_[0] = l, anchor_[1] = t, anchor_[2] = r, anchor_[3] = b;
}
void Control::set_offsets(float l, float t, float r, float b) {
    offset_[0] = l, offset_[1] = t, offset_[2] = r, offset_[3] = b;
}

void Control::set_anchors_and_offsets_preset(LayoutPreset p, float m) {
    // anchors (l, t, r, b) per preset
    static constexpr float A[16][4] = {
        {0, 0, 0, 0},         {1, 0, 1, 0},     {0, 1, 0, 1},     {1, 1, 1, 1},
        {0, .5f, 0, .5f},     {.5f, 0, .5f, 0}, {1, .5f, 1, .5f}, {.5f, 1, .5f, 1},
        {.5f, .5f, .5f, .5f}, {0, 0, 0, 1},     {0, 0, 1, 0},     {1, 0, 1, 1},
        {0, 1, 1, 1},         {0, .5f, 1, .5f}, {.5f, 0, .5f, 1}, {0, 0, 1, 1},
    };
    // The enum value is the row number, so the order of LayoutPreset and the rows of A must change
    // together.
    const float* a = A[int(p)];
    set_anchors(a[0], a[1], a[2], a[3]);
    const glm::vec2 s = glm::max(rect_.size, combined_minimum_size());
    // lo and hi index the two opposite edges of one axis. With margin 10 and size 100, an anchor
    // of 1 gives offsets -110 and -10. An anchor of 0.5 gives -50 and 50, and the margin is not
    // used.
    auto axis = [&](int lo, int hi, float size) {
        if (a[lo] != a[hi]) {  // stretched: margins from both edges
            offset_[lo] = m;
            offset_[hi] = -m;
        } else if (a[lo] == 0) {
            offset_[lo] = m, offset_[hi] = m + size;
        } else if (a[lo] == 1) {
            offset_[lo] = -m - size, offset_[hi] = -m;
        } else {
            offset_[lo] = -size * 0.5f, offset_[hi] = size * 0.5f;
        }
    };
    axis(0, 2, s.x);
    axis(1, 3, s.y);
}

glm::vec2 Control::parent_size() const {
    if (Control* p = parent_control()) return p->size();
    if (CanvasLayer* l = canvas_layer()) return l->layout_size();
    return {0, 0};
}

// Both edges are recomputed from the current size, so the control moves without stretching. With a
// parent 800 wide, both horizontal anchors at 1, p.x 700 and width 100, the offsets become -100
// and 0.
void Control::set_position(glm::vec2 p) {
    const glm::vec2 ps = parent_size(), s = rect_.size;
    offset_[0] = p.x - anchor_[0] * ps.x;
    offset_[2] = p.x + s.x - anchor_[2] * ps.x;
    offset_[1] = p.y - anchor_[1] * ps.y;
    offset_[3] = p.y + s.y - anchor_[3] * ps.y;
    rect_.position = p;
}

// Only the right and bottom offsets change, so the top left corner stays put. It reads
// rect_.position, which is why set_rect moves first and resizes second.
void Control::set_size(glm::vec2 s) {
    const glm::vec2 ps = parent_size();
    offset_[2] = rect_.position.x + s.x - anchor_[2] * ps.x;
    offset_[3] = rect_.position.y + s.y - anchor_[3] * ps.y;
    set_layout_rect({rect_.position, s});
}

Affine2 Control::global_transform() const {
    const Affine2 local =
        Affine2::translation(rect_.position) * Affine2::scaling(scale, pivot_offset);
    if (Control* p = parent_control()) return p->global_transform() * local;
    if (CanvasLayer* l = canvas_layer()) return l->transform() * local;
    return local;
}

void Control::set_visible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    if (!v) {
        // The focused control may be a descendant, so the walk goes up from it to see whether this
        // control is on its chain.
        for (Control* f = g_focus; f; f = f->parent_control())
            if (f == this) {
                g_focus->release_focus();
                break;
            }
        if (hovered_) set_hovered(false);
    }
    visibility_changed.emit();
}

// A control outside a layer counts as visible if its chain of controls is.
bool Control::is_visible_in_tree() const {
    for (const Control* c = this; c; c = c->parent_control())
        if (!c->visible_) return false;
    CanvasLayer* l = canvas_layer();
    return !l || l->is_visible();
}

void Control::grab_focus() {
    if (focus_mode == FocusMode::None || g_focus == this) return;
    Control* old = g_focus;
    // The owner changes before either signal goes out, so handlers of both already see the new one
    // through focus_owner().
    g_focus = this;
    if (old) old->focus_exited.emit();
    focus_entered.emit();
}

void Control::release_focus() {
    if (g_focus != this) return;
    g_focus = nullptr;
    focus_exited.emit();
}

Control* Control::focus_owner() {
    return g_focus;
}

FontRef Control::inherited_font() const {
    for (const Control* c = this; c; c = c->parent_control())
        if (c->theme_font) return c->theme_font;
    return Font::default_font();
}

Control* Control::parent_control() const {
    for (Node* p = parent(); p; p = p->parent()) {
        // Stopping at a layer makes a control directly below it top level, even if that layer
        // itself sits under another control.
        if (dynamic_cast<CanvasLayer*>(p)) return nullptr;
        if (auto* c = dynamic_cast<Control*>(p)) return c;
    }
    return nullptr;
}

CanvasLayer* Control::canvas_layer() const {
    for (Node* p = parent(); p; p = p->parent())
        if (auto* l = dynamic_cast<CanvasLayer*>(p)) return l;
    return nullptr;
}

void Control::set_hovered(bool on) {
    if (on == hovered_) return;
    hovered_ = on;
    if (on)
        mouse_entered.emit();
    else
        mouse_exited.emit();
}

// With a parent 400 wide, anchors 0 and 1 and offsets 10 and -10, the edges are 10 and 390 and the
// width is 380.
Rect2 anchored_rect(const Control& c, glm::vec2 ps) {
    const float l = c.anchor(SIDE_LEFT) * ps.x + c.offset(SIDE_LEFT);
    const float t = c.anchor(SIDE_TOP) * ps.y + c.offset(SIDE_TOP);
    const float r = c.anchor(SIDE_RIGHT) * ps.x + c.offset(SIDE_RIGHT);
    const float b = c.anchor(SIDE_BOTTOM) * ps.y + c.offset(SIDE_BOTTOM);
    // Too small for its content: grow towards the right and the bottom.
    return {{l, t}, glm::max(glm::vec2(r - l, b - t), c.combined_minimum_size())};
}

void Control::layout_children() {
    for_each_child_control([&](Control& c) { c.set_layout_rect(anchored_rect(c, rect_.size)); });
}

void Control::layout_recursive() {
    layout_children();
    for_each_child_control([](Control& c) { c.layout_recursive(); });
}

void Control::set_layout_rect(const Rect2& r) {
    if (r == rect_) return;
    const bool size_changed = r.size != rect_.size;
    // Stored before the notifications so that resized handlers read the new size. A pure move is
    // noted to the layer but does not emit resized.
    rect_ = r;
    CanvasLayer::note_layout_change();
    if (size_changed) resized.emit();
}

// Without SIZE_FILL the child gets its minimum size and the flags distribute the slack: 100
// available and a minimum of 40 leave 60, so centring shifts it by 30 and SHRINK_END by 60.
// SIZE_EXPAND is not looked at here.
void Control::fit_child_in_rect(Control& child, Rect2 r) const {
    const glm::vec2 min = child.combined_minimum_size();
    auto axis = [](uint8_t flags, float pos, float avail, float min_size, float& out_pos,
                   float& out_size) {
        out_size = (flags & SIZE_FILL) ? std::max(avail, min_size) : min_size;
        float slack = avail - out_size;
        out_pos = pos + ((flags & SIZE_SHRINK_CENTER) ? slack * 0.5f
                         : (flags & SIZE_SHRINK_END)  ? slack
                                                      : 0.0f);
        // FILL overrides the shrink flags. When the minimum exceeds the available space the slack
        // is negative, and a shrink flag set as well would otherwise pull the child ahead of its
        // cell.
        if (flags & SIZE_FILL) out_pos = pos;
    };
    Rect2 out;
    axis(child.h_size_flags, r.position.x, r.size.x, min.x, out.position.x, out.size.x);
    axis(child.v_size_flags, r.position.y, r.size.y, min.y, out.position.y, out.size.y);
    child.set_layout_rect(out);
}

}  // namespace vel
