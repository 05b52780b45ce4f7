#pragma once
// One built character model, shared by the body in play and the menu preview: an instance of
// the model template (its own skeleton pose), a "Model" node holding the dressed mesh, and the
// animator bound to the skeleton. Rebuilt only when a look needs another model; otherwise only
// the dressed mesh is swapped. Main thread only.
#include <memory>
#include <string>

#include "engine/anim/scene_template.h"
#include "engine/core/json.h"
#include "engine/render/render_nodes.h"
#include "game/characters/char_anim.h"

namespace vel {

class CharacterModel {
  public:
    // Builds the model of the look's skin under parent; false (and nothing built) when the
    // model has no source, template or mesh holder. Any previous model is discarded first.
    // `face_yaw_offset` is added to the turn that makes the character face local +Z.
    bool build(Node3D& parent, const Json& look, float face_yaw_offset = 0.0f);
    // Swaps in the dressed mesh of the look (same model key); false when none is built.
    bool redress(const Json& look);
    // Removes the model node (at the end of the frame when in a tree).
    void discard();

    bool built() const { return node_ != nullptr; }
    const std::string& model_key() const { return key_; }
    CharAnim* anim() const { return anim_.get(); }
    Node3D* node() const { return node_; }
    MeshInstance3D* holder() const { return holder_; }
    const SceneInstance* instance() const { return instance_.get(); }
    // Steps the animator (when bound) and refreshes the bone palette.
    void animate(double dt, float speed, bool on_floor, bool seated);
    // The palette of the current pose into the holder.
    void update_palette();

  private:
    std::unique_ptr<SceneInstance> instance_;
    std::unique_ptr<CharAnim> anim_;
    Node3D* node_ = nullptr;
    MeshInstance3D* holder_ = nullptr;
    int skin_ = -1;
    std::string key_;
};

}  // namespace vel
