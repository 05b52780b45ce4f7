/*
 * Runs a Bullet raycast vehicle on a chassis body that the physics world owns. The constructor
 * builds the ray caster, the vehicle and its wheels, then registers an action through which the
 * world's step drives the vehicle and casts its wheel rays. Setters only store values in Bullet's
 * wheels for the next step to use, and wheel() reads back what the last step left. Wheels are
 * added in settings_ order, so one index serves both settings_ and Bullet.
 */
#include "engine/physics/vehicle_body.h"

#include <algorithm>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/physics/bt_convert.h"

namespace vel {

using bt::from_bt;
using bt::to_bt;

// Wheel rays go through our own filtered query: the chassis's mask, never the chassis.
struct VehicleRaycaster : btVehicleRaycaster {
    PhysicsWorld& world;
    BodyId chassis;
    VehicleRaycaster(PhysicsWorld& w, BodyId c) : world(w), chassis(c) {}

    // A null return leaves the wheel without ground contact. The mask is read on each cast, so a
    // change made with set_body_layer counts from the next ray.
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        const BodyId self[] = {chassis};
        auto hit = world.ray_cast(from_bt(from), from_bt(to), {world.body_mask(chassis), self});
        if (!hit) return nullptr;
        btRigidBody* body = world.bt_body(hit->body);
        if (!body) return nullptr;
        result.m_hitPointInWorld = to_bt(hit->point);
        result.m_hitNormalInWorld = to_bt(hit->normal);
        result.m_distFraction = hit->fraction;
        return body;
    }
};

// Runs the vehicle inside the world's step, except while the chassis is frozen (a frozen
// chassis has no mass, which the raycast model divides by).
struct VehicleBody::Action : btActionInterface {
    VehicleBody* owner;
    explicit Action(VehicleBody* o) : owner(o) {}
    void updateAction(btCollisionWorld* world, btScalar dt) override {
        // vehicle_ keeps a raw pointer to the chassis's Bullet body, so the handle is checked on
        // every step before that pointer is used.
        if (!owner->world_.has_body(owner->chassis_) || owner->world_.is_frozen(owner->chassis_))
            return;
        owner->vehicle_->updateAction(world, dt);
    }
    void debugDraw(btIDebugDraw*) override {}
};

VehicleBody::VehicleBody(PhysicsWorld& world, BodyId chassis, std::span<const WheelSettings> wheels)
    : world_(world), chassis_(chassis), settings_(wheels.begin(), wheels.end()) {
    btRigidBody* body = world.bt_body(chassis);
    if (!body || !(world.mass(chassis) > 0.0f)) return;
    raycaster_ = std::make_unique<VehicleRaycaster>(world, chassis);
    btRaycastVehicle::btVehicleTuning tuning;
    vehicle_ = std::make_unique<btRaycastVehicle>(tuning, body, raycaster_.get());
    vehicle_->setCoordinateSystem(0, 1, 2);
    // Storing an engine force in a wheel does not wake a sleeping body, so the chassis is kept
    // from falling asleep.
    body->setActivationState(DISABLE_DEACTIVATION);
    const glm::vec3 com = world.center_of_mass(chassis);
    for (const WheelSettings& w : settings_) {
        // The raycast model works in the chassis's centre-of-mass frame. An axle along +x with
        // the suspension pointing down makes -z the wheels' rolling direction.
        btWheelInfo& info =
            vehicle_->addWheel(to_bt(w.position - com), btVector3(0, -1, 0), btVector3(1, 0, 0),
                               w.rest_length, w.radius, tuning, w.steers);
        // info points into Bullet's wheel array, which the next addWheel may reallocate, so each
        // wheel is filled in before another is added.
        info.m_suspensionStiffness = w.stiffness;
        // Bullet takes centimetres here: a travel of 0.2 becomes 20.
        info.m_maxSuspensionTravelCm = w.travel * 100.0f;
        info.m_maxSuspensionForce = w.max_force;
        info.m_wheelsDampingCompression = w.damping_compression;
        info.m_wheelsDampingRelaxation = w.damping_relaxation;
        info.m_frictionSlip = w.friction_slip;
        info.m_rollInfluence = w.roll_influence;
    }
    action_ = std::make_unique<Action>(this);
    world.bt_world()->addAction(action_.get());
}

VehicleBody::~VehicleBody() {
    // The world holds only a raw pointer to the action, so it is taken out before action_ is
    // freed; action_ is null when the constructor returned early.
    if (action_) world_.bt_world()->removeAction(action_.get());
}

// Undriven wheels are skipped, so a force given to one through set_wheel_engine_force stays. With
// two driven wheels, 1000 here makes 2000 in total.
void VehicleBody::set_engine_force(float force) {
    for (size_t i = 0; i < settings_.size(); ++i)
        if (settings_[i].driven) set_wheel_engine_force(i, force);
}

void VehicleBody::set_brake(float brake) {
    for (size_t i = 0; i < settings_.size(); ++i)
        set_wheel_brake(i, brake);
}

void VehicleBody::set_steering(float angle) {
    for (size_t i = 0; i < settings_.size(); ++i)
        if (settings_[i].steers) set_wheel_steering(i, angle);
}

void VehicleBody::set_wheel_engine_force(size_t i, float force) {
    if (vehicle_ && i < settings_.size()) vehicle_->applyEngineForce(force, int(i));
}

void VehicleBody::set_wheel_brake(size_t i, float brake) {
    if (vehicle_ && i < settings_.size()) vehicle_->setBrake(std::max(0.0f, brake), int(i));
}

void VehicleBody::set_wheel_steering(size_t i, float angle) {
    if (vehicle_ && i < settings_.size()) vehicle_->setSteeringValue(angle, int(i));
}

void VehicleBody::set_wheel_friction_slip(size_t i, float slip) {
    if (!vehicle_ || i >= settings_.size()) return;
    // Stored in both places so that wheel_settings() reports the value the simulation uses.
    settings_[i].friction_slip = slip;
    vehicle_->getWheelInfo(int(i)).m_frictionSlip = slip;
}

WheelState VehicleBody::wheel(size_t i) const {
    WheelState s;
    if (!vehicle_ || i >= settings_.size()) return s;
    const btWheelInfo& info = vehicle_->getWheelInfo(int(i));
    s.in_contact = info.m_raycastInfo.m_isInContact;
    s.contact_point = from_bt(info.m_raycastInfo.m_contactPointWS);
    s.contact_normal = from_bt(info.m_raycastInfo.m_contactNormalWS);
    s.grip = std::clamp(float(info.m_skidInfo), 0.0f, 1.0f);
    s.suspension_length = info.m_raycastInfo.m_suspensionLength;
    s.steering = info.m_steering;
    // The raycast model measures spin against +z; ours grows when rolling forward (-z).
    s.rotation = -info.m_rotation;
    Transform3D body = world_.body_transform(chassis_);
    glm::mat3 steer = glm::mat3(glm::rotate(glm::mat4(1.0f), s.steering, glm::vec3(0, 1, 0)));
    // A negative turn about +x carries the top of the wheel towards -z, as rolling forward does.
    glm::mat3 spin = glm::mat3(glm::rotate(glm::mat4(1.0f), -s.rotation, glm::vec3(1, 0, 0)));
    // The wheel centre as of the last suspension ray (recomputing the wheel transform would
    // clear the contact state Bullet keeps until the next step).
    const auto& ray = info.m_raycastInfo;
    // The centre lies one suspension length along the ray from the hard point: from height 1,
    // straight down with length 0.2, it is at height 0.8.
    s.transform =
        Transform3D(body.basis * steer * spin,
                    from_bt(ray.m_hardPointWS + ray.m_wheelDirectionWS * ray.m_suspensionLength));
    return s;
}

float VehicleBody::min_grip() const {
    float g = 1.0f;
    for (size_t i = 0; i < settings_.size(); ++i)
        g = std::min(g, wheel(i).grip);
    return g;
}

float VehicleBody::forward_speed() const {
    Transform3D t = world_.body_transform(chassis_);
    // For an unrotated chassis a velocity of (3, 0, -10) gives 10, as sideways motion drops out.
    return glm::dot(world_.linear_velocity(chassis_), -t.basis[2]);
}

}  // namespace vel
