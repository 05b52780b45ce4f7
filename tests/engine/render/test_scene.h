#pragma once
// A small city-like scene shared by the null-device and GL tests: a ground plane, box
// buildings of two surfaces (walls and roof, each with a reduced index list), a multi-mesh
// block of them, the packaged sky and world shaders, fog and the global inputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/render_device.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"

namespace vel::test {

inline std::string res_dir() {
    const char* r = std::getenv("VELMORA_RES_DIR");
    return r ? r : VELMORA_SOURCE_DIR "/res";
}

inline ShaderRef load_shader(const std::string& name) {
    return Shader::load(res_dir() + "/shaders/" + name + ".glsl");
}

inline uint32_t rgba8(int r, int g, int b, int a) {
    return uint32_t(r | g << 8 | b << 16 | a << 24);
}

// A box of half size h standing on y = 0: surface 0 the four walls, surface 1 the roof.
// The walls carry a reduced list (two of the four walls) with error 0.5 m.
inline MeshRef make_building(const MaterialRef& walls, const MaterialRef& roof,
                             glm::vec3 h = {2, 4, 2}) {
    auto mesh = std::make_shared<Mesh>();
    SurfaceArrays w;
    const glm::vec3 n[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    for (int f = 0; f < 4; ++f) {
        glm::vec3 out = n[f];
        glm::vec3 side = glm::cross(glm::vec3(0, 1, 0), out);
        glm::vec3 c = out * glm::vec3(h.x, 0, h.z);
        glm::vec3 s = side * glm::vec3(h.x, 0, h.z);
        uint32_t base = uint32_t(w.positions.size());
        glm::vec3 p[4] = {c - s, c + s, c + s + glm::vec3(0, 2 * h.y, 0),
                          c - s + glm::vec3(0, 2 * h.y, 0)};
        for (int k = 0; k < 4; ++k) {
            w.positions.push_back(p[k]);
            w.normals.push_back(out);
            w.uvs.push_back({k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 0.0f : 1.0f});
            w.custom0.push_back(rgba8(200, 190, 180, 255));
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            w.indices.push_back(base + i);
    }
    LodLevel lod{0.5f, std::vector<uint32_t>(w.indices.begin(), w.indices.begin() + 12)};
    mesh->add_surface(w, walls, {lod});
    SurfaceArrays r;
    float y = 2 * h.y;
    r.positions = {{-h.x, y, h.z}, {h.x, y, h.z}, {h.x, y, -h.z}, {-h.x, y, -h.z}};
    r.normals.assign(4, {0, 1, 0});
    r.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    r.custom0.assign(4, rgba8(160, 160, 170, 255));
    r.indices = {0, 1, 2, 0, 2, 3};
    mesh->add_surface(r, roof);
    return mesh;
}

// A flat square of half size h at height y with one colour of prelit light.
inline MeshRef make_ground(const MaterialRef& m, float h, float y = 0.0f, int grid = 16) {
    auto mesh = std::make_shared<Mesh>();
    SurfaceArrays a;
    for (int z = 0; z <= grid; ++z)
        for (int x = 0; x <= grid; ++x) {
            a.positions.push_back({-h + 2 * h * x / grid, y, -h + 2 * h * z / grid});
            a.normals.push_back({0, 1, 0});
            a.uvs.push_back({float(x) / grid, float(z) / grid});
            a.custom0.push_back(rgba8(190, 190, 190, 255));
        }
    for (int z = 0; z < grid; ++z)
        for (int x = 0; x < grid; ++x) {
            uint32_t i = uint32_t(z * (grid + 1) + x);
            for (uint32_t k : {i, i + uint32_t(grid) + 1, i + 1, i + 1, i + uint32_t(grid) + 1,
                               i + uint32_t(grid) + 2})
                a.indices.push_back(k);
        }
    mesh->add_surface(a, m);
    return mesh;
}

inline TextureRef solid_texture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    Image im{4, 4, 4, {}};
    for (int i = 0; i < 16; ++i)
        im.pixels.insert(im.pixels.end(), {r, g, b, a});
    return std::make_shared<Texture>(im);
}

// The sun (or moon) and ambient globals the packaged world shaders read.
inline void set_world_light(RenderDevice& d, glm::vec3 sun_dir, glm::vec3 sun_col,
                            glm::vec3 amb_col, float night) {
    auto& g = d.globals();
    g.set("g_sun_dir", sun_dir);
    g.set("g_sun_col", sun_col);
    g.set("g_amb_col", amb_col);
    g.set("g_night", night);
}

struct CityScene {
    RenderScene scene;
    ShaderRef world;
    MaterialRef wall_mat, roof_mat, ground_mat, sky_mat;
    MeshRef building;
    MultiMeshRef block;
    RenderId block_id = 0, ground_id = 0;
    std::vector<RenderId> singles;

    // rows x cols buildings 12 m apart in the multi-mesh, plus `singles` lone buildings in a
    // line along x at z = -40.
    explicit CityScene(int rows = 4, int cols = 4, int single_count = 6) {
        world = load_shader("world");
        wall_mat = std::make_shared<Material>(world);
        wall_mat->set_param("albedo_tex", solid_texture(200, 180, 150));
        roof_mat = std::make_shared<Material>(world);
        roof_mat->set_param("albedo_tex", solid_texture(120, 110, 110));
        ground_mat = std::make_shared<Material>(world);
        ground_mat->set_param("albedo_tex", solid_texture(110, 115, 110));
        ground_mat->render_priority = -1;
        sky_mat = std::make_shared<Material>(load_shader("sky"));
        sky_mat->set_param("sky_top_color", glm::vec3(0.26f, 0.47f, 0.83f));
        sky_mat->set_param("sky_horizon_color", glm::vec3(0.72f, 0.83f, 0.94f));
        sky_mat->set_param("ground_horizon_color", glm::vec3(0.62f, 0.71f, 0.83f));
        sky_mat->set_param("ground_bottom_color", glm::vec3(0.62f, 0.71f, 0.83f) * 0.6f);
        building = make_building(wall_mat, roof_mat);
        block = std::make_shared<MultiMesh>(building);
        block->set_instance_count(rows * cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                block->set_instance_transform(
                    r * cols + c, Transform3D(glm::vec3(c * 12.0f - 18.0f, 0, -60.0f - r * 12.0f)));
        block_id = scene.instance_create();
        scene.instance_set_multimesh(block_id, block);
        ground_id = scene.instance_create();
        scene.instance_set_mesh(ground_id, make_ground(ground_mat, 2000.0f));
        for (int i = 0; i < single_count; ++i) {
            RenderId id = scene.instance_create();
            scene.instance_set_mesh(id, building);
            scene.instance_set_transform(id, Transform3D(glm::vec3(i * 8.0f - 20.0f, 0, -40.0f)));
            singles.push_back(id);
        }
        Environment& e = *scene.environment;
        e.sky_material = sky_mat;
        e.fog_enabled = true;
        e.fog_color = {0.62f, 0.71f, 0.83f};
        e.fog_begin = 90.0f;
        e.fog_end = 900.0f;
        e.height_fog_enabled = true;
    }

    static void set_day(RenderDevice& d) {
        set_world_light(d, glm::normalize(glm::vec3(0.3f, 0.8f, 0.4f)),
                        glm::vec3(1.0f, 0.96f, 0.88f) * 0.95f * 1.1f, glm::vec3(0.5f, 0.57f, 0.68f),
                        0.0f);
        d.globals().set("g_lamp_count", 0.0f);
    }
};

inline CameraData street_camera() {
    CameraData c;
    c.transform = Transform3D(glm::vec3(0, 2.0f, 0));  // looking along -z
    c.fov = 65.0f;
    c.near = 0.1f;
    c.far = 1500.0f;
    return c;
}

// The captures' daylight: a pale blue background instead of the sky and a low sun.
inline void add_daylight(RenderWorld& world, Viewport* vp = nullptr) {
    const glm::vec4 sky{0.55f, 0.70f, 0.88f, 1.0f};
    if (vp) vp->clear_color = sky;
    world.scene().environment->sky_enabled = false;
    world.scene().environment->background = sky;
    auto* sun = world.emplace<DirectionalLight3D>("Sun");
    sun->set_transform(Transform3D::looking_at({0, 0, 0}, {-0.5f, -0.9f, -0.35f}));
    sun->energy = 1.1f;
}

// The captures' street: 80 m of asphalt with a kerb line, and two buildings across it.
inline void add_street(RenderWorld& world) {
    Image road{32, 32, 4, {}};
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            uint8_t v = (x % 16 == 0) ? 150 : uint8_t(70 + ((x * 7 + y * 13) % 9));
            road.pixels.insert(road.pixels.end(), {v, v, uint8_t(v + 4), 255});
        }
    StandardMaterialParams gp;
    gp.albedo_texture = std::make_shared<Texture>(road, TextureFilter::Nearest);
    gp.roughness = 0.95f;
    world.emplace<MeshInstance3D>("Road")->mesh =
        make_ground(make_standard_material(gp), 40.0f, 0.0f, 8);
    StandardMaterialParams wp;
    wp.albedo = {0.80f, 0.62f, 0.48f, 1};
    StandardMaterialParams rp;
    rp.albedo = {0.35f, 0.33f, 0.32f, 1};
    for (float x : {-9.0f, 9.0f}) {
        auto* b = world.emplace<MeshInstance3D>("Building");
        b->mesh = make_building(make_standard_material(wp), make_standard_material(rp), {4, 9, 4});
        b->set_position({x, 0, -14});
    }
}

// Draws the world's view with the canvas layers over it `passes` times (the first lays the
// layers out for the size, later ones see the textures uploaded), stepping the tree one frame
// after each, and reads the last picture back.
inline Image render_passes(SceneTree& tree, RenderWorld& world, Viewport& vp, RenderDevice& device,
                           glm::vec2 size, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        vp.canvas.clear();
        draw_canvas_layers(tree.root(), size, vp.canvas);
        world.sync();
        device.begin_frame();
        device.render(vp);
        device.end_frame();
        tree.process(1.0 / 60.0);
        tree.flush_deletions();
    }
    Image img;
    EXPECT_TRUE(device.read_pixels(vp, img));
    return img;
}

}  // namespace vel::test
