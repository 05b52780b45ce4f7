/*
 * Builds the sea, the lakes and a moving wave grid from the world's water data, and answers how
 * high the water stands at a point. build reads the description, makes the flat meshes and hands
 * over to _build_grid, which loads the ocean mask and adds the waves. level_at works from the
 * lakes and mask kept by build, not from the meshes, so before a build it reports no water.
 * process then keeps the grid under the player.
 */
#include "game/water/water.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "engine/core/log.h"
#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "game/core/asset_path.h"
#include "game/world/asset_layout.h"

namespace vel {

namespace {

constexpr uint64_t MAX_WATER_JSON = 64ull << 20;
constexpr uint64_t MAX_MASK_PNG = 64ull << 20;
// Minus infinity lies below every finite height, so a test such as y < level is false where there
// is no water.
constexpr float NO_WATER = -std::numeric_limits<float>::infinity();

ShaderRef load_shader(const char* rel) {
    std::string error;
    ShaderRef s = Shader::load(os::res_path(rel), &error);
    if (!s) warnf("[water] cannot load {}: {}", rel, error);
    return s;
}

MaterialRef water_material(ShaderRef shader) {
    auto m = std::make_shared<Material>(std::move(shader));
    m->blend = BlendMode::Mix;
    return m;
}

}  // namespace

MeshRef make_wave_grid_mesh(const MaterialRef& material) {
    // One more vertex than cells on each side, centred on the origin: 2 cells of 1 m would give
    // half = 1 and vertices at -1, 0 and 1.
    const int n = Water::GRID_CELLS + 1;
    const float half = Water::GRID_CELLS * Water::GRID_CELL * 0.5f;
    SurfaceArrays a;
    a.positions.reserve(size_t(n) * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            a.positions.push_back({x * Water::GRID_CELL - half, 0.0f, z * Water::GRID_CELL - half});
    a.indices.reserve(size_t(Water::GRID_CELLS) * Water::GRID_CELLS * 6);
    for (int z = 0; z < Water::GRID_CELLS; ++z)
        for (int x = 0; x < Water::GRID_CELLS; ++x) {
            // Vertices lie in rows of n, so i + un is the neighbour one row towards +z. With n = 3
            // the cell at x = 1, z = 0 gives (1, 4, 2) and (2, 4, 5).
            uint32_t i = uint32_t(z * n + x), un = uint32_t(n);
            // The cell's two triangles, wound counter-clockwise seen from above.
            a.indices.insert(a.indices.end(), {i, i + un, i + 1, i + 1, i + un, i + un + 1});
        }
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(a, material);
    // The vertices all lie at y = 0 and would give a flat box, so the bounds are set by hand with
    // height to spare.
    AABB box;
    box.add({-half, -70.0f, -half});
    box.add({half, 5.0f, half});
    mesh->set_custom_aabb(box);
    return mesh;
}

void Water::_clear() {
    for (Node* n : built_)
        if (auto owned = remove_child(n)) owned.reset();
    built_.clear();
    lakes_.clear();
    mask_ = Image{};
    // The grid was one of the nodes just destroyed; process() tests this pointer before using it.
    grid_ = nullptr;
    ocean_blocks_ = 0;
}

void Water::build(const Node3D* player) {
    // Clearing first means that a failed read or parse leaves no water at all, not that of the
    // previous build. The player is kept as a bare pointer and must outlive its use in process().
    _clear();
    player_ = player;
    std::optional<std::string> text = os::read_file(AssetPath::p(layout::WATER), MAX_WATER_JSON);
    if (!text) {
        logf("[water]", "{} missing (written by velmora-citygen with the world's assets): no water",
             layout::WATER);
        return;
    }
    std::optional<WaterDesc> desc = parse_water(parse_json(*text));
    if (!desc) return;

    MaterialRef flat = water_material(load_shader("shaders/water.glsl"));
    auto add_mesh = [&](std::string name, MeshRef mesh, MaterialRef material) {
        if (!mesh) return;
        auto* node = emplace<MeshInstance3D>(std::move(name));
        node->mesh = std::move(mesh);
        node->material_override = std::move(material);
        built_.push_back(node);
    };

    // The sea: one mesh per block of the rectangles' first corners, then the ring.
    std::map<std::pair<int64_t, int64_t>, std::vector<WaterRect>> blocks;
    for (const WaterRect& r : desc->ocean) {
        // floor keeps the blocks equal across zero: -0.5 goes to block -1 and 0.5 to block 0,
        // where truncation would put both in 0.
        auto key =
            std::make_pair(int64_t(std::floor(r.x0 / BLOCK)), int64_t(std::floor(r.z0 / BLOCK)));
        blocks[key].push_back(r);
    }
    std::vector<std::vector<WaterRect>> sea;
    for (auto& [key, rects] : blocks)
        sea.push_back(std::move(rects));
    if (desc->bounds) {
        const WaterRect& b = *desc->bounds;
        const double R = SEA_RING;
        // The first two strips include the corners and the last two fill only the sides between
        // them, so the blended water never overlaps. For bounds 0 to 10 and R = 5 the first covers
        // x -5 to 15, z -5 to 0, and the third x -5 to 0, z 0 to 10.
        sea.push_back({{b.x0 - R, b.z0 - R, b.x1 + R, b.z0},
                       {b.x0 - R, b.z1, b.x1 + R, b.z1 + R},
                       {b.x0 - R, b.z0, b.x0, b.z1},
                       {b.x1, b.z0, b.x1 + R, b.z1}});
    }
    for (size_t i = 0; i < sea.size(); ++i)
        add_mesh("Ocean" + std::to_string(i), flat_rect_mesh(sea[i], FAR_OCEAN_Y, flat), flat);
    ocean_blocks_ = int(sea.size());

    // Lakes, each with its own copy of the material carrying its flow.
    for (size_t i = 0; i < desc->lakes.size(); ++i) {
        const Lake& lake = desc->lakes[i];
        auto material = std::make_shared<Material>(*flat);
        material->set_param("flow", lake.flow);
        add_mesh("Lake" + std::to_string(i), flat_rect_mesh(lake.rects, lake.h, material),
                 material);
        // desc ends with build(), so level_at needs its own copy.
        lakes_.push_back(lake);
    }

    _build_grid(*desc);
    logf("[water]", "ocean blocks {}, lakes {}, wave grid {} m", ocean_blocks_, lakes_.size(),
         int(GRID_CELLS * GRID_CELL));
}

void Water::_build_grid(const WaterDesc& desc) {
    std::optional<std::string> bytes =
        os::read_file(AssetPath::p(layout::OCEAN_MASK), MAX_MASK_PNG);
    std::optional<Image> png;
    if (bytes) png = decode_png(as_bytes(*bytes));
    if (!png || png->empty()) {
        // mask_ stays empty here, so level_at knows only the lakes, which are still drawn.
        log_line("[water]", "ocean_mask.png missing: no waves");
        return;
    }
    // The query needs only the first channel: red, or grey for a grey image.
    mask_ = Image{png->width, png->height, 1, {}};
    mask_.pixels.resize(size_t(png->width) * size_t(png->height));
    for (size_t i = 0; i < mask_.pixels.size(); ++i)
        mask_.pixels[i] = png->pixels[i * size_t(png->channels)];

    auto texture =
        std::make_shared<Texture>(to_rgba8(*png), TextureFilter::Linear, TextureWrap::Clamp);
    auto material = water_material(load_shader("shaders/ocean.glsl"));
    material->set_param("ocean_mask", texture);
    if (desc.mask_origin) material->set_param("mask_origin", *desc.mask_origin);

    grid_ = emplace<MeshInstance3D>("OceanWaves");
    grid_->mesh = make_wave_grid_mesh(material);
    grid_->material_override = material;
    built_.push_back(grid_);
    // Puts the grid under the player at once instead of leaving it at the origin until the next
    // frame.
    process(0.0);
}

float Water::level_at(const glm::vec3& p) const {
    // Lakes come before the sea, and the first one that contains the point wins.
    for (const Lake& lake : lakes_)
        for (const WaterRect& r : lake.rects)
            if (r.contains(p.x, p.z)) return lake.h;
    if (!mask_.empty()) {
        const double w = mask_.width;
        // Scales metres to mask pixels: a quarter of MASK_SIZE past MASK_X0 in a mask 1024 wide is
        // column 256.
        const double fu = (double(p.x) - MASK_X0) / MASK_SIZE * w;
        const double fv = (double(p.z) - MASK_Z0) / MASK_SIZE * w;
        // The range test runs on the reals: a point just west or north of the mask's square
        // is outside it (truncating first would fold it into column or row 0), and huge values
        // cannot wrap. The row is also checked against the height, for a mask that is not square.
        if (fu >= 0.0 && fv >= 0.0 && fu < w && fv < w) {
            const int u = int(fu), v = int(fv);
            if (u >= 0 && v >= 0 && u < mask_.width && v < mask_.height &&
                mask_.pixels[size_t(v) * mask_.width + u] > 127)
                return 0.0f;
        }
    }
    return NO_WATER;
}

void Water::process(double) {
    if (!grid_ || !player_) return;
    const glm::vec3 p = player_->global_position();
    // Moving by whole cells keeps the vertices on the same world points, so the surface does not
    // swim as the player moves. With cells of 4 m, x = 9 would round to 8.
    grid_->set_position(
        {std::round(p.x / GRID_CELL) * GRID_CELL, 0.0f, std::round(p.z / GRID_CELL) * GRID_CELL});
    grid_->set_visible(p.y < GRID_HIDE_HEIGHT);
}

}  // namespace vel
