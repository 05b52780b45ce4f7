/*
 * Turns input into movement of a character body and keeps the camera rig and the visible figure in
 * step with it. The fixed step reads the input, sets the velocity, tries a step-up, slides the
 * body, then turns the figure and updates the rig, in that order. The per-frame update only runs
 * down the respawn wait and passes the pose to the character. Both share controls_enabled, aiming
 * and the velocity, which the seat, lock and respawn calls also change. Camera yaw and the
 * figure's yaw are separate angles whose zero directions are opposite.
 */
#include "game/player/player.h"
#include "game/player/ui_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <SDL.h>

#include "engine/input/input.h"
#include "engine/os/device.h"
#include "game/core/profile.h"
#include "game/player/placeholder_figure.h"
#include "game/world/collision_layers.h"

namespace vel {

namespace {

constexpr float PI = 3.14159265f;

CharacterSettings player_body_settings() {
    CharacterSettings s;
    s.radius = Player::RADIUS;
    s.height = Player::HEIGHT;
    s.floor_snap_length = Player::FLOOR_SNAP;
    s.floor_max_angle = Player::FLOOR_MAX_ANGLE;
    s.layer = LAYER_PLAYER;
    s.mask = LAYER_WORLD;
    return s;
}

float move_toward(float from, float to, float max_delta) {
    // Returning the target itself once it is within reach keeps the value from swinging back and
    // forth around it.
    if (std::abs(to - from) <= max_delta) return to;
    return from + (to > from ? max_delta : -max_delta);
}

// The shortest signed angle from a to b, in (-pi, pi].
float angle_to(float a, float b) {
    // fmod keeps the sign of its first argument, so d lies within one full turn either way and a
    // single correction is enough. From 170 to -170 degrees: -340 becomes +20, not a long way
    // round.
    float d = std::fmod(b - a, 2.0f * PI);
    if (d > PI) d -= 2.0f * PI;
    if (d <= -PI) d += 2.0f * PI;
    return d;
}

float yaw_of(const Transform3D& t) {
    // The local +z axis turned about y: (sin yaw, 0, cos yaw).
    return std::atan2(t.basis[2].x, t.basis[2].z);
}

}  // namespace

Player::Player(PhysicsWorld& world, const GameOptions& options)
    : CharacterBody3D("Player", world, player_body_settings(), glm::vec3(0.0f)),
      automated(options.automated()),
      world_(world) {
    visual = emplace<Node3D>("visual");
    model_root = visual;
    placeholder = add_placeholder_figure(*visual);

    // The pivot hangs on the body, not on `visual`, so turning the figure does not turn the
    // camera.
    pivot = emplace<Node3D>("CameraPivot");
    pivot->set_position({0.0f, PIVOT_HEIGHT, 0.0f});
    spring_arm = pivot->emplace<SpringArm3D>("SpringArm", &world_);
    spring_arm->spring_length = ARM_LENGTH;
    spring_arm->margin = ARM_MARGIN;
    spring_arm->probe_radius = 0.0f;  // a ray: the arm ends exactly the margin short
    spring_arm->collision_mask = LAYER_WORLD;
    spring_arm->excluded = {body_id()};
    // The arm is moved by the player's own step, after the body, not on its own.
    spring_arm->set_processing(false);
    camera = spring_arm->emplace<Camera3D>("Camera");
    camera->fov = FOV;
    camera->far = CAMERA_FAR;
    camera->make_current();
    camera->set_position({0.0f, 0.0f, ARM_LENGTH});
    _apply_pivot();
}

Player::~Player() = default;

void Player::_ready() {
    if (Game().has_character()) set_look(Game().look);
    if (!automated && !has_touchscreen()) Input::get().set_mouse_mode(MouseMode::Captured);
    // A share of 1 puts the rig straight at its targets, with no easing on entry.
    _update_rig(1.0f);
}

void Player::set_spawn(const glm::vec3& position, float yaw_degrees) {
    spawn_point = position;
    spawn_yaw = yaw_degrees;
    teleport(position);
    camera_yaw = yaw_degrees * PI / 180.0f;
    // Without this the speed gathered in a fall would carry on from the spawn point.
    velocity() = glm::vec3(0.0f);
    _apply_pivot();
}

// With the controls off physics_process returns at once, so the body hangs still at the spawn
// until process() has run the timer below zero.
void Player::respawn() {
    set_spawn(spawn_point, spawn_yaw);
    controls_enabled = false;
    respawn_timer_ = RESPAWN_DELAY;
}

void Player::add_look(float dx, float dy, float sensitivity) {
    // Moving right lowers the yaw, since yaw grows toward -x; 100 units at the default sensitivity
    // turn 0.22 rad. The yaw is never wrapped here, so differences between angles must go through
    // angle_to.
    camera_yaw -= dx * sensitivity;
    camera_pitch = std::clamp(camera_pitch - dy * sensitivity, PITCH_MIN, PITCH_MAX);
}

void Player::set_touch_move(glm::vec2 v) {
    float len = glm::length(v);
    // Only vectors longer than 1 are shortened, so a half-pushed stick still means half speed: (3,
    // 4) becomes (0.6, 0.8), while (0.3, 0.4) stays.
    touch_move = len > 1.0f ? v / len : v;
}

bool Player::set_look(const Json& new_look) {
    if (!character) {
        if (!character_factory) return false;
        std::unique_ptr<PlayerCharacter> made = character_factory();
        if (!made) return false;
        character = visual->add(std::move(made));
        // seat() can only pose a character that already exists, so one created during a drive gets
        // its seated pose here.
        character->set_seated(seated());
    }
    // On failure the new character stays under `visual` for the next attempt, and the placeholder
    // remains visible.
    if (!character->set_look(new_look)) return false;
    look = character->normalized_look();
    placeholder->set_visible(false);
    return true;
}

void Player::seat() {
    set_visible(false);
    controls_enabled = false;
    set_processing(false);
    body().set_layer(0, 0);
    set_meta(META_DRIVING, true);
    aiming = false;
    if (character) character->set_seated(true);
}

void Player::ride(const glm::vec3& ground, float heading) {
    teleport(ground);
    // Camera yaw 0 looks toward -z but figure yaw 0 faces +z, so the same direction differs by
    // half a turn.
    _set_model_yaw(heading + PI);
    camera_yaw = heading;
}

void Player::stand_up(const glm::vec3& at, float heading) {
    // The body is moved while its layers are still 0 and rejoins the world's collision only at the
    // new place.
    teleport(at);
    velocity() = glm::vec3(0.0f);
    camera_yaw = heading;
    set_visible(true);
    body().set_layer(LAYER_PLAYER, LAYER_WORLD);
    set_processing(true);
    controls_enabled = true;
    set_meta(META_DRIVING, false);
    if (character) character->set_seated(false);
    camera->make_current();
}

void Player::set_input_locked(bool locked) {
    input_locked_ = locked;
    controls_enabled = !locked;
    // process() still hands the velocity to the character while physics_process is idle, so a
    // leftover speed would keep the figure walking on the spot.
    if (locked) velocity() = glm::vec3(0.0f);
}

float Player::_model_yaw() const {
    return visual ? yaw_of(visual->transform()) : 0.0f;
}

void Player::_set_model_yaw(float yaw) {
    if (!visual) return;
    visual->set_transform(Transform3D::from_yaw(yaw, visual->position()));
}

void Player::set_meta(std::string_view name, bool value) {
    // Writing replaces the stored type as well as the value: after an integer is written under a
    // bool's name, meta_bool finds nothing there.
    meta_.insert_or_assign(std::string(name), value);
}

void Player::set_meta(std::string_view name, int64_t value) {
    meta_.insert_or_assign(std::string(name), value);
}

bool Player::has_meta(std::string_view name) const {
    return meta_.find(name) != meta_.end();
}

std::optional<bool> Player::meta_bool(std::string_view name) const {
    auto it = meta_.find(name);
    if (it == meta_.end() || !std::holds_alternative<bool>(it->second)) return std::nullopt;
    return std::get<bool>(it->second);
}

std::optional<int64_t> Player::meta_int(std::string_view name) const {
    auto it = meta_.find(name);
    if (it == meta_.end() || !std::holds_alternative<int64_t>(it->second)) return std::nullopt;
    return std::get<int64_t>(it->second);
}

glm::vec3 Player::camera_forward() const {
    return {-std::sin(camera_yaw), 0.0f, -std::cos(camera_yaw)};
}

// Returns false even when it acted on the event. Looking round needs a captured pointer; a left
// click while it is free captures it, and Escape toggles between the two states.
bool Player::unhandled_input(const InputEvent& ev) {
    if (automated) return false;
    Input& in = Input::get();
    // Mouse events the platform made up from touches belong to the touch controls.
    if (ev.type == InputType::MouseMotion && !ev.from_touch) {
        if (in.mouse_mode() == MouseMode::Captured) add_look(ev.relative.x, ev.relative.y);
    } else if (ev.type == InputType::MouseButton && !ev.from_touch) {
        if (ev.pressed && ev.button == MouseButton::Left && in.mouse_mode() != MouseMode::Captured)
            in.set_mouse_mode(MouseMode::Captured);
    } else if (ev.is_press(SDL_SCANCODE_ESCAPE)) {
        in.set_mouse_mode(in.mouse_mode() == MouseMode::Captured ? MouseMode::Visible
                                                                 : MouseMode::Captured);
    }
    return false;
}

glm::vec2 Player::_input_vector() const {
    glm::vec2 v = touch_move;
    if (!automated) {
        const Input& in = Input::get();
        if (in.is_key_pressed(SDL_SCANCODE_W) || in.is_key_pressed(SDL_SCANCODE_UP)) v.y -= 1.0f;
        if (in.is_key_pressed(SDL_SCANCODE_S) || in.is_key_pressed(SDL_SCANCODE_DOWN)) v.y += 1.0f;
        if (in.is_key_pressed(SDL_SCANCODE_A) || in.is_key_pressed(SDL_SCANCODE_LEFT)) v.x -= 1.0f;
        if (in.is_key_pressed(SDL_SCANCODE_D) || in.is_key_pressed(SDL_SCANCODE_RIGHT)) v.x += 1.0f;
    }
    // Touch and keys add up, and opposite keys cancel. The limit keeps diagonals from being
    // faster: W with D gives (1, -1), shortened to about (0.71, -0.71).
    float len = glm::length(v);
    return len > 1.0f ? v / len : v;
}

void Player::physics_process(double dt_in) {
    const float dt = float(dt_in);
    if (!controls_enabled || dt <= 0.0f) return;
    const glm::vec3 pos = body().position();
    if (pos.y < FALL_LIMIT) {
        respawn();
        return;
    }
    const Input& in = Input::get();
    glm::vec2 input = _input_vector();
    const bool shift =
        in.is_key_pressed(SDL_SCANCODE_LSHIFT) || in.is_key_pressed(SDL_SCANCODE_RSHIFT);
    const bool running = !aiming && (sprinting || (!automated && shift));
    // Aiming rules out running, so the speed is 3.24 while aiming even with sprint held.
    const float speed = running ? RUN_SPEED : aiming ? AIM_SPEED_FACTOR * WALK_SPEED : WALK_SPEED;

    glm::vec3 direction = Transform3D::from_yaw(camera_yaw).xform_dir({input.x, 0.0f, input.y});
    if (glm::length(direction) > 1.0f) direction = glm::normalize(direction);

    glm::vec3& v = velocity();
    const bool on_floor = is_on_floor();
    // The largest change of each horizontal component in this step. At 60 steps per second it is
    // 1.4 on the floor, so a walk from rest along one axis goes 1.4, 2.8, 4.2, 5.4; in the air it
    // is 0.35.
    const float accel = (on_floor ? GROUND_ACCEL : AIR_ACCEL) * dt * 6.0f;
    v.x = move_toward(v.x, direction.x * speed, accel);
    v.z = move_toward(v.z, direction.z * speed, accel);

    // Without a query the level is minus infinity, which isfinite rejects, so the player never
    // swims.
    const float w = water_level ? water_level(pos) : -std::numeric_limits<float>::infinity();
    swimming = std::isfinite(w) && pos.y < w - SWIM_DEPTH;
    if (swimming) {
        // The factor acts on the stored velocity every step, so it works as drag and not as a
        // fixed share of the walking speed.
        v.x *= 0.6f;
        v.z *= 0.6f;
        // Rises toward the swimming depth at a speed proportional to the distance left: 0.5 too
        // deep gives 2 upward, and from 0.75 on the limit of 3 applies.
        v.y = std::clamp((w - SWIM_DEPTH - pos.y) * 4.0f, -2.0f, 3.0f);
    } else if (!on_floor) {
        v.y -= GRAVITY * dt;
    } else if (jump_queued || (!automated && in.is_key_pressed(SDL_SCANCODE_SPACE))) {
        v.y = JUMP_SPEED;
    }
    // Cleared whether or not it was used, so a jump requested in the air is not saved for the
    // landing.
    jump_queued = false;

    // Must come before the slide, which would otherwise stop the body at the step face; the slide
    // then carries on from the top.
    if (!swimming && _try_step_up(dt)) ++step_ups_;
    move_and_slide(dt);
    _face(dt, direction);
    _update_rig(std::min(1.0f, dt * 10.0f));
}

// Climbing a kerb without jumping: the slide treats a step face as a wall, so look for a
// free way over it from STEP_HEIGHT higher and put the body on top.
bool Player::_try_step_up(float dt) {
    const glm::vec3 h(velocity().x, 0.0f, velocity().z);
    const float hspeed = glm::length(h);
    if (hspeed < 0.5f || !is_on_floor()) return false;
    const glm::vec3 dir = h / hspeed;
    // Looks 6 cm further than this step travels, so the face is found before the body is stopped
    // by it. Walking at 5.4 and 60 steps per second probes 0.09 + 0.06 = 0.15 m.
    const glm::vec3 motion = h * dt + dir * 0.06f;
    const glm::vec3 from = body().position();

    auto hit = body().test_move(from, motion);
    if (!hit) return false;
    if (std::abs(hit->normal.y) > 0.6f) return false;  // a slope or a ceiling, not a step face
    const glm::vec3 lift(0.0f, STEP_HEIGHT, 0.0f);
    if (body().test_move(from, lift)) return false;  // no head room
    const glm::vec3 raised = from + lift;
    if (body().test_move(raised, motion)) return false;  // taller than a step
    const glm::vec3 ahead = raised + motion;
    // The drop is slightly longer than STEP_HEIGHT, so it reaches a little below the starting
    // height.
    auto down = body().test_move(ahead, {0.0f, -0.5f, 0.0f});
    if (!down) return false;

    // The capsule's rounded bottom first meets the step's edge, where the contact normal is a
    // blend of the face and the top and says little about either. Measure the surface itself
    // instead, with a ray just past the contact point: it must be a floor (normal above 0.7)
    // no higher than STEP_HEIGHT above the feet, so a ledge taller than a step is refused.
    const BodyId self[] = {body_id()};
    const glm::vec3 probe = down->point + dir * 0.02f;
    auto top = world_.ray_cast({probe.x, ahead.y + HEIGHT * 0.5f, probe.z},
                               {probe.x, from.y - 0.05f, probe.z}, {LAYER_WORLD, self});
    if (!top || top->normal.y <= 0.7f || top->point.y - from.y > STEP_HEIGHT + 0.01f) return false;
    // Stand on the top face: anywhere between the raised position and the sweep's contact is
    // free, and the top face's height is within that range for a real step.
    const float safe = body().settings().safe_margin;
    glm::vec3 landing = ahead;
    // On a 0.2 m kerb with the feet at 0, the raised height is 0.45 and the body lands at 0.2 plus
    // the safe margin. The velocity is left alone, so the walk continues without a pause.
    landing.y = std::clamp(top->point.y + safe, ahead.y + down->travel.y, ahead.y);
    teleport(landing);
    return true;
}

void Player::_face(float dt, const glm::vec3& direction) {
    if (!visual) return;
    float target, factor;
    if (aiming) {
        glm::vec3 f = camera_forward();
        target = std::atan2(f.x, f.z);
        factor = std::min(1.0f, dt * 16.0f);
    } else if (direction.x * direction.x + direction.z * direction.z > 0.02f) {
        target = std::atan2(direction.x, direction.z);
        factor = std::min(1.0f, dt * 10.0f);
    } else {
        return;
    }
    float yaw = _model_yaw();
    // Covers a share of the remaining turn. From 170 toward -170 degrees at 60 steps per second a
    // sixth of the 20 is added, giving about 173.3.
    _set_model_yaw(yaw + angle_to(yaw, target) * factor);
}

void Player::_apply_pivot() {
    Transform3D t = Transform3D::from_yaw(camera_yaw, pivot->position());
    float c = std::cos(camera_pitch), s = std::sin(camera_pitch);
    // Pitch about the pivot's own x axis; positive pitch looks up.
    glm::mat3 pitch(glm::vec3(1, 0, 0), glm::vec3(0, c, s), glm::vec3(0, -s, c));
    // Pitch on the right is applied within the yawed frame; the other order would tilt the
    // horizon. Rebuilding from the two angles each time leaves no rounding error to pile up.
    t.basis = t.basis * pitch;
    pivot->set_transform(t);
}

// Moves each rig value by the share t of its remaining gap, so changes start fast and settle
// softly: with t = 1/6 the field of view goes from 72 to about 68.3 in the first step toward 50.
void Player::_update_rig(float t) {
    float fov_target = aiming ? AIM_FOV : FOV;
    float arm_target = aiming ? AIM_ARM_LENGTH : ARM_LENGTH;
    float side_target = aiming ? AIM_SIDE_OFFSET : 0.0f;
    camera->fov += (fov_target - camera->fov) * t;
    spring_arm->spring_length += (arm_target - spring_arm->spring_length) * t;
    arm_side_ += (side_target - arm_side_) * t;
    spring_arm->set_position({arm_side_, 0.0f, 0.0f});
    _apply_pivot();
    // Comes last, so the arm is worked out from the pivot's new angles and its new side offset.
    spring_arm->update();
}

void Player::process(double dt) {
    // A negative timer means no wait is pending, so the controls are handed back only on the frame
    // that crosses zero.
    if (respawn_timer_ >= 0.0f) {
        respawn_timer_ -= float(dt);
        // A lock taken meanwhile (handcuffs, death, a menu) keeps the controls off.
        if (respawn_timer_ < 0.0f && !input_locked_) controls_enabled = true;
    }
    if (character) {
        // Works on a copy, leaving the values combat wrote untouched by the aim stance.
        CharacterAction action = character_action;
        action.aim = aiming ? 1.0f : 0.0f;
        action.aim_pitch = camera_pitch;
        character->set_action(action);
        glm::vec3 v = velocity();
        character->animate(dt, std::sqrt(v.x * v.x + v.z * v.z), is_on_floor(), swimming);
    }
}

}  // namespace vel
