#pragma once
// The generator's output tree: model, LOD index and collision files written as they are made,
// and the tables (models, collision, lights, tile instances) that become the JSON description
// files at the end. add_model may be called from several threads at once; instances and lights
// are added from the main thread only, in a fixed order, so the output is the same every run.
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "game/world/collision_format.h"
#include "game/world/model_format.h"
#include "tools/citygen/manifest.h"

namespace vel::citygen {

struct Instance {
    std::string model;
    glm::dvec3 pos;
    double yaw = 0;  // radians about +y
};

struct ModelInfo {
    world::Bounds bounds;
    size_t tris = 0;
    bool collision = false;
    double radius = 0;
};

using Light = std::array<float, 8>;  // x, y, z, r, g, b, A, B

class WorldOut {
  public:
    explicit WorldOut(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }

    // Writes models/<name>.ktm, collision/<name>.ktc when col has triangles and
    // models/<name>.lod when lod has tables. False when a file cannot be written.
    bool add_model(const std::string& name, const world::ModelData& m,
                   const world::CollisionData* col = nullptr,
                   const std::vector<world::LodTable>* lod = nullptr);
    bool has_model(const std::string& name) const;
    void add_instance(const Instance& inst);
    void set_lights(const std::string& model, std::vector<Light> lights);
    bool write_file(const std::string& rel, std::string_view bytes) const;

    // Writes world.json, models.json, lights.json, tiles/*.json, collision.json.
    bool finish_tables(glm::dvec3 spawn, double spawn_yaw);

    const std::map<std::string, std::vector<Instance>>& tiles() const { return tiles_; }
    const std::map<std::string, ModelInfo>& models() const { return models_; }
    size_t bytes_written() const { return bytes_; }
    // Every file written so far, by path under the root.
    const std::map<std::string, FileMark>& written() const { return written_; }

  private:
    std::string root_;
    mutable std::mutex mu_;
    std::map<std::string, ModelInfo> models_;
    std::map<std::string, std::vector<Instance>> tiles_;
    std::map<std::string, std::vector<Light>> lights_;
    mutable size_t bytes_ = 0;
    mutable std::map<std::string, FileMark> written_;
};

// Radius used by streaming and collision reach: horizontal distance from the origin to the
// farthest corner of the bounds.
double model_radius(const world::Bounds& b);

}  // namespace vel::citygen
