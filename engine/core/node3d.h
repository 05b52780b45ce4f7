#pragma once
// A node placed in 3D space, with a local transform relative to its nearest Node3D ancestor
// and a visibility flag that hides its whole subtree.
//
// The global transform and the visibility in the tree are cached: changing a node's transform
// or visibility, or moving it (or a plain Node above it) to another parent marks it and every
// Node3D below it stale, and the next query recomputes only the stale chain. Main thread only.
#include <cstdint>

#include "engine/core/node.h"
#include "engine/core/transform.h"

namespace vel {

class Node3D : public Node {
  public:
    explicit Node3D(std::string name = {}) : Node(std::move(name)) { is_node3d_ = true; }

    const Transform3D& transform() const { return local_; }
    void set_transform(const Transform3D& t) {
        local_ = t;
        invalidate();
    }
    glm::vec3 position() const { return local_.origin; }
    void set_position(const glm::vec3& p) {
        local_.origin = p;
        invalidate();
    }

    // Composed with every Node3D ancestor.
    Transform3D global_transform() const {
        if (stale_) refresh();
        return global_;
    }
    void set_global_transform(const Transform3D& t);
    glm::vec3 global_position() const { return global_transform().origin; }
    void set_global_position(const glm::vec3& p);

    bool visible() const { return visible_; }
    void set_visible(bool v) {
        if (v == visible_) return;
        visible_ = v;
        invalidate();
    }
    bool is_visible_in_tree() const {
        if (stale_) refresh();
        return visible_in_tree_;
    }

    Node3D* parent_3d() const;

    // Changes (to a new value) whenever the global transform or the visibility in the tree may
    // have changed, so a user of them can tell whether to look again.
    uint32_t placement_serial() const { return serial_; }

  private:
    void on_parent_changed() override { invalidate(); }
    // Marks this node and every Node3D below it stale (a stale node's Node3D descendants are
    // always stale too, so the walk stops at nodes already marked).
    void invalidate();
    static void invalidate_below(Node* n);
    void refresh() const;

    Transform3D local_;
    mutable Transform3D global_;
    bool visible_ = true;
    mutable bool visible_in_tree_ = true;
    mutable bool stale_ = true;
    uint32_t serial_ = 0;
};

}  // namespace vel
