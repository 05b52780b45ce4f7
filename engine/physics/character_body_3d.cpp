/*
 * The body's sweep decides the position and the node copies it afterwards, so slides and floor
 * snaps reach the scene within the same call.
 */
#include "engine/physics/character_body_3d.h"

namespace vel {

CharacterBody3D::CharacterBody3D(std::string name, PhysicsWorld& world,
                                 const CharacterSettings& settings, const glm::vec3& position)
    : Node3D(std::move(name)), body_(world, settings, position) {
    set_position(position);
}

void CharacterBody3D::move_and_slide(float dt) {
    body_.move_and_slide(dt);
    set_global_position(body_.position());
}

void CharacterBody3D::teleport(const glm::vec3& global_position) {
    body_.set_position(global_position);
    set_global_position(global_position);
}

}  // namespace vel
