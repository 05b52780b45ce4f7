#pragma once
// A camera arm that shortens in front of obstacles.
//
// From a pivot, a sphere (or a ray when the radius is 0) is swept along the arm; the arm ends
// `margin` short of the first body on the query's mask, never below 0, or at its full length
// when nothing is in the way. Main thread only.
#include <vector>

#include "engine/core/node3d.h"
#include "engine/physics/physics_world.h"

namespace vel {

// `dir` need not be unit length; a zero direction gives 0.
float spring_arm_length(const PhysicsWorld& world, const glm::vec3& from, const glm::vec3& dir,
                        float length, float margin, float radius, const QueryFilter& filter);

// Node form: the arm points along the node's own +z. update() (also run every physics step)
// casts from the node's global position and moves every Node3D child to (0, 0, length) in the
// arm's space, keeping their rotation. Without a world the arm stays at full length.
class SpringArm3D : public Node3D {
  public:
    explicit SpringArm3D(std::string name = "SpringArm3D", const PhysicsWorld* world = nullptr)
        : Node3D(std::move(name)), world_(world) {}

    void set_world(const PhysicsWorld* world) { world_ = world; }
    float spring_length = 1.0f;
    float margin = 0.01f;
    float probe_radius = 0.2f;
    uint32_t collision_mask = LAYER_DEFAULT;
    std::vector<BodyId> excluded;

    float current_length() const { return current_; }
    void update();
    void physics_process(double) override { update(); }

  private:
    const PhysicsWorld* world_;
    float current_ = 0.0f;
};

}  // namespace vel
