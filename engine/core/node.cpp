#include "engine/core/node.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vel {

namespace {

// Whether a node's class overrides a virtual of Node, found by comparing the node's vtable slot
// with a plain Node's (Itanium C++ ABI: a pointer to a virtual member function holds its vtable
// offset), checked by two probe classes when first used. Elsewhere, or when the check fails,
// every node counts as overriding, which only costs the skipping.
#if defined(__GXX_ABI_VERSION) && !defined(_MSC_VER)
template <class Pmf>
std::ptrdiff_t vtable_index(Pmf pmf) {
    struct Rep {
        std::ptrdiff_t ptr, adj;
    } r;
    static_assert(sizeof(Pmf) == sizeof(Rep));
    std::memcpy(&r, &pmf, sizeof r);
#if defined(__arm__) || defined(__aarch64__) || defined(__mips__)
    if (!(r.adj & 1)) return -1;
    return r.ptr / std::ptrdiff_t(sizeof(void*));
#else
    if (!(r.ptr & 1)) return -1;
    return (r.ptr - 1) / std::ptrdiff_t(sizeof(void*));
#endif
}

const void* vtable_slot(const Node* n, std::ptrdiff_t index) {
    const void* const* vtable;
    std::memcpy(&vtable, static_cast<const void*>(n), sizeof vtable);
    return vtable[index];
}

// Probes that check the slot comparison on this very build: one class overrides only
// process, the other only physics_process. If either answer comes out wrong, every node
// counts as overriding.
struct ProcessProbe : Node {
    void process(double) override {}
};
struct PhysicsProbe : Node {
    void physics_process(double) override {}
};

struct BaseSlots {
    std::ptrdiff_t process = -1, physics = -1;
    const void* process_fn = nullptr;
    const void* physics_fn = nullptr;
    BaseSlots() {
        const Node plain;
        process = vtable_index(&Node::process);
        physics = vtable_index(&Node::physics_process);
        if (process < 0 || physics < 0 || process > 64 || physics > 64) {
            disable();
            return;
        }
        process_fn = vtable_slot(&plain, process);
        physics_fn = vtable_slot(&plain, physics);
        const ProcessProbe p;
        const PhysicsProbe q;
        if (!differs(&p, false) || differs(&p, true) || differs(&q, false) || !differs(&q, true) ||
            differs(&plain, false) || differs(&plain, true))
            disable();
    }
    bool differs(const Node* n, bool physics) const {
        return vtable_slot(n, physics ? this->physics : process) !=
               (physics ? physics_fn : process_fn);
    }
    void disable() { process = physics = -1; }
};

bool overrides(const Node* n, bool physics) {
    static const BaseSlots base;
    if (base.process < 0) return true;
    return base.differs(n, physics);
}
#else
bool overrides(const Node*, bool) {
    return true;
}
#endif

}  // namespace

Node::Node(std::string name) : name_(std::move(name)) {}

void Node::process(double) {}
void Node::physics_process(double) {}

void Node::detect_overrides() {
    if (overrides_known_) return;
    overrides_known_ = true;
    overrides_process_ = overrides(this, false);
    overrides_physics_ = overrides(this, true);
    add_counts(overrides_process_ ? 1 : 0, overrides_physics_ ? 1 : 0);
}

void Node::add_counts(uint32_t proc, uint32_t phys) {
    if (!proc && !phys) return;
    for (Node* n = this; n; n = n->parent_) {
        n->process_count_ += proc;
        n->physics_count_ += phys;
    }
}

void Node::on_parent_changed() {
    // A plain node has no cached placement, but the Node3D below it do.
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->on_parent_changed();
}

Node::~Node() {
    // Children go first, while their parent pointer is still valid.
    while (!children_.empty())
        children_.pop_back();
}

Node* Node::add_child(std::unique_ptr<Node> child) {
    if (!child) return nullptr;
    if (child->parent_) return nullptr;  // already owned elsewhere: refuse rather than steal
    Node* raw = child.get();
    raw->detect_overrides();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    add_counts(raw->process_count_, raw->physics_count_);
    raw->on_parent_changed();
    if (tree_) {
        raw->propagate_enter(tree_);
        raw->propagate_ready();
    }
    return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    if (child->tree_) child->propagate_exit();
    std::unique_ptr<Node> out = std::move(*it);
    children_.erase(it);
    for (Node* n = this; n; n = n->parent_) {
        n->process_count_ -= out->process_count_;
        n->physics_count_ -= out->physics_count_;
    }
    out->parent_ = nullptr;
    out->on_parent_changed();
    return out;
}

Node* Node::find_child(std::string_view name, bool recursive) const {
    for (const auto& c : children_)
        if (c->name_ == name) return c.get();
    if (recursive)
        for (const auto& c : children_)
            if (Node* n = c->find_child(name, true)) return n;
    return nullptr;
}

Node* Node::get_node(std::string_view path) const {
    const Node* cur = this;
    if (!path.empty() && path.front() == '/') {
        if (!tree_ || !tree_->root()) return nullptr;
        path.remove_prefix(1);
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        cur = tree_->root();
        if (cur->name_ != first) return nullptr;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    while (cur && !path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        cur = part == ".." ? cur->parent_ : cur->find_child(part);
    }
    return const_cast<Node*>(cur);
}

std::string Node::path() const {
    if (!parent_) return "/" + name_;
    return parent_->path() + "/" + name_;
}

void Node::queue_free() {
    if (queued_free_) return;
    queued_free_ = true;
    if (tree_) tree_->queue_delete(this);
}

void Node::propagate_enter(SceneTree* tree) {
    tree_ = tree;
    if (queued_free_) tree->queue_delete(this);
    _enter_tree();
    tree_entered.emit();
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->propagate_enter(tree);
}

void Node::propagate_ready() {
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->propagate_ready();
    if (!ready_done_) {
        ready_done_ = true;
        _ready();
    }
}

void Node::propagate_exit() {
    for (size_t i = children_.size(); i-- > 0;)
        children_[i]->propagate_exit();
    tree_exiting.emit();
    _exit_tree();
    if (tree_) std::erase(tree_->to_free_, this);
    tree_ = nullptr;
}

SceneTree::SceneTree() = default;

SceneTree::~SceneTree() {
    set_root(nullptr);
}

Node* SceneTree::set_root(std::unique_ptr<Node> root) {
    if (root_) {
        root_->propagate_exit();
        root_.reset();
    }
    to_free_.clear();
    root_ = std::move(root);
    if (root_) {
        root_->detect_overrides();
        root_->propagate_enter(this);
        root_->propagate_ready();
    }
    return root_.get();
}

// Tree order over the nodes that override process (physics false) or physics_process: a
// subtree without such nodes is skipped, since the others' calls would do nothing.
template <bool Physics>
void SceneTree::walk(Node* n, double dt) {
    if (n->queued_free_) return;
    if ((Physics ? n->physics_count_ : n->process_count_) == 0) return;
    if ((Physics ? n->overrides_physics_ : n->overrides_process_) && n->processing_) {
        if constexpr (Physics)
            n->physics_process(dt);
        else
            n->process(dt);
    }
    // Index loop: children added during the walk are visited too.
    for (size_t i = 0; i < n->children_.size(); ++i)
        walk<Physics>(n->children_[i].get(), dt);
}

namespace {

bool walk_reverse_input(Node* n, const InputEvent& ev) {
    if (n->is_queued_for_deletion()) return false;
    for (size_t i = n->child_count(); i-- > 0;) {
        if (i >= n->child_count()) continue;
        if (walk_reverse_input(n->child(i), ev)) return true;
    }
    return n->unhandled_input(ev);
}

}  // namespace

void SceneTree::process(double dt) {
    ++frame_;
    if (root_) walk<false>(root_.get(), dt);
}

void SceneTree::physics_process(double dt) {
    ++physics_frame_;
    if (root_) walk<true>(root_.get(), dt);
}

void SceneTree::dispatch_input(const InputEvent& ev) {
    // Copy: a layer may open or close other layers while handling the event.
    std::vector<InputLayer*> layers = layers_;
    std::stable_sort(layers.begin(), layers.end(), [](InputLayer* a, InputLayer* b) {
        return a->input_layer_index() > b->input_layer_index();
    });
    for (InputLayer* l : layers) {
        if (std::find(layers_.begin(), layers_.end(), l) == layers_.end()) continue;
        if (l->layer_input(ev)) return;
    }
    if (root_) walk_reverse_input(root_.get(), ev);
}

void SceneTree::flush_deletions() {
    while (!to_free_.empty()) {
        Node* n = to_free_.back();
        to_free_.pop_back();
        if (n == root_.get()) {
            set_root(nullptr);
            continue;
        }
        if (Node* p = n->parent()) p->remove_child(n);  // destroyed here
    }
}

void SceneTree::add_input_layer(InputLayer* layer) {
    if (std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) layers_.push_back(layer);
}

void SceneTree::remove_input_layer(InputLayer* layer) {
    std::erase(layers_, layer);
}

}  // namespace vel
