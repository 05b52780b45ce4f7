#include "engine/core/node.h"

#include <algorithm>

namespace vel {

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
    // Children go first, while their parent pointer is still valid.
    while (!children_.empty())
        children_.pop_back();
}

Node* Node::add_child(std::unique_ptr<Node> child) {
    if (!child) return nullptr;
    if (child->parent_) return nullptr;  // already owned elsewhere: refuse rather than steal
    Node* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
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
    out->parent_ = nullptr;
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
        root_->propagate_enter(this);
        root_->propagate_ready();
    }
    return root_.get();
}

namespace {

template <class F>
void walk(Node* n, F&& f) {
    if (n->is_queued_for_deletion()) return;
    f(n);
    // Index loop: children added during the walk are visited too.
    for (size_t i = 0; i < n->child_count(); ++i)
        walk(n->child(i), f);
}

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
    if (root_)
        walk(root_.get(), [dt](Node* n) {
            if (n->is_processing()) n->process(dt);
        });
}

void SceneTree::physics_process(double dt) {
    ++physics_frame_;
    if (root_)
        walk(root_.get(), [dt](Node* n) {
            if (n->is_processing()) n->physics_process(dt);
        });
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
