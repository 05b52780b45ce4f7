/*
 * Holds the GLSL text that goes in front of shader code, as one vertex and one fragment piece per
 * pass: spatial, sky and canvas. The pieces are plain strings that rely on each other by name, so
 * their order in the joined text matters. The spatial and sky fragment pieces call the sRGB
 * helpers of FRAGMENT_COMMON and the vel_tonemap of TONEMAP_FRAGMENT, and GLSL needs both above
 * them. In those two passes a linear colour goes through fog, then exposure and curve, then sRGB
 * encoding.
 */
#pragma once
// The engine prelude: GLSL the device puts before every shader's own text (see shader.h for
// what a shader may use). Kept within what GLSL ES 3.00 also offers.
namespace vel::gl_prelude {

// VARYING becomes "out" here and "in" in FRAGMENT_COMMON, so a single declaration in a shader
// serves both stages. u_camera_pos and u_time are declared in both pieces and must keep the same
// type in each, or the program does not link.
inline constexpr const char* VERTEX_COMMON = R"(
#define VARYING out
uniform mat4 u_view;
uniform mat4 u_proj;
uniform mat4 u_view_proj;
uniform vec3 u_camera_pos;
uniform float u_time;
)";

inline constexpr const char* FRAGMENT_COMMON = R"(
#define VARYING in
layout(location = 0) out vec4 frag_color;
uniform vec3 u_camera_pos;
uniform float u_time;
uniform float u_alpha_cut;
void vel_alpha_cut(float a) { if (a < u_alpha_cut) discard; }
vec3 vel_srgb_to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 vel_linear_to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
)";

// Exposure and the filmic curve, shared by the spatial and the sky pass so the sky meets the
// scene at the same brightness. Goes before the pass's own prelude.
inline constexpr const char* TONEMAP_FRAGMENT = R"(
uniform vec3 u_tonemap;
vec3 vel_filmic_curve(vec3 x) {
    const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}
vec3 vel_tonemap(vec3 c) {
    c *= u_tonemap.x;
    if (u_tonemap.z < 0.5) return clamp(c, 0.0, 1.0);
    vec3 w = vel_filmic_curve(vec3(max(u_tonemap.y, 0.01) * 2.0));
    return clamp(vel_filmic_curve(c * 2.0) / w, 0.0, 1.0);
}
)";

// The instance matrix arrives as three rows; mat4() takes columns, hence the transpose, and
// u_model applies after it. u_bone_tex holds one bone per texture row, its matrix rows in texels 0
// to 2. Weights are summed as given, so they must add up to 1, or the skinned position comes out
// scaled. VEL_SKIN8 only has effect together with VEL_SKINNED. Without skinning the skin matrix is
// the identity, so one shader text serves both kinds of mesh. Normals use the plain 3x3 part,
// which suits rotation and uniform scale.
inline constexpr const char* SPATIAL_VERTEX = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_tangent;
layout(location = 4) in vec4 a_color;
layout(location = 5) in vec4 a_custom0;
#ifdef VEL_SKINNED
layout(location = 6) in uvec4 a_bones;
layout(location = 7) in vec4 a_weights;
#ifdef VEL_SKIN8
layout(location = 8) in uvec4 a_bones2;
layout(location = 9) in vec4 a_weights2;
#endif
uniform sampler2D u_bone_tex;
#endif
layout(location = 10) in vec4 i_row0;
layout(location = 11) in vec4 i_row1;
layout(location = 12) in vec4 i_row2;
layout(location = 13) in vec4 i_color;
layout(location = 14) in vec4 i_custom;
uniform mat4 u_model;
mat4 vel_model_matrix() {
    return u_model * transpose(mat4(i_row0, i_row1, i_row2, vec4(0.0, 0.0, 0.0, 1.0)));
}
#ifdef VEL_SKINNED
mat4 vel_bone(uint b) {
    int y = int(b);
    return transpose(mat4(texelFetch(u_bone_tex, ivec2(0, y), 0), texelFetch(u_bone_tex, ivec2(1, y), 0),
                          texelFetch(u_bone_tex, ivec2(2, y), 0), vec4(0.0, 0.0, 0.0, 1.0)));
}
mat4 vel_skin_matrix() {
    mat4 m = vel_bone(a_bones.x) * a_weights.x + vel_bone(a_bones.y) * a_weights.y +
             vel_bone(a_bones.z) * a_weights.z + vel_bone(a_bones.w) * a_weights.w;
#ifdef VEL_SKIN8
    m += vel_bone(a_bones2.x) * a_weights2.x + vel_bone(a_bones2.y) * a_weights2.y +
         vel_bone(a_bones2.z) * a_weights2.z + vel_bone(a_bones2.w) * a_weights2.w;
#endif
    return m;
}
#else
mat4 vel_skin_matrix() { return mat4(1.0); }
#endif
vec4 vel_world_position() { return vel_model_matrix() * (vel_skin_matrix() * vec4(a_position, 1.0)); }
vec3 vel_world_normal() {
    mat3 m = mat3(vel_model_matrix()) * mat3(vel_skin_matrix());
    return normalize(m * a_normal.xyz);
}
)";

// Fog params are start, end, exponent and strength: with 10, 110, 1 and 0.5, a point 60 away gets
// 0.5 * 0.5 = 0.25. Height fog can only raise that amount. u_dir_dir points toward the light and
// must have unit length, as it is used without normalizing. Light counts must stay within the
// arrays, 4 and 8. The w of u_omni_pos is the range, where the light reaches zero; the w of
// u_omni_color is the falloff exponent. Shininess runs from 2048 at roughness 0 down to 2 at
// roughness 1.
inline constexpr const char* SPATIAL_FRAGMENT = R"(
uniform vec3 u_ambient;
uniform int u_dir_count;
uniform vec3 u_dir_dir[4];
uniform vec3 u_dir_color[4];
uniform int u_omni_count;
uniform vec4 u_omni_pos[8];
uniform vec4 u_omni_color[8];
uniform vec4 u_fog_color;
uniform vec4 u_fog_params;
uniform vec3 u_fog_height;
float vel_fog_amount(vec3 wp) {
    if (u_fog_color.a < 0.5) return 0.0;
    float d = length(wp - u_camera_pos);
    float t = clamp((d - u_fog_params.x) / max(u_fog_params.y - u_fog_params.x, 0.001), 0.0, 1.0);
    float f = pow(t, u_fog_params.z) * u_fog_params.w;
    if (u_fog_height.z > 0.5) {
        float below = max(u_fog_height.x - wp.y, 0.0);
        f = max(f, clamp(below * u_fog_height.y * d * 0.01, 0.0, 1.0));
    }
    return clamp(f, 0.0, 1.0);
}
vec3 vel_fog(vec3 c, vec3 wp) { return mix(c, u_fog_color.rgb, vel_fog_amount(wp)); }
vec4 vel_finish(vec3 c, float alpha, vec3 wp) {
    return vec4(vel_linear_to_srgb(vel_tonemap(vel_fog(c, wp))), alpha);
}
vec3 vel_light(vec3 albedo, vec3 n, vec3 wp, float roughness, float specular, float metallic) {
    vec3 v = normalize(u_camera_pos - wp);
    vec3 diffuse = albedo * (1.0 - metallic);
    vec3 f0 = mix(vec3(0.08 * specular), albedo, metallic);
    float shininess = exp2(10.0 * (1.0 - roughness) + 1.0);
    vec3 acc = u_ambient * albedo;
    for (int i = 0; i < u_dir_count; ++i) {
        vec3 l = u_dir_dir[i];
        float nl = max(dot(n, l), 0.0);
        vec3 h = normalize(l + v);
        float s = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.0;
        acc += u_dir_color[i] * nl * (diffuse + f0 * s);
    }
    for (int i = 0; i < u_omni_count; ++i) {
        vec3 dl = u_omni_pos[i].xyz - wp;
        float dist = length(dl);
        float range = max(u_omni_pos[i].w, 0.001);
        if (dist >= range) continue;
        vec3 l = dl / max(dist, 0.0001);
        float att = pow(1.0 - dist / range, max(u_omni_color[i].w, 0.01));
        float nl = max(dot(n, l), 0.0);
        vec3 h = normalize(l + v);
        float s = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.0;
        acc += u_omni_color[i].rgb * att * nl * (diffuse + f0 * s);
    }
    return acc;
}
)";

// Reads a_position as screen coordinates from -1 to 1 and scales them by u_sky_tan onto a plane
// one unit ahead, along -z, before u_sky_basis turns the ray. The ray is not unit length; it
// interpolates correctly across the screen as it is, so normalize it per fragment.
inline constexpr const char* SKY_VERTEX = R"(
layout(location = 0) in vec3 a_position;
uniform mat3 u_sky_basis;
uniform vec2 u_sky_tan;
vec3 vel_sky_direction() {
    return u_sky_basis * vec3(a_position.x * u_sky_tan.x, a_position.y * u_sky_tan.y, -1.0);
}
)";

// dir must be a unit vector for the fade to hold: at dir.y 0.5 the factor is 0.5 cubed, 0.125, and
// at or below the horizon it is 1. u_sky_affect scales the fog strength for the sky alone.
inline constexpr const char* SKY_FRAGMENT = R"(
uniform vec4 u_fog_color;
uniform vec4 u_fog_params;
uniform float u_sky_affect;
vec4 vel_sky_finish(vec3 c, vec3 dir) {
    // Fog thickest at the horizon, fading toward the zenith.
    float toward_horizon = pow(1.0 - clamp(dir.y, 0.0, 1.0), 3.0);
    if (u_fog_color.a > 0.5)
        c = mix(c, u_fog_color.rgb, clamp(u_fog_params.w * u_sky_affect * toward_horizon, 0.0, 1.0));
    return vec4(vel_linear_to_srgb(vel_tonemap(c)), 1.0);
}
)";

inline constexpr const char* CANVAS_VERTEX = R"(
layout(location = 0) in vec2 a_position;
layout(location = 2) in vec2 a_uv;
layout(location = 4) in vec4 a_color;
uniform vec3 u_canvas;  // target width, height, y flip
vec4 vel_canvas_position() {
    vec2 ndc = a_position / u_canvas.xy * 2.0 - 1.0;
    return vec4(ndc.x, -ndc.y * u_canvas.z, 0.0, 1.0);
}
)";

// A single-channel texture samples as red only, so mode 1 moves red into alpha and makes the
// colour white, which lets the vertex colour tint it in CANVAS_SOURCE.
inline constexpr const char* CANVAS_FRAGMENT = R"(
uniform sampler2D u_texture;
uniform int u_texture_mode;  // 0 colour, 1 coverage (single channel: white with that alpha)
vec4 vel_canvas_texel(vec2 uv) {
    vec4 t = texture(u_texture, uv);
    return u_texture_mode == 1 ? vec4(1.0, 1.0, 1.0, t.r) : t;
}
)";

// The plain 2D program: vertex colour times texture.
inline constexpr const char* CANVAS_SOURCE = R"(#version 330 core
VARYING vec2 v_uv;
VARYING vec4 v_color;
#pragma vertex
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vel_canvas_position();
}
#pragma fragment
void main() { frag_color = v_color * vel_canvas_texel(v_uv); }
)";

}  // namespace vel::gl_prelude
