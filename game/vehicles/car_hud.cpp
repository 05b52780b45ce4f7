/*
 * Draws the driving overlay, turns finger touches into a car's throttle, brake, steering and
 * handbrake, and runs the rear-view mirrors. Drawing and touch both take their rectangles from
 * control_rect, so what is seen and what is hit move together. A touch goes through gui_input into
 * touches_, from which _apply_inputs rebuilds held_ and writes the car's inputs; draw reads held_
 * for the highlights. The mirrors need a car first: attach stores it, then builds an offscreen
 * view and camera, which process aims and draw cuts into three outlines.
 */
#include "game/vehicles/car_hud.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/os/device.h"
#include "engine/os/paths.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"
#include "game/vehicles/vehicle.h"

namespace vel {

namespace {

constexpr float PI = 3.14159265f;

Color with_alpha(Color c, float a) {
    c.a = a;
    return c;
}

// Both are mostly transparent white, so the road stays visible through controls nobody is holding.
const Color IDLE_FILL{1.0f, 1.0f, 1.0f, 0.14f};
const Color IDLE_EDGE{1.0f, 1.0f, 1.0f, 0.45f};
const Color MARK{1.0f, 1.0f, 1.0f, 0.92f};

// A rounded control plate with the idle edge.
void rounded_plate(Canvas& c, const Rect2& r, Color bg, float radius) {
    StyleBoxFlat box;
    box.bg_color = bg;
    box.set_corner_radius_all(radius);
    box.set_border_width_all(2);
    box.border_color = IDLE_EDGE;
    box.draw(c, r);
}

// The outline with every corner replaced by a quadratic curve through it.
std::vector<glm::vec2> rounded(const std::vector<glm::vec2>& pts) {
    // Each corner yields six points, so a four-cornered mirror becomes 24. Neighbouring corners
    // must differ, since the code divides by the distance between them.
    std::vector<glm::vec2> out;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2 a = pts[(i + n - 1) % n], p = pts[i], b = pts[(i + 1) % n];
        const float la = glm::distance(a, p), lb = glm::distance(b, p);
        // At 0.4 of the shorter side, the cuts from both ends of an edge take at most 0.8 of it
        // and cannot cross. A 20 px side gives 8 px; sides of 30 px or more give the full 12.
        const float rr = std::min(12.0f, 0.4f * std::min(la, lb));
        const glm::vec2 s = p + (a - p) / la * rr, e = p + (b - p) / lb * rr;
        for (int k = 0; k < 6; ++k) {
            const float t = float(k) / 5.0f;
            out.push_back((1 - t) * (1 - t) * s + 2 * (1 - t) * t * p + t * t * e);
        }
    }
    return out;
}

// Texture coordinates come from each point's place in the outline's bounding box. u_left may be
// larger than u_right, and that is what flips the picture: for the centre mirror the left edge
// samples 0.68, the middle 0.5 and the right edge 0.32.
CarHud::MirrorShape make_shape(const std::vector<glm::vec2>& corners, float u_left, float u_right) {
    CarHud::MirrorShape m;
    m.points = rounded(corners);
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (glm::vec2 p : m.points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    for (glm::vec2 p : m.points) {
        // The lower limit on the box size avoids a division by zero for an outline without width
        // or height.
        const glm::vec2 f = (p - lo) / glm::max(hi - lo, glm::vec2(1e-3f));
        m.uvs.push_back({u_left + (u_right - u_left) * f.x, 0.12f + 0.76f * f.y});
    }
    return m;
}

FontRef body_font() {
    // Loaded on the first call and kept for the rest of the process; if the file cannot be loaded,
    // the default font is kept instead.
    static FontRef f = [] {
        FontRef font = Font::load_file(os::res_path("ui/body_font.ttf"));
        return font ? font : Font::default_font();
    }();
    return f;
}

}  // namespace

// The HUD starts hidden and stays so until attach shows it.
CarHud::CarHud() : Control("CarHud") {
    set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    mouse_filter = MouseFilter::Pass;
    ignore_touch_mouse = true;
    hide();
}

CarHud::~CarHud() {
    _drop_mirrors();
}

// Coordinates are relative to the HUD's own top left corner, with s as its size. At 1280 x 720 the
// brake covers x 950 to 1100 and y 570 to 680. NONE and CONTROL_COUNT give an empty rectangle.
Rect2 CarHud::control_rect(ControlId c, glm::vec2 s) {
    switch (c) {
        case LEFT:
            return {30, s.y - 230, 170, 200};
        case RIGHT:
            return {205, s.y - 230, 170, 200};
        case BRAKE:
            return {s.x - 330, s.y - 150, 150, 110};
        case GAS:
            return {s.x - 160, s.y - 250, 120, 220};
        case HAND:
            return {s.x - 150, s.y - 400, 100, 120};
        case EXIT:
            return {s.x - 76, 180, 58, 58};
        case LIGHTS:
            return {s.x - 76, 250, 58, 58};
        default:
            return {};
    }
}

// Grown rectangles can overlap, and then the order of ControlId decides. LEFT reaches x 212 with
// its margin and RIGHT begins at 193, so a touch at 200 steers left. Reordering the enum changes
// such results.
CarHud::ControlId CarHud::hit(glm::vec2 point, glm::vec2 screen) {
    for (int c = 0; c < CONTROL_COUNT; ++c) {
        const Rect2 r = control_rect(ControlId(c), screen);
        if (point.x >= r.position.x - HIT_MARGIN && point.y >= r.position.y - HIT_MARGIN &&
            point.x <= r.end().x + HIT_MARGIN && point.y <= r.end().y + HIT_MARGIN)
            return ControlId(c);
    }
    return NONE;
}

const std::array<CarHud::MirrorShape, 3>& CarHud::mirror_shapes() {
    static const std::array<MirrorShape, 3> shapes = [] {
        // The side mirrors sample opposite ends of the picture. The camera looks backwards, so the
        // car's left side lies at the picture's right end, and the left mirror takes u from 1.0
        // down to 0.72.
        const std::vector<glm::vec2> left = {{-255, 47}, {-212, 12}, {-168, 36}, {-211, 82}};
        std::vector<glm::vec2> right;
        for (glm::vec2 p : left)
            right.push_back({-p.x, p.y});
        // Keep the outline's winding when mirrored.
        std::reverse(right.begin(), right.end());
        return std::array<MirrorShape, 3>{
            make_shape({{-152, 10}, {152, 10}, {108, 84}, {-108, 84}}, 0.68f, 0.32f),
            make_shape(left, 1.0f, 0.72f), make_shape(right, 0.28f, 0.0f)};
    }();
    return shapes;
}

// Before layout has given the HUD a size, the parent's size stands in, so the controls still have
// somewhere to be.
glm::vec2 CarHud::_screen() const {
    const glm::vec2 s = size();
    return s.x > 0 && s.y > 0 ? s : parent_size();
}

// The point is in the parent's space, hence the subtraction of position(); touch_press and
// touch_drag take points already local to the HUD.
bool CarHud::wants_touch(glm::vec2 point) const {
    return is_visible() && car_ && hit(point - position(), _screen()) != NONE;
}

// Restoring comes first even when marking, so a second call with true saves the parts' real layers
// and not OWN_CAR_LAYER. own_parts_ holds plain pointers, so the marked parts must still exist
// when they are restored. Nodes added to the car after marking keep their own layers.
void CarHud::_mark_own_car(bool own) {
    for (auto& [node, layers] : own_parts_)
        node->layers = layers;
    own_parts_.clear();
    if (!own || !car_) return;
    // An explicit stack walks the whole subtree, because visual parts may sit below nodes that are
    // not visual themselves.
    std::vector<Node*> stack{car_};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (auto* v = dynamic_cast<VisualNode3D*>(n)) {
            own_parts_.emplace_back(v, v->layers);
            v->layers = OWN_CAR_LAYER;
        }
        for (const auto& child : n->children())
            stack.push_back(child.get());
    }
}

// The previous car gets its layers back before car_ changes. The new car must be stored before
// _build_mirrors, which marks the parts of whatever car_ points to. Fingers already down are
// forgotten and count again only after a new press.
void CarHud::attach(Vehicle* car) {
    _mark_own_car(false);
    car_ = car;
    show();
    touches_.clear();
    held_.fill(false);
    _drop_mirrors();
    if (mirrors_enabled_) _build_mirrors();
}

void CarHud::detach() {
    hide();
    _drop_mirrors();
    _mark_own_car(false);
    touches_.clear();
    held_.fill(false);
    car_ = nullptr;
}

// Switching off leaves the car's parts on OWN_CAR_LAYER until detach, the next attach or the next
// build restores them. Switching on without a car only stores the wish, and attach acts on it.
void CarHud::set_mirrors_enabled(bool on) {
    mirrors_enabled_ = on;
    if (!on) _drop_mirrors();
    if (on && car_ && !mirror_view_) _build_mirrors();
}

void CarHud::_build_mirrors() {
    mirror_view_ = std::make_unique<Viewport>(MIRROR_W, MIRROR_H);
    // The view draws nothing by itself; process asks for each picture.
    mirror_view_->set_update_mode(UpdateMode::Never);
    // Leaves out just the layer that _mark_own_car moves the car's parts to.
    mirror_view_->cull_mask = ~OWN_CAR_LAYER;
    _mark_own_car(true);
    auto cam = std::make_unique<Camera3D>("MirrorCamera");
    cam->fov = MIRROR_FOV;
    cam->near = MIRROR_NEAR;
    cam->far = MIRROR_FAR;
    cam->target = mirror_view_.get();
    mirror_camera_ = add(std::move(cam));
    // An even count makes the next process call request a picture at once.
    frame_ = 0;
}

// Can be called with no mirrors built, as the destructor and attach may do. The camera's target
// points at the view, which sets the order here.
void CarHud::_drop_mirrors() {
    if (mirror_camera_) {
        remove_child(mirror_camera_);  // before its view goes
        mirror_camera_ = nullptr;
    }
    mirror_view_.reset();
}

// Rebuilding from every finger, and not switching single flags, keeps a pedal down when two
// fingers hold it and one lifts. Steering is +1 for left and -1 for right; both together give 0.
void CarHud::_apply_inputs() {
    held_.fill(false);
    for (auto& [finger, c] : touches_)
        held_[size_t(c)] = true;
    if (!car_) return;
    car_->throttle = held_[GAS] ? 1.0f : 0.0f;
    car_->brake_in = held_[BRAKE] ? 1.0f : 0.0f;
    car_->steer_in = (held_[LEFT] ? 1.0f : 0.0f) - (held_[RIGHT] ? 1.0f : 0.0f);
    car_->handbrake = held_[HAND];
}

bool CarHud::touch_press(int finger, glm::vec2 point) {
    if (!is_visible() || !car_) return false;
    const ControlId c = hit(point, _screen());
    if (c == NONE) return false;
    // EXIT and LIGHTS act once on the press and are not stored in touches_, so they never show as
    // held and their release returns false.
    if (c == EXIT) {
        exit_pressed.emit();
        return true;
    }
    if (c == LIGHTS) {
        car_->lights_on = !car_->lights_on;
        return true;
    }
    touches_[finger] = c;
    _apply_inputs();
    return true;
}

bool CarHud::touch_drag(int finger, glm::vec2 point) {
    auto it = touches_.find(finger);
    if (it == touches_.end()) return false;
    const ControlId c = hit(point, _screen());
    // A held finger may slide from one driving control to another, such as from GAS to BRAKE.
    // Sliding onto EXIT or LIGHTS triggers nothing and keeps the earlier control.
    if (c == LEFT || c == RIGHT || c == GAS || c == BRAKE || c == HAND) {
        it->second = c;
        _apply_inputs();
    }
    return true;  // a finger that slides off every control keeps its last one
}

bool CarHud::touch_release(int finger) {
    if (touches_.erase(finger) == 0) return false;
    _apply_inputs();
    return true;
}

bool CarHud::gui_input(const InputEvent& ev, glm::vec2 local) {
    switch (ev.type) {
        case InputType::TouchPress:
            return touch_press(ev.finger, local);
        case InputType::TouchDrag:
            return touch_drag(ev.finger, local);
        case InputType::TouchRelease:
            return touch_release(ev.finger);
        default:
            return false;  // the mouse is never read here
    }
}

void CarHud::process(double) {
    // The pads and buttons stay clear of a notch and of rounded corners.
    const os::SafeInsets safe = os::safe_insets();
    // This runs before the visibility check, so the HUD is already placed when attach shows it.
    // Right and bottom are negated because offsets from those edges point inwards when negative.
    if (safe != placed_safe_) {
        placed_safe_ = safe;
        set_offsets(safe.left, safe.top, -safe.right, -safe.bottom);
    }
    if (!is_visible() || !car_ || !mirror_camera_) return;
    const Transform3D t = car_->global_transform();
    // A half turn about the car's own up axis. Multiplied on the right of the basis, it happens in
    // car space, so the mirrors pitch and roll with the body.
    const glm::mat3 back = glm::mat3(glm::rotate(glm::mat4(1.0f), PI, glm::vec3(0, 1, 0)));
    mirror_camera_->set_global_transform(Transform3D(t.basis * back, t.xform(MIRROR_POINT)));
    // Counts 0, 2, 4 and so on request a picture, while the camera is moved on every call.
    if (frame_++ % 2 == 0) {
        mirror_view_->request_render();
        ++mirror_requests_;
    }
}

void CarHud::draw(Canvas& c) {
    if (!car_) return;
    const glm::vec2 s = _screen();
    auto fill = [&](ControlId id) {
        return held_[size_t(id)] ? with_alpha(ACCENT, 0.85f) : IDLE_FILL;
    };
    // dir is the way the tip points: with -1 and size 30 the tip lies 15 px left of the centre and
    // both ends 15 px right of it.
    auto chevron = [&](glm::vec2 centre, float dir, float size, Color col, float width) {
        const glm::vec2 pts[3] = {centre + glm::vec2(-dir * size * 0.5f, -size),
                                  centre + glm::vec2(dir * size * 0.5f, 0),
                                  centre + glm::vec2(-dir * size * 0.5f, size)};
        c.draw_polyline(pts, col, width);
    };
    // Steering pads: six-sided plates with a bold chevron and a fainter one behind it.
    for (ControlId id : {LEFT, RIGHT}) {
        const Rect2 r = control_rect(id, s);
        const float cut = 26.0f;
        const glm::vec2 p = r.position, e = r.end();
        const std::vector<glm::vec2> hex = {
            {p.x + cut, p.y}, {e.x - cut, p.y}, {e.x, p.y + r.size.y * 0.5f},
            {e.x - cut, e.y}, {p.x + cut, e.y}, {p.x, p.y + r.size.y * 0.5f}};
        c.fill_convex(hex, fill(id));
        c.draw_polyline(hex, IDLE_EDGE, 2.0f, true);
        const float dir = id == LEFT ? -1.0f : 1.0f;
        chevron(r.center() + glm::vec2(dir * 12, 0), dir, 30, MARK, 7);
        chevron(r.center() - glm::vec2(dir * 22, 0), dir, 22, with_alpha(MARK, 0.4f), 5);
    }
    // Brake: a skewed pedal with four ribs.
    {
        const Rect2 r = control_rect(BRAKE, s);
        const float k = 14.0f;
        const glm::vec2 p = r.position, e = r.end();
        const std::vector<glm::vec2> pedal = {
            {p.x + k, p.y}, {e.x, p.y}, {e.x - k, e.y}, {p.x, e.y}};
        c.fill_convex(pedal, fill(BRAKE));
        c.draw_polyline(pedal, IDLE_EDGE, 2.0f, true);
        for (int i = 0; i < 4; ++i) {
            const float y = p.y + r.size.y * (0.26f + 0.16f * float(i));
            // How far the slanted left edge is inset at height y; the right edge is inset by the
            // rest of k. The first rib, at 0.26 of the height, has 10.36 px on the left and 3.64
            // on the right, so each rib keeps 22 px from both edges.
            const float off = k * (1.0f - (y - p.y) / r.size.y);
            c.draw_line({p.x + off + 22, y}, {e.x - (k - off) - 22, y}, with_alpha(MARK, 0.75f), 5);
        }
    }
    // Throttle: a tall rounded pedal with a staggered grid of dots.
    {
        const Rect2 r = control_rect(GAS, s);
        rounded_plate(c, r, fill(GAS), 22);
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 4; ++col) {
                // Columns are 24 px apart on the 120 px pedal, and odd rows sit 12 px further
                // right than even ones, half a column.
                const float x = r.position.x + r.size.x * (0.2f + 0.2f * float(col)) +
                                (row % 2 ? 10.0f : -2.0f);
                const float y = r.position.y + r.size.y * (0.16f + 0.135f * float(row));
                c.draw_circle({x, y}, 5.0f, with_alpha(MARK, 0.7f));
            }
    }
    // Handbrake: a rounded box with a lever.
    {
        const Rect2 r = control_rect(HAND, s);
        rounded_plate(c, r, fill(HAND), 16);
        const glm::vec2 pivot = r.position + glm::vec2(r.size.x * 0.5f, r.size.y * 0.8f);
        const glm::vec2 grip = r.position + glm::vec2(r.size.x * 0.72f, r.size.y * 0.22f);
        // The lever goes first so that the two circles cover its ends.
        c.draw_line(pivot, grip, MARK, 9);
        c.draw_circle(grip, 9, MARK);
        c.draw_circle(pivot, 6, with_alpha(MARK, 0.6f));
    }
    // "SAIR" and "FAROL": round buttons with their word.
    const TextStyle word{body_font(), 13, COLOR_WHITE};
    for (ControlId id : {EXIT, LIGHTS}) {
        const Rect2 r = control_rect(id, s);
        const bool lit = id == LIGHTS && car_->lights_on;
        c.draw_circle(r.center(), r.size.x * 0.5f, lit ? ACCENT : GLASS);
        c.draw_arc(r.center(), r.size.x * 0.5f - 1, 0, 2 * PI, 40, IDLE_EDGE, 2);
        const char* text = id == EXIT ? "SAIR" : "FAROL";
        // Half the measured width centres the word; without a font a width of 30 is assumed.
        const float w = word.font ? word.font->text_width(text, word.size) : 30.0f;
        c.draw_text(r.center() + glm::vec2(-w * 0.5f, 5), text, word);
    }
    // The mirrors, hung from the middle of the top edge.
    if (!mirror_view_) return;
    // The outlines of mirror_shapes are relative to the middle of the top edge, so the origin
    // moves there until the matching pop below.
    c.push_transform(Affine2{glm::vec2(1), glm::vec2(s.x * 0.5f, 0)});
    c.draw_line({-176, 58}, {-152, 80}, {1, 1, 1, 0.35f}, 3);
    c.draw_line({176, 58}, {152, 80}, {1, 1, 1, 0.35f}, 3);
    for (const MirrorShape& m : mirror_shapes()) {
        // The wide dark line lies under the picture and the thin light one over it, which leaves a
        // dark rim outside the light edge. Until the view has a picture, a plain dark fill takes
        // its place.
        c.draw_polyline(m.points, {0, 0, 0, 0.35f}, 9, true);
        if (mirror_view_->has_picture())
            c.draw_textured_polygon(m.points, m.uvs, mirror_view_->texture(), {1, 1, 1, 0.82f});
        else
            c.draw_polygon(m.points, {0.1f, 0.12f, 0.15f, 0.82f});
        c.draw_polyline(m.points, {1, 1, 1, 0.7f}, 2.5f, true);
    }
    c.pop_transform();
}

}  // namespace vel
