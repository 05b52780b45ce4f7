/*
 * Owns the Bullet world and hands out BodyId handles in place of pointers. slot() turns an id into
 * its Slot, or null once the body is removed, so calls with a stale id do nothing or return a
 * default. The add calls share add_body, which writes the id into the Bullet object; body_of reads
 * it back when a query reports a hit. Casts, box searches and contact tests filter through
 * QueryCheck. Callers see the body origin while Bullet stores the centre of mass, so com is
 * applied on the way in and removed on the way out.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/bt_convert.h"

namespace vel {

using bt::from_bt;
using bt::to_bt;

namespace {

enum Kind { STATIC = 0, KINEMATIC = 1, DYNAMIC = 2 };

// A pair of bodies is simulated when a dynamic one's mask holds a layer of the other. Static
// and kinematic bodies never react themselves (their owners move them), so a character on the
// player layer neither pushes nor is pushed by a car that does not scan that layer.
bool reacts_to(const btBroadphaseProxy* self, const btBroadphaseProxy* other) {
    auto* obj = static_cast<const btCollisionObject*>(self->m_clientObject);
    // A frozen dynamic body carries the kinematic flag, so it stops reacting too, although its
    // slot still says DYNAMIC.
    return obj && !obj->isStaticOrKinematicObject() &&
           (self->m_collisionFilterMask & other->m_collisionFilterGroup) != 0;
}

// One willing side is enough: a dynamic body with mask 1 meets a body on layer 1 even if that
// body's own mask is 0.
struct LayerFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        return reacts_to(a, b) || reacts_to(b, a);
    }
};

// Bullet keeps filter bits in an int; the cast keeps all 32 bits, and QueryCheck casts them back
// before testing.
int to_group(uint32_t bits) {
    return static_cast<int>(bits);
}

}  // namespace

// Record behind a BodyId. A null body marks the slot as free, while generation outlives the body
// so that old ids can be told apart. The layer, mask, mass and inertia kept here are what
// set_frozen puts back when it adds the body again.
struct PhysicsWorld::Slot {
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;  // when the centre of mass is offset
    ShapeRef shape;
    uint32_t layer = 0, mask = 0;
    uint32_t generation = 1;
    BodyUser user;
    int kind = STATIC;
    glm::vec3 com{0.0f};
    float mass = 0.0f;
    btVector3 inertia{0, 0, 0};
    bool frozen = false;
};

// Declaration order matters: world is built from the addresses of the four members above it, and
// they must outlive it.
struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    LayerFilter filter;
    std::vector<Slot> slots;
    std::vector<uint32_t> free_slots;

    Impl() {
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(btVector3(0, -9.8f, 0));
    }
};

namespace {

// Shared query filtering: the object's layers must meet the mask, and it must not be excluded.
struct QueryCheck {
    const PhysicsWorld* world;
    const QueryFilter* filter;
    bool accepts(const btBroadphaseProxy* proxy) const {
        // Only the object's layer counts here, not its own mask. A body on layer 0 fails for every
        // filter, which is how it disappears from queries.
        if ((uint32_t(proxy->m_collisionFilterGroup) & filter->mask) == 0) return false;
        if (filter->exclude.empty()) return true;
        BodyId id = world->body_of(proxy->m_clientObject);
        return std::find(filter->exclude.begin(), filter->exclude.end(), id) ==
               filter->exclude.end();
    }
};

// Replacing needsCollision means the base class's own group and mask fields play no part. The
// check holds a pointer to the caller's filter, so the callback must not outlive the query.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    QueryCheck check;
    RayCallback(const btVector3& a, const btVector3& b, QueryCheck c)
        : ClosestRayResultCallback(a, b), check(c) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return check.accepts(proxy); }
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    QueryCheck check;
    SweepCallback(const btVector3& a, const btVector3& b, QueryCheck c)
        : ClosestConvexResultCallback(a, b), check(c) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return check.accepts(proxy); }
};

// Collects the contacts of a probe object that is not in the world. Bullet may pass the probe as
// either side of a pair, so each result is turned to the probe's point of view.
struct ContactCallback : btCollisionWorld::ContactResultCallback {
    QueryCheck check;
    const btCollisionObject* probe;
    std::vector<PhysicsWorld::Penetration>* out;
    ContactCallback(QueryCheck c, const btCollisionObject* p,
                    std::vector<PhysicsWorld::Penetration>* o)
        : check(c), probe(p), out(o) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return check.accepts(proxy); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        float d = cp.getDistance();
        // A distance of zero or more is a touch or a gap; -0.02 is stored as a depth of 0.02.
        if (d >= 0.0f) return 0;
        // The normal points from b towards a: move the probe along it when it is a.
        bool probe_is_a = a->getCollisionObject() == probe;
        glm::vec3 n = from_bt(cp.m_normalWorldOnB) * (probe_is_a ? 1.0f : -1.0f);
        const btCollisionObject* other =
            probe_is_a ? b->getCollisionObject() : a->getCollisionObject();
        out->push_back({n, -d, check.world->body_of(other)});
        return 0;
    }
};

}  // namespace

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

// The slots are destroyed before world, since they are declared after it. Taking the bodies out
// first keeps world from holding pointers to deleted ones.
PhysicsWorld::~PhysicsWorld() {
    for (Slot& s : impl_->slots)
        if (s.body) impl_->world.removeRigidBody(s.body.get());
}

void PhysicsWorld::set_gravity(const glm::vec3& g) {
    impl_->world.setGravity(to_bt(g));
}
glm::vec3 PhysicsWorld::gravity() const {
    return from_bt(impl_->world.getGravity());
}

void PhysicsWorld::step(float dt) {
    // With zero substeps Bullet advances once by exactly dt and carries no remainder over, so the
    // caller chooses the step length. Zero, negative and NaN values do nothing.
    if (dt > 0.0f) impl_->world.stepSimulation(dt, 0, dt);
}

btDiscreteDynamicsWorld* PhysicsWorld::bt_world() const {
    return &impl_->world;
}

// An id matches only while its generation does: after the body behind {5, 1} is removed, slot 5
// moves on to generation 2 and the old id gives null even when the slot is reused. The returned
// pointer lasts only until add_body grows the vector.
PhysicsWorld::Slot* PhysicsWorld::slot(BodyId id) const {
    if (!id.valid() || id.index >= impl_->slots.size()) return nullptr;
    Slot& s = impl_->slots[id.index];
    return (s.body && s.generation == id.generation) ? &s : nullptr;
}

btRigidBody* PhysicsWorld::bt_body(BodyId id) const {
    Slot* s = slot(id);
    return s ? s->body.get() : nullptr;
}

BodyId PhysicsWorld::body_of(const void* bt_object) const {
    if (!bt_object) return {};
    auto* obj = static_cast<const btCollisionObject*>(bt_object);
    BodyId id{uint32_t(obj->getUserIndex()), uint32_t(obj->getUserIndex2())};
    Slot* s = slot(id);
    // Comparing the object itself rejects one that was not made by add_body but carries matching
    // indices. The contact probe, whose index is Bullet's default of -1, already fails the range
    // check in slot().
    return (s && s->body.get() == obj) ? id : BodyId{};
}

BodyId PhysicsWorld::add_body(ShapeRef shape, const Transform3D& transform, float mass,
                              uint32_t layer, uint32_t mask, BodyUser user, int kind,
                              const glm::vec3& com, const glm::vec3& shape_offset) {
    // Checked before a slot is taken, so a refused shape leaves nothing to undo.
    if (!shape || !shape->bt_shape()) return {};
    uint32_t index;
    // A reused slot keeps the generation that remove_body raised, so its new id differs from the
    // previous one.
    if (!impl_->free_slots.empty()) {
        index = impl_->free_slots.back();
        impl_->free_slots.pop_back();
    } else {
        index = uint32_t(impl_->slots.size());
        impl_->slots.emplace_back();
    }
    Slot& s = impl_->slots[index];
    s.shape = std::move(shape);
    s.layer = layer;
    s.mask = mask;
    s.user = user;
    s.kind = kind;
    s.com = com;
    s.mass = kind == DYNAMIC ? mass : 0.0f;
    s.frozen = false;

    btCollisionShape* used = s.shape->bt_shape();
    if (com != glm::vec3(0.0f) || shape_offset != glm::vec3(0.0f)) {
        // Bullet bodies sit at their centre of mass: the shape goes in as an offset child.
        s.compound = std::make_unique<btCompoundShape>(false, 1);
        // The child offset cancels the shift of the body. With com (0, -0.5, 0) and no shape
        // offset, the body sits 0.5 below the origin and the child 0.5 above the body, so the
        // shape stays at the origin.
        s.compound->addChildShape(
            btTransform(btMatrix3x3::getIdentity(), to_bt(shape_offset - com)), used);
        used = s.compound.get();
    }
    s.inertia = btVector3(0, 0, 0);
    // Taken from the plain shape about its own centre, so com and shape_offset do not change it.
    // Other kinds keep zero mass and inertia, which Bullet treats as immovable.
    if (kind == DYNAMIC) s.shape->bt_shape()->calculateLocalInertia(s.mass, s.inertia);
    btRigidBody::btRigidBodyConstructionInfo info(s.mass, nullptr, used, s.inertia);
    // com is multiplied on the right, so it is turned by the body's rotation before being added to
    // the origin.
    info.m_startWorldTransform =
        to_bt(transform) * btTransform(btMatrix3x3::getIdentity(), to_bt(com));
    s.body = std::make_unique<btRigidBody>(info);
    s.body->setUserIndex(int(index));
    s.body->setUserIndex2(int(s.generation));
    if (kind == KINEMATIC) {
        s.body->setCollisionFlags(s.body->getCollisionFlags() |
                                  btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet skips sleeping bodies when it works out kinematic velocities, so this one must
        // stay awake.
        s.body->setActivationState(DISABLE_DEACTIVATION);
    }
    impl_->world.addRigidBody(s.body.get(), to_group(layer), to_group(mask));
    ++live_;
    return {index, s.generation};
}

BodyId PhysicsWorld::add_static_body(const StaticBodyDesc& d) {
    BodyId id = add_body(d.shape, d.transform, 0.0f, d.layer, d.mask, d.user, STATIC, {}, {});
    if (Slot* s = slot(id)) s->body->setFriction(d.friction);
    return id;
}

BodyId PhysicsWorld::add_kinematic_body(ShapeRef shape, const Transform3D& transform,
                                        uint32_t layer, uint32_t mask, BodyUser user) {
    return add_body(std::move(shape), transform, 0.0f, layer, mask, user, KINEMATIC, {}, {});
}

BodyId PhysicsWorld::add_rigid_body(const RigidBodyDesc& d) {
    // Written as a negated comparison so that a NaN mass is refused as well as zero and negative
    // ones. Triangle meshes are refused because they serve static bodies only.
    if (!d.shape || !d.shape->is_convex() || !(d.mass > 0.0f)) return {};
    BodyId id = add_body(d.shape, d.transform, d.mass, d.layer, d.mask, d.user, DYNAMIC,
                         d.center_of_mass, d.shape_offset);
    Slot* s = slot(id);
    if (!s) return {};
    btRigidBody* b = s->body.get();
    b->setDamping(d.linear_damping, d.angular_damping);
    b->setFriction(d.friction);
    b->setRestitution(d.restitution);
    // Continuous collision starts once a single step moves the body further than the threshold. A
    // bounding radius of 1 gives a threshold of 0.5 and a swept sphere of 0.4.
    if (d.continuous) {
        btVector3 c;
        btScalar r;
        d.shape->bt_shape()->getBoundingSphere(c, r);
        b->setCcdMotionThreshold(r * 0.5f);
        b->setCcdSweptSphereRadius(r * 0.4f);
    }
    return id;
}

bool PhysicsWorld::remove_body(BodyId id) {
    Slot* s = slot(id);
    if (!s) return false;
    // The body leaves the world before it is deleted, and the shapes go last because the body
    // points at them.
    impl_->world.removeRigidBody(s->body.get());
    s->body.reset();
    s->compound.reset();
    s->shape.reset();
    s->user = {};
    // Zero is skipped when the counter wraps, so generations in use start at 1.
    if (++s->generation == 0) s->generation = 1;
    impl_->free_slots.push_back(id.index);
    --live_;
    return true;
}

bool PhysicsWorld::has_body(BodyId id) const {
    return slot(id) != nullptr;
}

Transform3D PhysicsWorld::body_transform(BodyId id) const {
    Slot* s = slot(id);
    if (!s) return {};
    Transform3D t = from_bt(s->body->getWorldTransform());
    // Bullet's origin is the centre of mass. With com (0, -0.5, 0), no rotation and a Bullet
    // height of 1.5, the result is 1.5 + 0.5 = 2.
    t.origin -= t.basis * s->com;
    return t;
}

void PhysicsWorld::set_body_transform(BodyId id, const Transform3D& t) {
    Slot* s = slot(id);
    if (!s) return;
    btTransform bt_t = to_bt(t) * btTransform(btMatrix3x3::getIdentity(), to_bt(s->com));
    s->body->setWorldTransform(bt_t);
    // For a kinematic body Bullet derives velocity from the gap between the interpolation
    // transform and the new one, so the old value is left for the next step. Other bodies, frozen
    // ones included, are teleported with no such gap.
    if (s->kind != KINEMATIC) s->body->setInterpolationWorldTransform(bt_t);
    if (s->kind == DYNAMIC) s->body->activate(true);
    // Queries look at the broadphase box first; without the refresh, those made before the next
    // step would still find the body at its old place.
    impl_->world.updateSingleAabb(s->body.get());
}

uint32_t PhysicsWorld::body_layer(BodyId id) const {
    Slot* s = slot(id);
    return s ? s->layer : 0;
}

uint32_t PhysicsWorld::body_mask(BodyId id) const {
    Slot* s = slot(id);
    return s ? s->mask : 0;
}

void PhysicsWorld::set_body_layer(BodyId id, uint32_t layer, uint32_t mask) {
    Slot* s = slot(id);
    if (!s) return;
    // Stored as well as passed to Bullet, because set_frozen adds the body again from these
    // values.
    s->layer = layer;
    s->mask = mask;
    // Re-adding is Bullet's way to change filters and drop pairs that no longer apply.
    impl_->world.removeRigidBody(s->body.get());
    impl_->world.addRigidBody(s->body.get(), to_group(layer), to_group(mask));
}

BodyUser PhysicsWorld::body_user(BodyId id) const {
    Slot* s = slot(id);
    return s ? s->user : BodyUser{};
}

ShapeRef PhysicsWorld::body_shape(BodyId id) const {
    Slot* s = slot(id);
    return s ? s->shape : nullptr;
}

glm::vec3 PhysicsWorld::linear_velocity(BodyId id) const {
    Slot* s = slot(id);
    return s ? from_bt(s->body->getLinearVelocity()) : glm::vec3(0.0f);
}

glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
    Slot* s = slot(id);
    return s ? from_bt(s->body->getAngularVelocity()) : glm::vec3(0.0f);
}

// Velocity, force and impulse calls only act on dynamic bodies that are not frozen.
#define VEL_DYNAMIC_BODY(id)                           \
    Slot* s = slot(id);                                \
    if (!s || s->kind != DYNAMIC || s->frozen) return; \
    btRigidBody* b = s->body.get();                    \
    b->activate(true)

void PhysicsWorld::set_linear_velocity(BodyId id, const glm::vec3& v) {
    // Declares s and b for the lines below, returns from the whole method when the body does not
    // qualify, and wakes it, since a sleeping body is not moved by the step.
    VEL_DYNAMIC_BODY(id);
    b->setLinearVelocity(to_bt(v));
}

void PhysicsWorld::set_angular_velocity(BodyId id, const glm::vec3& w) {
    VEL_DYNAMIC_BODY(id);
    b->setAngularVelocity(to_bt(w));
}

void PhysicsWorld::apply_central_force(BodyId id, const glm::vec3& f) {
    VEL_DYNAMIC_BODY(id);
    // Forces add up until the next step uses and clears them, so a lasting push must be applied
    // before each step.
    b->applyCentralForce(to_bt(f));
}

void PhysicsWorld::apply_force(BodyId id, const glm::vec3& f, const glm::vec3& point) {
    VEL_DYNAMIC_BODY(id);
    // Bullet wants the lever arm from the centre of mass, in world axes: a point at x = 3 on a
    // body centred at x = 2 gives an arm of 1.
    b->applyForce(to_bt(f), to_bt(point) - b->getCenterOfMassPosition());
}

void PhysicsWorld::apply_central_impulse(BodyId id, const glm::vec3& j) {
    VEL_DYNAMIC_BODY(id);
    // Unlike a force, an impulse changes the velocity at once, by j divided by the mass.
    b->applyCentralImpulse(to_bt(j));
}

void PhysicsWorld::apply_impulse(BodyId id, const glm::vec3& j, const glm::vec3& point) {
    VEL_DYNAMIC_BODY(id);
    b->applyImpulse(to_bt(j), to_bt(point) - b->getCenterOfMassPosition());
}

void PhysicsWorld::apply_torque(BodyId id, const glm::vec3& t) {
    VEL_DYNAMIC_BODY(id);
    b->applyTorque(to_bt(t));
}

#undef VEL_DYNAMIC_BODY

// Switches a dynamic body between simulated and kinematic while its id stays valid. The body is
// out of the world during the change because Bullet sorts bodies and assigns gravity by their
// flags when they are added. Velocities and forces are cleared both ways, so a released body
// starts from rest. Asking for the current state returns early and leaves the motion alone.
void PhysicsWorld::set_frozen(BodyId id, bool frozen) {
    Slot* s = slot(id);
    if (!s || s->kind != DYNAMIC || s->frozen == frozen) return;
    btRigidBody* b = s->body.get();
    impl_->world.removeRigidBody(b);
    s->frozen = frozen;
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->clearForces();
    if (frozen) {
        // Only Bullet's copy becomes zero; s->mass and s->inertia keep the real values for
        // release.
        b->setMassProps(0.0f, btVector3(0, 0, 0));
        b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b->setActivationState(DISABLE_DEACTIVATION);
    } else {
        b->setCollisionFlags(b->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        b->setMassProps(s->mass, s->inertia);
        // setMassProps sets the local inertia; the world-space tensor has to be rebuilt for the
        // present rotation.
        b->updateInertiaTensor();
        // Must be forced: the ordinary setter refuses to leave DISABLE_DEACTIVATION.
        b->forceActivationState(ACTIVE_TAG);
    }
    impl_->world.addRigidBody(b, to_group(s->layer), to_group(s->mask));
}

bool PhysicsWorld::is_frozen(BodyId id) const {
    Slot* s = slot(id);
    return s && s->frozen;
}

glm::vec3 PhysicsWorld::center_of_mass(BodyId id) const {
    Slot* s = slot(id);
    return s ? s->com : glm::vec3(0.0f);
}

float PhysicsWorld::mass(BodyId id) const {
    Slot* s = slot(id);
    // Reads the slot, so a frozen body still reports its full mass. Static and kinematic ones
    // report 0.
    return s ? s->mass : 0.0f;
}

std::optional<RayHit> PhysicsWorld::ray_cast(const glm::vec3& from, const glm::vec3& to,
                                             const QueryFilter& filter) const {
    // A ray without length has no direction, and the fallback normal below would divide by zero.
    if (from == to) return std::nullopt;
    RayCallback cb(to_bt(from), to_bt(to), {this, &filter});
    impl_->world.rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
    if (!cb.hasHit()) return std::nullopt;
    RayHit hit;
    hit.point = from_bt(cb.m_hitPointWorld);
    glm::vec3 n = from_bt(cb.m_hitNormalWorld);
    hit.normal = glm::dot(n, n) > 1e-12f ? glm::normalize(n) : glm::normalize(from - to);
    // A triangle struck from behind can report a normal along the ray; flipping it makes the
    // result face the start.
    if (glm::dot(hit.normal, to - from) > 0.0f) hit.normal = -hit.normal;
    // Measured along from to to: a ray from y = 10 to y = 0 that hits at y = 4 gives 0.6.
    hit.fraction = cb.m_closestHitFraction;
    hit.body = body_of(cb.m_collisionObject);
    hit.user = body_user(hit.body);
    return hit;
}

namespace {

// Common path of shape_cast and sphere_cast. The shape is moved without turning, as the end
// transform copies the start rotation. A motion shorter than about 1e-6 counts as free, and the
// returned normal is unit length and never points along the motion.
std::optional<ShapeHit> sweep(const PhysicsWorld& w, btConvexShape* shape, const Transform3D& from,
                              const glm::vec3& motion, const QueryFilter& filter) {
    if (glm::dot(motion, motion) < 1e-12f) return std::nullopt;
    btTransform a = to_bt(from);
    btTransform b = a;
    b.setOrigin(a.getOrigin() + to_bt(motion));
    SweepCallback cb(a.getOrigin(), b.getOrigin(), {&w, &filter});
    w.bt_world()->convexSweepTest(shape, a, b, cb, 0.0f);
    if (!cb.hasHit()) return std::nullopt;
    ShapeHit hit;
    hit.fraction = std::clamp(float(cb.m_closestHitFraction), 0.0f, 1.0f);
    hit.point = from_bt(cb.m_hitPointWorld);
    glm::vec3 n = from_bt(cb.m_hitNormalWorld);
    float len = glm::length(n);
    // A degenerate normal is replaced by the reverse of the motion, so callers can slide along it
    // without meeting a NaN.
    hit.normal = len > 1e-6f ? n / len : -glm::normalize(motion);
    if (glm::dot(hit.normal, motion) > 0.0f) hit.normal = -hit.normal;
    hit.body = w.body_of(cb.m_hitCollisionObject);
    hit.user = w.body_user(hit.body);
    return hit;
}

}  // namespace

std::optional<ShapeHit> PhysicsWorld::shape_cast(const CollisionShape& shape,
                                                 const Transform3D& from, const glm::vec3& motion,
                                                 const QueryFilter& filter) const {
    // A triangle mesh cannot be swept, and the result looks the same as a clear path.
    if (!shape.bt_convex()) return std::nullopt;
    return sweep(*this, shape.bt_convex(), from, motion, filter);
}

std::optional<ShapeHit> PhysicsWorld::sphere_cast(float radius, const glm::vec3& from,
                                                  const glm::vec3& motion,
                                                  const QueryFilter& filter) const {
    // A temporary on the stack is enough, since the sweep uses the shape only during the call.
    btSphereShape sphere(std::max(radius, 1e-3f));
    return sweep(*this, &sphere, Transform3D(from), motion, filter);
}

// Compares bounding boxes only, so it can return bodies whose real shape does not reach the box.
// CharacterBody uses it as a cheap test before the full contact test.
std::vector<BodyId> PhysicsWorld::bodies_in_box(const glm::vec3& lo, const glm::vec3& hi,
                                                const QueryFilter& filter) const {
    struct Collect : btBroadphaseAabbCallback {
        QueryCheck check;
        std::vector<BodyId> out;
        explicit Collect(QueryCheck c) : check(c) {}
        bool process(const btBroadphaseProxy* proxy) override {
            if (check.accepts(proxy)) {
                BodyId id = check.world->body_of(proxy->m_clientObject);
                if (id.valid()) out.push_back(id);
            }
            // Returning true keeps the search going to the next overlap.
            return true;
        }
    } cb({this, &filter});
    impl_->broadphase.aabbTest(to_bt(lo), to_bt(hi), cb);
    // A member of a local object is not moved implicitly on return, so the move avoids copying the
    // vector.
    return std::move(cb.out);
}

bool PhysicsWorld::is_static(BodyId id) const {
    Slot* s = slot(id);
    // Kinematic and frozen bodies give false, and so does an unknown id.
    return s && s->kind == STATIC;
}

// Tests the shape at a pose without adding it to the world. One body can yield several entries,
// one per contact point, so callers pick among them instead of summing. A body already standing
// there is reported too unless excluded, which is why a character passes its own id.
std::vector<PhysicsWorld::Penetration> PhysicsWorld::penetrations(const CollisionShape& shape,
                                                                  const Transform3D& at,
                                                                  const QueryFilter& filter) const {
    std::vector<Penetration> out;
    if (!shape.bt_shape()) return out;
    btCollisionObject probe;
    probe.setCollisionShape(shape.bt_shape());
    probe.setWorldTransform(to_bt(at));
    ContactCallback cb({this, &filter}, &probe, &out);
    impl_->world.contactTest(&probe, cb);
    return out;
}

}  // namespace vel
