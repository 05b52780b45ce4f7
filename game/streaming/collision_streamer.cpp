/*
 * Keeps static collision bodies in step with the player's position. An update first takes over the
 * shapes that finished decoding, then walks the cells to mark or make bodies, and last sweeps out
 * unmarked bodies as far as the budget allows. Shapes pass from a worker through the locked
 * results into the shape cache, are counted by the bodies that use them, and go to a worker to be
 * freed once nobody does. The per-cell body counts must change together with the body map.
 */
#include "game/streaming/collision_streamer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include <glm/geometric.hpp>

#include "engine/os/files.h"
#include "game/core/asset_path.h"
#include "game/streaming/world_data.h"
#include "game/world/asset_layout.h"
#include "game/world/collision_format.h"
#include "game/world/world_grid.h"

namespace vel::streaming {
namespace {
constexpr uint64_t MAX_COLLISION_BYTES = 256ull << 20;
}

ShapeRef decode_collision_shape(const std::string& model) {
    if (!is_safe_asset_name(model)) return nullptr;
    const std::string rel = layout::collision(model);
    auto bytes = os::read_file(AssetPath::p(rel), MAX_COLLISION_BYTES);
    auto data = bytes ? world::read_collision(*bytes) : std::nullopt;
    if (!data) {
        report_broken_file(rel, !bytes && !os::file_exists(AssetPath::p(rel)));
        return nullptr;
    }
    const std::vector<glm::vec3> corners = world::collision_soup(*data);
    return CollisionShape::triangle_soup(corners);
}

namespace {
// Cell key "a" and item 12 give "a/12". Assigning into the caller's string reuses its capacity,
// and 24 characters hold the 20 digits of the largest 64-bit index.
void write_body_id(std::string& out, const std::string& cell_key, size_t item) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, item).ptr;
    out.assign(cell_key);
    out += '/';
    out.append(digits, end);
}
}  // namespace

std::string CollisionStreamer::body_id(const std::string& cell_key, size_t item) {
    std::string id;
    write_body_id(id, cell_key, item);
    return id;
}

std::string CollisionStreamer::body_name(const std::string& id) {
    std::string n = "Col_" + id;
    std::replace(n.begin(), n.end(), '/', '_');
    return n;
}

int CollisionStreamer::shape_users(const std::string& model) const {
    auto it = shapes_.find(model);
    return it != shapes_.end() ? it->second.users : -1;
}

void CollisionStreamer::collect_tasks() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!pool_.is_task_done(it->second)) {
            ++it;
            continue;
        }
        pool_.wait_task(it->second);
        ShapeRef shape;
        {
            std::lock_guard lock(ready_->mutex);
            auto r = ready_->results.find(it->first);
            if (r != ready_->results.end()) {
                shape = std::move(r->second);
                ready_->results.erase(r);
            }
        }
        // An at_once update may have cached the model while its task ran; try_emplace then keeps
        // that entry and its user count. A null result caches nothing, and the model leaves
        // pending_ either way, so it can be queued again.
        if (shape) shapes_.try_emplace(it->first, Shape{std::move(shape), 0});
        it = pending_.erase(it);
    }
}

// Undoes one body everywhere it is recorded: physics world, tree, shape count, cell count and map.
// The iterator is invalid afterwards, so a loop must take its successor first.
void CollisionStreamer::remove_body(std::unordered_map<std::string, Body>::iterator it) {
    Body& b = it->second;
    if (b.node) {
        b.node->release();
        if (b.node->is_inside_tree())
            b.node->queue_free();
        else if (Node* p = b.node->parent())
            p->remove_child(b.node);  // destroyed here
    }
    auto s = shapes_.find(b.model);
    if (s != shapes_.end() && --s->second.users <= 0) {
        dropped_.push_back(std::move(s->second.shape));
        shapes_.erase(s);
    }
    // The id is the cell key, "/" and the item's place.
    const std::string_view id = it->first;
    // The cut is at the last slash, so a cell key may hold slashes itself: "a/b/12" belongs to
    // "a/b".
    if (auto c = cell_bodies_.find(std::string(id.substr(0, id.rfind('/'))));
        c != cell_bodies_.end() && --c->second <= 0)
        cell_bodies_.erase(c);
    // Comes last, because b and id still point into this entry.
    bodies_.erase(it);
}

void CollisionStreamer::drop_shapes() {
    std::erase_if(drop_tasks_, [&](WorkerPool::Id id) {
        if (!pool_.is_task_done(id)) return false;
        pool_.wait_task(id);
        return true;
    });
    if (dropped_.empty()) return;
    // A shape's triangles and their tree can run to megabytes: a worker gives them back.
    drop_tasks_.push_back(pool_.add_task(
        [d = std::make_shared<std::vector<ShapeRef>>(std::move(dropped_))] { d->clear(); },
        JobPriority::Low, "free shapes"));
    dropped_.clear();
}

bool CollisionStreamer::update(const glm::vec3& player, std::span<const CollisionCell> cells,
                               Node& parent, bool at_once, const FrameBudget* budget) {
    if (!world_) return true;
    collect_tasks();
    bool complete = true;
    // Bodies found within reach + hysteresis carry this update's serial; the others go.
    const uint32_t serial = ++update_serial_;
    const glm::dvec2 g = world::grid_coords(player);
    for (const CollisionCell& cell : cells) {
        // Bodies of a cell passed over here or just below get no new serial, so the sweep treats
        // them as out of reach.
        if (!cell.key || !cell.items) continue;
        // The 3D distance to an item is at least the flat one to its square.
        if (cell.corner && world::distance_to_square(g, cell.corner->x, cell.corner->y) >
                               double(COL_RADIUS + cell.max_radius + COL_HYSTERESIS))
            continue;
        for (size_t i = 0; i < cell.items->size(); ++i) {
            const CollisionItem& item = (*cell.items)[i];
            // A radius of 10 m gives a reach of 82 m: a body is made at 82 m or nearer and kept up
            // to 98 m, so a player moving about the edge does not make and remove it repeatedly.
            const float reach = COL_RADIUS + item.radius;
            const float d = glm::distance(player, item.transform.origin);
            // Beyond the hysteresis nothing is kept or made: most items end here, unnamed.
            if (d > reach + COL_HYSTERESIS) continue;
            write_body_id(id_, *cell.key, i);
            if (auto b = bodies_.find(id_); b != bodies_.end()) {
                b->second.seen = serial;
                continue;
            }
            if (d > reach) continue;
            // Goes on instead of breaking off: the items still to come must mark their existing
            // bodies, or the sweep would take them for out of reach.
            if (budget && budget->spent()) {
                complete = false;
                continue;
            }
            auto shape = shapes_.find(item.model);
            if (shape == shapes_.end()) {
                if (at_once) {
                    if (ShapeRef s = decode_collision_shape(item.model))
                        shape = shapes_.emplace(item.model, Shape{std::move(s), 0}).first;
                } else if (!pending_.count(item.model) && int(pending_.size()) < MAX_COL_TASKS) {
                    // The task holds its own reference to the results and a copy of the name, so
                    // it depends on neither the streamer nor the item staying in place.
                    std::shared_ptr<Ready> ready = ready_;
                    std::string model = item.model;
                    pending_[item.model] = pool_.add_task(
                        [ready, model] {
                            ShapeRef s = decode_collision_shape(model);
                            std::lock_guard lock(ready->mutex);
                            ready->results[model] = std::move(s);
                        },
                        JobPriority::Low, "col");
                }
            }
            // The shape is still decoding, waiting for a task slot or failed. complete stays true,
            // since it reports the budget and not outstanding shapes.
            if (shape == shapes_.end()) continue;
            auto node = std::make_unique<CollisionBody>(body_name(id_), *world_, item.model);
            if (!node->create(shape->second.shape, item.transform)) continue;
            CollisionBody* raw = node.get();
            parent.add_child(std::move(node));
            ++shape->second.users;
            bodies_[id_] = Body{raw, item.model, serial};
            ++cell_bodies_[*cell.key];
        }
    }
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        auto next = std::next(it);
        if (it->second.seen != serial) {
            // A body out of reach harms nobody for a frame: past the budget it goes next time.
            if (budget && budget->spent()) {
                complete = false;
                break;
            }
            remove_body(it);
        }
        it = next;
    }
    // remove_body already takes shapes that lose their last user; what remains at zero was cached
    // without a body being made from it, for instance because the player moved on while it
    // decoded.
    std::erase_if(shapes_, [&](auto& e) {
        if (e.second.users > 0) return false;
        dropped_.push_back(std::move(e.second.shape));
        return true;
    });
    drop_shapes();
    return complete;
}

void CollisionStreamer::remove_cell(const std::string& key) {
    // The slash keeps cell "a" from matching the bodies of "ab".
    const std::string prefix = key + "/";
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        auto next = std::next(it);
        if (it->first.compare(0, prefix.size(), prefix) == 0) remove_body(it);
        it = next;
    }
    drop_shapes();
}

void CollisionStreamer::remove_cell(const std::string& key, size_t items) {
    // Most cells that go are far from the player and have no body at all.
    auto c = cell_bodies_.find(key);
    // With 2 bodies at places 3 and 7 of 100 items, the loop ends after the eighth lookup. items
    // must cover the cell's whole list, as bodies at later places would stay.
    int left = c != cell_bodies_.end() ? c->second : 0;
    for (size_t i = 0; i < items && left > 0; ++i) {
        write_body_id(id_, key, i);
        auto it = bodies_.find(id_);
        if (it == bodies_.end()) continue;
        remove_body(it);
        --left;
    }
    drop_shapes();
}

// Shapes are let go on the calling thread here, not handed to a worker. Decodes under way are not
// cancelled: the next update picks up their results.
void CollisionStreamer::clear() {
    while (!bodies_.empty())
        remove_body(bodies_.begin());
    shapes_.clear();
    dropped_.clear();
}

// After the waits no decode can write any more, so uncollected results are discarded and their
// models can be queued again.
void CollisionStreamer::wait_all() {
    for (auto& [model, id] : pending_)
        pool_.wait_task(id);
    pending_.clear();
    for (WorkerPool::Id id : drop_tasks_)
        pool_.wait_task(id);
    drop_tasks_.clear();
    std::lock_guard lock(ready_->mutex);
    ready_->results.clear();
}

}  // namespace vel::streaming
