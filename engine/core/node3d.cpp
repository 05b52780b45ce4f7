#include "engine/core/node3d.h"

namespace vel {

Node3D* Node3D::parent_3d() const {
    for (Node* p = parent(); p; p = p->parent())
        if (auto* n = dynamic_cast<Node3D*>(p)) return n;
    return nullptr;
}

Transform3D Node3D::global_transform() const {
    Node3D* p = parent_3d();
    return p ? p->global_transform() * local_ : local_;
}

void Node3D::set_global_transform(const Transform3D& t) {
    Node3D* p = parent_3d();
    local_ = p ? p->global_transform().inverse() * t : t;
}

void Node3D::set_global_position(const glm::vec3& pos) {
    Transform3D g = global_transform();
    g.origin = pos;
    set_global_transform(g);
}

bool Node3D::is_visible_in_tree() const {
    for (const Node* n = this; n; n = n->parent()) {
        auto* n3 = dynamic_cast<const Node3D*>(n);
        if (n3 && !n3->visible_) return false;
    }
    return true;
}

}  // namespace vel
