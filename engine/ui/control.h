#pragma once
// Control: a Node with a rectangle laid out by anchors and offsets (or by its container),
// minimum sizes, size flags, a mouse filter, keyboard focus, inherited modulation, a scale
// about a pivot, a tooltip and visibility. Controls live under a CanvasLayer, which lays them
// out for a viewport size, draws them into a draw list and routes input to them.
//
// Input: gui_input() gets the events the layer routes here in local coordinates and returns
// true when it accepted the event. The mouse filter decides what happens otherwise: Stop ends
// the event here, Pass lets the next control below the pointer try, Ignore never receives
// pointer events (its children still do). A control that handles touches itself sets
// ignore_touch_mouse, so that the mouse events the platform synthesises from the same touch
// (from_touch) are consumed without effect instead of acting twice.
//
// Threads: main thread only, like the scene tree.
#include <functional>
#include <string>

#include "engine/core/node.h"
#include "engine/ui/canvas.h"

namespace vel {

class CanvasLayer;

enum class MouseFilter : uint8_t { Stop, Pass, Ignore };
enum class FocusMode : uint8_t { None, Click, All };
enum Side : uint8_t { SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM };
enum SizeFlags : uint8_t {
    SIZE_SHRINK_BEGIN = 0,
    SIZE_FILL = 1,
    SIZE_EXPAND = 2,
    SIZE_EXPAND_FILL = 3,
    SIZE_SHRINK_CENTER = 4,
    SIZE_SHRINK_END = 8,
};
enum class LayoutPreset : uint8_t {
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    CenterLeft,
    CenterTop,
    CenterRight,
    CenterBottom,
    Center,
    LeftWide,
    TopWide,
    RightWide,
    BottomWide,
    VCenterWide,
    HCenterWide,
    FullRect,
};

class Control : public Node {
  public:
    explicit Control(std::string name = {});
    ~Control() override;

    // --- placement (relative to the parent control, or the layer's viewport) ---
    void set_anchor(Side side, float value) { anchor_[side] = value; }
    float anchor(Side side) const { return anchor_[side]; }
    void set_offset(Side side, float value) { offset_[side] = value; }
    float offset(Side side) const { return offset_[side]; }
    void set_anchors(float l, float t, float r, float b);
    void set_offsets(float l, float t, float r, float b);
    // Anchors of the preset; offsets place the control at the preset's spot with its
    // current size (FullRect and the wide presets stretch, minus margin on the stretched sides).
    void set_anchors_and_offsets_preset(LayoutPreset preset, float margin = 0);
    // Moves or resizes by changing the offsets (anchors stay); applied at once.
    void set_position(glm::vec2 p);
    void set_size(glm::vec2 s);
    void set_rect(const Rect2& r) {
        set_position(r.position);
        set_size(r.size);
    }

    glm::vec2 position() const { return rect_.position; }
    glm::vec2 size() const { return rect_.size; }
    Rect2 rect() const { return rect_; }
    // Local to layer coordinates (includes every scale about a pivot up the chain).
    Affine2 global_transform() const;
    Rect2 global_rect() const { return global_transform().apply(Rect2({0, 0}, rect_.size)); }
    glm::vec2 to_local(glm::vec2 layer_point) const {
        return global_transform().apply_inverse(layer_point);
    }

    // --- sizing ---
    void set_custom_minimum_size(glm::vec2 s) { custom_min_ = s; }
    glm::vec2 custom_minimum_size() const { return custom_min_; }
    // The content's own minimum (text, children of a container); widgets override.
    virtual glm::vec2 get_minimum_size() const { return {0, 0}; }
    glm::vec2 combined_minimum_size() const { return glm::max(custom_min_, get_minimum_size()); }
    uint8_t h_size_flags = SIZE_FILL;
    uint8_t v_size_flags = SIZE_FILL;
    float stretch_ratio = 1;

    // --- appearance ---
    void set_visible(bool v);
    bool is_visible() const { return visible_; }
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    bool is_visible_in_tree() const;
    Color modulate = COLOR_WHITE;       // this control and its children
    Color self_modulate = COLOR_WHITE;  // this control only
    glm::vec2 scale{1};
    glm::vec2 pivot_offset{0};  // the point scaling happens about, local pixels
    bool clip_contents = false;
    std::string tooltip_text;
    // A screen shader drawing this control and its children (nullptr: the plain 2D program).
    std::shared_ptr<Material> material;
    // The font of text widgets below this control that set none of their own.
    FontRef theme_font;
    // The nearest theme_font up the chain, else the default font (nullptr if none exists).
    FontRef inherited_font() const;

    // --- input ---
    MouseFilter mouse_filter = MouseFilter::Stop;
    bool ignore_touch_mouse = false;
    FocusMode focus_mode = FocusMode::None;
    void grab_focus();
    void release_focus();
    bool has_focus() const { return focus_owner() == this; }
    static Control* focus_owner();
    bool is_hovered() const { return hovered_; }

    Control* parent_control() const;
    CanvasLayer* canvas_layer() const;
    // The parent's size (the layer's viewport for a top-level control; 0 outside a layer).
    glm::vec2 parent_size() const;

    // Draws this control's own content in local coordinates (0,0)-(size()).
    virtual void draw(Canvas& /*canvas*/) {}
    virtual bool gui_input(const InputEvent& /*ev*/, glm::vec2 /*local*/) { return false; }
    // Places the children: by anchors here, by their own rules in containers.
    virtual void layout_children();
    // The layer took a pointer this control had captured (a scroll area began dragging).
    virtual void pointer_cancelled() {}
    // Asked, for an ancestor of a control holding a pointer, whether it takes the drag over;
    // moved is the distance since the press.
    virtual bool steal_drag(const InputEvent& /*ev*/, glm::vec2 /*moved*/) { return false; }

    Signal<> mouse_entered;
    Signal<> mouse_exited;
    Signal<> focus_entered;
    Signal<> focus_exited;
    Signal<> resized;
    Signal<> visibility_changed;

    // Layout plumbing (the layer and containers call these).
    void set_layout_rect(const Rect2& r);
    void layout_recursive();
    void fit_child_in_rect(Control& child, Rect2 r) const;
    void set_hovered(bool on);

    template <class F>
    void for_each_child_control(F&& f) const;

  protected:
    void _exit_tree() override;

  private:
    float anchor_[4] = {0, 0, 0, 0};
    float offset_[4] = {0, 0, 0, 0};
    Rect2 rect_;
    glm::vec2 custom_min_{0};
    bool visible_ = true;
    bool hovered_ = false;
};

// Calls f(Control&) for every control child, looking through plain Nodes between them and
// never into another CanvasLayer.
void for_each_control_below(const Node* n, const std::function<void(Control&)>& f);

template <class F>
void Control::for_each_child_control(F&& f) const {
    for_each_control_below(this, f);
}

}  // namespace vel
