/*
 * Builds a character's scene nodes from a look and keeps the drawn mesh in step with its skeleton.
 * Building instantiates the model template, hangs a dressed mesh under a new node, binds an
 * animator and turns the node to face forward. Each animation step poses the skeleton first and
 * then copies the bone palette to the mesh holder.
 */
#include "game/characters/character_model.h"

#include <cmath>

#include "game/characters/appearance.h"
#include "game/characters/custom_db.h"

namespace vel {

// A node in the tree is hidden at once because queue_free removes it only later; otherwise old and
// new models would show together.
void CharacterModel::discard() {
    if (node_) {
        if (node_->is_inside_tree()) {
            node_->set_visible(false);
            node_->queue_free();
        } else if (Node* p = node_->parent()) {
            p->remove_child(node_);
        }
    }
    node_ = nullptr;
    holder_ = nullptr;
    anim_.reset();
    instance_.reset();
    key_.clear();
}

bool CharacterModel::build(Node3D& parent, const Json& look, float face_yaw_offset) {
    discard();
    std::string key = Appearance::look_key(look);
    const CharacterSource& src = CustomDB::source(key);
    if (key.empty() || src.empty()) return false;
    auto inst = std::make_unique<SceneInstance>(instantiate(src.tpl));
    if (inst->mesh_holders.empty()) return false;
    auto mesh = Appearance::dressed_mesh(look);
    // Every check that can fail comes before the first node is created, so a failure leaves
    // nothing half built under the parent.
    if (!mesh) return false;
    node_ = parent.emplace<Node3D>("Model");
    holder_ = node_->emplace<MeshInstance3D>("Body");
    holder_->mesh = mesh;
    const auto& h = inst->mesh_holders.front();
    skin_ = h.skin;
    // A skinned mesh lives in the skeleton's (model) space; an unskinned one at its node.
    if (h.skin < 0) holder_->set_transform(inst->node_global(h.node));
    instance_ = std::move(inst);
    key_ = key;
    anim_ = std::make_unique<CharAnim>();
    if (instance_->has_skeleton() && anim_->setup(&instance_->skeleton, "c_" + key)) {
        glm::vec3 f = anim_->fwd;
        f.y = 0.0f;
        if (glm::length(f) > 0.01f) {
            // Cancels the model's own heading: a forward of +X has atan2 of 90 degrees, and a yaw
            // of -90 brings it to +Z.
            float yaw = -std::atan2(f.x, f.z) + face_yaw_offset;
            node_->set_transform(Transform3D::from_yaw(yaw));
        }
    } else {
        anim_.reset();
    }
    // Fills the palette even without an animator, so the rest pose can be drawn.
    update_palette();
    return true;
}

bool CharacterModel::redress(const Json& look) {
    if (!holder_) return false;
    return Appearance::apply_to(holder_->mesh, look);
}

void CharacterModel::update_palette() {
    if (!instance_ || !holder_ || skin_ < 0 || instance_->mesh_holders.empty()) return;
    holder_->bones = instance_->palette(instance_->mesh_holders.front());
}

void CharacterModel::animate(double dt, float speed, bool on_floor, bool seated) {
    if (!anim_ || !anim_->bound()) return;
    anim_->update(dt, speed, on_floor, seated);
    update_palette();
}

}  // namespace vel
