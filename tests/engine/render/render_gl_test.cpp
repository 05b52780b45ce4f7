// GL tests under the offscreen video driver: pictures rendered to PNG in the scratch dir and
// checked pixel by pixel. A missing context is a failure, never a skip.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stb_image.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/gl_device.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/engine/render/scene_checks.h"
#include "tests/support/scratch_file.h"

namespace vel {
namespace {

using test::render_once;

// The device and its globals are static in GLSuite, so they outlive a single test: light, lamps
// and tints set through globals() stay in force for the next test. Tests that depend on the light
// therefore set it themselves, and NightCity puts the day back when it is done.
class GL : public test::GLSuite {
  protected:
    // WindowCaptureAndTiming reads the window's size back and expects a width of 640, so changing
    // it here means changing that test.
    static void SetUpTestSuite() { open_gl("render test", 640, 360); }
    // Renders and saves the picture; returns it.
    Image shot(Viewport& vp, const std::string& name) {
        // Draws first, then reads the same viewport twice, once into memory for the checks and
        // once to disk for a person to look at. The checks here are EXPECT because the ASSERT
        // macros return without a value, which a function returning an Image does not allow.
        render_once(*device_, vp);
        Image img;
        EXPECT_TRUE(device_->read_pixels(vp, img));
        std::string err;
        EXPECT_TRUE(device_->capture_png(vp, test::scratch_file(name), &err)) << err;
        return img;
    }
    // Turns the bytes of a pixel into 0..1 and drops alpha, so that thresholds below are fractions
    // of full intensity. Row 0 is the top of the picture. Coordinates must lie inside it;
    // NightCity clamps its computed ones before calling.
    static glm::vec3 px(const Image& im, int x, int y) {
        const uint8_t* p = im.at(x, y);
        return glm::vec3(p[0], p[1], p[2]) / 255.0f;
    }
    // The weights sum to 1, so white gives 1 and black 0. It works on the stored pixel values as
    // they are, after tone mapping.
    static float luma(glm::vec3 c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
    // A unit quad with the corona material (additive, no depth writes, fade_end 700).
    static MeshRef corona_quad() {
        auto corona = std::make_shared<Material>(test::load_shader("corona"));
        corona->blend = BlendMode::Add;
        corona->depth_write = false;
        corona->double_sided = true;
        corona->set_param("fade_end", 700.0f);
        SurfaceArrays q;
        // One metre wide and centred on the origin, so an instance's transform puts its middle
        // exactly at the lamp.
        q.positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        q.indices = {0, 1, 2, 0, 2, 3};
        auto quad = std::make_shared<Mesh>();
        quad->add_surface(q, corona);
        return quad;
    }
};

// Compiles each shader in the combinations of defines listed, every row as a variant of its own.
// shader_error gives the compiler's message, and an empty one means success.
TEST_F(GL, PackagedShadersCompile) {
    struct Case {
        const char* name;
        ShaderPass pass;
        std::vector<std::string> defines;
    } cases[] = {
        {"sky", ShaderPass::Sky, {}},
        {"world", ShaderPass::Spatial, {}},
        {"world", ShaderPass::Spatial, {"ALPHA_CUT"}},
        {"world", ShaderPass::Spatial, {"ALPHA_BLEND"}},
        {"world", ShaderPass::Spatial, {"WATER"}},
        {"world", ShaderPass::Spatial, {"LOD"}},
        {"world", ShaderPass::Spatial, {"ALPHA_CUT", "LOD"}},
        {"world", ShaderPass::Spatial, {"LOD", "VCOLOR"}},
        {"water", ShaderPass::Spatial, {}},
        {"ocean", ShaderPass::Spatial, {}},
        {"corona", ShaderPass::Spatial, {}},
        {"minimap", ShaderPass::Canvas, {}},
    };
    for (const auto& c : cases) {
        auto s = test::load_shader(c.name);
        // Stops here if the shader did not load, since the next line dereferences it.
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(device_->shader_error(*s->with_defines(c.defines), c.pass), "") << c.name;
    }
    EXPECT_EQ(device_->shader_error(*standard_shader(), ShaderPass::Spatial), "");
    // The counterproof: "nope" is undeclared, so this must give a message. Without it, a
    // shader_error that returned an empty text for everything would pass all the checks above.
    auto broken = Shader::from_source(
        "#version 330 core\n#pragma vertex\nvoid main(){ nope; }\n#pragma fragment\nvoid "
        "main(){}\n");
    EXPECT_NE(device_->shader_error(*broken, ShaderPass::Spatial), "");
}

// Draws two equal cities, one on the GL device and one on the null device, and compares the
// counts. Equal numbers mean that tests running without GL can trust what the null device reports.
TEST_F(GL, CityStatisticsMatchTheNullDevice) {
    test::CityScene city;
    Viewport vp(640, 360);
    // vp gets no scene in this test, so the comparison below uses what this check leaves in it.
    // The camera is set again later, so that both views look from the same place whatever the
    // check did with it.
    test::check_city_statistics(*device_, city, vp);
    auto null_dev = RenderDevice::create_null();
    test::CityScene city2;
    Viewport vp2(640, 360);
    vp2.scene = &city2.scene;
    vp2.camera = test::street_camera();
    // Globals belong to a device, so the null device needs its own daylight.
    test::CityScene::set_day(*null_dev);
    vp.camera = test::street_camera();
    RenderStats a = render_once(*device_, vp), b = render_once(*null_dev, vp2);
    EXPECT_EQ(a.draw_calls, b.draw_calls);
    EXPECT_EQ(a.primitives, b.primitives);
    EXPECT_EQ(a.objects, b.objects);
}

TEST_F(GL, DaySkyGradientAndFogTowardTheHorizon) {
    test::CityScene city;
    test::CityScene::set_day(*device_);
    Viewport vp(640, 360);
    vp.scene = &city.scene;
    vp.camera = test::street_camera();
    // Pitched up by 0.25 rad, about 14 degrees, from 2 m above the ground: the horizon falls below
    // the middle and leaves many rows of sky to compare.
    vp.camera.transform =
        Transform3D::from_quat(glm::angleAxis(0.25f, glm::vec3(1, 0, 0)), {0, 2, 0});
    Image img = shot(vp, "city_day.png");
    // The horizon: the first row (from the top) whose colour is the ground's.
    int horizon_y = 0;
    // Compares column 5 with its own lowest pixel, going down from the top. Row 359 equals itself,
    // so the search finds a row at the latest there. A match in row 0 leaves horizon_y at 0 and
    // the search goes on with row 1.
    for (int y = 0; y < 360 && !horizon_y; ++y)
        if (glm::length(px(img, 5, y) - px(img, 5, 359)) < 0.12f) horizon_y = y;
    // Fails when the sky looks like the ground near the top, and keeps the row six above the
    // horizon, read next, inside the picture.
    ASSERT_GT(horizon_y, 20);
    // Sky: bluer and darker at the top than just above the horizon.
    glm::vec3 top = px(img, 320, 2), low = px(img, 5, horizon_y - 6);
    EXPECT_GT(top.b - top.r, 0.2f) << "top " << top.r << "," << top.g << "," << top.b;
    EXPECT_GT(luma(low), luma(top) + 0.05f);
    // The ground: the far part (near the horizon) is closer to the fog colour than the near part.
    glm::vec3 fog_c = glm::vec3(0.62f, 0.71f, 0.83f);
    // Two pixels of the same column, one four rows above the bottom edge and one just under the
    // horizon, so distance is the main thing that differs between them.
    glm::vec3 near_ground = px(img, 5, 355), far_ground = px(img, 5, horizon_y + 2);
    float near_d = glm::length(near_ground - fog_c * 0.9f),
          far_d = glm::length(far_ground - fog_c * 0.9f);
    EXPECT_LT(far_d, near_d);
}

// The city by night: street lamps light the street near them, windows glow, coronas shine.
TEST_F(GL, NightCity) {
    test::CityScene city;
    Environment& e = *city.scene.environment;
    e.fog_color = {0.06f, 0.075f, 0.11f};
    e.fog_begin = 50;
    e.fog_end = 600;
    e.exposure = 1.0f;
    e.white = 1.0f;
    e.ambient_energy = 0.18f;
    city.sky_mat->set_param("sky_top_color", glm::vec3(0.012f, 0.02f, 0.055f));
    city.sky_mat->set_param("sky_horizon_color", glm::vec3(0.045f, 0.062f, 0.11f));
    city.sky_mat->set_param("ground_horizon_color", glm::vec3(0.06f, 0.075f, 0.11f));
    city.sky_mat->set_param("ground_bottom_color", glm::vec3(0.036f, 0.045f, 0.066f));
    city.wall_mat->set_param("emit", 1.0f);
    test::set_world_light(
        *device_, glm::normalize(glm::vec3(-0.3f, 0.9f, 0.2f)),
        glm::vec3(0.55f, 0.68f, 1.0f) * 0.22f * 1.1f + glm::vec3(0.42f, 0.5f, 0.75f) * 0.45f,
        glm::vec3(0.17f, 0.2f, 0.32f), 1.0f);
    auto& gl = device_->globals();
    // Room for 8 lamps in two rows of 8 texels with 4 floats each: 8 * 2 * 4 = 64. The first row
    // holds position and a fourth value, the second the colours, starting at float 8 * 4 = 32.
    // Lamp 1, for instance, fills floats 4 to 7 and 36 to 39.
    std::vector<float> lamps(64, 0.0f);
    const glm::vec3 lamp_pos[3] = {{-6, 5, -20}, {6, 5, -20}, {0, 5, -32}};
    for (int k = 0; k < 3; ++k) {
        float* p = lamps.data() + k * 4;
        p[0] = lamp_pos[k].x, p[1] = lamp_pos[k].y, p[2] = lamp_pos[k].z, p[3] = 24.0f;
        float* c = lamps.data() + 32 + k * 4;
        c[0] = 1.0f, c[1] = 0.86f, c[2] = 0.66f, c[3] = 1.0f;
    }
    gl.set("g_lamps", Texture::make_float(8, 2, lamps));
    gl.set("g_lamp_count", 3.0f);
    auto quad = corona_quad();
    // The three coronas share one quad and go into the scene as a single instance. Place, colour
    // and custom values are kept per element, and the count is set before the elements are filled.
    auto glows = std::make_shared<MultiMesh>(quad);
    glows->set_instance_count(3);
    for (int k = 0; k < 3; ++k) {
        glows->set_instance_transform(k, Transform3D(lamp_pos[k]));
        glows->set_instance_color(k, {1.0f, 0.86f, 0.66f, 1});
        glows->set_instance_custom(k, {1.0f, 0.2f, float(k), 0});
    }
    RenderId gid = city.scene.instance_create();
    city.scene.instance_set_multimesh(gid, glows);
    Viewport vp(640, 360);
    vp.scene = &city.scene;
    vp.camera = test::street_camera();
    vp.camera.transform =
        Transform3D::from_quat(glm::angleAxis(-0.12f, glm::vec3(1, 0, 0)), {0, 3, 0});
    Image night = shot(vp, "city_night.png");
    // The picture is already read, so the shared device can go back to daylight for the tests
    // after this one. The night's environment and sky colours were set on this test's own city and
    // need no undoing.
    test::CityScene::set_day(*device_);
    gl.set("g_night", 0.0f);
    // The street under a lamp is brighter than the street between the pools of light.
    auto ground_luma = [&](const Image& im, glm::vec3 world) {
        // Projects a world point to its pixel with the camera that took the picture: clip space,
        // divided by w to -1..1, then scaled to 640 by 360. y is flipped because rows count from
        // the top. The middle of the view, (0, 0), becomes pixel (320, 180).
        glm::vec4 clip =
            vp.camera.projection(640.0f / 360.0f) * vp.camera.view() * glm::vec4(world, 1);
        int x = int((clip.x / clip.w * 0.5f + 0.5f) * 640),
            y = int((0.5f - clip.y / clip.w * 0.5f) * 360);
        return luma(px(im, std::clamp(x, 0, 639), std::clamp(y, 0, 359)));
    };
    // The first point is the foot of the lamp at (-6, 5, -20); the second lies 8 m aside and 8 m
    // nearer, about 11 m away along the ground.
    EXPECT_GT(ground_luma(night, {-6, 0, -20}), ground_luma(night, {-14, 0, -12}) + 0.1f);
    // Glowing corona at a lamp.
    EXPECT_GT(ground_luma(night, lamp_pos[2]), 0.6f);
}

// Takes two pictures that differ in g_lamp_count alone, so the gain in brightness at the centre
// can come from nothing but the lamp.
TEST_F(GL, NightLampLightsTheGroundNearIt) {
    RenderScene scene;
    auto mat = std::make_shared<Material>(test::load_shader("world"));
    mat->set_param("albedo_tex", test::solid_texture(180, 180, 180));
    RenderId g = scene.instance_create();
    scene.instance_set_mesh(g, test::make_ground(mat, 60.0f));
    Viewport vp(320, 240);
    vp.scene = &scene;
    // From 30 m up and pitched down by 1.2 rad, the centre ray meets y = 0 at z = -30 / tan(1.2),
    // about -11.7. That is some 7.8 m from the lamp at (0, 4, -5).
    vp.camera.transform =
        Transform3D::from_quat(glm::angleAxis(-1.2f, glm::vec3(1, 0, 0)), {0, 30, 0});
    test::set_world_light(*device_, {0, 1, 0}, glm::vec3(0.02f), {0.05f, 0.06f, 0.1f}, 1.0f);
    auto& gl = device_->globals();
    std::vector<float> lamps(8 * 2 * 4, 0.0f);
    float slot0[4] = {0, 4, -5, 24}, col0[4] = {1.0f, 0.86f, 0.66f, 1};
    std::copy(slot0, slot0 + 4, lamps.begin());
    // Float 32 is where the second row, the colours, begins in a texture 8 texels wide.
    std::copy(col0, col0 + 4, lamps.begin() + 32);
    auto tex = Texture::make_float(8, 2, lamps);
    gl.set("g_lamps", tex);
    gl.set("g_lamp_count", 1.0f);
    Image lit = shot(vp, "night_lamp.png");
    // The texture still holds the lamp; the count alone switches it off.
    gl.set("g_lamp_count", 0.0f);
    Image dark = shot(vp, "night_dark.png");
    // The lamp stands under the camera a little ahead: the picture centre.
    float at_lamp = luma(px(lit, 160, 120)), unlit = luma(px(dark, 160, 120));
    // The corner must be darker as well, which shows that the light falls off with distance and
    // does not lift the whole ground evenly.
    float far_away = luma(px(lit, 5, 5));
    EXPECT_GT(at_lamp, unlit + 0.15f);
    EXPECT_GT(at_lamp, far_away + 0.15f);
}

// Water, the wave grid and coronas each put their own colour on a black picture.
TEST_F(GL, WaterOceanAndCoronasDraw) {
    RenderScene scene;
    Viewport vp(300, 100);
    vp.scene = &scene;
    vp.environment = std::make_shared<Environment>();
    // Without a sky the background stays black, so the colour at a tested pixel belongs to the
    // object there.
    vp.environment->sky_enabled = false;
    // Looks straight down from 60 m. The objects stand side by side at x = -60, 0 and 60, at about
    // 1.2 pixels per metre; the 100 rows thus cover about 42 m to each side of z = 0.
    vp.camera.transform =
        Transform3D::from_quat(glm::angleAxis(-1.5708f, glm::vec3(1, 0, 0)), {0, 60, 0});
    test::set_world_light(*device_, {0, 1, 0}, glm::vec3(0.5f), {0.5f, 0.57f, 0.68f}, 1.0f);
    auto water = std::make_shared<Material>(test::load_shader("water"));
    water->blend = BlendMode::Mix;
    water->set_param("flow", glm::vec2(1.2f, 0));
    RenderId w = scene.instance_create();
    scene.instance_set_mesh(w, test::make_ground(water, 20.0f, 0.0f, 2));
    scene.instance_set_transform(w, Transform3D(glm::vec3(-60, 0, 0)));
    auto ocean = std::make_shared<Material>(test::load_shader("ocean"));
    Image mask{2, 2, 4, std::vector<uint8_t>(16, 255)};
    ocean->set_param("ocean_mask", std::make_shared<Texture>(mask));
    ocean->set_param("mask_origin", glm::vec3(-100, 100, 200));
    auto grid = test::make_ground(ocean, 20.0f, 0.0f, 16);
    // The grid is built flat at y = 0, so a box of its own would have no height. This one gives
    // culling the space from 70 m below to 5 m above.
    grid->set_custom_aabb({{-20, -70, -20}, {20, 5, 20}, true});
    RenderId o = scene.instance_create();
    scene.instance_set_mesh(o, grid);
    auto quad = corona_quad();
    auto lights = std::make_shared<MultiMesh>(quad);
    lights->set_instance_count(2);
    lights->set_instance_transform(0, Transform3D(glm::vec3(60, 1, 0)));
    lights->set_instance_color(0, {1, 0.5f, 0.2f, 1});
    lights->set_instance_custom(0, {3, 0.2f, 0, 0});
    lights->set_instance_transform(1, Transform3D(glm::vec3(60, 1, 60)));  // off screen
    // The box spans both coronas, z = 0 and z = 60. The visible one keeps the whole multimesh from
    // being culled.
    lights->set_custom_aabb({{50, -10, -10}, {70, 10, 70}, true});
    RenderId c = scene.instance_create();
    scene.instance_set_multimesh(c, lights);
    Image img = shot(vp, "water_ocean_corona.png");
    // x = -60, 0 and 60 m fall on columns 78, 150 and 221.
    glm::vec3 wpx = px(img, 78, 50), opx = px(img, 150, 50), cpx = px(img, 221, 50);
    EXPECT_GT(wpx.b, wpx.r) << "water";
    EXPECT_GT(opx.b, opx.r) << "ocean";
    EXPECT_GT(cpx.r, 0.5f) << "corona";
    EXPECT_GT(cpx.r, cpx.b + 0.1f) << "corona colour";
    EXPECT_LT(luma(px(img, 298, 2)), 0.05f);  // black beyond them
    // Water, ocean and the multimesh: its two coronas count as one draw.
    EXPECT_EQ(device_->frame_stats().draws_3d, 3);
    // By day a street lamp is off: no glow where it stood.
    test::set_world_light(*device_, {0, 1, 0}, glm::vec3(0.5f), {0.5f, 0.57f, 0.68f}, 0.0f);
    // Same scene and camera, with just the last light argument changed from 1 to 0. The red at the
    // corona's pixel must fall from above 0.5 to below 0.05.
    Image day = shot(vp, "water_ocean_corona_day.png");
    EXPECT_LT(px(day, 221, 50).r, 0.05f) << "lamp corona by day";
}

// The standard material: GPU skinning with 4 and 8 influences, and a point light.
TEST_F(GL, StandardMaterialSkinningAndPointLight) {
    RenderScene scene;
    Viewport vp(200, 200);
    vp.scene = &scene;
    vp.environment = std::make_shared<Environment>();
    vp.environment->sky_enabled = false;
    // Linear tone mapping, exposure 1 and no ambient light keep the material's red recognisable in
    // the picture, and leave the wall further down black where the lamp does not reach.
    vp.environment->tonemap = ToneMap::Linear;
    vp.environment->exposure = 1.0f;
    vp.environment->ambient_energy = 0.0f;
    vp.camera.transform = Transform3D(glm::vec3(0, 0, 10));
    vp.camera.fov = 90.0f;  // 20 m across at the quads' depth
    auto red = make_standard_material(
        {glm::vec4(1, 0, 0, 1), nullptr, 0.7f, 0.5f, 0.0f, glm::vec3(0), 1.0f, true});
    // Adds a 2 m quad, modelled around x = 0 at height y, that should appear where its bones carry
    // it. With 4 influences each vertex has one entry in bones and weights; with 8 it has two in a
    // row, so the lists are twice as long.
    auto skinned = [&](int influences, float y) {
        SurfaceArrays a;
        a.positions = {{-1, y - 1, 0}, {1, y - 1, 0}, {1, y + 1, 0}, {-1, y + 1, 0}};
        a.indices = {0, 1, 2, 0, 2, 3};
        for (int v = 0; v < 4; ++v) {
            a.bones.push_back({0, 1, 0, 0});
            a.weights.push_back(influences == 4 ? glm::vec4(1, 0, 0, 0) : glm::vec4(0.5f, 0, 0, 0));
            if (influences == 8) {
                a.bones.push_back({1, 0, 0, 0});
                // The second entry gives the other half of the weight to bone 1. Bone 0 moves 6 m
                // and bone 1 none: 0.5 * 6 + 0.5 * 0 = 3, and the weights reach 1 only when both
                // entries are read.
                a.weights.push_back({0.5f, 0, 0, 0});
            }
        }
        auto mesh = std::make_shared<Mesh>();
        EXPECT_TRUE(mesh->add_surface(a, red));
        // Culling must see where the bones put it.
        mesh->set_custom_aabb({{-10, -10, -1}, {10, 10, 1}, true});
        RenderId id = scene.instance_create();
        scene.instance_set_mesh(id, mesh);
        // Bone 0 moves 6 m right, bone 1 stays.
        scene.instance_set_bones(
            id, {glm::translate(glm::mat4(1.0f), glm::vec3(6, 0, 0)), glm::mat4(1.0f)});
    };
    skinned(4, 4);   // all on bone 0: centred at x = 6
    skinned(8, -4);  // half on each: centred at x = 3
    Image img = shot(vp, "skinning.png");
    auto is_red = [&](int x, int y) { return px(img, x, y).r > 0.8f && px(img, x, y).g < 0.2f; };
    // 10 px per metre, centre (100, 100), y up.
    EXPECT_TRUE(is_red(160, 60));
    // The first quad, at (6, 4), covers columns 150 to 170 and rows 50 to 70; the second, at (3,
    // -4), columns 120 to 140 and rows 130 to 150. Column 100 is where both would stand unskinned,
    // and column 160 in the lower row is where bone 0 alone would put the second.
    EXPECT_FALSE(is_red(100, 60));
    EXPECT_TRUE(is_red(130, 140));
    EXPECT_FALSE(is_red(160, 140));
    EXPECT_FALSE(is_red(100, 140));

    // A lit white wall with only a red point light before its left part.
    RenderScene lit;
    // The same viewport, camera and environment now show another scene; without ambient light,
    // what can be seen is lit by the lamp.
    vp.scene = &lit;
    auto white = make_standard_material({});
    RenderId wall = lit.instance_create();
    lit.instance_set_mesh(wall, test::make_ground(white, 10.0f, 0.0f, 8));
    // A quarter turn about x makes the ground's upward side face +z, towards the camera.
    lit.instance_set_transform(wall,
                               Transform3D::from_quat(glm::angleAxis(1.5708f, glm::vec3(1, 0, 0))));
    RenderId lamp = lit.light_create(LightType::Omni);
    LightData d;
    d.type = LightType::Omni;
    d.transform = Transform3D(glm::vec3(-5, 0, 2));
    d.color = {1, 0.2f, 0.1f};
    d.energy = 2.0f;
    d.range = 5.0f;
    lit.light_set(lamp, d);
    Image img2 = shot(vp, "point_light.png");
    // Column 50 is x = -5, straight behind the lamp, which hangs 2 m before the wall. Column 170
    // is x = 7, 12 m along the wall and well outside the range of 5.
    glm::vec3 near_lamp = px(img2, 50, 100), far_side = px(img2, 170, 100);
    EXPECT_GT(near_lamp.r, 0.3f);
    EXPECT_GT(near_lamp.r, near_lamp.g + 0.2f);
    EXPECT_LT(luma(far_side), 0.05f);
}

TEST_F(GL, VariantsGlobalsViewportTextureAndCoverage) {
    // Two programs that both declare g_tint see the one global value; the RED variant of a
    // third draws red from its define.
    const char* src = R"(#version 330 core
uniform vec3 g_tint;
#pragma vertex
void main() { gl_Position = u_view_proj * vel_world_position(); }
#pragma fragment
void main() {
#ifdef RED
    frag_color = vec4(1.0, 0.0, 0.0, 1.0);
#else
    frag_color = vec4(g_tint, 1.0);
#endif
}
)";
    // Swaps red and blue of the tint, so that its quad can be told from the first: (0, 1, 0.5)
    // shows as (0.5, 1, 0). A GL compiler may drop unused_here, which must not disturb the setting
    // of g_tint.
    const char* src2 = R"(#version 330 core
uniform vec3 g_tint;
uniform float unused_here;
#pragma vertex
void main() { gl_Position = u_view_proj * vel_world_position(); }
#pragma fragment
void main() { frag_color = vec4(g_tint.bgr, 1.0); }
)";
    auto a = Shader::from_source(src, "a"), b = Shader::from_source(src2, "b");
    RenderScene scene;
    // Stands a small plane upright, 5 m in front of the default camera. The material sets no tint,
    // so the colour has to come from the shader or the device's globals.
    auto place = [&](ShaderRef s, float x) {
        auto m = std::make_shared<Material>(s);
        m->unshaded = true;
        m->double_sided = true;
        RenderId id = scene.instance_create();
        scene.instance_set_mesh(id, test::make_ground(m, 0.9f, 0.0f, 1));
        scene.instance_set_transform(
            id, Transform3D::from_quat(glm::angleAxis(1.5708f, glm::vec3(1, 0, 0)), {x, 0, -5}));
    };
    place(a, -2);
    place(b, 0);
    place(a->with_defines({"RED"}), 2);
    device_->globals().set("g_tint", glm::vec3(0, 1, 0.5f));
    // The 3D picture goes to an offscreen viewport, shown through a 2D quad on another one.
    Viewport three(240, 120);
    three.scene = &scene;
    three.environment = std::make_shared<Environment>();
    three.environment->sky_enabled = false;
    three.environment->background = {0, 0, 0, 1};
    three.set_update_mode(UpdateMode::Once);
    Viewport out(240, 160, false);
    out.clear_color = {0, 0, 1, 1};
    // Appends to arrays that all quads of the canvas share, so indices are offset by the vertices
    // already there and the command notes where its own six begin. For the second quad base is 4
    // and o is 6.
    auto quad = [&](float x0, float y0, float x1, float y1, TextureRef t, ClipRect clip = {}) {
        uint32_t base = uint32_t(out.canvas.vertices.size());
        uint32_t o = uint32_t(out.canvas.indices.size());
        for (auto [x, y, u, v] :
             {std::array<float, 4>{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}})
            out.canvas.vertices.push_back({{x, y}, {u, v}, 0xffffffffu});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            out.canvas.indices.push_back(base + i);
        out.canvas.commands.push_back({t, o, 6, clip, nullptr});
    };
    // The canvas just records the texture here; its picture is drawn later, inside the frame.
    quad(0, 0, 240, 120, three.texture());
    // The top row is empty then covered, the bottom row covered then empty. Stretched over 240 by
    // 40 pixels, each texel fills 120 by 20, and nearest filtering keeps the edges sharp.
    Image cov{2, 2, 1, {0, 255, 255, 0}};
    quad(0, 120, 240, 160, std::make_shared<Texture>(cov, TextureFilter::Nearest),
         {0, 120, 120, 40});
    device_->begin_frame();
    // Must come before out, which samples this picture in the same frame.
    EXPECT_TRUE(device_->render(three));
    device_->render(out);
    device_->end_frame();
    Image img;
    ASSERT_TRUE(device_->read_pixels(out, img));
    ASSERT_TRUE(device_->capture_png(out, test::scratch_file("variants_globals.png")));
    auto near = [](glm::vec3 c, glm::vec3 want) { return glm::length(c - want) < 0.1f; };
    // Picture columns at x = -2, 0, 2 m map to about 31 %, 50 %, 69 % of the width.
    int y = 60;
    EXPECT_TRUE(near(px(img, 76, y), {0, 1, 0.5f})) << px(img, 76, y).g;
    EXPECT_TRUE(near(px(img, 120, y), {0.5f, 1, 0}));
    EXPECT_TRUE(near(px(img, 164, y), {1, 0, 0}));
    EXPECT_TRUE(near(px(img, 5, 5), {0, 0, 0}));  // the offscreen background
    // Coverage texture: white where covered (top-right and bottom-left texels), scissored to the
    // left half.
    EXPECT_TRUE(near(px(img, 20, 150), {1, 1, 1}));
    // Row 130 lies in the upper texels. At column 20 the texel is empty and the blue clear colour
    // shows; at column 200 it is covered and would be white, but the clip ends at column 120.
    EXPECT_TRUE(near(px(img, 20, 130), {0, 0, 1}));
    EXPECT_TRUE(near(px(img, 200, 130), {0, 0, 1}));  // clipped away
    EXPECT_FALSE(device_->render(three));             // rendered once only
    // The picture on disk decodes to the same size.
    int w = 0, h = 0, n = 0;
    unsigned char* data =
        stbi_load(test::scratch_file("variants_globals.png").c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 160);
    stbi_image_free(data);
}

// Mipmap levels made ahead are uploaded as they are: a texture drawn 1:1 shows its base (red),
// drawn sixteen times smaller one of the levels below (green).
TEST_F(GL, MipLevelsMadeAheadAreWhatMinifiedTexturesShow) {
    auto filled = [](int w, int h, std::array<uint8_t, 4> c) {
        Image im{w, h, 4, {}};
        for (int i = 0; i < w * h; ++i)
            im.pixels.insert(im.pixels.end(), c.begin(), c.end());
        return im;
    };
    std::vector<Image> levels;
    // Six levels, 32 down to 1, without the base. GL needs the chain down to 1 by 1 for a 64 by 64
    // texture to be complete under its default level range.
    for (int side = 32; side >= 1; side /= 2)
        levels.push_back(filled(side, side, {0, 255, 0, 255}));
    auto tex = std::make_shared<Texture>(filled(64, 64, {255, 0, 0, 255}));
    tex->set_mip_levels(std::move(levels));
    Viewport out(128, 128, false);
    out.clear_color = {0, 0, 1, 1};
    auto quad = [&](float x0, float y0, float x1, float y1) {
        uint32_t base = uint32_t(out.canvas.vertices.size());
        uint32_t o = uint32_t(out.canvas.indices.size());
        for (auto [x, y, u, v] :
             {std::array<float, 4>{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}})
            out.canvas.vertices.push_back({{x, y}, {u, v}, 0xffffffffu});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            out.canvas.indices.push_back(base + i);
        out.canvas.commands.push_back({tex, o, 6, {}, nullptr});
    };
    quad(0, 0, 64, 64);
    // 64 texels on 4 pixels are 16 per pixel, and log2(16) = 4 selects the 4 by 4 level. All
    // levels below the base are green, so the exact choice does not matter; levels generated from
    // the base would be red.
    quad(96, 96, 100, 100);
    const Image img = shot(out, "mip_levels.png");
    auto near = [](glm::vec3 c, glm::vec3 want) { return glm::length(c - want) < 0.1f; };
    EXPECT_TRUE(near(px(img, 32, 32), {1, 0, 0})) << px(img, 32, 32).g;
    EXPECT_TRUE(near(px(img, 98, 98), {0, 1, 0})) << px(img, 98, 98).r;
    EXPECT_TRUE(near(px(img, 120, 10), {0, 0, 1}));
}

TEST_F(GL, WindowCaptureAndTiming) {
    auto vp = Viewport::for_window(window_->width(), window_->height());
    vp->set_use_3d(false);
    vp->clear_color = {1, 0, 0, 1};
    device_->set_time_measurement(true);
    // GPU timer results arrive some time after the commands were issued, so several frames are
    // drawn before the time is read.
    for (int i = 0; i < 6; ++i)
        render_once(*device_, *vp);
    Image img;
    ASSERT_TRUE(device_->read_pixels(*vp, img));
    EXPECT_EQ(img.width, 640);
    // An exact comparison works here because the clear colour consists of 0 and 1, which bytes
    // hold without rounding.
    EXPECT_EQ(px(img, 10, 10), glm::vec3(1, 0, 0));
    EXPECT_TRUE(device_->capture_png(*vp, test::scratch_file("window.png")));
    EXPECT_GE(device_->frame_stats().gpu_ms, 0.0);
    // The device is shared by the suite, so measuring is switched off again.
    device_->set_time_measurement(false);
}

}  // namespace
}  // namespace vel
