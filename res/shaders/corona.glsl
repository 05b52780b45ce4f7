#version 330 core
// Corona: camera-facing glows, one per instance of a 1 m x 1 m quad (vertices at +-0.5 in x
// and y), placed at each light. Draw additive without depth writes.
// Inputs: real fade_end (700.0): glows fade out toward this distance in metres.
// Per instance: colour (the light's) and custom = (A, B, phase, 0): A scales the glow size,
//   B below 0.5 is a street lamp (steady), otherwise a beacon that pulses with its phase.
// Globals: g_night: street lamps are off by day (no glow), beacons glow faintly by day. Glows
// fade with the scene's fog at their light, like the building that holds them.
uniform float fade_end;
uniform float g_night;
VARYING vec2 v_quad;
VARYING vec4 v_color;
VARYING vec3 v_centre;
#pragma vertex
void main() {
    vec4 centre = vel_model_matrix() * vec4(0.0, 0.0, 0.0, 1.0);
    float dist = length(centre.xyz - u_camera_pos);
    float a = i_custom.x > 0.0 ? i_custom.x : 1.0;
    // Grows with distance so far lamps stay visible as points.
    float size = a * (1.2 + dist * 0.012);
    vec3 right = vec3(u_view[0][0], u_view[1][0], u_view[2][0]);
    vec3 up = vec3(u_view[0][1], u_view[1][1], u_view[2][1]);
    vec3 wp = centre.xyz + (right * a_position.x + up * a_position.y) * size;
    float fade = 1.0 - smoothstep(fade_end * 0.6, max(fade_end, 1.0), dist);
    float pulse = 1.0;
    float by_day = 0.0;
    if (i_custom.y >= 0.5) {
        pulse = 0.35 + 0.65 * step(0.5, fract((u_time + i_custom.z) / 2.0));
        by_day = 0.12;
    }
    v_color = vec4(i_color.rgb, fade * pulse * mix(by_day, 1.0, clamp(g_night, 0.0, 1.0)));
    v_quad = a_position.xy * 2.0;
    v_centre = centre.xyz;
    // Pulled toward the camera a little so walls holding the lamp do not cut the glow.
    vec4 clip = u_view_proj * vec4(wp + normalize(u_camera_pos - wp) * min(1.5, dist * 0.5), 1.0);
    gl_Position = clip;
}
#pragma fragment
void main() {
    float r2 = dot(v_quad, v_quad);
    if (r2 >= 1.0) discard;
    float glow = exp(-r2 * 5.0) + 0.6 * exp(-r2 * 40.0);
    vec3 c = vel_srgb_to_linear(v_color.rgb) * glow * 2.0;
    // The haze that hides a far tower hides its light too: no glow floats in the fog.
    float seen = 1.0 - vel_fog_amount(v_centre);
    frag_color = vec4(vel_linear_to_srgb(c * seen), clamp(glow * v_color.a * seen, 0.0, 1.0));
}
