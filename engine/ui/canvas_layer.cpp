/*
 * Lays out, draws and routes input for trees of controls. draw_canvas_layers gathers the layers of
 * a scene, sorts them by layer number and, for each visible one, runs layout before draw so that
 * drawing sees settled rectangles. Events enter through layer_input and route, which visit
 * controls in reverse drawing order, so what was painted last is asked first. Hover and captures
 * are bare control pointers, and a process-wide list of layers lets forget_control clear them
 * everywhere.
 */
#include "engine/ui/canvas_layer.h"

#include <algorithm>
#include <utility>

namespace vel {

namespace {

// Non-owning list of every constructed layer, in a tree or not, which is why users of it compare
// tree(). Being a function-local static, it is ready even for a layer built during static
// initialization.
std::vector<CanvasLayer*>& all_layers() {
    static std::vector<CanvasLayer*> layers;
    return layers;
}

bool is_touch(InputType t) {
    return t == InputType::TouchPress || t == InputType::TouchRelease || t == InputType::TouchDrag;
}

// Children are drawn after their parent, inside its transform, clip, material and modulate.
// self_modulate is popped before them, so it tints only the control's own drawing. Pops must
// mirror the pushes in reverse. Zero alpha skips the whole subtree here, but collect tests
// visibility alone, so such a control can still be hit.
void draw_control(Control& c, Canvas& canvas) {
    if (!c.is_visible() || c.modulate.a <= 0) return;
    canvas.push_transform(Affine2::translation(c.position()) *
                          Affine2::scaling(c.scale, c.pivot_offset));
    canvas.push_modulate(c.modulate);
    if (c.material) canvas.push_material(c.material);
    if (c.clip_contents) canvas.push_clip({{0, 0}, c.size()});
    canvas.push_modulate(c.self_modulate);
    c.draw(canvas);
    canvas.pop_modulate();
    c.for_each_child_control([&](Control& child) { draw_control(child, canvas); });
    if (c.clip_contents) canvas.pop_clip();
    if (c.material) canvas.pop_material();
    canvas.pop_modulate();
    canvas.pop_transform();
}

}  // namespace

CanvasLayer::CanvasLayer(int layer, std::string name) : Node(std::move(name)), layer_(layer) {
    all_layers().push_back(this);
}

CanvasLayer::~CanvasLayer() {
    // registered_ is cleared by _exit_tree, so a layer that has already left its tree is not
    // removed twice.
    if (registered_ && tree()) tree()->remove_input_layer(this);
    std::erase(all_layers(), this);
}

void CanvasLayer::_enter_tree() {
    tree()->add_input_layer(this);
    registered_ = true;
}

void CanvasLayer::_exit_tree() {
    tree()->remove_input_layer(this);
    registered_ = false;
    captures_.clear();
    hovered_ = nullptr;
}

void CanvasLayer::set_visible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    if (v) return;
    // visible_ is already false and the map already emptied when the callbacks run. A handler that
    // comes back here returns early, and one that reaches forget_control cannot invalidate this
    // loop.
    auto held = std::exchange(captures_, {});
    for (auto& [id, cap] : held)
        cap.control->pointer_cancelled();
    if (Control* h = std::exchange(hovered_, nullptr)) h->set_hovered(false);
}

// A control that is going away has to pass through here, or a layer would keep a dangling pointer.
// Several fingers may hold the same control, so every matching capture is erased.
void CanvasLayer::forget_control(Control* c) {
    for (CanvasLayer* l : all_layers()) {
        if (l->hovered_ == c) l->hovered_ = nullptr;
        std::erase_if(l->captures_, [c](const auto& kv) { return kv.second.control == c; });
    }
}

void CanvasLayer::layout(glm::vec2 viewport_size) {
    viewport_ = viewport_size;
    // Controls are laid out in unscaled units: a 1920x1080 viewport at content scale 1.5 gives
    // 1280x720.
    const glm::vec2 ls = layout_size();
    // A wrapped label's height follows its width, which the first pass settles: repeat while
    // anything moved (bounded).
    for (int pass = 0; pass < 4; ++pass) {
        // The serial is shared by all layers and grows with each noted layout change. A pass that
        // leaves it untouched proves the layout has settled, so a simple change costs one pass to
        // move things and one to confirm.
        const uint64_t before = layout_serial_;
        for_each_control_below(this, [&](Control& c) {
            c.set_layout_rect(anchored_rect(c, ls));
            c.layout_recursive();
        });
        if (layout_serial_ == before) break;
    }
}

void CanvasLayer::draw(DrawList2D& out) {
    if (!visible_) return;
    Canvas canvas(out);
    canvas.push_transform(transform());
    for_each_control_below(this, [&](Control& c) { draw_control(c, canvas); });
    // Comes after the controls so the tooltip lies on top. Visibility is checked again because the
    // hovered control may have been hidden since the last mouse motion.
    if (hovered_ && !hovered_->tooltip_text.empty() && hover_time_ >= tooltip_delay &&
        hovered_->is_visible_in_tree()) {
        FontRef font = tooltip_font ? tooltip_font : Font::default_font();
        if (font) {
            const int size = 14;
            const glm::vec2 ts = font->text_size(hovered_->tooltip_text, size);
            // The mouse is kept in window pixels but the canvas is scaled, so the point goes back
            // to layout units. At scale 2 a mouse at (200, 100) becomes (100, 50) and the box
            // starts at (112, 68).
            const glm::vec2 at = transform().apply_inverse(mouse_pos_) + glm::vec2(12, 18);
            StyleBoxFlat box;
            box.bg_color = Color(0.06f, 0.07f, 0.09f, 0.92f);
            box.set_corner_radius_all(6);
            // The extra 16 by 8 is a padding of 8 at each side and 4 above and below, matched by
            // the text offset below.
            box.draw(canvas, Rect2(at, ts + glm::vec2(16, 8)));
            TextStyle st{font, size, COLOR_WHITE};
            const auto lines = font->wrap(hovered_->tooltip_text, size, 0);
            const FontMetrics m = font->metrics(size);
            // draw_text wants a baseline, so the ascent is added to the top of the first line.
            for (size_t i = 0; i < lines.size(); ++i)
                canvas.draw_text(at + glm::vec2(8, 4 + m.ascent + m.line_height * float(i)),
                                 lines[i], st);
        }
    }
}

void CanvasLayer::process(double dt) {
    if (hovered_) hover_time_ += dt;
}

// Appends the hits of a subtree, topmost first: the last child's subtree, then earlier ones, then
// the control itself. A parent A with overlapping children B and C yields C, B, A. Children
// outside their parent's rectangle can still be hit unless the parent clips.
void CanvasLayer::collect(Control& c, glm::vec2 p, std::vector<Control*>& out) const {
    if (!c.is_visible()) return;
    const glm::vec2 local = c.to_local(p);
    const bool inside = Rect2({0, 0}, c.size()).contains(local);
    if (c.clip_contents && !inside) return;
    std::vector<Control*> kids;
    c.for_each_child_control([&](Control& k) { kids.push_back(&k); });
    for (size_t i = kids.size(); i-- > 0;)
        collect(*kids[i], p, out);
    if (inside) out.push_back(&c);
}

std::vector<Control*> CanvasLayer::controls_at(glm::vec2 point) const {
    std::vector<Control*> top, out;
    for_each_control_below(this, [&](Control& c) { top.push_back(&c); });
    for (size_t i = top.size(); i-- > 0;)
        collect(*top[i], point, out);
    return out;
}

void CanvasLayer::update_hover(glm::vec2 p) {
    // Stored before the early return, so the tooltip follows the mouse within one control while
    // its delay keeps running.
    mouse_pos_ = p;
    Control* top = nullptr;
    for (Control* c : controls_at(p))
        if (c->mouse_filter != MouseFilter::Ignore) {
            top = c;
            break;
        }
    if (top == hovered_) return;
    // State is switched before the callbacks, so a handler that asks for hovered() already sees
    // the new control.
    Control* old = hovered_;
    hovered_ = top;
    hover_time_ = 0;
    if (old) old->set_hovered(false);
    if (top) top->set_hovered(true);
}

bool CanvasLayer::layer_input(const InputEvent& ev) {
    const bool taken = route(ev);
    // The pointer is over this layer now: nothing below it is hovered any more.
    if (taken && ev.type == InputType::MouseMotion && !ev.from_touch)
        for (CanvasLayer* l : all_layers())
            if (l != this && l->tree() == tree() && l->layer_ < layer_ && l->hovered_) {
                Control* old = l->hovered_;
                l->hovered_ = nullptr;
                old->set_hovered(false);
            }
    return taken;
}

// Tries three routes in turn: keys and text to the focused control, drags and releases to the
// control that captured the pointer, and the rest to the controls under the point. True means the
// event is used up.
bool CanvasLayer::route(const InputEvent& ev) {
    if (!visible_) return false;
    if (ev.type == InputType::Key || ev.type == InputType::Text) {
        Control* f = Control::focus_owner();
        if (!f || f->canvas_layer() != this || !f->is_visible_in_tree()) return false;
        return f->gui_input(ev, {});
    }
    // All mouse buttons share id -1, so the mouse has a single capture and the release of any
    // button ends it.
    const int pid = is_touch(ev.type) ? ev.finger : -1;
    const bool press =
        (ev.type == InputType::MouseButton && ev.pressed) || ev.type == InputType::TouchPress;
    const bool release =
        (ev.type == InputType::MouseButton && !ev.pressed) || ev.type == InputType::TouchRelease;
    const bool drag = ev.type == InputType::MouseMotion || ev.type == InputType::TouchDrag;
    if (ev.type == InputType::MouseMotion && !ev.from_touch) update_hover(ev.position);

    // A captured pointer stays with its control even when it moves outside the control's
    // rectangle.
    if (auto it = captures_.find(pid); it != captures_.end() && (drag || release)) {
        Control* c = it->second.control;
        if (drag) {
            // Measured from the press, not from the previous event, so an ancestor can compare it
            // with a drag threshold. The nearest ancestor is asked first; a thief takes over the
            // capture with the same press point and receives this very event.
            const glm::vec2 moved = ev.position - it->second.press_pos;
            for (Control* a = c->parent_control(); a; a = a->parent_control())
                if (a->steal_drag(ev, moved)) {
                    c->pointer_cancelled();
                    it->second.control = c = a;
                    break;
                }
        }
        // Erased before the handler runs, so the pointer is already free there. From here on the
        // iterator may be dead and only c is used.
        if (release) captures_.erase(pid);
        c->gui_input(ev, c->to_local(ev.position));
        return true;
    }
    // Focus is dropped before the hit test, so that the control accepting this press can take it
    // afterwards.
    if (press) {
        Control* f = Control::focus_owner();
        if (f && f->canvas_layer() == this && !f->global_rect().contains(ev.position))
            f->release_focus();
    }
    // A wheel turn that a stopping control does not use goes on to its ancestors only (the
    // scroll area around a button), never to the controls beside or below it.
    const bool wheel = ev.type == InputType::MouseWheel;
    // Set when a Stop control declines a wheel turn. With an unresponsive button inside a scroll
    // area, siblings under the button are skipped and the scroll area is asked next.
    Control* stopped = nullptr;
    auto is_ancestor = [](Control* a, Control* c) {
        for (Control* p = c->parent_control(); p; p = p->parent_control())
            if (p == a) return true;
        return false;
    };
    for (Control* c : controls_at(ev.position)) {
        const MouseFilter filter = c->mouse_filter;
        if (filter == MouseFilter::Ignore) continue;
        if (stopped && !is_ancestor(c, stopped)) continue;
        // Such a control refuses mouse events that stem from touch, yet its Stop filter still
        // shields what lies below.
        if (ev.from_touch && c->ignore_touch_mouse) {
            if (filter == MouseFilter::Stop) return true;
            continue;
        }
        if (c->gui_input(ev, c->to_local(ev.position))) {
            if (press) {
                captures_[pid] = {c, ev.position};
                if (c->focus_mode != FocusMode::None) c->grab_focus();
            }
            return true;
        }
        if (filter == MouseFilter::Stop) {
            // Stop uses up the event even though the control declined it, but no capture is made.
            if (!wheel) return true;
            stopped = c;
        }
    }
    // A wheel turn that met a Stop control counts as taken even if no ancestor used it.
    return stopped != nullptr;
}

namespace {
// Walks in tree order and also descends into layers, so a nested layer becomes an entry of its
// own. A node queued for deletion hides its whole subtree.
void find_layers(Node* n, std::vector<CanvasLayer*>& out) {
    if (n->is_queued_for_deletion()) return;
    if (auto* l = dynamic_cast<CanvasLayer*>(n)) out.push_back(l);
    for (size_t i = 0; i < n->child_count(); ++i)
        find_layers(n->child(i), out);
}

std::vector<CanvasLayer*> sorted_layers(Node* root) {
    std::vector<CanvasLayer*> layers;
    if (root) find_layers(root, layers);
    std::stable_sort(layers.begin(), layers.end(),
                     [](CanvasLayer* a, CanvasLayer* b) { return a->layer() < b->layer(); });
    return layers;
}
}  // namespace

void draw_canvas_layers(Node* root, glm::vec2 viewport, DrawList2D& out) {
    for (CanvasLayer* l : sorted_layers(root)) {
        if (!l->is_visible()) continue;
        l->layout(viewport);
        l->draw(out);
    }
}

void draw_canvas_layers(Node* root, glm::vec2 viewport, std::vector<LayerDrawList>& out) {
    out.clear();
    for (CanvasLayer* l : sorted_layers(root)) {
        if (!l->is_visible()) continue;
        l->layout(viewport);
        LayerDrawList d;
        d.layer = l->layer();
        // A bare pointer, valid only as long as the layer lives.
        d.source = l;
        l->draw(d.list);
        out.push_back(std::move(d));
    }
}

}  // namespace vel
