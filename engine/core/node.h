#pragma once
// The scene tree. A Node has a name, a parent and owned children; it takes part in the frame
// (process), the fixed-rate physics step (physics_process) and input while it is inside a tree.
//
// Lifecycle, in the order the tree calls it:
//   _enter_tree()  when the node joins a tree (parents before children)
//   _ready()       once, after the node and all its children have entered for the first time
//                  (children before parents)
//   _exit_tree()   when the node leaves the tree (children before parents)
// Removing nodes while the tree is walked: call queue_free(); the node is destroyed after the
// frame. Adding children during a walk is fine (they join the walk in progress).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/signal.h"

namespace vel {

class SceneTree;

class Node {
  public:
    explicit Node(std::string name = {});
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    Node* parent() const { return parent_; }
    SceneTree* tree() const { return tree_; }
    bool is_inside_tree() const { return tree_ != nullptr; }

    // Takes ownership and returns the raw pointer for convenience.
    Node* add_child(std::unique_ptr<Node> child);
    template <class T>
    T* add(std::unique_ptr<T> child) {
        T* raw = child.get();
        add_child(std::unique_ptr<Node>(std::move(child)));
        return raw;
    }
    template <class T, class... A>
    T* emplace(A&&... args) {
        return add(std::make_unique<T>(std::forward<A>(args)...));
    }
    // Detaches a direct child and gives it back (nullptr when it is not a child).
    std::unique_ptr<Node> remove_child(Node* child);

    size_t child_count() const { return children_.size(); }
    Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }

    // First direct child with that name, or with recursive, the first in depth-first order.
    Node* find_child(std::string_view name, bool recursive = false) const;
    template <class T>
    T* find_child_as(std::string_view name, bool recursive = false) const {
        return dynamic_cast<T*>(find_child(name, recursive));
    }
    // Path of names separated by '/': "a/b" below this node, ".." for the parent, a leading '/'
    // starts at the tree's root (whose own name is the first element).
    Node* get_node(std::string_view path) const;
    std::string path() const;

    // Destroys the node (and its children) at the end of the current frame.
    void queue_free();
    bool is_queued_for_deletion() const { return queued_free_; }

    // Nodes that are not processing skip process and physics_process (their children do not).
    void set_processing(bool on) { processing_ = on; }
    bool is_processing() const { return processing_; }

    // The tree calls these only on nodes whose class overrides them (found once, when the node
    // joins a parent or becomes a root), and skips subtrees where no node does.
    virtual void process(double dt);
    virtual void physics_process(double dt);
    // Input the interface layers did not take; return true to stop it here.
    virtual bool unhandled_input(const InputEvent& /*ev*/) { return false; }

    Signal<> tree_entered;
    Signal<> tree_exiting;

  protected:
    virtual void _enter_tree() {}
    virtual void _ready() {}
    virtual void _exit_tree() {}

  private:
    friend class SceneTree;
    friend class Node3D;
    void propagate_enter(SceneTree* tree);
    void propagate_ready();
    void propagate_exit();
    // Called after parent_ changed (attached or detached); Node3D refreshes its caches.
    virtual void on_parent_changed();
    // Finds once whether this node's class overrides process / physics_process and counts it
    // in its own and its ancestors' subtree totals.
    void detect_overrides();
    void add_counts(uint32_t proc, uint32_t phys);

    std::string name_;
    Node* parent_ = nullptr;
    SceneTree* tree_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    // Nodes in this subtree (self included) whose class overrides process / physics_process.
    uint32_t process_count_ = 0;
    uint32_t physics_count_ = 0;
    bool overrides_known_ = false;
    bool overrides_process_ = false;
    bool overrides_physics_ = false;
    bool is_node3d_ = false;  // set by Node3D's constructor
    bool ready_done_ = false;
    bool queued_free_ = false;
    bool processing_ = true;
};

// Something that wants pointer and key events before the game does (the interface's overlay
// layers). Higher layers are asked first; returning true consumes the event.
class InputLayer {
  public:
    virtual ~InputLayer() = default;
    virtual int input_layer_index() const = 0;
    virtual bool layer_input(const InputEvent& ev) = 0;
};

class SceneTree {
  public:
    SceneTree();
    ~SceneTree();

    // Replaces the root; the old one leaves the tree and is destroyed.
    Node* set_root(std::unique_ptr<Node> root);
    Node* root() const { return root_.get(); }

    void process(double dt);
    void physics_process(double dt);
    // Overlay layers first (highest index first), then unhandled_input over the game nodes
    // in reverse tree order (the last added node hears it first, as the top of the drawing).
    void dispatch_input(const InputEvent& ev);
    // Destroys the nodes queued with queue_free; called by the loop at the end of each frame.
    void flush_deletions();

    void add_input_layer(InputLayer* layer);
    void remove_input_layer(InputLayer* layer);

    uint64_t frame() const { return frame_; }
    uint64_t physics_frame() const { return physics_frame_; }

  private:
    friend class Node;
    void queue_delete(Node* n) { to_free_.push_back(n); }
    template <bool Physics>
    static void walk(Node* n, double dt);

    std::unique_ptr<Node> root_;
    std::vector<Node*> to_free_;
    std::vector<InputLayer*> layers_;
    uint64_t frame_ = 0;
    uint64_t physics_frame_ = 0;
};

}  // namespace vel
