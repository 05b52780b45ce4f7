#pragma once
// CanvasLayer: an overlay layer of controls with a drawing order (higher layers are drawn over
// lower ones). Inside a scene tree it registers itself as an input layer, so it hears pointer
// and key events before the game: pointer events go to the topmost control under the pointer
// first and then down, honouring mouse filters; a press that a control accepts captures that
// pointer (mouse or finger) until its release. Key and text events go to the focused control if
// it is in this layer. Whatever no control takes returns false and goes on to the game.
//
// Controls below the layer (directly or through plain Nodes) are its top-level controls,
// anchored to the layer's layout size: the viewport divided by the content scale (the scale
// from the reference layout to the screen).
//
// A control's input handler that removes controls must use queue_free(): the layer may still
// hold the controls under the pointer while routing. Main thread only.
#include <map>
#include <vector>

#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace vel {

class CanvasLayer : public Node, public InputLayer {
  public:
    explicit CanvasLayer(int layer = 1, std::string name = {});
    ~CanvasLayer() override;

    int layer() const { return layer_; }
    void set_layer(int l) { layer_ = l; }
    // Hiding drops the held pointers (their controls see pointer_cancelled) and the hover.
    void set_visible(bool v);
    bool is_visible() const { return visible_; }
    void set_content_scale(float s) { content_scale_ = s > 0 ? s : 1; }
    float content_scale() const { return content_scale_; }
    Affine2 transform() const { return {glm::vec2(content_scale_), glm::vec2(0)}; }
    glm::vec2 viewport_size() const { return viewport_; }
    glm::vec2 layout_size() const { return viewport_ / content_scale_; }

    // Lays out every control for the viewport size (window pixels).
    void layout(glm::vec2 viewport_size);
    // Appends this layer's controls (and a tooltip, when one is due) to the list.
    void draw(DrawList2D& out);

    int input_layer_index() const override { return layer_; }
    bool layer_input(const InputEvent& ev) override;
    void process(double dt) override;

    Control* hovered() const { return hovered_; }
    // The controls under a point (window pixels), topmost first; Ignore controls included.
    std::vector<Control*> controls_at(glm::vec2 point) const;

    float tooltip_delay = 0.6f;
    FontRef tooltip_font;  // nullptr: the default font

    // Plumbing for Control.
    static void forget_control(Control* c);
    static void note_layout_change() { ++layout_serial_; }

  protected:
    void _enter_tree() override;
    void _exit_tree() override;

  private:
    struct Capture {
        Control* control;
        glm::vec2 press_pos;
    };
    bool route(const InputEvent& ev);
    void update_hover(glm::vec2 p);
    void collect(Control& c, glm::vec2 p, std::vector<Control*>& out) const;

    int layer_;
    bool visible_ = true;
    float content_scale_ = 1;
    glm::vec2 viewport_{0};
    Control* hovered_ = nullptr;
    std::map<int, Capture> captures_;  // -1 mouse, else finger index
    glm::vec2 mouse_pos_{0};
    double hover_time_ = 0;
    bool registered_ = false;
    static inline uint64_t layout_serial_ = 0;
};

struct LayerDrawList {
    int layer = 0;
    CanvasLayer* source = nullptr;
    DrawList2D list;
};

// Lays out and draws every visible CanvasLayer at or below root, one draw list per layer,
// lowest layer first (tree order among equal layers). out is replaced.
void draw_canvas_layers(Node* root, glm::vec2 viewport, std::vector<LayerDrawList>& out);
// The same, all layers appended in order to one list (a viewport's canvas).
void draw_canvas_layers(Node* root, glm::vec2 viewport, DrawList2D& out);

// The anchored rectangle of c inside a parent of size ps (used by layers and plain controls).
Rect2 anchored_rect(const Control& c, glm::vec2 ps);

}  // namespace vel
