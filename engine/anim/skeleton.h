#pragma once
// A bone hierarchy with a rest pose and a current pose. Bones are stored parents first (a
// bone's parent index is always smaller than its own), so global transforms are one forward
// pass. The skeleton owns its poses; instances of one model template each get their own copy.
// Not thread-safe: one owner (normally the main thread) sets and reads poses.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/transform.h"

namespace vel {

// Translation, rotation and scale of a bone relative to its parent.
struct BoneTransform {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    Transform3D to_transform() const;
    // Splits a transform into its parts; shear is lost and a mirrored basis keeps a negative x.
    static BoneTransform from_transform(const Transform3D& t);
};

class Skeleton {
  public:
    // Adds a bone under parent (-1 for a root) and returns its index; -1 when the parent is not
    // an existing bone. The new bone's pose starts at its rest.
    int add_bone(std::string name, int parent, const BoneTransform& rest);

    int bone_count() const { return int(bones_.size()); }
    // Index of the first bone of that name, or -1.
    int find_bone(std::string_view name) const;
    bool valid(int bone) const { return bone >= 0 && bone < bone_count(); }

    // Accessors below answer an empty name, parent -1 or identity for an invalid index; setters
    // ignore an invalid index.
    const std::string& bone_name(int bone) const;
    int bone_parent(int bone) const;

    const BoneTransform& bone_rest(int bone) const;
    void set_bone_rest(int bone, const BoneTransform& rest);
    const BoneTransform& bone_pose(int bone) const;
    void set_bone_pose(int bone, const BoneTransform& pose);
    void set_bone_pose_position(int bone, const glm::vec3& p);
    void set_bone_pose_rotation(int bone, const glm::quat& q);
    void set_bone_pose_scale(int bone, const glm::vec3& s);
    // Puts every bone back to its rest.
    void reset_pose();

    // Transforms in the skeleton's own space (the model space of its meshes).
    Transform3D bone_global_rest(int bone) const;
    Transform3D bone_global_pose(int bone) const;
    // Sets the local pose so that the bone's global pose becomes g (parents unchanged).
    void set_bone_global_pose(int bone, const Transform3D& g);

  private:
    struct Bone {
        std::string name;
        int parent = -1;
        BoneTransform rest, pose;
    };
    void update_globals() const;
    void update_rest_globals();

    std::vector<Bone> bones_;
    std::unordered_map<std::string, int> by_name_;
    std::vector<Transform3D> rest_globals_;
    mutable std::vector<Transform3D> pose_globals_;
    mutable bool dirty_ = true;
};

}  // namespace vel
