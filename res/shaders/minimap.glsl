#version 330 core
// Minimap: the screen effect through which the HUD draws the minimap's map. Rounds the
// rectangle's corners with a soft edge, adds a slight vignette and shifts toward a dim blue
// map at night.
// Inputs: 2-vector rect_size (the minimap's size in target pixels), real night (0 day ..
// 1 night), 2-vector rect_origin (its top-left corner in target pixels, which a phone's notch
// moves away from the screen's corner).
uniform vec2 rect_size;
uniform vec2 rect_origin;
uniform float night;
VARYING vec2 v_uv;
VARYING vec4 v_color;
VARYING vec2 v_pos;
#pragma vertex
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_pos = a_position;
    gl_Position = vel_canvas_position();
}
#pragma fragment
void main() {
    vec4 c = vel_canvas_texel(v_uv) * v_color;
    vec2 size = max(rect_size, vec2(1.0));
    vec2 p = v_pos - rect_origin;
    float radius = min(16.0, min(size.x, size.y) * 0.5);
    vec2 q = abs(p - size * 0.5) - (size * 0.5 - vec2(radius));
    float dist = length(max(q, 0.0)) - radius;
    float mask = 1.0 - smoothstep(-1.0, 0.5, dist);
    vec2 centred = p / size - 0.5;
    float vignette = 1.0 - 0.25 * dot(centred, centred) * 2.0;
    vec3 rgb = c.rgb * vignette;
    float luma = dot(rgb, vec3(0.3, 0.59, 0.11));
    vec3 night_rgb = mix(vec3(luma), rgb, 0.55) * vec3(0.55, 0.65, 0.95) * 0.8;
    rgb = mix(rgb, night_rgb, clamp(night, 0.0, 1.0));
    frag_color = vec4(rgb, c.a * mask);
}
