#pragma once
// A tiny city written into the test's per-user asset root: models made of one triangle fan,
// tile files, description tables, textures and collision files. write() publishes it and
// makes AssetPath probe again.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/image/png_write.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/core/asset_path.h"
#include "game/world/asset_layout.h"
#include "game/world/collision_format.h"
#include "game/world/model_format.h"
#include "game/world/world_grid.h"

namespace vel::test {

// The world point of grid coordinates (gx, gy), at height y.
inline glm::vec3 at_grid(double gx, double gy, float y = 0.0f) {
    return {float(gx + vel::world::ORIGIN), y, float(-(gy + vel::world::ORIGIN))};
}

// Run outside ctest, the tests must not write into the real per-user directory.
inline std::string scratch_user_dir() {
    const char* dir = std::getenv("VELMORA_USER_DIR");
    if (!dir || !*dir)
        setenv("VELMORA_USER_DIR",
               (std::filesystem::temp_directory_path() / "velmora-streaming-test").c_str(), 1);
    return os::user_data_dir();
}

struct CityFixture {
    std::string root = scratch_user_dir() + "assets/";
    Json world = Json::object();
    Json models = Json::object();
    Json materials = Json::object();
    Json collision = Json::object();
    std::map<std::string, Json> tiles;  // tile key -> instance rows

    CityFixture() {
        std::error_code ec;
        // Without the trailing "/", so a link left at the root is removed, not followed.
        std::filesystem::remove_all(root.substr(0, root.size() - 1), ec);
        world["tiles"] = Json::array();
    }

    void file(const std::string& rel, std::string_view bytes) {
        if (!os::write_file(root + rel, bytes)) warnf("city fixture: cannot write {}{}", root, rel);
    }

    // A one-surface model whose horizontal reach is exactly `radius` (vertices on the x axis).
    static world::ModelData flat_model(float radius, const std::string& texture = {}) {
        world::ModelSurface s;
        s.texture = texture;
        s.positions = {{-radius, 0, 0}, {radius, 0, 0}, {0, 2, 0}};
        s.normals.assign(3, {0, 0, 1});
        s.uvs = {{0, 0}, {1, 0}, {0, 1}};
        s.colors.assign(3, {200, 200, 200, 255});
        s.indices = {0, 1, 2};
        world::ModelData m;
        m.surfaces.push_back(s);
        return m;
    }

    void model(const std::string& name, const world::ModelData& data, int tris = 1,
               bool listed = true) {
        file(layout::model(name), world::write_model(data));
        if (!listed) return;
        const world::Bounds b = world::model_bounds(data);
        models[name] = {{"min", {b.min.x, b.min.y, b.min.z}},
                        {"max", {b.max.x, b.max.y, b.max.z}},
                        {"tris", tris}};
    }
    void flat(const std::string& name, float radius, const std::string& texture = {}) {
        model(name, flat_model(radius, texture));
    }

    // A floor of two triangles, 2 x half wide, at height 0.
    void collider(const std::string& name, float radius, float half = 5.0f) {
        world::CollisionData c;
        c.vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
        c.triangles = {{0, 2, 1}, {0, 3, 2}};
        file(layout::collision(name), world::write_collision(c));
        collision[name] = {{"radius", radius}};
    }

    void texture(const std::string& name, int w, int h) {
        Image img{w, h, 4, std::vector<uint8_t>(size_t(w) * h * 4, 128)};
        write_png(img, root + layout::texture(name));
    }

    // Places an instance at grid coordinates (gx, gy), in the tile file holding that point.
    void place(const std::string& name, double gx, double gy, float y = 0.0f) {
        const glm::vec3 p = at_grid(gx, gy, y);
        const std::string key = world::tile_key(world::tile_of(world::grid_coords(p)));
        Json& rows = tiles[key];
        if (rows.is_null()) {
            rows = Json::array();
            world["tiles"].push_back(key);
        }
        rows.push_back({name, p.x, p.y, p.z, 0.0, 0.0, 0.0, 1.0});
    }

    void write() {
        world["tile_count"] = tiles.size();
        file(layout::WORLD, json_dump(world));
        file(layout::MODEL_TABLE, json_dump(models));
        file(layout::MATERIAL_TABLE, json_dump(materials));
        file(layout::COLLISION_TABLE, json_dump(collision));
        for (const auto& [key, rows] : tiles)
            file(layout::tile(key), json_dump(Json{{"instances", rows}}));
        AssetPath::reset();
    }
};

}  // namespace vel::test
