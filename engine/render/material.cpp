/*
 * Builds materials as a shader variant plus a map of named uniform values, and holds the source of
 * the standard shader. Materials and the global inputs share the same store and lookup helpers,
 * and their setters raise a version number that tells a reader something changed.
 * make_standard_material picks the shader defines first, then fills in the values that variant
 * reads.
 */
#include "engine/render/material.h"

#include <algorithm>

namespace vel {

namespace {

// Ids start at 1. The counter is atomic because materials may be built on any thread.
uint32_t next_material_id() {
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}

using ValueMap = std::map<std::string, ShaderValue>;

// An empty value removes the entry.
void store_value(ValueMap& m, const std::string& name, ShaderValue v) {
    // A null texture reference is still a TextureRef, not monostate, so it is stored as a value
    // and does not remove the entry.
    if (std::holds_alternative<std::monostate>(v))
        m.erase(name);
    else
        m[name] = std::move(v);
}

// The pointer stays good until that entry is erased, since map nodes do not move; a later store
// under the same name changes the value behind it.
const ShaderValue* find_value(const ValueMap& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

// Only rgb is decoded from sRGB; alpha is used as it is. Emission is added after lighting, so it
// also shows when UNSHADED. Back faces flip their normal so both sides of a double-sided surface
// are lit. v_color carries the instance colour, not the vertex colour.
const char* STANDARD_SOURCE = R"(#version 330 core
// The engine's standard material: albedo (colour x texture), roughness, specular, metallic,
// emission; lit by the environment's ambient, directional and point lights.
uniform vec4 albedo;
uniform sampler2D albedo_tex;
uniform float roughness;
uniform float specular;
uniform float metallic;
uniform vec3 emission;
VARYING vec3 v_world;
VARYING vec3 v_normal;
VARYING vec2 v_uv;
VARYING vec4 v_color;
#pragma vertex
void main() {
    vec4 wp = vel_world_position();
    v_world = wp.xyz;
    v_normal = vel_world_normal();
    v_uv = a_uv;
    v_color = i_color;
    gl_Position = u_view_proj * wp;
}
#pragma fragment
void main() {
    vec4 base = vec4(vel_srgb_to_linear(albedo.rgb), albedo.a) * v_color;
#ifdef ALBEDO_TEX
    vec4 t = texture(albedo_tex, v_uv);
    base *= vec4(vel_srgb_to_linear(t.rgb), t.a);
#endif
    vel_alpha_cut(base.a);
#ifdef UNSHADED
    vec3 c = base.rgb;
#else
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 c = vel_light(base.rgb, n, v_world, roughness, specular, metallic);
#endif
    c += emission;
    frag_color = vel_finish(c, base.a, v_world);
}
)";

}  // namespace

Material::Material(ShaderRef shader) : shader_(std::move(shader)), id_(next_material_id()) {}

// A new field must be added to this list by hand, or copies get its default. version_ is left out
// on purpose of the list's effect: it restarts at 1 under the fresh id.
Material::Material(const Material& o)
    : render_priority(o.render_priority),
      blend(o.blend),
      alpha_cut(o.alpha_cut),
      unshaded(o.unshaded),
      double_sided(o.double_sided),
      depth_test(o.depth_test),
      depth_write(o.depth_write),
      shader_(o.shader_),
      params_(o.params_),
      id_(next_material_id()) {}

// The version rises even when the value is the same or nothing was removed. The public state
// fields, such as blend, change without touching it.
void Material::set_param(const std::string& name, ShaderValue v) {
    store_value(params_, name, std::move(v));
    ++version_;
}

const ShaderValue* Material::param(const std::string& name) const {
    return find_value(params_, name);
}

ShaderRef standard_shader() {
    static ShaderRef s = Shader::from_source(STANDARD_SOURCE, "standard");
    return s;
}

MaterialRef make_standard_material(const StandardMaterialParams& p) {
    std::vector<std::string> defines;
    // Each define must agree with the values set below: without ALBEDO_TEX the shader never
    // samples albedo_tex.
    if (p.albedo_texture) defines.push_back("ALBEDO_TEX");
    if (p.unshaded) defines.push_back("UNSHADED");
    auto m = std::make_shared<Material>(standard_shader()->with_defines(defines));
    m->set_param("albedo", p.albedo);
    if (p.albedo_texture) m->set_param("albedo_tex", p.albedo_texture);
    m->set_param("roughness", std::clamp(p.roughness, 0.0f, 1.0f));
    m->set_param("specular", std::clamp(p.specular, 0.0f, 1.0f));
    m->set_param("metallic", std::clamp(p.metallic, 0.0f, 1.0f));
    // Not clamped, so strong emission can exceed 1 and is brought into range by the tonemap.
    m->set_param("emission", p.emission * p.emission_energy);
    m->unshaded = p.unshaded;
    m->double_sided = p.double_sided;
    // With depth writes on, a see-through surface would hide whatever is drawn behind it later.
    if (p.transparent) {
        m->blend = BlendMode::Mix;
        m->depth_write = false;
    }
    return m;
}

void GlobalShaderInputs::set(const std::string& name, ShaderValue v) {
    store_value(values_, name, std::move(v));
    ++version_;
}

const ShaderValue* GlobalShaderInputs::get(const std::string& name) const {
    return find_value(values_, name);
}

}  // namespace vel
