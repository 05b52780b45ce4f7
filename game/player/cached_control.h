#pragma once
// A control that keeps what it drew: paint() runs only after invalidate() (or a resize), and
// every other frame the kept triangles are copied into the layer's list as they are, with no
// tessellation or text layout. HUD and touch elements whose values did not change cost one
// copy per frame this way.
//
// The kept list is in the control's local coordinates; the copy applies the canvas' current
// translation and scale, modulation and clip. Main thread only.
#include <cstdint>

#include "engine/ui/control.h"

namespace vel {

class CachedControl : public Control {
  public:
    using Control::Control;

    void invalidate() { dirty_ = true; }
    bool is_dirty() const { return dirty_; }
    // How many times paint() ran (tests and benchmarks).
    uint64_t paint_count() const { return paints_; }

    void draw(Canvas& canvas) final;

  protected:
    // Draws the content in local coordinates (0,0)-(size()).
    virtual void paint(Canvas& canvas) = 0;

  private:
    DrawList2D kept_;
    glm::vec2 kept_size_{-1};
    bool dirty_ = true;
    uint64_t paints_ = 0;
};

// Copies a list drawn in local coordinates into the canvas' list under its current transform,
// modulation and clip.
void replay_draw_list(const DrawList2D& list, Canvas& canvas);

}  // namespace vel
