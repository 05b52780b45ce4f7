/*
 * Builds a car from a loaded model and runs it one fixed step at a time. The constructor makes the
 * chassis and wheels in the physics world, then the nodes for the parts, wheels and cabin. step
 * copies the last physics result to the nodes, lets _hold decide whether the body is pinned, turns
 * _inputs into forces on vehicle_ and updates the readouts. The position queries go through
 * _placement, so they work both before and after freeze(), which drops the physics side and keeps
 * the nodes.
 */
#include "game/vehicles/vehicle.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/input/input.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/vehicles/car_shapes.h"
#include "game/world/collision_layers.h"

namespace vel {

namespace {

constexpr float PI = 3.14159265f;
constexpr glm::vec3 CENTER_OF_MASS{0.0f, -0.42f, 0.05f};
// Angular damping of 1.2 per second (the spin falls by 1.2 x its value each second); the
// physics world takes the fraction lost per second instead.
const float ANGULAR_DAMPING = 1.0f - std::exp(-1.2f);
constexpr float WHEEL_RAISE = 0.17f;  // rest length 0.2 less 0.03 above the dummy
constexpr float BOX_FLOOR = 0.4f;     // the lowest part of the model, where the wheels are

glm::mat3 rot(float angle, const glm::vec3& axis) {
    return glm::mat3(glm::rotate(glm::mat4(1.0f), angle, axis));
}

MaterialRef plain_material(const glm::vec3& c, float roughness) {
    StandardMaterialParams p;
    p.albedo = glm::vec4(c, 1.0f);
    p.roughness = roughness;
    return make_standard_material(p);
}

}  // namespace

// basis[2] is the +z axis, the opposite of forward. Unrotated it is (0, 0, 1) and atan2(0, 1)
// gives 0; turned so that it points to +x, the car faces -x and the result is PI / 2.
float heading_of(const Transform3D& t) {
    return std::atan2(t.basis[2].x, t.basis[2].z);
}

std::unique_ptr<Vehicle> Vehicle::create(PhysicsWorld& world, const std::string& model,
                                         const glm::vec3& paint) {
    CarModelRef m = load_car_model(model);
    if (!m) return nullptr;
    return std::make_unique<Vehicle>(world, std::move(m), paint);
}

Vehicle::Vehicle(PhysicsWorld& world, CarModelRef model, const glm::vec3& paint)
    : Node3D("Vehicle"), world_(world), model_(std::move(model)), paint_(paint) {
    keyboard_allowed = !has_touchscreen();
    _build_body();
    _build_visuals();
    _build_interior();
    // Height of the origin above the ground with the wheels at their model positions: a wheel
    // centre at y = -0.4 and a radius of 0.3 give 0.7. Wheel 0 stands for the others.
    ground_drop = -model_->layout.wheels[0].y + model_->layout.wheel_radius;
}

Vehicle::~Vehicle() {
    vehicle_.reset();  // before its chassis
    // After freeze() the body is already gone and the id is invalid, so it must not be removed
    // again.
    if (body_.valid()) world_.remove_body(body_);
}

void Vehicle::freeze() {
    if (frozen_) return;
    // Read while the body still exists; once it is removed, only the node can hold the placement.
    const Transform3D t = _placement();
    vehicle_.reset();
    world_.remove_body(body_);
    body_ = BodyId{};
    frozen_ = true;
    set_processing(false);
    set_global_transform(t);
    driver = nullptr;
    throttle = brake_in = steer_in = kmh = 0.0f;
    _set_light(tail_mat_, "tlight", drive::tail_light_strength(0.0f, false), tail_strength_);
    _set_light(head_mat_, "hlight", drive::head_light_strength(false), head_strength_);
}

Transform3D Vehicle::_placement() const {
    return frozen_ ? global_transform() : world_.body_transform(body_);
}

void Vehicle::_build_body() {
    const CarLayout& l = model_->layout;
    const glm::vec3 m = l.bounds_min, M = l.bounds_max;
    // The box starts BOX_FLOOR above the model's lowest point, which keeps it clear of the wheels'
    // lower part. Bounds from y = -0.7 to 0.7 give a bottom of -0.3, a height of 1.0 and a centre
    // at 0.2. The 0.2 minimum on each side keeps a tiny model from giving an empty or negative
    // box.
    const float bottom = m.y + BOX_FLOOR;
    const glm::vec3 size(std::max(M.x - m.x - 0.12f, 0.2f), std::max(M.y - bottom, 0.2f),
                         std::max(M.z - m.z - 0.15f, 0.2f));
    RigidBodyDesc d;
    d.shape = CollisionShape::box(size * 0.5f);
    d.shape_offset = {(m.x + M.x) * 0.5f, bottom + size.y * 0.5f, (m.z + M.z) * 0.5f};
    d.mass = MASS;
    d.center_of_mass = CENTER_OF_MASS;
    d.continuous = true;
    d.angular_damping = ANGULAR_DAMPING;
    d.layer = LAYER_WORLD;
    d.mask = LAYER_WORLD;
    d.user.ptr = this;
    body_ = world_.add_rigid_body(d);

    std::vector<WheelSettings> wheels;
    for (size_t i = 0; i < WHEEL_DUMMIES.size(); ++i) {
        const std::string_view name = WHEEL_DUMMIES[i];
        // The front wheels both steer and drive. step() later knows the rear wheels by steers
        // being false, so a change here also changes which tyres the handbrake loosens.
        const bool front = name.find("f_") != std::string_view::npos;
        WheelSettings w;
        w.position = l.wheels[i] + glm::vec3(0.0f, WHEEL_RAISE, 0.0f);
        w.radius = l.wheel_radius;
        w.friction_slip = front ? drive::FRONT_FRICTION : drive::REAR_FRICTION;
        w.steers = w.driven = front;
        wheels.push_back(w);
    }
    vehicle_ = std::make_unique<VehicleBody>(world_, body_, wheels);
}

void Vehicle::_build_visuals() {
    // One head and one tail material serve all surfaces of their role, so a single _set_light call
    // changes both lamps of a pair together.
    head_mat_ = make_light_material("hlight");
    tail_mat_ = make_light_material("tlight");
    auto material_for = [&](const CarSurface& s) {
        if (s.role == "hlight") return head_mat_;
        if (s.role == "tlight") return tail_mat_;
        return car_material(s.role, paint_, s.vertex_color);
    };
    auto add_surfaces = [&](Node3D& holder, const std::vector<CarSurface>& surfaces) {
        for (const CarSurface& s : surfaces) {
            auto* mi = holder.emplace<MeshInstance3D>(s.role.empty() ? "surface" : s.role);
            mi->mesh = s.mesh;
            mi->material_override = material_for(s);
        }
    };
    for (const CarModel::Part& p : model_->parts) {
        auto* holder = emplace<Node3D>(p.name);
        holder->set_position(p.pivot);
        add_surfaces(*holder, p.surfaces);
    }
    for (size_t i = 0; i < WHEEL_DUMMIES.size(); ++i) {
        // Two nodes per wheel: _sync_visuals overwrites the holder's transform, while the half
        // turn sits on the child and survives. The holders are stored in WHEEL_DUMMIES order, the
        // same order in which _build_body lists the physics wheels.
        auto* holder = emplace<Node3D>(std::string("wheel_") + std::to_string(i));
        holder->set_position(model_->layout.wheels[i]);
        auto* spin = holder->emplace<Node3D>("tyre");
        // The wheel mesh's rim faces +x: the left wheels turn it outwards.
        if (i % 2 == 0) spin->set_transform(Transform3D(rot(PI, {0, 1, 0}), glm::vec3(0.0f)));
        add_surfaces(*spin, model_->wheel);
        wheel_holders_.push_back(holder);
    }
}

void Vehicle::_build_interior() {
    const CarLayout& l = model_->layout;
    const glm::vec3 s = l.seat;
    const float k = l.scale;
    // Half the cabin's width, 78 percent of the model's half width: 0.8 gives 0.624 and a floor
    // 1.248 wide. The other measures start from the seat and grow with the layout's scale.
    const float h = std::abs(l.bounds_max.x) * 0.78f;
    static const MaterialRef fabric = plain_material({0.09f, 0.09f, 0.1f}, 0.95f);
    static const MaterialRef plastic = plain_material({0.05f, 0.05f, 0.055f}, 0.7f);
    auto* cabin = emplace<Node3D>("interior");
    auto box = [&](const char* name, glm::vec3 size, glm::vec3 centre, const MaterialRef& m) {
        auto* mi = cabin->emplace<MeshInstance3D>(name);
        mi->mesh = make_box_mesh(size, m);
        mi->set_position(centre);
    };
    box("floor", {2 * h, 0.06f * k, 2.6f * k}, {0, s.y - 0.12f * k, s.z + 0.25f * k}, plastic);
    box("dashboard", {2 * h, 0.32f * k, 0.45f * k}, {0, s.y + 0.42f * k, s.z - 0.95f * k}, plastic);
    box("rear_seat", {1.9f * h, 0.22f * k, 0.55f * k}, {0, s.y + 0.05f * k, s.z + 0.95f * k},
        fabric);
    box("rear_backrest", {1.9f * h, 0.6f * k, 0.12f * k}, {0, s.y + 0.42f * k, s.z + 1.25f * k},
        fabric);
    const float sx = std::abs(s.x);
    for (float x : {-sx, sx}) {
        box("front_seat", {0.5f * k, 0.16f * k, 0.55f * k}, {x, s.y + 0.02f * k, s.z}, fabric);
        box("front_backrest", {0.5f * k, 0.65f * k, 0.12f * k},
            {x, s.y + 0.42f * k, s.z + 0.3f * k}, fabric);
    }
    // The steering wheel: a pivot tilted towards the driver; the wheel turns about its column.
    static const MaterialRef dark = plain_material({0.05f, 0.05f, 0.055f}, 0.7f);
    auto* pivot = cabin->emplace<Node3D>("steering_pivot");
    // Tilt and scale stay on the pivot because step() replaces the whole transform of the steering
    // wheel below it. A turn about y down there is then a turn about the tilted column.
    pivot->set_transform(Transform3D(rot(62.0f * PI / 180.0f, {1, 0, 0}) * glm::mat3(k),
                                     {-sx, s.y + 0.42f * k, s.z - 0.5f * k}));
    steering_wheel_ = pivot->emplace<Node3D>("steering_wheel");
    auto* ring = steering_wheel_->emplace<MeshInstance3D>("ring");
    ring->mesh = make_torus_mesh(0.15f, 0.185f, 20, 6, dark);
    static const MeshRef spoke_mesh = make_box_mesh({0.15f, 0.02f, 0.025f}, dark);
    for (float a : {0.0f, 2.1f, -2.1f}) {
        auto* spoke = steering_wheel_->emplace<MeshInstance3D>("spoke");
        spoke->mesh = spoke_mesh;
        const glm::mat3 r = rot(a, {0, 1, 0});
        // The offset is turned along with the spoke and moves it half its 0.15 length outwards, so
        // it reaches from the hub to the ring. Angles of 0 and 2.1 radians either way put the
        // spokes about 120 degrees apart.
        spoke->set_transform(Transform3D(r, r * glm::vec3(0.075f, 0.0f, 0.0f)));
    }
}

void Vehicle::place(const glm::vec3& origin, float heading) {
    const Transform3D t = Transform3D::from_yaw(heading, origin);
    if (frozen_) {
        set_global_transform(t);
        return;
    }
    world_.set_body_transform(body_, t);
    world_.set_linear_velocity(body_, glm::vec3(0.0f));
    world_.set_angular_velocity(body_, glm::vec3(0.0f));
    // Without the release a parked car would stay pinned at its new place, and with have_rest_
    // still set _hold could pull it back to the old one.
    _release();
    have_rest_ = false;
    set_global_transform(t);
}

float Vehicle::heading() const {
    return heading_of(_placement());
}
glm::vec3 Vehicle::forward() const {
    return -_placement().basis[2];
}
glm::vec3 Vehicle::up() const {
    return _placement().basis[1];
}
glm::vec3 Vehicle::velocity() const {
    return frozen_ ? glm::vec3(0.0f) : world_.linear_velocity(body_);
}
float Vehicle::forward_speed() const {
    return glm::dot(velocity(), forward());
}
glm::vec3 Vehicle::to_world(const glm::vec3& local) const {
    return _placement().xform(local);
}
WheelState Vehicle::wheel(size_t i) const {
    return vehicle_ ? vehicle_->wheel(i) : WheelState{};
}
// A frozen car has no valid body, so frozen_ has to be tested before the world is asked.
bool Vehicle::held() const {
    return frozen_ || world_.is_frozen(body_);
}

drive::Inputs Vehicle::_inputs() const {
    // The touch fields are the starting values and pressed keys override them in this copy only;
    // the fields themselves stay as the HUD left them.
    drive::Inputs in{throttle, brake_in, steer_in, handbrake};
    if (!driver) return {0.0f, 0.0f, 0.0f, true};
    if (keyboard_allowed && !driver->automated) {
        const Input& k = Input::get();
        auto down = [&](KeyCode a, KeyCode b) {
            return k.is_key_pressed(a) || k.is_key_pressed(b);
        };
        if (down(SDL_SCANCODE_W, SDL_SCANCODE_UP)) in.throttle = 1.0f;
        if (down(SDL_SCANCODE_S, SDL_SCANCODE_DOWN)) in.brake = 1.0f;
        const float st = (down(SDL_SCANCODE_A, SDL_SCANCODE_LEFT) ? 1.0f : 0.0f) -
                         (down(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) ? 1.0f : 0.0f);
        // Left and right pressed together cancel to 0, and then the touch value stays in force
        // just as with no key pressed.
        if (st != 0.0f) in.steer = st;
        if (k.is_key_pressed(SDL_SCANCODE_SPACE)) in.handbrake = true;
    }
    return in;
}

void Vehicle::_hold() {
    // The driven car always moves freely: the collision streaming follows it.
    if (driver) {
        if (hold_ != Hold::None) _release();
        return;
    }
    const Transform3D t = world_.body_transform(body_);
    if (hold_ == Hold::Parked) {
        // Anything moving that comes near (another car) wakes it up.
        const glm::vec3 lo = model_->layout.bounds_min - glm::vec3(0.3f);
        const glm::vec3 hi = model_->layout.bounds_max + glm::vec3(0.3f);
        glm::vec3 wlo(1e9f), whi(-1e9f);
        // Each bit of i picks the low or high side of one axis, so i = 5 (binary 101) is hi.x,
        // lo.y, hi.z. All eight corners are needed because the car may be turned or tilted while
        // the query takes a box along the world axes.
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
            wlo = glm::min(wlo, t.xform(c));
            whi = glm::max(whi, t.xform(c));
        }
        for (BodyId b : world_.bodies_in_box(wlo, whi, QueryFilter(ALL_LAYERS)))
            if (b != body_ && !world_.is_static(b) && world_.mass(b) > 0.0f) {
                _release();
                return;
            }
        return;
    }
    const BodyId self[] = {body_};
    // The ray runs from 1 m above the origin to 3 m below it. The chassis is itself on
    // LAYER_WORLD, so the filter leaves it out; otherwise the car could count as its own ground.
    auto ground_below = [&] {
        return world_
            .ray_cast(t.origin + glm::vec3(0, 1, 0), t.origin - glm::vec3(0, 3, 0),
                      QueryFilter(LAYER_WORLD, self))
            .has_value();
    };
    if (hold_ == Hold::NoGround) {
        // One ray every 15 steps, four a second at 60 Hz. have_rest_ stays set after the release,
        // so the car can be held again if the ground goes away once more.
        if (++ground_check_ % 15 == 0 && ground_below()) _release();
        return;
    }
    size_t contacts = 0;
    for (size_t i = 0; i < wheel_count(); ++i)
        contacts += vehicle_->wheel(i).in_contact ? 1 : 0;
    if (contacts > 0) {
        // Resting on all wheels for half a second: held there, so the raycast model's slow
        // creep on a gentle slope cannot move a parked car.
        const bool still =
            glm::length(velocity()) < 0.3f && glm::length(world_.angular_velocity(body_)) < 0.1f;
        // A single step of movement, or one wheel off the ground, starts the count again from 0.
        rest_steps_ = still && contacts == wheel_count() ? rest_steps_ + 1 : 0;
        if (rest_steps_ >= 30) {
            last_rest_ = t;
            have_rest_ = true;
            hold_ = Hold::Parked;
            world_.set_frozen(body_, true);
        }
        return;
    }
    // No wheel touches anything: if the ground itself went away, hold the car where it stood.
    if (have_rest_ && !ground_below()) {
        // The car may already have dropped a little before the ray misses, so it returns to the
        // saved pose before it is pinned. A car that has not yet rested since it was placed has no
        // such pose and is left to fall.
        world_.set_body_transform(body_, last_rest_);
        world_.set_frozen(body_, true);
        hold_ = Hold::NoGround;
        ground_check_ = 0;
    }
}

void Vehicle::_release() {
    hold_ = Hold::None;
    // A woken car must lie still for another full 30 steps before it is parked again.
    rest_steps_ = 0;
    if (world_.is_frozen(body_)) world_.set_frozen(body_, false);
}

void Vehicle::_set_light(const MaterialRef& m, std::string_view role, float strength, float& kept) {
    // Spares the material a write while nothing changes. The kept strengths start at -1, so even a
    // strength of 0 is written the first time.
    if (strength == kept) return;
    kept = strength;
    m->set_param("emission", light_emission(role) * strength);
}

void Vehicle::step(float dt) {
    if (frozen_) return;
    _sync_visuals();
    _hold();
    // 1. Speed along the forward axis.
    const float v = forward_speed();
    kmh = drive::kmh_of(v);
    // 2.-3. Inputs.
    drive::Inputs in = _inputs();
    // An empty tank cuts only the throttle; brake, steering and handbrake still work. The gear and
    // the traction indicator below see the reduced value too.
    if (fuel <= 0.0f) in.throttle = 0.0f;
    // 4. Drive force and brake.
    applied_ = drive::forces(in, v);
    if (vehicle_) {
        vehicle_->set_engine_force(applied_.force);
        vehicle_->set_brake(applied_.brake);
        // 5. The handbrake slides the rear tyres at speed.
        const float rear = in.handbrake && kmh > drive::SLIDE_MIN_KMH ? drive::SLIDE_FRICTION
                                                                      : drive::REAR_FRICTION;
        // Friction is sent only to rear wheels where it differs. Letting go of the handbrake or
        // slowing to SLIDE_MIN_KMH therefore restores the normal value through the same
        // comparison.
        for (size_t i = 0; i < wheel_count(); ++i)
            if (!vehicle_->wheel_settings(i).steers &&
                vehicle_->wheel_settings(i).friction_slip != rear)
                vehicle_->set_wheel_friction_slip(i, rear);
    }
    // 6. Steering, eased towards the lock of this speed.
    steer_ = drive::steer_toward(steer_, in.steer * drive::steer_lock(kmh), dt);
    if (vehicle_) vehicle_->set_steering(steer_);
    if (steering_wheel_)
        steering_wheel_->set_transform(
            Transform3D(rot(steer_ * drive::STEERING_WHEEL_RATIO, {0, 1, 0}), glm::vec3(0.0f)));
    // 7. Fuel.
    if (driver) fuel = std::max(0.0f, fuel - in.throttle * drive::FUEL_PER_SECOND * dt);
    // 8. Gear.
    gear = drive::gear(v, in.throttle);
    // 9. Indicators (display only).
    const float grip = vehicle_ && wheel_count() > 0 ? vehicle_->min_grip() : 1.0f;
    // grip is the lowest of the wheels, or 1 without a vehicle body. Full throttle at a grip of
    // 0.5 turns the indicator on.
    tcs_active = in.throttle > 0.3f && grip < 0.6f;
    // v is signed, so this one stays off in reverse and at up to 2 m/s forwards.
    abs_active = in.brake > 0.3f && v > 2.0f && grip < 0.7f;
    // 10. Lights.
    _set_light(tail_mat_, "tlight", drive::tail_light_strength(applied_.brake, lights_on),
               tail_strength_);
    _set_light(head_mat_, "hlight", drive::head_light_strength(lights_on), head_strength_);
    // 11. Downforce along the body's own down axis.
    world_.apply_central_force(body_, -up() * (kmh * drive::DOWNFORCE_PER_KMH));
    // 12. Refuelling at a standstill near a filling station.
    if (kmh < drive::REFUEL_MAX_KMH && fuel < 100.0f) {
        // No driver is needed to refuel. The tank is capped at 100, so the last step adds only
        // what still fits.
        const glm::vec3 at = world_.body_transform(body_).origin;
        for (const glm::vec3& station : drive::GAS_STATIONS)
            if (glm::distance(at, station) <= drive::REFUEL_RANGE)
                fuel = std::min(100.0f, fuel + drive::REFUEL_PER_SECOND * dt);
    }
}

void Vehicle::_sync_visuals() {
    const Transform3D t = world_.body_transform(body_);
    set_global_transform(t);
    if (!vehicle_) return;
    // The physics wheels give world transforms, but the holders are children of the car, so the
    // car's inverse takes them back: a wheel at x = 10.7 under an unturned car at x = 10 lands at
    // 0.7.
    const Transform3D inv = t.inverse();
    for (size_t i = 0; i < wheel_holders_.size() && i < wheel_count(); ++i) {
        const WheelState w = vehicle_->wheel(i);
        // Skipping leaves the holder at the wheel position of the model's layout.
        if (w.suspension_length <= 0.0f && !w.in_contact) continue;  // before the first step
        wheel_holders_[i]->set_transform(inv * w.transform);
    }
}

}  // namespace vel
