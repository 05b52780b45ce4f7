/*
 * Changes push a stale mark down the subtree, and queries pull fresh values through the nearest
 * Node3D ancestor.
 */
#include "engine/core/node3d.h"

namespace vel {

Node3D* Node3D::parent_3d() const {
    for (Node* p = parent(); p; p = p->parent())
        if (p->is_node3d_) return static_cast<Node3D*>(p);
    return nullptr;
}

void Node3D::invalidate() {
    // Several changes between two queries therefore raise the serial only once.
    if (stale_) return;
    stale_ = true;
    ++serial_;
    invalidate_below(this);
}

void Node3D::invalidate_below(Node* n) {
    for (const auto& c : n->children()) {
        if (c->is_node3d_)
            static_cast<Node3D*>(c.get())->invalidate();
        else
            invalidate_below(c.get());
    }
}

void Node3D::refresh() const {
    if (const Node3D* p = parent_3d()) {
        // Querying the parent refreshes it first, so a fresh node never has a stale ancestor;
        // invalidate's early return relies on that.
        global_ = p->global_transform() * local_;
        visible_in_tree_ = visible_ && p->is_visible_in_tree();
    } else {
        global_ = local_;
        visible_in_tree_ = visible_;
    }
    stale_ = false;
}

void Node3D::set_global_transform(const Transform3D& t) {
    Node3D* p = parent_3d();
    // Solves parent * local = t: under an unrotated, unscaled parent at x=10, a target of x=12
    // stores x=2.
    local_ = p ? p->global_transform().inverse() * t : t;
    invalidate();
}

void Node3D::set_global_position(const glm::vec3& pos) {
    Transform3D g = global_transform();
    g.origin = pos;
    set_global_transform(g);
}

}  // namespace vel
