/*
 * Gives each touching finger a role, turns its movement into calls on the player and combat, and
 * paints the stick and buttons from the same state. A press picks the role, and later drags and
 * releases find it again by finger index. The stick keeps two vectors: the raw one moves the knob
 * and drives the sprint timer in process(), while the shaped one is the movement sent to the
 * player. Sprinting is shared by the run button and the stick's edge, so ending one has to account
 * for the other. TouchLayer converts window positions to layout units before any of this runs.
 */
#include "game/player/touch_controls.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/os/device.h"
#include "game/player/combat.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/player/weapons.h"

namespace vel {

namespace {

constexpr float PI = 3.14159265f;
const Color BASE{0.03f, 0.04f, 0.06f, 0.45f};
const Color RING{1, 1, 1, 0.32f};

void draw_ring(Canvas& c, glm::vec2 at, float r, const Color& col, float width) {
    // The segment count grows with the radius within limits: 78 gives 62 segments, while the small
    // aim icon ring is held at 24.
    c.draw_arc(at, r, 0, 2 * PI, std::clamp(int(r * 0.8f), 24, 96), col, width);
}

// Button icons, drawn in units of a 36 px button around its centre.
void draw_icon(Canvas& c, TouchControls::Button b, glm::vec2 o, float k) {
    const Color w = COLOR_WHITE;
    // Maps icon units to canvas units around the centre. For the shoot button k is 50 / 36, about
    // 1.39, so P(0, -15) lies about 21 units above the centre.
    auto P = [&](float x, float y) { return o + glm::vec2(x, y) * k; };
    switch (b) {
        case TouchControls::SHOOT: {  // a cartridge: the bullet over its case
            const glm::vec2 tip[] = {P(-5, -4), P(-5, -9), P(-3, -13), P(0, -15),
                                     P(3, -13), P(5, -9),  P(5, -4)};
            c.draw_polygon(tip, w);
            c.draw_rect(Rect2(P(-6, -2), glm::vec2(12, 15) * k), w);
            c.draw_rect(Rect2(P(-7, 14), glm::vec2(14, 3) * k), w);
            break;
        }
        case TouchControls::AIM:
            draw_ring(c, o, 10 * k, w, 2.2f * k);
            for (glm::vec2 d :
                 {glm::vec2(0, -1), glm::vec2(0, 1), glm::vec2(-1, 0), glm::vec2(1, 0)})
                c.draw_line(o + d * 6.0f * k, o + d * 15.0f * k, w, 2.2f * k);
            c.draw_circle(o, 2.2f * k, w);
            break;
        case TouchControls::RUN: {  // a lightning bolt
            const glm::vec2 bolt[] = {P(3, -15), P(-8, 2), P(-1, 2), P(-4, 15), P(8, -3), P(1, -3)};
            c.draw_polygon(bolt, w);
            break;
        }
        case TouchControls::JUMP:
            for (float y : {-4.0f, 5.0f}) {
                const glm::vec2 chevron[] = {P(-9, y + 5), P(0, y - 4), P(9, y + 5)};
                c.draw_polyline(chevron, w, 3.0f * k);
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Both the hit test in _press() and paint() take their places from here, so a button is touched
// where it is drawn. Places are measured from the right and bottom edges: in a 1600 x 720 layout
// the shoot button is centred at (1484, 604).
TouchControls::ButtonPlace TouchControls::button_place(Button b, glm::vec2 s) {
    switch (b) {
        case SHOOT:
            return {{s.x - 116, s.y - 116}, 50};
        case AIM:
            return {{s.x - 246, s.y - 74}, 36};
        case RUN:
            return {{s.x - 226, s.y - 192}, 33};
        default:
            return {{s.x - 72, s.y - 246}, 33};
    }
}

TouchControls::TouchControls() : CachedControl("TouchControls") {
    set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    mouse_filter = MouseFilter::Ignore;  // pointer input passes through to the interface
}

bool TouchControls::_aiming() const {
    return player_ && player_->aiming;
}

void TouchControls::_set_sprinting(bool on) {
    if (player_) player_->set_sprinting(on);
}

void TouchControls::touch_input(const InputEvent& ev, glm::vec2 p, glm::vec2 window_point) {
    // Releases are dropped too while disabled, so held roles have to be let go through
    // release_all(), which calls _release() directly and bypasses this check.
    if (!enabled) return;
    switch (ev.type) {
        case InputType::TouchPress:
            _press(ev.finger, p, window_point);
            break;
        case InputType::TouchRelease:
            _release(ev.finger);
            break;
        case InputType::TouchDrag:
            _drag(ev.finger, p);
            break;
        default:
            break;
    }
}

// Tries the owners of a press in order: an overlay, a button, the stick, then the look drag. A
// press that none of them takes leaves its finger without a role, and its later drags and releases
// change nothing.
void TouchControls::_press(int finger, glm::vec2 p, glm::vec2 window_point) {
    if (!player_) return;
    if (router_ && router_->wants_touch(window_point)) return;
    const glm::vec2 scr = size();
    int hit = -1;
    // The slack does not make buttons compete: the closest pair, aim and run, have centres about
    // 120 apart while their widened radii add up to 89.
    for (int b = 0; b < BUTTON_COUNT && hit < 0; ++b) {
        const ButtonPlace bp = button_place(Button(b), scr);
        if (glm::length(p - bp.center) <= bp.radius + BUTTON_SLACK) hit = b;
    }
    if (hit == SHOOT) {
        // The shooting finger also turns the view, so the look origin starts here; otherwise its
        // first drag would be measured from an older point.
        shoot_finger_ = finger;
        last_look_ = p;
        if (combat_) combat_->set_trigger(true);
    } else if (hit == AIM) {
        if (combat_) combat_->toggle_aim();
        aim_flash_ = 1;
    } else if (hit == RUN) {
        run_finger_ = finger;
        _set_sprinting(true);
    } else if (hit == JUMP) {
        player_->request_jump();
        jump_flash_ = 1;
    } else if (!stick_finger_ && p.x < 0.42f * scr.x && p.y > 0.3f * scr.y) {
        stick_finger_ = finger;
        // Keeps the new centre 94 units from the left, top and bottom edges. A press at (50, 400)
        // puts it at (94, 400), so the stick starts about 0.56 to the left. The inner std::max
        // keeps the upper bound from falling below the lower one in a tiny layout, which
        // std::clamp requires.
        const float m = JOY_RADIUS + 16;
        stick_center_ = {std::clamp(p.x, m, std::max(m, 0.45f * scr.x)),
                         std::clamp(p.y, m, std::max(m, scr.y - m))};
        _update_stick(p);
    } else if (!look_finger_ && p.x > 0.38f * scr.x) {
        look_finger_ = finger;
        last_look_ = p;
    }
    invalidate();
}

void TouchControls::_release(int finger) {
    if (stick_finger_ == finger) {
        stick_finger_.reset();
        raw_ = shaped_ = glm::vec2(0);
        edge_time_ = 0;
        // The run button may be holding the sprint as well, in which case lifting the stick must
        // not end it.
        if (stick_sprint_ && !run_finger_) _set_sprinting(false);
        stick_sprint_ = false;
        edge_blocked_ = false;
        // Movement is sent only when the stick changes, so letting go has to send the zero itself.
        if (player_) player_->set_touch_move(glm::vec2(0));
    }
    if (look_finger_ == finger) look_finger_.reset();
    if (shoot_finger_ == finger) {
        shoot_finger_.reset();
        if (combat_) combat_->set_trigger(false);
    }
    if (run_finger_ == finger) {
        run_finger_.reset();
        _set_sprinting(false);
        // A stick held at its edge sprints again only after leaving the edge and returning.
        if (stick_sprint_) {
            stick_sprint_ = false;
            edge_blocked_ = true;
        }
    }
    invalidate();
}

void TouchControls::release_all() {
    // The braces copy the four optionals before the loop starts, so _release() can reset the
    // members while the copies are walked.
    for (const std::optional<int>& f : {stick_finger_, look_finger_, shoot_finger_, run_finger_})
        if (f) _release(*f);
}

void TouchControls::_drag(int finger, glm::vec2 p) {
    if (stick_finger_ == finger) {
        _update_stick(p);
        return;
    }
    if ((look_finger_ == finger || shoot_finger_ == finger) && player_) {
        // Look works on the difference between successive points, so last_look_ must move on after
        // each drag or the same distance would be counted again.
        const glm::vec2 d = p - last_look_;
        player_->add_look(d.x, d.y, LOOK_SENS * (_aiming() ? AIM_LOOK_FACTOR : 1.0f));
        last_look_ = p;
    }
}

void TouchControls::_update_stick(glm::vec2 p) {
    glm::vec2 d = p - stick_center_;
    // Past the rim the centre is towed behind the finger. A finger 100 units to the right moves it
    // 22 units right, leaving the raw length at 1, so turning back takes effect at once instead of
    // first crossing the excess distance.
    if (glm::length(d) > JOY_RADIUS) {
        stick_center_ = p - glm::normalize(d) * JOY_RADIUS;
        d = p - stick_center_;
    }
    raw_ = d / JOY_RADIUS;
    const float l = glm::length(raw_);
    // Besides ignoring small wobbles, this branch keeps a zero length away from the division
    // below.
    if (l < JOY_DEAD) {
        shaped_ = glm::vec2(0);
    } else {
        // Rescales the range beyond the dead zone to start at zero, then bends it for finer
        // control at low speed: a raw length of 0.57 becomes 0.5, then about 0.42. The direction
        // is kept, and the min absorbs rounding above 1.
        const float k = std::pow((l - JOY_DEAD) / (1 - JOY_DEAD), 1.25f);
        shaped_ = raw_ / l * std::min(k, 1.0f);
    }
    if (player_) player_->set_touch_move(shaped_);
    invalidate();
}

void TouchControls::process(double dt_d) {
    const float dt = float(dt_d);
    if (stick_finger_) {
        // Runs on the stored stick position, so a finger resting at the edge gathers time without
        // sending drags. The edge begins about 73 units from the centre, and a dip below it
        // restarts the 0.35 seconds.
        if (glm::length(raw_) >= JOY_SPRINT_EDGE) {
            edge_time_ += dt;
            if (edge_time_ >= JOY_SPRINT_TIME && !stick_sprint_ && !edge_blocked_) {
                stick_sprint_ = true;
                _set_sprinting(true);
                invalidate();
            }
        } else {
            edge_time_ = 0;
            edge_blocked_ = false;
            if (stick_sprint_) {
                stick_sprint_ = false;
                if (!run_finger_) _set_sprinting(false);
                invalidate();
            }
        }
    }
    // Read before the flashes decay, so the frame in which one reaches zero is still repainted. A
    // flash of 1 fades in a quarter of a second.
    const bool fading = jump_flash_ > 0 || aim_flash_ > 0;
    jump_flash_ = std::max(0.0f, jump_flash_ - 4 * dt);
    aim_flash_ = std::max(0.0f, aim_flash_ - 4 * dt);
    if (_aiming() != drawn_aiming_ || fading || shoot_finger_) invalidate();
}

void TouchControls::paint(Canvas& c) {
    const glm::vec2 scr = size();
    // Remembers which aiming state is on screen; process() compares it with the player's state to
    // notice a change made elsewhere.
    drawn_aiming_ = _aiming();
    // Stick.
    const bool held = stick_finger_.has_value();
    const glm::vec2 at = held ? stick_center_ : glm::vec2(140, scr.y - 140);
    c.push_modulate(Color(1, 1, 1, held ? 1.0f : 0.55f));
    c.draw_circle(at, 84, Color(0, 0, 0, 0.14f));
    c.draw_circle(at, JOY_RADIUS, BASE);
    draw_ring(c, at, JOY_RADIUS, RING, 2);
    draw_ring(c, at, JOY_RADIUS * 0.55f, Color(1, 1, 1, 0.16f), 1.5f);
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * PI / 4;
        const glm::vec2 d(std::cos(a), std::sin(a));
        c.draw_line(at + d * (JOY_RADIUS - 9), at + d * (JOY_RADIUS - 3), Color(1, 1, 1, 0.4f), 2);
    }
    const float len = glm::length(shaped_);
    if (len > 0.01f) {
        const float a = std::atan2(shaped_.y, shaped_.x);
        const Color arc =
            (stick_sprint_ ? ACCENT.lightened(0.35f) : ACCENT).with_alpha(0.35f + 0.6f * len);
        c.draw_arc(at, JOY_RADIUS - 1, a - 0.55f, a + 0.55f, 18, arc, 5);
    }
    // Rounding can leave the raw length slightly above 1; trimming it keeps the knob's centre
    // within 64 units of the stick's.
    glm::vec2 raw = raw_;
    if (glm::length(raw) > 1) raw = glm::normalize(raw);
    const glm::vec2 knob = at + raw * JOY_RADIUS * 0.82f;
    c.draw_circle(knob, 30, Color(0.9f, 0.92f, 0.95f, 0.28f));
    c.draw_circle(knob, 22, Color(0.95f, 0.96f, 1.0f, 0.55f));
    if (stick_sprint_) draw_ring(c, knob, 34, ACCENT, 3);
    c.pop_modulate();

    // Buttons.
    const float activity[BUTTON_COUNT] = {
        shoot_finger_ ? 1.0f : 0.0f,
        std::max(aim_flash_, drawn_aiming_ ? 0.85f : 0.0f),
        run_finger_ ? 1.0f : 0.0f,
        jump_flash_,
    };
    // The activity values are indexed by Button, so their order must follow the enum. An aim press
    // flashes at 1 and settles at 0.85 while aiming lasts.
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        const ButtonPlace bp = button_place(Button(b), scr);
        const float t = std::clamp(activity[b], 0.0f, 1.0f);
        const Color dark = BASE;
        const Color lit = ACCENT.with_alpha(0.55f);
        const Color fill(dark.r + (lit.r - dark.r) * t, dark.g + (lit.g - dark.g) * t,
                         dark.b + (lit.b - dark.b) * t, dark.a + (lit.a - dark.a) * t);
        c.draw_circle(bp.center, bp.radius, fill);
        draw_ring(c, bp.center, bp.radius, RING, 2);
        draw_icon(c, Button(b), bp.center, bp.radius / 36.0f);
    }
}

void MouseAsFinger::translate(std::vector<InputEvent>& events) {
    std::vector<InputEvent> out;
    out.reserve(events.size() * 2);
    for (InputEvent& ev : events) {
        const bool mouse = ev.type == InputType::MouseButton || ev.type == InputType::MouseMotion;
        if (mouse && !ev.from_touch) {
            InputEvent touch = ev;
            touch.finger = 0;
            // Comparing with down_ drops repeated presses or releases, so the touch events
            // alternate even across calls.
            if (ev.type == InputType::MouseButton && ev.button == MouseButton::Left &&
                ev.pressed != down_) {
                down_ = ev.pressed;
                touch.type = ev.pressed ? InputType::TouchPress : InputType::TouchRelease;
                out.push_back(touch);
            } else if (ev.type == InputType::MouseMotion && down_) {
                touch.type = InputType::TouchDrag;
                out.push_back(touch);
            }
            ev.from_touch = true;
        }
        // The touch copy is already queued by now, which puts it ahead of its mouse event and
        // makes moving the original out harmless.
        out.push_back(std::move(ev));
    }
    events = std::move(out);
}

TouchLayer::TouchLayer() : CanvasLayer(LAYER, "TouchLayer") {
    controls_ = emplace<TouchControls>();
    controls_->set_visible(has_touchscreen());
}

void TouchLayer::setup(GameContext& game) {
    controls_->setup(game.player());
    controls_->set_router(game.subsystem<TouchRouter>());
}

void TouchLayer::set_controls_on(bool on) {
    if (!on) controls_->release_all();
    controls_->enabled = on;
    controls_->set_visible(on && has_touchscreen());
    controls_->set_processing(on);
}

void TouchLayer::hide_for_capture() {
    // process() works out the layer's visibility again each frame, so this flag is what keeps it
    // hidden afterwards.
    captured_ = true;
    controls_->hide();
    set_visible(false);
}

bool TouchLayer::layer_input(const InputEvent& ev) {
    if (ev.type == InputType::TouchPress || ev.type == InputType::TouchRelease ||
        ev.type == InputType::TouchDrag)
        controls_->touch_input(ev, ev.position / content_scale() - controls_->position(),
                               ev.position);
    return CanvasLayer::layer_input(ev);
}

void TouchLayer::process(double dt) {
    CanvasLayer::process(dt);
    const float s = ui_scale(viewport_size());
    set_content_scale(s);
    // The stick and the buttons stay clear of a notch and of rounded corners.
    const os::SafeInsets safe = os::safe_insets();
    // Insets come in window pixels, so they are divided by the scale: 60 pixels at 1.5 become 40
    // units. The right and bottom ones are negative because those offsets run inward from the far
    // edges.
    controls_->set_offsets(safe.left / s, safe.top / s, -safe.right / s, -safe.bottom / s);
    // Visible exactly while no full-screen overlay covers the game.
    set_visible(!captured_ && !(controls_->router() && controls_->router()->covers_screen()));
}

}  // namespace vel
