#pragma once
// The car HUD: the touch overlay while the local player drives. Steering pads at the bottom
// left, brake, throttle and handbrake at the bottom right, round "SAIR" and "FAROL" buttons at
// the right edge, and three rear-view mirrors at the top centre showing a live picture from a
// camera looking backwards from the car.
//
// The mirrors render into one offscreen view of MIRROR_W x MIRROR_H pixels, every second frame
// only, without anti-aliasing, out to 150 m; each mirror shows a slice of that picture, flipped
// left to right. The view and its camera exist only while a car is attached.
//
// Only touches are read (mouse events synthesised from touches are ignored); on desktops the
// car reads the keyboard itself. A control is hit within its rectangle grown by 12 px; the
// first control in table order wins. The controls are measured from the corners of the
// screen's safe area (os::safe_insets). Main thread only; lives in the driving overlay layer.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/os/device.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "engine/ui/control.h"

namespace vel {

class Vehicle;

class CarHud : public Control {
  public:
    static constexpr Color ACCENT{0.28f, 0.47f, 0.99f, 1.0f};
    static constexpr Color GLASS{0.06f, 0.09f, 0.14f, 0.55f};
    static constexpr int MIRROR_W = 720;
    static constexpr int MIRROR_H = 180;
    static constexpr float HIT_MARGIN = 12.0f;
    static constexpr float MIRROR_FOV = 58.0f;
    static constexpr float MIRROR_NEAR = 0.6f;
    static constexpr float MIRROR_FAR = 150.0f;
    static constexpr glm::vec3 MIRROR_POINT{0.0f, 0.62f, 0.9f};  // in the car's own space
    // The render layer the driven car's own parts move to while attached: the mirrors look
    // out of the car, not at its back seat and boot.
    static constexpr uint32_t OWN_CAR_LAYER = 1u << 1;

    enum ControlId { LEFT, RIGHT, BRAKE, GAS, HAND, EXIT, LIGHTS, CONTROL_COUNT, NONE = -1 };
    static constexpr std::array<const char*, CONTROL_COUNT> NAMES = {
        "left", "right", "brake", "gas", "hand", "exit", "lights"};

    CarHud();
    ~CarHud() override;

    void attach(Vehicle* car);
    void detach();
    Vehicle* car() const { return car_; }
    bool wants_touch(glm::vec2 point) const;

    // The control a point hits for a screen size (NONE when none).
    static ControlId hit(glm::vec2 point, glm::vec2 screen);
    static Rect2 control_rect(ControlId c, glm::vec2 screen);

    // Touch handling (gui_input calls these; true when consumed).
    bool touch_press(int finger, glm::vec2 point);
    bool touch_drag(int finger, glm::vec2 point);
    bool touch_release(int finger);
    bool held(ControlId c) const { return held_[size_t(c)]; }

    Signal<> exit_pressed;

    Viewport* mirror_view() const { return mirror_view_.get(); }
    Camera3D* mirror_camera() const { return mirror_camera_; }
    uint64_t mirror_requests() const { return mirror_requests_; }
    // Switches the mirrors off and on (benchmarks); they are on by default.
    void set_mirrors_enabled(bool on);

    // The mirrors' outlines with their texture coordinates, relative to the middle of the
    // screen's top edge (rounded corners included).
    struct MirrorShape {
        std::vector<glm::vec2> points;
        std::vector<glm::vec2> uvs;  // 0..1 of the picture
    };
    static const std::array<MirrorShape, 3>& mirror_shapes();

    void process(double dt) override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, glm::vec2 local) override;

  private:
    os::SafeInsets placed_safe_;
    void _apply_inputs();
    void _build_mirrors();
    void _drop_mirrors();
    // Moves the car's visual parts onto OWN_CAR_LAYER (or back onto the layers they had).
    void _mark_own_car(bool own);
    std::vector<std::pair<VisualNode3D*, uint32_t>> own_parts_;
    glm::vec2 _screen() const;

    Vehicle* car_ = nullptr;
    std::map<int, ControlId> touches_;
    std::array<bool, CONTROL_COUNT> held_{};
    std::unique_ptr<Viewport> mirror_view_;
    Camera3D* mirror_camera_ = nullptr;
    uint64_t frame_ = 0;
    uint64_t mirror_requests_ = 0;
    bool mirrors_enabled_ = true;
};

}  // namespace vel
