/*
 * Keeps bones in flat lists and turns their parent-relative rest and pose transforms into global
 * ones. Rest globals are recomputed as soon as a bone is added or its rest changes, while pose
 * changes just raise dirty_ and the next read of a global pose rebuilds the list. Both passes need
 * a parent's entry finished before its children's, which add_bone ensures by accepting only
 * existing bones as parents.
 */
#include "engine/anim/skeleton.h"

namespace vel {

namespace {
const std::string EMPTY_NAME;
const BoneTransform IDENTITY_BONE;
}  // namespace

Transform3D BoneTransform::to_transform() const {
    glm::mat3 b = glm::mat3_cast(rotation);
    b[0] *= scale.x;
    b[1] *= scale.y;
    b[2] *= scale.z;
    return {b, position};
}

BoneTransform BoneTransform::from_transform(const Transform3D& t) {
    BoneTransform r;
    r.position = t.origin;
    glm::mat3 b = t.basis;
    r.scale = {glm::length(b[0]), glm::length(b[1]), glm::length(b[2])};
    for (int i = 0; i < 3; i++) {
        // A collapsed axis stays undivided, since dividing by a zero length would fill it with
        // NaNs.
        if (r.scale[i] > 1e-12f) b[i] /= r.scale[i];
    }
    // Lengths carry no sign and a quaternion can't hold a mirror, so the sign moves to x. The
    // product stays the same: diag(1, -1, 1) becomes scale (-1, 1, 1) with a half turn about z.
    if (glm::determinant(b) < 0.0f) {
        r.scale.x = -r.scale.x;
        b[0] = -b[0];
    }
    r.rotation = glm::normalize(glm::quat_cast(b));
    return r;
}

int Skeleton::add_bone(std::string name, int parent, const BoneTransform& rest) {
    if (parent < -1 || parent >= bone_count()) return -1;
    int index = bone_count();
    // Copies the name, so this must come before the move below.
    by_name_.emplace(name, index);  // keeps the first bone of a repeated name
    bones_.push_back({std::move(name), parent, rest, rest});
    Transform3D local = rest.to_transform();
    rest_globals_.push_back(parent < 0 ? local : rest_globals_[parent] * local);
    dirty_ = true;
    return index;
}

int Skeleton::find_bone(std::string_view name) const {
    auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? -1 : it->second;
}

const std::string& Skeleton::bone_name(int bone) const {
    return valid(bone) ? bones_[bone].name : EMPTY_NAME;
}
int Skeleton::bone_parent(int bone) const {
    return valid(bone) ? bones_[bone].parent : -1;
}
const BoneTransform& Skeleton::bone_rest(int bone) const {
    return valid(bone) ? bones_[bone].rest : IDENTITY_BONE;
}
const BoneTransform& Skeleton::bone_pose(int bone) const {
    return valid(bone) ? bones_[bone].pose : IDENTITY_BONE;
}

void Skeleton::set_bone_rest(int bone, const BoneTransform& rest) {
    if (!valid(bone)) return;
    bones_[bone].rest = rest;
    // Descendants' rest globals depend on this bone too, hence the full pass. Poses don't change,
    // so dirty_ stays as it is.
    update_rest_globals();
}

void Skeleton::set_bone_pose(int bone, const BoneTransform& pose) {
    if (!valid(bone)) return;
    bones_[bone].pose = pose;
    dirty_ = true;
}
void Skeleton::set_bone_pose_position(int bone, const glm::vec3& p) {
    if (!valid(bone)) return;
    bones_[bone].pose.position = p;
    dirty_ = true;
}
void Skeleton::set_bone_pose_rotation(int bone, const glm::quat& q) {
    if (!valid(bone)) return;
    bones_[bone].pose.rotation = q;
    dirty_ = true;
}
void Skeleton::set_bone_pose_scale(int bone, const glm::vec3& s) {
    if (!valid(bone)) return;
    bones_[bone].pose.scale = s;
    dirty_ = true;
}

void Skeleton::reset_pose() {
    for (auto& b : bones_)
        b.pose = b.rest;
    dirty_ = true;
}

void Skeleton::update_rest_globals() {
    rest_globals_.resize(bones_.size());
    for (size_t i = 0; i < bones_.size(); i++) {
        Transform3D local = bones_[i].rest.to_transform();
        int p = bones_[i].parent;
        rest_globals_[i] = p < 0 ? local : rest_globals_[p] * local;
    }
}

void Skeleton::update_globals() const {
    if (!dirty_) return;
    pose_globals_.resize(bones_.size());
    for (size_t i = 0; i < bones_.size(); i++) {
        Transform3D local = bones_[i].pose.to_transform();
        int p = bones_[i].parent;
        pose_globals_[i] = p < 0 ? local : pose_globals_[p] * local;
    }
    dirty_ = false;
}

Transform3D Skeleton::bone_global_rest(int bone) const {
    return valid(bone) ? rest_globals_[bone] : Transform3D{};
}

Transform3D Skeleton::bone_global_pose(int bone) const {
    if (!valid(bone)) return {};
    update_globals();
    return pose_globals_[bone];
}

void Skeleton::set_bone_global_pose(int bone, const Transform3D& g) {
    if (!valid(bone)) return;
    int p = bones_[bone].parent;
    // Global is parent * local, so the parent's inverse leaves the local part: under an unrotated,
    // unscaled parent at x = 2, a target at x = 5 stores x = 3. Set parents before children,
    // because moving a parent later carries this bone away from g.
    Transform3D local = p < 0 ? g : bone_global_pose(p).inverse() * g;
    set_bone_pose(bone, BoneTransform::from_transform(local));
}

}  // namespace vel
