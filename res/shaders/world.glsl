#version 330 core
// World: the streamed city. Prelit models lit by the sun or moon, the ambient colour and, at
// night, the eight nearest street lamps; emissive textures (lit windows) glow at night.
// Compile symbols (inserted defines):
//   ALPHA_CUT    discard texels with alpha below 0.5
//   ALPHA_BLEND  blended: alpha = texture alpha x alpha_scale
//   WATER        water surfaces of models: tinted, glossy, partly transparent
//   LOD          far-scenery material (cheaper: no specular; tinted by the prelit colour)
//   VCOLOR       with LOD: the far material, prelit colour only, no albedo_tex
// Materials of the ALPHA_BLEND and WATER variants are drawn blended (Mix, no depth writes).
// Inputs: texture albedo_tex; reals emit (glow strength, 0 none) and alpha_scale (0.55 for
// non-emissive blended textures; unset counts as 1).
// Per vertex: position, normal, uv, prelit colour RGBA 0..1 in custom channel 0.
// Globals: g_sun_dir (toward the sun or moon), g_sun_col, g_amb_col, g_night (0..1),
//   g_lamps (8 x 2 float texture: row 0 x, y, z, range; row 1 colour), g_lamp_count (0..8);
//   g_spots (4 x 3 float texture: row 0 x, y, z, range; row 1 direction, cosine of the cone's
//   half angle; row 2 colour), g_spot_count (0..4): cars' headlights, at night;
//   LOD only: g_lod_cover (one texel per grid square, red 1 where the detailed cells draw) and
//   g_lod_cover_rect (west x, north z, square side, squares per side; side 0: no mask).
// LOD vertices whose prelit alpha is 0.5 are far objects (buildings, houses, tree masses): in a
// covered square they are dropped only within LOD_OBJECT_REACH of the camera, since every
// detailed model shows at least that far and small ones fade out soon after; past it the far
// object, built to sit inside the detailed one, takes over.
uniform sampler2D albedo_tex;
uniform float emit;
uniform float alpha_scale;
uniform vec3 g_sun_dir;
uniform vec3 g_sun_col;
uniform vec3 g_amb_col;
uniform float g_night;
uniform sampler2D g_lamps;
uniform float g_lamp_count;
uniform sampler2D g_spots;
uniform float g_spot_count;
#ifdef LOD
uniform sampler2D g_lod_cover;
uniform vec4 g_lod_cover_rect;
#endif
VARYING vec3 v_world;
VARYING vec3 v_normal;
VARYING vec2 v_uv;
VARYING vec4 v_prelit;
#pragma vertex
void main() {
    vec4 wp = vel_world_position();
    v_world = wp.xyz;
    v_normal = vel_world_normal();
    v_uv = a_uv;
    v_prelit = a_custom0;
    gl_Position = u_view_proj * wp;
}
#pragma fragment
const float NIGHT_SKY_LIGHT = 0.1;
const float LAMP_GAIN = 0.8;
vec3 lamp_light(vec3 wp, vec3 n) {
    vec3 acc = vec3(0.0);
    int count = int(clamp(g_lamp_count, 0.0, 8.0) + 0.5);
    for (int k = 0; k < 8; ++k) {
        if (k >= count) break;
        vec4 p = texelFetch(g_lamps, ivec2(k, 0), 0);
        vec3 col = texelFetch(g_lamps, ivec2(k, 1), 0).rgb;
        vec3 dl = p.xyz - wp;
        float d = length(dl);
        float range = max(p.w, 0.001);
        if (d >= range) continue;
        // A pool of light under each lamp that fades well before the next one.
        float att = 1.0 - d / range;
        att *= att * att;
        float facing = 0.35 + 0.65 * max(dot(n, dl / max(d, 0.001)), 0.0);
        acc += col * att * facing * LAMP_GAIN;
    }
    return acc;
}
const float SPOT_GAIN = 1.6;
vec3 spot_light(vec3 wp, vec3 n) {
    vec3 acc = vec3(0.0);
    int count = int(clamp(g_spot_count, 0.0, 4.0) + 0.5);
    for (int k = 0; k < 4; ++k) {
        if (k >= count) break;
        vec4 p = texelFetch(g_spots, ivec2(k, 0), 0);
        vec4 dir = texelFetch(g_spots, ivec2(k, 1), 0);
        vec3 col = texelFetch(g_spots, ivec2(k, 2), 0).rgb;
        vec3 dl = p.xyz - wp;
        float d = length(dl);
        float range = max(p.w, 0.001);
        if (d >= range || d < 0.001) continue;
        vec3 l = dl / d;
        // A soft-edged cone, brightest on its axis, fading with distance.
        float cone = smoothstep(dir.w, mix(dir.w, 1.0, 0.5), dot(-l, normalize(dir.xyz)));
        float att = 1.0 - d / range;
        att *= att;
        acc += col * cone * att * max(dot(n, l), 0.0) * SPOT_GAIN;
    }
    return acc;
}
#ifdef LOD
const float LOD_OBJECT_REACH = 100.0;
// Far scenery stays out of the squares the detailed cells already draw.
bool lod_covered(vec3 wp) {
    float side = g_lod_cover_rect.z;
    if (side <= 0.0) return false;
    ivec2 sq = ivec2(floor(vec2(wp.x - g_lod_cover_rect.x, g_lod_cover_rect.y - wp.z) / side));
    int n = int(g_lod_cover_rect.w + 0.5);
    if (sq.x < 0 || sq.y < 0 || sq.x >= n || sq.y >= n) return false;
    return texelFetch(g_lod_cover, sq, 0).r > 0.5;
}
#endif
void main() {
#ifdef LOD
    bool far_object = abs(v_prelit.a - 0.5) < 0.1;
    if (lod_covered(v_world) &&
        (!far_object || distance(v_world.xz, u_camera_pos.xz) < LOD_OBJECT_REACH))
        discard;
#endif
    vec4 tex = vec4(1.0);
#ifndef VCOLOR
    tex = texture(albedo_tex, v_uv);
#endif
    float alpha = tex.a;
#ifdef ALPHA_CUT
    if (alpha < 0.5) discard;
    alpha = 1.0;
#endif
#ifdef ALPHA_BLEND
    alpha *= alpha_scale > 0.0 ? alpha_scale : 1.0;
#endif
    vec3 albedo = vel_srgb_to_linear(tex.rgb);
    vec3 prelit = vel_srgb_to_linear(v_prelit.rgb);
#ifdef LOD
    // LOD models carry their colour in the prelit channel (grass, sand, asphalt) over a neutral
    // detail texture; the far material has no texture at all. Either way the colour is the
    // prelit one, lit evenly.
#ifdef VCOLOR
    albedo = prelit;
#else
    albedo *= prelit;
#endif
    prelit = vec3(0.8);
#endif
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 sun_dir = length(g_sun_dir) > 0.0 ? normalize(g_sun_dir) : vec3(0.0, 1.0, 0.0);
    float ndl = max(dot(n, sun_dir), 0.0);
    // The baked colour carries occlusion and bounce light; the sun adds direct light on top.
    // Night takes sky and moon light down to a glimmer, so lamps and windows carry the picture.
    float dim = mix(1.0, NIGHT_SKY_LIGHT, clamp(g_night, 0.0, 1.0));
    vec3 light = (g_amb_col * (0.45 + 1.1 * prelit) + g_sun_col * ndl * (0.35 + 0.65 * prelit)) * dim;
    light += lamp_light(v_world, n);
    light += spot_light(v_world, n) * clamp(g_night * 1.5, 0.0, 1.0);
    vec3 c = albedo * light;
#if !defined(LOD) && !defined(VCOLOR)
    vec3 v = normalize(u_camera_pos - v_world);
    float spec = pow(max(dot(n, normalize(sun_dir + v)), 0.0), 48.0);
    c += g_sun_col * spec * 0.08;
#endif
#ifdef WATER
    vec3 v2 = normalize(u_camera_pos - v_world);
    float fres = pow(1.0 - max(dot(n, v2), 0.0), 4.0);
    c = mix(c * vec3(0.55, 0.75, 0.9), g_amb_col * 1.4 + g_sun_col * 0.2, 0.35 + 0.5 * fres);
    c += g_sun_col * pow(max(dot(n, normalize(sun_dir + v2)), 0.0), 120.0) * 0.8;
    alpha = 0.75 + 0.2 * fres;
#endif
    if (emit > 0.0) {
        // Lit windows: a faint glow by day, full at night.
        c += albedo * emit * (0.05 + 0.9 * g_night);
    }
    frag_color = vel_finish(c, alpha, v_world);
}
