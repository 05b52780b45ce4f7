/*
 * Writes the generated files under one root and collects the rows that become the JSON tables.
 * Every file goes out through write_file, which also records its size and digest. add_model writes
 * its binary files at once and keeps only a summary, while instances and lights wait in memory.
 * finish_tables turns all of this into tables, so it has to run after the last model, instance and
 * light is added. mu_ guards the model and file records; the tile and light maps are filled
 * without it.
 */
#include "tools/citygen/world_out.h"

#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/os/files.h"
#include "game/world/asset_layout.h"
#include "tools/citygen/plan.h"

namespace vel::citygen {
namespace {

double round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}
Json vec3(glm::vec3 v) {
    return Json::array({round3(v.x), round3(v.y), round3(v.z)});
}

}  // namespace

// Takes the farther side on each axis: x from -3 to 2 and z from -1 to 4 give 3 and 4, so the
// radius is 5.
double model_radius(const world::Bounds& b) {
    double a = std::max(std::abs(b.min.x), std::abs(b.max.x));
    double c = std::max(std::abs(b.min.z), std::abs(b.max.z));
    return std::sqrt(a * a + c * c);
}

bool WorldOut::write_file(const std::string& rel, std::string_view bytes) const {
    if (!os::write_file(root_ + "/" + rel, bytes)) return false;
    // The digest is made before the lock is taken, so other threads wait only for the bookkeeping.
    // A failed write has already returned and leaves no record.
    const FileMark mark{bytes.size(), file_digest(bytes)};
    std::lock_guard lock(mu_);
    bytes_ += bytes.size();
    written_[rel] = mark;
    return true;
}

bool WorldOut::add_model(const std::string& name, const world::ModelData& m,
                         const world::CollisionData* col, const std::vector<world::LodTable>* lod) {
    ModelInfo info;
    info.bounds = world::model_bounds(m);
    info.tris = world::model_triangles(m);
    info.radius = model_radius(info.bounds);
    bool ok = write_file(layout::model(name), world::write_model(m));
    if (col && !col->triangles.empty()) {
        info.collision = true;
        // The write stands left of && so that it still runs after an earlier failure.
        ok = write_file(layout::collision(name), world::write_collision(*col)) && ok;
    }
    if (lod && !lod->empty())
        ok = write_file(layout::model_lod(name), world::write_lod(*lod)) && ok;
    // Taken only now because write_file locks the same non-recursive mutex; holding it across
    // those calls would deadlock.
    std::lock_guard lock(mu_);
    models_[name] = info;
    return ok;
}

bool WorldOut::has_model(const std::string& name) const {
    std::lock_guard lock(mu_);
    return models_.count(name) != 0;
}

void WorldOut::add_instance(const Instance& inst) {
    tiles_[tile_key(tile_x(inst.pos.x), tile_y(inst.pos.z))].push_back(inst);
}

void WorldOut::set_lights(const std::string& model, std::vector<Light> lights) {
    lights_[model] = std::move(lights);
}

bool WorldOut::finish_tables(glm::dvec3 spawn, double spawn_yaw) {
    bool ok = true;
    Json tiles = Json::array();
    // std::map iterates in key order, so the tile list does not depend on the order of insertion.
    for (const auto& [key, rows] : tiles_) {
        Json inst = Json::array();
        for (const Instance& i : rows) {
            glm::dquat q = glm::angleAxis(i.yaw, glm::dvec3(0, 1, 0));
            inst.push_back(Json::array({i.model, round3(i.pos.x), round3(i.pos.y), round3(i.pos.z),
                                        round3(q.x), round3(q.y), round3(q.z), round3(q.w)}));
        }
        Json file = Json::object();
        file["instances"] = std::move(inst);
        ok = write_file(layout::tile(key), json_dump(file)) && ok;
        tiles.push_back(key);
    }
    Json world = Json::object();
    world["spawn"] = Json::array({round3(spawn.x), round3(spawn.y), round3(spawn.z)});
    world["spawn_yaw"] = spawn_yaw;
    // The size must be read before the next line moves the array away.
    world["tile_count"] = tiles.size();
    world["tiles"] = std::move(tiles);
    ok = write_file(layout::WORLD, json_dump(world, 1)) && ok;

    Json models = Json::object(), collision = Json::object();
    for (const auto& [name, info] : models_) {
        Json rec = Json::object();
        rec["min"] = vec3(info.bounds.min);
        rec["max"] = vec3(info.bounds.max);
        rec["tris"] = info.tris;
        models[name] = std::move(rec);
        if (info.collision) {
            Json c = Json::object();
            c["radius"] = round3(info.radius);
            collision[name] = std::move(c);
        }
    }
    ok = write_file(layout::MODEL_TABLE, json_dump(models)) && ok;
    ok = write_file(layout::COLLISION_TABLE, json_dump(collision)) && ok;
    Json lights = Json::object();
    for (const auto& [name, list] : lights_) {
        Json arr = Json::array();
        for (const Light& l : list) {
            Json one = Json::array();
            for (float v : l)
                one.push_back(round3(v));
            arr.push_back(std::move(one));
        }
        lights[name] = std::move(arr);
    }
    ok = write_file(layout::LIGHT_TABLE, json_dump(lights)) && ok;
    return ok;
}

}  // namespace vel::citygen
