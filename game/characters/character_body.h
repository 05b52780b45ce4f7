#pragma once
// The character shown in play: the player owns one under its `visual` node and the remote
// players one each. Its owner hands it a look and, every frame, the speed and ground state.
// The body rebuilds the model only when the look needs another model and otherwise only swaps
// the dressed mesh (skeleton, animator and its smoothed state stay). The character faces the
// body's local +Z; owners turn the body itself.
//
// Vehicles: set_seated(true) gives the seated pose, set_hidden(true) hides the model (the
// animator keeps running so it is posed when shown again). Combat fills `pose_inputs` (weapon,
// aim, reload, punch, sky diving); they reach the animator at every frame step. The weapon in
// hand is drawn where the animator holds it (a child "Weapon" of the model), with the muzzle
// flash at its tip while a shot flashes.
//
// Failure: set_look returns false when no model can be built (no data, model file or mesh
// holder); the owner keeps its placeholder. A skeleton lacking bones shows the model in its
// rest pose and animate() does nothing. Main thread only.
#include "game/characters/char_anim.h"
#include "game/characters/character_model.h"
#include "game/characters/weapon_model.h"
#include "game/player/player_character.h"

namespace vel {

class CharBody : public PlayerCharacter {
  public:
    explicit CharBody(std::string name = "CharBody") : PlayerCharacter(std::move(name)) {}

    // Any value; normalized first. True when a model is shown for the look.
    bool set_look(const Json& look) override;
    Json normalized_look() const override { return look_; }
    // Frame time, horizontal speed, and the owner's state (swimming counts as on the floor).
    void animate(double dt, float horizontal_speed, bool on_floor, bool swimming) override;
    // The step of the character body contract: speed, floor flag, seated.
    void animate(double dt, float speed, bool on_floor, bool swimming, bool seated);

    // Combat's pose: the weapon id decides the kind ("fist" none, "pistol" a handgun, any other
    // a long gun).
    void set_action(const CharacterAction& action) override;
    std::optional<glm::vec3> muzzle_position() const override;
    // The drawn weapon (null while the hands hold nothing) and its flash.
    const MeshInstance3D* weapon_node() const { return weapon_shown() ? weapon_node_ : nullptr; }
    bool flash_shown() const { return weapon_shown() && flash_node_ && flash_node_->visible(); }
    int planted_foot() const override {
        return anim() && !hidden_ && !seated_ ? anim()->planted_foot : -1;
    }

    void set_seated(bool seated) override { seated_ = seated; }
    bool seated() const { return seated_; }
    void set_hidden(bool hidden);
    bool hidden() const { return hidden_; }

    CharPoseInputs pose_inputs;

    const Json& look() const { return look_; }
    CharAnim* anim() const { return model_.anim(); }
    const CharacterModel& model() const { return model_; }

  private:
    void update_weapon();
    bool weapon_shown() const { return weapon_node_ && weapon_node_->visible(); }

    CharacterModel model_;
    Json look_ = Json::object();
    bool seated_ = false;
    bool hidden_ = false;
    bool flash_ = false;
    WeaponModelRef weapon_;
    std::string weapon_id_;            // the id weapon_ was looked up for
    Node3D* weapon_parent_ = nullptr;  // the model node the weapon nodes hang under
    MeshInstance3D* weapon_node_ = nullptr;
    MeshInstance3D* flash_node_ = nullptr;
};

// A menu preview: shows a look standing idle and can turn slowly; faces local -Z. Without a
// look it shows the profile's look, or the default look of `character`.
class CharPreview : public Node3D {
  public:
    explicit CharPreview(std::string name = "CharPreview") : Node3D(std::move(name)) {}
    std::string character = "female";
    float spin = 0.0f;  // radians per second about the vertical axis

    void set_look(const Json& look);
    const Json& look() const { return look_; }
    const CharacterModel& model() const { return model_; }
    void process(double dt) override;

  protected:
    void _ready() override;

  private:
    void build();
    CharacterModel model_;
    Json look_;
};

}  // namespace vel
