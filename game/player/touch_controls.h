#pragma once
// Touch controls: a floating stick on the left of the screen, a look drag on the right and
// four round buttons (shoot, aim, run, jump). They sit on the touch layer ("TouchLayer",
// overlay layer 20, above the HUD), read raw touch events before the interface does and never
// consume them; a press that belongs to an overlay is left alone because the HUD says so
// (TouchRouter::wants_touch). Each role (stick, look, shoot, run) belongs to at most one
// finger at a time, matched by finger index.
//
// Coordinates: the controls lay out in the layer's layout size (the window divided by the
// interface scale) less the screen's safe insets (os::safe_insets: a notch, rounded corners),
// so the button positions below hold on every screen, measured from the safe area's corners.
// wants_touch is asked in window pixels. Main thread only.
#include <optional>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/game_subsystem.h"
#include "game/core/overlay_layers.h"
#include "game/player/cached_control.h"

namespace vel {

class Player;
class Combat;

// Whether a touch at a window point belongs to an overlay (the HUD answers).
class TouchRouter {
  public:
    virtual ~TouchRouter() = default;
    virtual bool wants_touch(glm::vec2 point) = 0;
    // True while a full-screen overlay (the map screen) is open: the touch layer hides then.
    virtual bool covers_screen() const { return false; }
};

class TouchControls : public CachedControl {
  public:
    static constexpr float JOY_RADIUS = 78.0f;
    static constexpr float JOY_DEAD = 0.14f;
    static constexpr float JOY_SPRINT_EDGE = 0.94f;
    static constexpr float JOY_SPRINT_TIME = 0.35f;
    static constexpr float LOOK_SENS = 0.0042f;
    static constexpr float AIM_LOOK_FACTOR = 0.55f;
    static constexpr float BUTTON_SLACK = 10.0f;  // px beyond a button's radius that still hit it

    enum Button { SHOOT, AIM, RUN, JUMP, BUTTON_COUNT };
    struct ButtonPlace {
        glm::vec2 center;
        float radius;
    };
    // The buttons for a layout of w x h.
    static ButtonPlace button_place(Button b, glm::vec2 screen);

    TouchControls();

    void setup(Player* player) { player_ = player; }
    // The overlay asked first whether a touch is its own, and combat (trigger and aim); both
    // optional.
    void set_router(TouchRouter* router) { router_ = router; }
    void set_combat(Combat* combat) { combat_ = combat; }
    Player* player() const { return player_; }
    TouchRouter* router() const { return router_; }
    Combat* combat() const { return combat_; }
    bool enabled = true;
    // Lets go of every finger's role as its release would (the stick, look, trigger and run),
    // for when the controls are switched off under held fingers: their releases never come.
    void release_all();

    // Touch events in the controls' own coordinates (layout units from the safe area's top
    // left); window_point is the same point in window pixels (for
    // the HUD's question). Never consumes.
    void touch_input(const InputEvent& ev, glm::vec2 layout_point, glm::vec2 window_point);
    void process(double dt) override;

    // State, for drawing and tests.
    std::optional<int> stick_finger() const { return stick_finger_; }
    std::optional<int> look_finger() const { return look_finger_; }
    std::optional<int> shoot_finger() const { return shoot_finger_; }
    std::optional<int> run_finger() const { return run_finger_; }
    glm::vec2 stick_center() const { return stick_center_; }
    glm::vec2 stick_raw() const { return raw_; }
    glm::vec2 stick_shaped() const { return shaped_; }
    bool stick_sprinting() const { return stick_sprint_; }

  protected:
    void paint(Canvas& canvas) override;

  private:
    Player* player_ = nullptr;
    TouchRouter* router_ = nullptr;
    Combat* combat_ = nullptr;
    void _press(int finger, glm::vec2 p, glm::vec2 window_point);
    void _release(int finger);
    void _drag(int finger, glm::vec2 p);
    void _update_stick(glm::vec2 p);
    void _set_sprinting(bool on);
    bool _aiming() const;

    std::optional<int> stick_finger_, look_finger_, shoot_finger_, run_finger_;
    glm::vec2 stick_center_{0};
    glm::vec2 raw_{0};
    glm::vec2 shaped_{0};
    float edge_time_ = 0;
    bool stick_sprint_ = false;
    bool edge_blocked_ =
        false;  // the run button ended a sprint: wait until the stick leaves the edge
    glm::vec2 last_look_{0};
    float jump_flash_ = 0;
    float aim_flash_ = 0;
    bool drawn_aiming_ = false;
};

// The phone layout on a desktop (development): what a phone's system delivers for a finger,
// made from the real mouse. The left button is finger 0: each press, drag and release becomes
// the touch event followed by the mouse event marked from_touch, as the platform synthesises
// it; every other real mouse event is marked from_touch too, so the game's mouse handling
// (look, capture, shooting) stays out of the way.
class MouseAsFinger {
  public:
    void translate(std::vector<InputEvent>& events);

  private:
    bool down_ = false;
};

// The touch layer: overlay layer 20 holding "TouchControls"; it hears every event first and
// hands touches to the controls without taking them.
class TouchLayer : public CanvasLayer, public GameSubsystem {
  public:
    static constexpr int LAYER = overlay_layer::TOUCH_CONTROLS;
    TouchLayer();

    TouchControls* controls() const { return controls_; }
    // Switches the controls on or off for whatever covers the game (a car seat, a panel, a
    // customization screen): off releases every held role and stops them; on shows them
    // again only where there is a touch screen, as at start-up.
    void set_controls_on(bool on);
    void setup(GameContext& game) override;
    void hide_for_capture() override;
    bool layer_input(const InputEvent& ev) override;
    void process(double dt) override;

  private:
    TouchControls* controls_ = nullptr;
    bool captured_ = false;  // hidden for a capture run, for good
};

}  // namespace vel
