#pragma once
// Collision around the player: the collision items of the detailed cells become static bodies
// when the player comes within 72 m plus the model's "radius" of an instance (3D distance) and
// are removed again beyond that reach plus 16 m. One triangle-soup shape per model
// ("collision/<name>.ktc"), shared by its bodies and dropped when no body uses it.
//
// Bodies sit on layer 1 (the world) with an empty mask, are owned by a node named "Col_" + id
// (id = cell key, "/", item position, with "/" written as "_") placed under the given parent,
// and are removed from the physics world the moment they are released. Ray and shape hits on
// a body carry its CollisionBody node as BodyUser::ptr.
//
// Threads: everything is main-thread only except the decoding tasks (label "col", at most 2,
// one per model), which write only their result under the ready-results lock. A failed decode
// is not remembered: it is tried again while an instance stays within reach. wait_all() (and
// the destructor) waits for running tasks. The physics world must outlive this object.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/jobs/worker_pool.h"
#include "engine/physics/physics_world.h"
#include "game/streaming/stream_steps.h"
#include "game/world/collision_layers.h"

namespace vel::streaming {

inline constexpr float COL_RADIUS = 72.0f;
inline constexpr float COL_HYSTERESIS = 16.0f;
inline constexpr float COL_INTERVAL = 0.2f;
inline constexpr int MAX_COL_TASKS = 2;

struct CollisionItem {
    std::string model;
    Transform3D transform;
    float radius = 0.0f;
};

// A detailed cell's collision items, as the streamer hands them to an update.
struct CollisionCell {
    const std::string* key = nullptr;
    const std::vector<CollisionItem>* items = nullptr;
    // With bounds, every item lies in the grid square with this corner and has at most this
    // radius: an update passes over a cell whose square is beyond every item's reach.
    std::optional<glm::dvec2> corner;
    float max_radius = 0.0f;
};

// Decodes "collision/<model>.ktc" under the asset root into a triangle soup: null for a
// missing, short or foreign file, or one without triangles. Any thread.
ShapeRef decode_collision_shape(const std::string& model);

// The node that owns one static body in the physics world.
class CollisionBody : public Node3D {
  public:
    CollisionBody(std::string name, PhysicsWorld& world, std::string model)
        : Node3D(std::move(name)), world_(&world), model_(std::move(model)) {}
    ~CollisionBody() override { release(); }
    const std::string& model() const { return model_; }
    BodyId body() const { return body_; }
    // Adds the static body (layer 1, empty mask; queries get this node as the body's user).
    bool create(const ShapeRef& shape, const Transform3D& transform) {
        StaticBodyDesc desc;
        desc.shape = shape;
        desc.transform = transform;
        desc.layer = LAYER_WORLD;
        desc.mask = 0;
        desc.user.ptr = this;
        body_ = world_->add_static_body(desc);
        set_transform(transform);
        return body_.valid();
    }
    // Removes the body from the world now (the node itself may go later).
    void release() {
        if (body_.valid()) world_->remove_body(body_);
        body_ = {};
    }

  private:
    PhysicsWorld* world_;
    BodyId body_;
    std::string model_;
};

class CollisionStreamer {
  public:
    CollisionStreamer(PhysicsWorld* world, WorkerPool& pool) : world_(world), pool_(pool) {}
    ~CollisionStreamer() { wait_all(); }
    CollisionStreamer(const CollisionStreamer&) = delete;
    CollisionStreamer& operator=(const CollisionStreamer&) = delete;

    // One update at the player's position over the detailed cells. at_once decodes missing
    // shapes here, so every body within reach exists when it returns; otherwise missing
    // shapes are decoded by tasks and their bodies appear at a later update. With a budget,
    // bodies stop being made and removed once it is spent: false then, and the next update
    // does the rest (bodies still within reach are never dropped for it).
    bool update(const glm::vec3& player, std::span<const CollisionCell> cells, Node& parent,
                bool at_once, const FrameBudget* budget = nullptr);
    // Removes every body of the cell (ids beginning with key + "/"). Given the cell's item
    // count, only those ids are looked up instead of every body being visited.
    void remove_cell(const std::string& key);
    void remove_cell(const std::string& key, size_t items);
    // Removes every body and shape (the next update builds what is in reach again).
    void clear();
    void wait_all();

    size_t body_count() const { return bodies_.size(); }
    size_t shape_count() const { return shapes_.size(); }
    int shape_users(const std::string& model) const;  // -1 when not cached
    size_t pending_tasks() const { return pending_.size(); }
    bool has_body(const std::string& id) const { return bodies_.count(id) != 0; }

    static std::string body_id(const std::string& cell_key, size_t item);
    static std::string body_name(const std::string& id);

  private:
    struct Shape {
        ShapeRef shape;
        int users = 0;
    };
    struct Body {
        CollisionBody* node = nullptr;
        std::string model;
        uint32_t seen = 0;  // the last update that found it within reach + hysteresis
    };
    struct Ready {
        std::mutex mutex;
        std::unordered_map<std::string, ShapeRef> results;
    };

    void collect_tasks();
    void remove_body(std::unordered_map<std::string, Body>::iterator it);
    // Hands the shapes nobody uses any more to a worker to free.
    void drop_shapes();

    PhysicsWorld* world_;
    WorkerPool& pool_;
    std::unordered_map<std::string, Shape> shapes_;
    std::unordered_map<std::string, Body> bodies_;  // col_bodies
    std::unordered_map<std::string, WorkerPool::Id> pending_;
    std::shared_ptr<Ready> ready_ = std::make_shared<Ready>();
    std::vector<ShapeRef> dropped_;
    std::vector<WorkerPool::Id> drop_tasks_;
    std::unordered_map<std::string, int> cell_bodies_;  // bodies per cell key, when any
    uint32_t update_serial_ = 0;
    std::string id_;  // the id being looked up, reused so that most lookups allocate nothing
};

}  // namespace vel::streaming
