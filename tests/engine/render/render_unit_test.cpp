// Mesh building and validation, packed formats, shader variants and the packaged shaders'
// inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "tests/engine/render/test_scene.h"

namespace vel {
namespace {

// The smallest surface add_surface takes: three positions and one triangle, with every optional
// array left empty. Each test starts from it, so whatever it adds or breaks is the only
// difference.
SurfaceArrays triangle() {
    SurfaceArrays a;
    a.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.indices = {0, 1, 2};
    return a;
}

// Each case breaks the valid triangle in one way and offers it to a fresh mesh. A refusal must
// return false, explain itself in err and leave no half-added surface behind. The lambdas capture
// nothing, which is what lets them convert to the plain function pointer in Case.
TEST(Mesh, RejectsInconsistentSurfaces) {
    struct Case {
        const char* what;
        void (*edit)(SurfaceArrays&);
    } cases[] = {
        {"index past the vertices",
         [](SurfaceArrays& a) {
             // With three vertices the highest valid index is 2, so 3 is the first one out of
             // range.
             a.indices = {0, 1, 3};
         }},
        {"not whole triangles",
         [](SurfaceArrays& a) {
             a.indices = {0, 1};
         }},
        {"no indices", [](SurfaceArrays& a) { a.indices.clear(); }},
        {"short normals",
         [](SurfaceArrays& a) {
             // An optional array is either empty or has one entry per vertex; one normal for three
             // positions is neither.
             a.normals = {{0, 0, 1}};
         }},
        {"weights without bones",
         [](SurfaceArrays& a) { a.weights.assign(3, glm::vec4(1, 0, 0, 0)); }},
        {"5 influences",
         [](SurfaceArrays& a) {
             // Three vertices need 3 entries for 4 influences each or 6 for 8 influences; 5 fits
             // neither.
             a.bones.assign(5, glm::u16vec4(0));
             a.weights.assign(5, glm::vec4(0));
         }},
    };
    for (const auto& c : cases) {
        SurfaceArrays a = triangle();
        c.edit(a);
        Mesh m;
        std::string err;
        EXPECT_FALSE(m.add_surface(a, nullptr, {}, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        EXPECT_EQ(m.surface_count(), 0) << c.what;
    }
}

TEST(Mesh, PacksCompressedLayoutAndDropsBadLodLists) {
    SurfaceArrays a = triangle();
    // Length 2 on purpose: the packed format only holds -1 to 1, so the value read back below
    // shows whether the length was taken out first.
    a.normals.assign(3, {0, 0, 2});
    // 3.9 is still small enough for half floats; the 10.0 used further down is not.
    a.uvs = {{0, 0}, {1, 0}, {0.5f, 3.9f}};
    a.custom0.assign(3, 0x80ff4020u);
    // Six entries over three vertices make two groups of four per vertex, the second stored as
    // ATTR_BONES2. Index 300 does not fit a byte, so the bones need 16 bits.
    a.bones.assign(6, glm::u16vec4(1, 2, 3, 300));  // 8 influences, a bone index past 255
    a.weights.assign(6, glm::vec4(0.25f));
    std::vector<LodLevel> lods = {{2.0f, {0, 1, 2}}, {1.0f, {0, 1, 2}}, {0.5f, {0, 1, 9}}};
    Mesh m;
    ASSERT_TRUE(m.add_surface(a, nullptr, lods));
    const Surface& s = m.surface(0);
    EXPECT_EQ(s.bone_influences, 8);
    EXPECT_FALSE(s.index32);
    ASSERT_EQ(s.lods.size(), 2u);  // the list with index 9 is dropped
    // The lists went in as 2.0 then 1.0; they are kept with the smallest threshold first.
    EXPECT_FLOAT_EQ(s.lods[0].threshold, 1.0f);
    // Reduced lists share the index buffer with the full one, whose three indices come first.
    EXPECT_EQ(s.lods[0].first, 3u);
    // 3 full indices and two kept lists of 3 make 9, at 2 bytes each 18 bytes. The dropped list
    // takes no room.
    EXPECT_EQ(s.index_bytes.size(), 9u * 2);
    auto fmt = [&](uint8_t attr) { return s.layout.find(attr)->format; };
    EXPECT_EQ(fmt(ATTR_NORMAL), ElemFormat::SNorm1010102);
    EXPECT_EQ(fmt(ATTR_UV), ElemFormat::F16);
    EXPECT_EQ(fmt(ATTR_CUSTOM0), ElemFormat::UNorm8);
    EXPECT_EQ(fmt(ATTR_BONES2), ElemFormat::U16);
    // 12 position + 4 normal + 4 uv + 4 custom + 2 x (8 bones + 8 weights)
    EXPECT_EQ(s.layout.stride, 56u);
    // The first vertex starts at byte 0, so the attribute's offset alone finds its value. Copying
    // avoids reading a byte buffer through a pointer of another type.
    uint32_t packed;
    std::memcpy(&packed, s.vertex_bytes.data() + s.layout.find(ATTR_NORMAL)->offset, 4);
    glm::vec4 n = unpack_snorm_10_10_10_2(packed);
    EXPECT_NEAR(n.z, 1.0f, 1e-3);  // normalized before packing
    uint32_t custom;
    std::memcpy(&custom, s.vertex_bytes.data() + s.layout.find(ATTR_CUSTOM0)->offset, 4);
    EXPECT_EQ(custom, 0x80ff4020u);

    // Large uvs stay full floats; large vertex counts take 32-bit indices.
    SurfaceArrays big;
    // 70000 vertices are more than the 65536 that a 16-bit index can reach, and index 69999 really
    // uses the upper ones.
    big.positions.assign(70000, glm::vec3(0));
    big.uvs.assign(70000, glm::vec2(10.0f, 0));
    big.indices = {0, 1, 69999};
    Mesh m2;
    ASSERT_TRUE(m2.add_surface(big, nullptr));
    EXPECT_TRUE(m2.surface(0).index32);
    EXPECT_EQ(m2.surface(0).layout.find(ATTR_UV)->format, ElemFormat::F32);
}

TEST(PackedFormats, RoundTrip) {
    // 65504 is the largest finite half float. 1e-6 is in the subnormal range, where steps are
    // about 6e-8, so the relative tolerance of 1e-9 would be too strict and the floor of 1e-7
    // applies.
    for (float f : {0.0f, 1.0f, -2.5f, 0.333f, 3.999f, 65504.0f, 1e-6f}) {
        float back = half_to_float(float_to_half(f));
        EXPECT_NEAR(back, f, std::max(std::fabs(f) * 1e-3f, 1e-7f)) << f;
    }
    for (glm::vec4 v : {glm::vec4(1, -1, 0, 1), glm::vec4(0.5f, -0.25f, 0.7f, -1)}) {
        glm::vec4 b = unpack_snorm_10_10_10_2(pack_snorm_10_10_10_2(v));
        // Ten signed bits give steps of 1/511, and two steps of error are allowed.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(b[i], v[i], 2.0f / 511.0f);
        // w has only two bits, so the inputs use values it holds exactly and no tolerance is
        // needed.
        EXPECT_EQ(b.w, v.w);
    }
}

TEST(Shader, VariantsInsertDefinesAfterFirstLine) {
    auto s = Shader::from_source(
        "#version 330 core\nuniform float a;\n#pragma vertex\nvoid main(){}\n"
        "#pragma fragment\nuniform vec2 b[4];\nvoid main(){}\n");
    ASSERT_TRUE(s->valid()) << s->error();
    auto v = s->with_defines({"ALPHA_CUT", "LOD"});
    // rfind limited to position 0 only matches at the start, so this compares a prefix. The
    // defines must come after the #version line, which GLSL requires first, and before any code
    // that tests them.
    EXPECT_EQ(v->source().rfind(
                  "#version 330 core\n#define ALPHA_CUT\n#define LOD\nuniform float a;\n", 0),
              0u)
        << v->source();
    EXPECT_NE(v->hash(), s->hash());
    EXPECT_TRUE(v->declares("a"));
    EXPECT_TRUE(v->declares("b"));
    // Defines added to a variant join the ones it already has, in order, instead of replacing
    // them.
    auto vv = v->with_defines({"VCOLOR"});
    EXPECT_EQ(vv->defines(), (std::vector<std::string>{"ALPHA_CUT", "LOD", "VCOLOR"}));
    // The uniform sits below the fragment marker, so it belongs to that stage's body and must not
    // leak into the vertex stage.
    EXPECT_NE(s->stage_body(Shader::Stage::Fragment).find("uniform vec2 b[4]"), std::string::npos);
    EXPECT_EQ(s->stage_body(Shader::Stage::Vertex).find("uniform vec2 b"), std::string::npos);

    // The first source has neither a version line nor stages, the second lacks a fragment stage.
    // Bad text still gives an object that reports itself invalid, while an unreadable file gives
    // null.
    EXPECT_FALSE(Shader::from_source("void main(){}")->valid());
    EXPECT_FALSE(Shader::from_source("#version 330 core\n#pragma vertex\n")->valid());
    EXPECT_EQ(Shader::load("/nonexistent/x.glsl"), nullptr);
}

// Each packaged shader declares exactly the inputs its callers set, no more.
TEST(PackagedShaders, DeclareTheirInputs) {
    const std::set<std::string> G = {"g_sun_dir", "g_sun_col", "g_amb_col", "g_night"};
    struct Case {
        const char* name;
        std::set<std::string> inputs;
    } cases[] = {
        {"sky",
         {"sky_top_color", "sky_horizon_color", "ground_horizon_color", "ground_bottom_color"}},
        {"world",
         {"albedo_tex", "emit", "alpha_scale", "g_sun_dir", "g_sun_col", "g_amb_col", "g_night",
          "g_lamps", "g_lamp_count", "g_spots", "g_spot_count", "g_lod_cover", "g_lod_cover_rect"}},
        {"water", {"flow", "g_sun_dir", "g_sun_col", "g_amb_col", "g_night"}},
        {"ocean", {"ocean_mask", "mask_origin", "g_sun_dir", "g_sun_col", "g_amb_col", "g_night"}},
        {"corona", {"fade_end", "g_night"}},
        {"minimap", {"rect_size", "rect_origin", "night"}},
    };
    for (const auto& c : cases) {
        auto s = test::load_shader(c.name);
        ASSERT_TRUE(s) << c.name;
        EXPECT_TRUE(s->valid()) << s->error();
        std::set<std::string> got;
        for (const auto& u : s->uniforms())
            got.insert(u.name);
        // Comparing whole sets fails on a missing input as well as on an extra one.
        EXPECT_EQ(got, c.inputs) << c.name;
        EXPECT_EQ(s->source().rfind("#version 330 core\n", 0), 0u) << c.name;
    }
}

TEST(Material, CopyHasOwnIdAndValues) {
    Material a(test::load_shader("water"));
    a.set_param("flow", glm::vec2(1.2f, 0));
    Material b(a);
    b.set_param("flow", glm::vec2(0, 1.2f));
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(std::get<glm::vec2>(*a.param("flow")).x, 1.2f);
    // Setting the empty alternative removes the parameter, so the lookup returns null rather than
    // an empty value.
    a.set_param("flow", std::monostate{});
    EXPECT_EQ(a.param("flow"), nullptr);
}

}  // namespace
}  // namespace vel
