#version 330 core
// Sky: a vertical gradient from the ground below to the zenith, drawn behind everything by the
// environment's full-screen sky pass; the environment's fog is laid over it and tone mapped.
// Layout of every shader file here: this first line, shared declarations, then the vertex stage
// after "#pragma vertex" and the fragment stage after "#pragma fragment"; variants insert
// "#define NAME" lines after the first line.
// Inputs (colours, 3 or 4 components, display values 0..1):
//   sky_top_color         zenith
//   sky_horizon_color     sky at the horizon
//   ground_horizon_color  ground just below the horizon
//   ground_bottom_color   ground straight down
uniform vec3 sky_top_color;
uniform vec3 sky_horizon_color;
uniform vec3 ground_horizon_color;
uniform vec3 ground_bottom_color;
VARYING vec3 v_dir;
#pragma vertex
void main() {
    v_dir = vel_sky_direction();
    gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
#pragma fragment
void main() {
    vec3 d = normalize(v_dir);
    vec3 c;
    if (d.y >= 0.0) {
        float t = pow(clamp(d.y, 0.0, 1.0), 0.55);
        c = mix(sky_horizon_color, sky_top_color, t);
    } else {
        float t = pow(clamp(-d.y, 0.0, 1.0), 0.4);
        c = mix(ground_horizon_color, ground_bottom_color, t);
    }
    frag_color = vel_sky_finish(vel_srgb_to_linear(c), d);
}
