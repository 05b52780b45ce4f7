#pragma once
// Containers place their child controls themselves (anchors of the children are ignored):
// vertical and horizontal boxes, grids, flowing rows, centring, margins. They let the mouse
// through by default. Scroll areas are in scroll_container.h.
#include "engine/ui/control.h"

namespace vel {

class Container : public Control {
  public:
    explicit Container(std::string name = {}) : Control(std::move(name)) {
        mouse_filter = MouseFilter::Pass;
    }
    // Visible control children, in order.
    std::vector<Control*> visible_children() const;
};

enum class BoxAlign : uint8_t { Begin, Center, End };

// Children stacked along one axis; EXPAND children share the free space by stretch ratio.
class BoxContainer : public Container {
  public:
    BoxContainer(bool vertical, std::string name)
        : Container(std::move(name)), vertical_(vertical) {}
    float separation = 4;
    BoxAlign alignment = BoxAlign::Begin;
    bool is_vertical() const { return vertical_; }

    glm::vec2 get_minimum_size() const override;
    void layout_children() override;

  private:
    bool vertical_;
};

class VBoxContainer : public BoxContainer {
  public:
    explicit VBoxContainer(std::string name = {}) : BoxContainer(true, std::move(name)) {}
};

class HBoxContainer : public BoxContainer {
  public:
    explicit HBoxContainer(std::string name = {}) : BoxContainer(false, std::move(name)) {}
};

// Children in rows of `columns` cells; a column is as wide as its widest child, a row as high
// as its tallest; columns (rows) holding an EXPAND child share the free width (height).
class GridContainer : public Container {
  public:
    explicit GridContainer(int cols = 1, std::string name = {})
        : Container(std::move(name)), columns(cols) {}
    int columns;
    float h_separation = 4, v_separation = 4;

    glm::vec2 get_minimum_size() const override;
    void layout_children() override;

  private:
    void measure(std::vector<float>& widths, std::vector<float>& heights) const;
};

// Children left to right at their minimum size, wrapping to a new line when the width is
// used up. Its minimum height follows its current width.
class FlowContainer : public Container {
  public:
    explicit FlowContainer(std::string name = {}) : Container(std::move(name)) {}
    float h_separation = 4, v_separation = 4;

    glm::vec2 get_minimum_size() const override;
    void layout_children() override;

  private:
    // Places children for a width (when apply) and returns the height used.
    float flow(float width, bool apply);
    float flow_height(float width) const {
        return const_cast<FlowContainer*>(this)->flow(width, false);
    }
};

class CenterContainer : public Container {
  public:
    explicit CenterContainer(std::string name = {}) : Container(std::move(name)) {}
    glm::vec2 get_minimum_size() const override;
    void layout_children() override;
};

class MarginContainer : public Container {
  public:
    explicit MarginContainer(std::string name = {}) : Container(std::move(name)) {}
    float margin[4] = {0, 0, 0, 0};  // left, top, right, bottom
    void set_margins(float l, float t, float r, float b) {
        margin[0] = l, margin[1] = t, margin[2] = r, margin[3] = b;
    }
    glm::vec2 get_minimum_size() const override;
    void layout_children() override;
};

}  // namespace vel
