#pragma once
// A node placed in 3D space, with a local transform relative to its nearest Node3D ancestor
// and a visibility flag that hides its whole subtree.
#include "engine/core/node.h"
#include "engine/core/transform.h"

namespace vel {

class Node3D : public Node {
  public:
    using Node::Node;

    const Transform3D& transform() const { return local_; }
    void set_transform(const Transform3D& t) { local_ = t; }
    glm::vec3 position() const { return local_.origin; }
    void set_position(const glm::vec3& p) { local_.origin = p; }

    // Composed with every Node3D ancestor.
    Transform3D global_transform() const;
    void set_global_transform(const Transform3D& t);
    glm::vec3 global_position() const { return global_transform().origin; }
    void set_global_position(const glm::vec3& p);

    bool visible() const { return visible_; }
    void set_visible(bool v) { visible_ = v; }
    bool is_visible_in_tree() const;

    Node3D* parent_3d() const;

  private:
    Transform3D local_;
    bool visible_ = true;
};

}  // namespace vel
