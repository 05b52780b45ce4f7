#version 330 core
// Ocean: the moving wave grid that follows the player. Waves are raised only where the ocean
// mask marks sea (red above 0.5); elsewhere the grid is flat and discarded. Draw blended.
// Inputs: texture ocean_mask (square; columns grow with world x, rows with world z);
//   3 reals mask_origin = (x0, y1, size): the mask's west edge x0 and north edge y1 in map
//   coordinates (map y = -world z) and its side in metres; unset: (-6000, 7800, 12000).
// Globals: g_sun_dir, g_sun_col, g_amb_col, g_night.
uniform sampler2D ocean_mask;
uniform vec3 mask_origin;
uniform vec3 g_sun_dir;
uniform vec3 g_sun_col;
uniform vec3 g_amb_col;
uniform float g_night;
VARYING vec3 v_world;
VARYING vec3 v_normal;
VARYING float v_sea;
vec3 origin() { return mask_origin.z > 0.0 ? mask_origin : vec3(-6000.0, 7800.0, 12000.0); }
float sea_at(vec2 xz) {
    vec3 o = origin();
    vec2 uv = vec2((xz.x - o.x) / o.z, (o.y + xz.y) / o.z);
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) return 0.0;
    return smoothstep(0.35, 0.65, texture(ocean_mask, uv).r);
}
#pragma vertex
float wave(vec2 p, float t) {
    return sin(dot(p, vec2(0.08, 0.05)) + t * 1.1) * 0.35 + sin(dot(p, vec2(-0.05, 0.11)) + t * 1.6) * 0.2 +
           sin(dot(p, vec2(0.21, -0.17)) + t * 2.4) * 0.07;
}
void main() {
    vec4 wp = vel_world_position();
    float sea = sea_at(wp.xz);
    float h = wave(wp.xz, u_time) * sea;
    float hx = wave(wp.xz + vec2(1.0, 0.0), u_time) * sea;
    float hz = wave(wp.xz + vec2(0.0, 1.0), u_time) * sea;
    wp.y += h;
    v_world = wp.xyz;
    v_normal = normalize(vec3(h - hx, 1.0, h - hz));
    v_sea = sea;
    gl_Position = u_view_proj * wp;
}
#pragma fragment
void main() {
    if (v_sea < 0.5) discard;
    vec3 n = normalize(v_normal);
    vec3 v = normalize(u_camera_pos - v_world);
    vec3 sun = length(g_sun_dir) > 0.0 ? normalize(g_sun_dir) : vec3(0.0, 1.0, 0.0);
    float fres = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
    vec3 deep = vel_srgb_to_linear(vec3(0.03, 0.16, 0.26)) * (g_amb_col + g_sun_col * max(sun.y, 0.0));
    vec3 c = mix(deep, g_amb_col * 1.6 + g_sun_col * 0.15, fres);
    c += g_sun_col * pow(max(dot(n, normalize(sun + v)), 0.0), 160.0) * 1.5;
    frag_color = vel_finish(c, mix(0.85, 0.97, fres), v_world);
}
