#pragma once
// The physics world: a flat owner of every body, addressed by handles.
//
// One world per game scene. It is stepped by the fixed-rate loop: step(dt) advances the
// simulation by exactly dt in one Bullet substep. Everything here is main-thread only; the
// one thing workers may do is build shapes (collision_shape.h).
//
// Layers and masks are 32-bit sets (bit 0 is layer 1, the static world; bit 1 is layer 2, the
// player). A dynamic body collides with the bodies whose layers its mask holds (both then
// respond when both are dynamic); static and kinematic bodies never respond, their owners
// move them and test their own way. Queries (rays, shape casts) see a body when the body's
// layers meet the query's mask.
//
// Bodies:
//   static     never moves by itself (world collision: triangle meshes, boxes ...)
//   kinematic  moved only by its owner through set_body_transform (characters)
//   dynamic    simulated rigid body with mass (cars, props); may be frozen (held in place)
// Transforms are rigid: scale in a basis is ignored. Handles stay unique: a removed body's
// handle never names a later body. Calls with a stale or empty handle do nothing and return
// empty values.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/transform.h"
#include "engine/physics/collision_shape.h"

class btDiscreteDynamicsWorld;
class btRigidBody;

namespace vel {

// Bodies and queries use layer 1 unless told otherwise; what each layer means is the game's.
constexpr uint32_t LAYER_DEFAULT = 1u << 0;
constexpr uint32_t ALL_LAYERS = 0xffffffffu;

struct BodyId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: no body
    bool valid() const { return generation != 0; }
    bool operator==(const BodyId&) const = default;
};

// What the caller attached to a body, handed back by every query that hits it.
struct BodyUser {
    uint64_t id = 0;
    void* ptr = nullptr;
};

struct StaticBodyDesc {
    ShapeRef shape;
    Transform3D transform;
    uint32_t layer = LAYER_DEFAULT;
    uint32_t mask = 0;
    BodyUser user;
    float friction = 0.8f;
};

struct RigidBodyDesc {
    ShapeRef shape;  // convex shapes only
    Transform3D transform;
    float mass = 1.0f;
    glm::vec3 shape_offset{0.0f};    // centre of the shape in body space
    glm::vec3 center_of_mass{0.0f};  // in body space; the body's transform stays the model's
    bool continuous = false;         // continuous collision detection against tunnelling
    float linear_damping = 0.0f;
    float angular_damping = 0.0f;
    float friction = 0.5f;
    float restitution = 0.0f;
    uint32_t layer = LAYER_DEFAULT;
    uint32_t mask = LAYER_DEFAULT;
    BodyUser user;
};

struct RayHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // facing the ray's origin
    float fraction = 0.0f;   // 0 at `from`, 1 at `to`
    BodyId body;
    BodyUser user;
};

struct ShapeHit {
    float fraction = 0.0f;  // of the motion travelled before touching
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // facing against the motion
    BodyId body;
    BodyUser user;
};

struct QueryFilter {
    uint32_t mask = ALL_LAYERS;
    std::span<const BodyId> exclude;  // must outlive the query

    QueryFilter(uint32_t m = ALL_LAYERS, std::span<const BodyId> ex = {}) : mask(m), exclude(ex) {}
};

class PhysicsWorld {
  public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void set_gravity(const glm::vec3& g);
    glm::vec3 gravity() const;
    // Advances by dt seconds in one substep (dt <= 0 does nothing).
    void step(float dt);

    // Creation fails (empty handle) without a shape; dynamic bodies also need a convex shape
    // and a mass above 0.
    BodyId add_static_body(const StaticBodyDesc& desc);
    BodyId add_kinematic_body(ShapeRef shape, const Transform3D& transform, uint32_t layer,
                              uint32_t mask, BodyUser user = {});
    BodyId add_rigid_body(const RigidBodyDesc& desc);
    bool remove_body(BodyId id);
    bool has_body(BodyId id) const;
    size_t body_count() const { return live_; }

    // The body's model transform (for dynamic bodies, not their centre of mass).
    Transform3D body_transform(BodyId id) const;
    void set_body_transform(BodyId id, const Transform3D& t);
    uint32_t body_layer(BodyId id) const;
    uint32_t body_mask(BodyId id) const;
    void set_body_layer(BodyId id, uint32_t layer, uint32_t mask);
    BodyUser body_user(BodyId id) const;
    ShapeRef body_shape(BodyId id) const;

    // Dynamic bodies. Points are in world space.
    glm::vec3 linear_velocity(BodyId id) const;
    glm::vec3 angular_velocity(BodyId id) const;
    void set_linear_velocity(BodyId id, const glm::vec3& v);
    void set_angular_velocity(BodyId id, const glm::vec3& w);
    void apply_central_force(BodyId id, const glm::vec3& f);
    void apply_force(BodyId id, const glm::vec3& f, const glm::vec3& point);
    void apply_central_impulse(BodyId id, const glm::vec3& j);
    void apply_impulse(BodyId id, const glm::vec3& j, const glm::vec3& point);
    void apply_torque(BodyId id, const glm::vec3& t);
    // A frozen body stays where it is (held like a kinematic body, still solid) until thawed;
    // velocities are cleared both ways.
    void set_frozen(BodyId id, bool frozen);
    bool is_frozen(BodyId id) const;
    glm::vec3 center_of_mass(BodyId id) const;
    float mass(BodyId id) const;

    // Closest hit along the segment, or none.
    std::optional<RayHit> ray_cast(const glm::vec3& from, const glm::vec3& to,
                                   const QueryFilter& filter = {}) const;
    // Sweeps a convex shape from `from` by `motion` (no rotation); the closest hit, or none.
    // A non-convex shape gives none.
    std::optional<ShapeHit> shape_cast(const CollisionShape& shape, const Transform3D& from,
                                       const glm::vec3& motion,
                                       const QueryFilter& filter = {}) const;
    // Same with a sphere of the given radius centred at `from`.
    std::optional<ShapeHit> sphere_cast(float radius, const glm::vec3& from,
                                        const glm::vec3& motion,
                                        const QueryFilter& filter = {}) const;
    // Bodies whose shapes penetrate the given convex shape placed at `at`: for each, the
    // direction to move the shape out and the depth. Used to recover from overlaps.
    struct Penetration {
        glm::vec3 normal{0.0f};
        float depth = 0.0f;
        BodyId body;
    };
    std::vector<Penetration> penetrations(const CollisionShape& shape, const Transform3D& at,
                                          const QueryFilter& filter = {}) const;

    // Bodies whose bounding boxes overlap the box (a cheap broad test), filtered as queries.
    std::vector<BodyId> bodies_in_box(const glm::vec3& lo, const glm::vec3& hi,
                                      const QueryFilter& filter = {}) const;
    bool is_static(BodyId id) const;

    // Engine-internal access for the physics module (vehicles).
    btDiscreteDynamicsWorld* bt_world() const;
    btRigidBody* bt_body(BodyId id) const;
    BodyId body_of(const void* bt_object) const;

  private:
    struct Impl;
    struct Slot;
    Slot* slot(BodyId id) const;
    BodyId add_body(ShapeRef shape, const Transform3D& transform, float mass, uint32_t layer,
                    uint32_t mask, BodyUser user, int kind, const glm::vec3& com,
                    const glm::vec3& shape_offset);

    std::unique_ptr<Impl> impl_;
    size_t live_ = 0;
};

}  // namespace vel
