/*
 * Turns a look into a shown character and keeps its weapon in step with the animation. A look is
 * normalized, then either redresses the present model or builds another, depending on the model
 * key. Each animate step hands the pose inputs to the animator, runs it, and only then places the
 * weapon, because the weapon transform comes out of that run. The menu preview makes the same
 * choice between redressing and building, but always stands idle.
 */
#include "game/characters/character_body.h"

#include "game/characters/appearance.h"
#include "game/core/profile.h"

namespace vel {

namespace {
constexpr float PI = 3.14159265358979f;
}

// look_ changes only on success. A failed build has already discarded the previous model, while a
// failed redress leaves it in place.
bool CharBody::set_look(const Json& value) {
    Json look = Appearance::normalize(value);
    const std::string key = Appearance::look_key(look);
    if (model_.built() && model_.model_key() == key && model_.holder()) {
        if (!model_.redress(look)) return false;
        look_ = std::move(look);
        return true;
    }
    if (!model_.build(*this, look)) return false;
    // The new node knows nothing of an earlier set_hidden, so the state is applied again.
    model_.node()->set_visible(!hidden_);
    look_ = std::move(look);
    return true;
}

void CharBody::animate(double dt, float speed, bool on_floor, bool swimming) {
    animate(dt, speed, on_floor, swimming, seated_);
}

void CharBody::animate(double dt, float speed, bool on_floor, bool swimming, bool seated) {
    // Assigns only the inputs part of the animator, so its phases and blend weights carry on. All
    // inputs are replaced, hand_targets included.
    if (CharAnim* a = model_.anim()) static_cast<CharPoseInputs&>(*a) = pose_inputs;
    model_.animate(dt, speed, on_floor || swimming, seated);
    update_weapon();
}

void CharBody::update_weapon() {
    Node3D* parent = model_.node();
    if (parent != weapon_parent_) {  // a new model: the old nodes went with the old one
        weapon_parent_ = parent;
        weapon_node_ = flash_node_ = nullptr;
        weapon_id_.clear();
        if (!parent) return;
        weapon_node_ = parent->emplace<MeshInstance3D>("Weapon");
        flash_node_ = weapon_node_->emplace<MeshInstance3D>("MuzzleFlash");
        flash_node_->mesh = muzzle_flash_mesh();
    }
    if (!weapon_node_) return;
    if (weapon_id_ != pose_inputs.weapon_id) {
        weapon_id_ = pose_inputs.weapon_id;
        weapon_ = weapon_model(weapon_id_);
        weapon_node_->mesh = weapon_ ? weapon_->mesh : nullptr;
        if (weapon_) flash_node_->set_position(weapon_->muzzle);
    }
    const CharAnim* a = model_.anim();
    const bool held = weapon_ && a && a->bound() && a->weapon_hold > 0.01f && !hidden_;
    // Placed only while held, since weapon_xf is not refreshed when the hands hold nothing.
    if (held) weapon_node_->set_transform(a->weapon_xf);
    weapon_node_->set_visible(held);
    flash_node_->set_visible(held && flash_);
}

std::optional<glm::vec3> CharBody::muzzle_position() const {
    if (!weapon_shown() || !weapon_) return std::nullopt;
    return weapon_node_->global_transform().xform(weapon_->muzzle);
}

void CharBody::set_action(const CharacterAction& a) {
    // Sky diving and ride inputs are not combat's: they stay as the owner set them.
    pose_inputs.weapon_id = a.weapon_id;
    pose_inputs.weapon_kind = a.weapon_id == "fist" ? 0 : a.weapon_id == "pistol" ? 2 : 1;
    pose_inputs.aim = a.aim;
    pose_inputs.aim_pitch = a.aim_pitch;
    pose_inputs.reload = a.reload;
    pose_inputs.punch = a.punch;
    pose_inputs.punch_side = a.punch_side;
    // Takes effect at the next update_weapon, which shows the flash only with a held weapon.
    flash_ = a.flash;
}

void CharBody::set_hidden(bool hidden) {
    hidden_ = hidden;
    if (model_.node()) model_.node()->set_visible(!hidden);
}

void CharPreview::_ready() {
    if (look_.is_null() || look_.empty())
        look_ = Game().has_character() ? Game().look : Appearance::default_for(character);
    build();
}

void CharPreview::build() {
    // The half turn makes the preview face local -Z where the body in play faces +Z.
    model_.build(*this, Appearance::normalize(look_), PI);
}

void CharPreview::set_look(const Json& value) {
    look_ = Appearance::normalize(value);
    if (!model_.built()) {
        // Outside the tree the look is only stored, and _ready builds it later.
        if (is_inside_tree()) build();
        return;
    }
    if (model_.model_key() == Appearance::look_key(look_) && model_.holder()) {
        model_.redress(look_);
        return;
    }
    build();
}

void CharPreview::process(double dt) {
    model_.animate(dt, 0.0f, true, false);
    if (spin != 0.0f) {
        Transform3D t = transform();
        // The step is scaled by frame time: a spin of 0.5 over 0.02 s turns 0.01 radians.
        t.basis = Transform3D::from_yaw(spin * float(dt)).basis * t.basis;
        set_transform(t);
    }
}

}  // namespace vel
