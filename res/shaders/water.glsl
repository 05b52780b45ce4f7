#version 330 core
// Water: flat lakes, rivers and the flat sea. Moving ripples (drifting along "flow" on lakes),
// a Fresnel mix toward the sky light and a sun glint. Draw blended.
// Inputs: 2-vector flow (lakes only; unset or zero: still water ripples in place).
// Globals: g_sun_dir, g_sun_col, g_amb_col, g_night.
uniform vec2 flow;
uniform vec3 g_sun_dir;
uniform vec3 g_sun_col;
uniform vec3 g_amb_col;
uniform float g_night;
VARYING vec3 v_world;
#pragma vertex
void main() {
    vec4 wp = vel_world_position();
    v_world = wp.xyz;
    gl_Position = u_view_proj * wp;
}
#pragma fragment
vec2 ripple(vec2 p, float t) {
    vec2 d = vec2(0.0);
    d += vec2(cos(p.x * 0.21 + t * 1.3), sin(p.y * 0.17 + t * 1.1)) * 0.05;
    d += vec2(sin(p.y * 0.53 - t * 1.7), cos(p.x * 0.47 + t * 1.9)) * 0.025;
    d += vec2(cos((p.x + p.y) * 1.13 + t * 2.3), sin((p.x - p.y) * 1.07 - t * 2.1)) * 0.012;
    return d;
}
void main() {
    vec2 p = v_world.xz - flow * u_time;
    vec2 r = ripple(p, u_time);
    vec3 n = normalize(vec3(r.x, 1.0, r.y));
    vec3 v = normalize(u_camera_pos - v_world);
    vec3 sun = length(g_sun_dir) > 0.0 ? normalize(g_sun_dir) : vec3(0.0, 1.0, 0.0);
    float fres = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
    vec3 deep = vel_srgb_to_linear(vec3(0.05, 0.2, 0.28)) * (g_amb_col + g_sun_col * max(sun.y, 0.0));
    vec3 sky = g_amb_col * 1.6 + g_sun_col * 0.15;
    vec3 c = mix(deep, sky, fres);
    c += g_sun_col * pow(max(dot(n, normalize(sun + v)), 0.0), 200.0) * 2.0;
    frag_color = vel_finish(c, mix(0.82, 0.97, fres), v_world);
}
