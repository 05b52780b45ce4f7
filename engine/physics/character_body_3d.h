#pragma once
// Scene-tree form of CharacterBody: a Node3D whose position follows the body.
//
// The body lives in the given world for as long as the node does. move_and_slide() moves the
// body and then places the node at the body's feet, in global space; teleport() moves both.
// Moving the node by hand does not move the body: use teleport. Main thread only.
#include <memory>

#include "engine/core/node3d.h"
#include "engine/physics/character_body.h"

namespace vel {

class CharacterBody3D : public Node3D {
  public:
    CharacterBody3D(std::string name, PhysicsWorld& world, const CharacterSettings& settings = {},
                    const glm::vec3& position = glm::vec3(0.0f));

    CharacterBody& body() { return body_; }
    const CharacterBody& body() const { return body_; }

    glm::vec3& velocity() { return body_.velocity; }
    bool is_on_floor() const { return body_.is_on_floor(); }

    void move_and_slide(float dt);
    void teleport(const glm::vec3& global_position);

  private:
    CharacterBody body_;
};

}  // namespace vel
