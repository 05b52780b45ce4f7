/*
 * Drives small scene trees and compares what happened with an expected order or position. Logging
 * nodes append a line to a shared vector in each callback, so one comparison covers both which
 * nodes were called and in what order. The trees are changed between frames, and in one test
 * during a frame, to check that deletion, input, cached transforms and the skipping of idle
 * subtrees follow the change. Log vectors are declared before the tree because nodes may still
 * write to them while the tree is destroyed.
 */
#include "engine/core/node.h"
#include "engine/core/node3d.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace vel;

namespace {
// Logs each lifecycle step with the node's name. The destructor logs too, so the vector must
// outlive the node.
struct Probe : Node {
    std::vector<std::string>* log;
    Probe(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
    ~Probe() override { log->push_back("free " + name()); }
    void _enter_tree() override { log->push_back("enter " + name()); }
    void _ready() override { log->push_back("ready " + name()); }
    void _exit_tree() override { log->push_back("exit " + name()); }
    void process(double) override { log->push_back("process " + name()); }
};
}  // namespace

TEST(Node, LifecycleOrder) {
    std::vector<std::string> log;
    SceneTree tree;
    auto root = std::make_unique<Probe>("root", &log);
    Probe* a = root->emplace<Probe>("a", &log);
    a->emplace<Probe>("b", &log);
    tree.set_root(std::move(root));
    // A parent enters before its children but is ready after them, so _ready can count on a
    // finished subtree.
    EXPECT_EQ(log, (std::vector<std::string>{"enter root", "enter a", "enter b", "ready b",
                                             "ready a", "ready root"}));
    log.clear();
    tree.set_root(nullptr);
    // Leaving runs from the deepest node up. Freeing logs the parent first because its destructor
    // body runs before the base class releases the children.
    EXPECT_EQ(log, (std::vector<std::string>{"exit b", "exit a", "exit root", "free root", "free a",
                                             "free b"}));
}

TEST(Node, QueueFreeIsDeferredToFrameEnd) {
    std::vector<std::string> log;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("root"));
    Probe* a = root->emplace<Probe>("a", &log);
    root->emplace<Probe>("b", &log);
    // Drops the enter and ready lines, as the nodes were added to a live tree.
    log.clear();
    a->queue_free();
    a->queue_free();  // twice is once
    tree.process(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"process b"}));  // queued nodes skip the frame
    // The queued node is still linked after the frame; flush_deletions is what removes it.
    EXPECT_NE(root->find_child("a"), nullptr);
    tree.flush_deletions();
    EXPECT_EQ(root->find_child("a"), nullptr);
    EXPECT_EQ(root->child_count(), 1u);
}

TEST(Node, LookupByNameAndPath) {
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("Game"));
    Node* hud = root->emplace<Node>("HUD");
    Node* wheel = hud->emplace<Node>("Wheel");
    // A path starting with "/" begins with the root's own name, ".." goes up one level, an empty
    // path is the starting node, and a missing name gives null.
    struct Case {
        const Node* from;
        const char* path;
        const Node* want;
    } cases[] = {
        {root, "HUD/Wheel", wheel}, {wheel, "..", hud},      {wheel, "../..", root},
        {wheel, "/Game/HUD", hud},  {root, "Nope", nullptr}, {wheel, "/Other", nullptr},
        {root, "", root},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.from->get_node(c.path), c.want) << c.path;
    // Without the second argument just the direct children are searched, and Wheel is a
    // grandchild.
    EXPECT_EQ(root->find_child("Wheel"), nullptr);
    EXPECT_EQ(root->find_child("Wheel", true), wheel);
    EXPECT_EQ(wheel->path(), "/Game/HUD/Wheel");
}

TEST(Node, InputGoesToLayersThenToNodesLastFirst) {
    // Returning true from layer_input takes the event, which keeps it from lower layers and from
    // the nodes.
    struct Layer : InputLayer {
        int index;
        bool take;
        int seen = 0;
        Layer(int i, bool t) : index(i), take(t) {}
        int input_layer_index() const override { return index; }
        bool layer_input(const InputEvent&) override {
            ++seen;
            return take;
        }
    };
    struct Listener : Node {
        std::vector<std::string>* log;
        Listener(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
        bool unhandled_input(const InputEvent&) override {
            log->push_back(name());
            // Returning false passes the event on, so both listeners get to log it.
            return false;
        }
    };
    std::vector<std::string> log;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("root"));
    root->emplace<Listener>("first", &log);
    root->emplace<Listener>("second", &log);
    Layer low(10, false), high(50, false);
    tree.add_input_layer(&low);
    tree.add_input_layer(&high);
    tree.dispatch_input(InputEvent{});
    EXPECT_EQ(low.seen, 1);
    EXPECT_EQ(high.seen, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
    high.take = true;
    tree.dispatch_input(InputEvent{});
    // The layer with index 50 is asked before the one with 10. Once it takes the event, low stays
    // at 1 and the log at two lines.
    EXPECT_EQ(low.seen, 1);
    EXPECT_EQ(log.size(), 2u);
}

TEST(Node3D, GlobalTransformComposesAncestors) {
    SceneTree tree;
    auto* root = static_cast<Node3D*>(tree.set_root(std::make_unique<Node3D>("root")));
    root->set_position({10, 0, 0});
    // A plain Node has no transform; the leaf is placed relative to the nearest Node3D above it.
    Node* plain = root->emplace<Node>("plain");
    auto* leaf = plain->emplace<Node3D>("leaf");
    leaf->set_position({0, 2, 0});
    EXPECT_EQ(leaf->global_position(), glm::vec3(10, 2, 0));
    // The local position is solved from the global one: 0 - 10 gives x = -10.
    leaf->set_global_position({0, 0, 0});
    EXPECT_EQ(leaf->position(), glm::vec3(-10, 0, 0));
    root->set_visible(false);
    EXPECT_FALSE(leaf->is_visible_in_tree());
}

TEST(Node3D, CachedGlobalTransformFollowsAncestorsAndReparenting) {
    SceneTree tree;
    auto* root = static_cast<Node3D*>(tree.set_root(std::make_unique<Node3D>("root")));
    auto* parent = root->emplace<Node3D>("parent");
    Node* plain = parent->emplace<Node>("plain");
    auto* child = plain->emplace<Node3D>("child");
    auto* grandchild = child->emplace<Node3D>("grandchild");
    grandchild->set_position({0, 0, 1});
    EXPECT_EQ(grandchild->global_position(), glm::vec3(0, 0, 1));  // cached from here on
    // The serial must change when an ancestor moves, so that holders of a cached placement can
    // tell it is stale.
    const uint32_t serial = grandchild->placement_serial();
    parent->set_position({5, 0, 0});
    EXPECT_NE(grandchild->placement_serial(), serial);
    EXPECT_EQ(grandchild->global_position(), glm::vec3(5, 0, 1));
    // A quarter turn about y takes (5, 0, 1) to (1, 0, -5), and the offset then lifts it by 1. The
    // cosine of 90 degrees is not exactly zero in floats, hence the tolerance.
    root->set_transform(Transform3D::from_yaw(glm::radians(90.0f), {0, 1, 0}));
    const glm::vec3 g = grandchild->global_position();
    EXPECT_NEAR(g.x, 1.0f, 1e-5f);
    EXPECT_NEAR(g.y, 1.0f, 1e-5f);
    EXPECT_NEAR(g.z, -5.0f, 1e-5f);
    root->set_transform({});
    child->set_global_position({1, 2, 3});
    // The parent stands at x = 5, so the local x is 1 - 5 = -4.
    EXPECT_EQ(child->position(), glm::vec3(-4, 2, 3));
    EXPECT_EQ(grandchild->global_position(), glm::vec3(1, 2, 4));
    // Moving the plain node under another Node3D re-places everything below it.
    auto* other = root->emplace<Node3D>("other");
    other->set_position({0, 10, 0});
    // Read before the move so that a cached value exists, which the reparenting has to drop.
    EXPECT_EQ(grandchild->global_position(), glm::vec3(1, 2, 4));
    // remove_child hands back ownership and add_child takes it, so the subtree is moved and not
    // rebuilt. The child keeps its local (-4, 2, 3) and gains the new parent's y of 10.
    other->add_child(parent->remove_child(plain));
    EXPECT_EQ(child->parent_3d(), other);
    EXPECT_EQ(grandchild->global_position(), glm::vec3(-4, 12, 4));
    // Detached, the subtree is placed by itself alone.
    std::unique_ptr<Node> detached = other->remove_child(plain);
    EXPECT_EQ(child->parent_3d(), nullptr);
    EXPECT_EQ(grandchild->global_position(), glm::vec3(-4, 2, 4));
    // Visibility: cached too, and follows the same changes.
    other->add_child(std::move(detached));
    EXPECT_TRUE(grandchild->is_visible_in_tree());
    other->set_visible(false);
    EXPECT_FALSE(grandchild->is_visible_in_tree());
    EXPECT_FALSE(child->is_visible_in_tree());
    // Hiding other must not reach its sibling.
    EXPECT_TRUE(parent->is_visible_in_tree());
    parent->add_child(other->remove_child(plain));
    EXPECT_TRUE(grandchild->is_visible_in_tree());
    child->set_visible(false);
    EXPECT_FALSE(grandchild->is_visible_in_tree());
    child->set_visible(true);
    EXPECT_TRUE(grandchild->is_visible_in_tree());
}

namespace {
// Adds two nodes in the middle of a walk, as long as spawn is above zero. The count drops before
// the names are built, so spawn = 1 makes late0 and mine0.
struct Spawner : Node {
    std::vector<std::string>* log;
    int spawn = 0;
    Spawner(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
    void process(double) override {
        log->push_back("process " + name());
        if (spawn-- > 0) {
            // A processing child of a sibling already walked, and one of this node.
            parent()->child(0)->emplace<Probe>("late" + std::to_string(spawn), log);
            emplace<Probe>("mine" + std::to_string(spawn), log);
        }
    }
};
// Overrides just the physics step, so it must be absent from the process logs.
struct Physics : Node {
    std::vector<std::string>* log;
    Physics(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
    void physics_process(double) override { log->push_back("physics " + name()); }
};
}  // namespace

TEST(Node, NodesAddedDuringProcessAndSkippedSubtrees) {
    std::vector<std::string> log;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("root"));
    Node* quiet = root->emplace<Node>("quiet");  // nothing below processes: skipped
    // Three idle branches; the second is used again below as a new home for the spawner.
    for (int i = 0; i < 3; ++i)
        quiet->emplace<Node3D>(fmt::format("n{}", i))->emplace<Node>("leaf");
    auto* sp = root->emplace<Spawner>("spawner", &log);
    sp->spawn = 1;
    root->emplace<Physics>("phys", &log);
    log.clear();
    tree.process(0.1);
    // The child added below the walked sibling waits for the next frame; the spawner's own
    // child is walked after it in this one, as before.
    EXPECT_EQ(log, (std::vector<std::string>{"process spawner", "enter late0", "ready late0",
                                             "enter mine0", "ready mine0", "process mine0"}));
    log.clear();
    tree.process(0.1);
    // late0 comes first now because its parent stands before the spawner among the root's
    // children.
    EXPECT_EQ(log, (std::vector<std::string>{"process late0", "process spawner", "process mine0"}));
    log.clear();
    tree.physics_process(1.0 / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"physics phys"}));
    // Not processing skips the node but not its children.
    log.clear();
    sp->set_processing(false);
    tree.process(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"process late0", "process mine0"}));
    sp->set_processing(true);
    // Removed subtrees stop counting; re-added ones count again.
    log.clear();
    std::unique_ptr<Node> q = root->remove_child(quiet);
    std::unique_ptr<Node> s = root->remove_child(sp);
    tree.process(0.1);
    // The two exit lines come from the removals; the frame itself adds nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"exit late0", "exit mine0"}));
    log.clear();
    // Nothing is logged here, as q is outside the tree. The nodes enter when q is added back, and
    // they are not made ready a second time.
    q->child(1)->add_child(std::move(s));
    root->add_child(std::move(q));
    tree.process(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter mine0", "enter late0", "process spawner",
                                             "process mine0", "process late0"}));
}
