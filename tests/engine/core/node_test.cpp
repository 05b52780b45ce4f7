#include "engine/core/node.h"
#include "engine/core/node3d.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {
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
    EXPECT_EQ(log, (std::vector<std::string>{"enter root", "enter a", "enter b", "ready b",
                                             "ready a", "ready root"}));
    log.clear();
    tree.set_root(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"exit b", "exit a", "exit root", "free root", "free a",
                                             "free b"}));
}

TEST(Node, QueueFreeIsDeferredToFrameEnd) {
    std::vector<std::string> log;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("root"));
    Probe* a = root->emplace<Probe>("a", &log);
    root->emplace<Probe>("b", &log);
    log.clear();
    a->queue_free();
    a->queue_free();  // twice is once
    tree.process(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"process b"}));  // queued nodes skip the frame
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
    EXPECT_EQ(root->find_child("Wheel"), nullptr);
    EXPECT_EQ(root->find_child("Wheel", true), wheel);
    EXPECT_EQ(wheel->path(), "/Game/HUD/Wheel");
}

TEST(Node, InputGoesToLayersThenToNodesLastFirst) {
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
    EXPECT_EQ(low.seen, 1);
    EXPECT_EQ(log.size(), 2u);
}

TEST(Node3D, GlobalTransformComposesAncestors) {
    SceneTree tree;
    auto* root = static_cast<Node3D*>(tree.set_root(std::make_unique<Node3D>("root")));
    root->set_position({10, 0, 0});
    Node* plain = root->emplace<Node>("plain");
    auto* leaf = plain->emplace<Node3D>("leaf");
    leaf->set_position({0, 2, 0});
    EXPECT_EQ(leaf->global_position(), glm::vec3(10, 2, 0));
    leaf->set_global_position({0, 0, 0});
    EXPECT_EQ(leaf->position(), glm::vec3(-10, 0, 0));
    root->set_visible(false);
    EXPECT_FALSE(leaf->is_visible_in_tree());
}
