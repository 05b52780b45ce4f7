/*
 * Turns a 24-hour clock into the look of the sky, the ambient light, the fog, the sun and the
 * moon. build() creates the objects once with daytime values, and refresh() later overwrites the
 * part of them that depends on the hour. Moving the clock changes nothing visible by itself:
 * advance() and hour_key() report when a refresh is due, and the caller then has to call
 * refresh().
 */
#include "game/root/environment_rig.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL_scancode.h>
#include <glm/exponential.hpp>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/render_nodes.h"
#include "engine/render/shader.h"

namespace vel {

namespace {

// A light basis whose -z axis points along `shine` (from the light into the scene).
Transform3D light_basis(const glm::vec3& toward_light) {
    // The direction must not be zero, since it could not be normalized.
    glm::vec3 back = glm::normalize(toward_light);  // +z of the basis points to the light
    // Within about 8 degrees of the vertical the usual up vector is nearly parallel to the light
    // and the cross product nearly vanishes, so the x axis stands in. For a light straight
    // overhead this gives right = (0, 0, 1) and new_up = (1, 0, 0).
    glm::vec3 up = std::abs(back.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    glm::vec3 right = glm::normalize(glm::cross(up, back));
    glm::vec3 new_up = glm::cross(back, right);
    return Transform3D(glm::mat3(right, new_up, back), glm::vec3(0));
}

}  // namespace

void EnvironmentRig::build(Node& parent, const std::string& res_dir) {
    using C = DayNightConstants;
    env = std::make_shared<Environment>();
    std::string error;
    ShaderRef sky = Shader::load(res_dir + "shaders/sky.glsl", &error);
    if (sky) {
        sky_mat = std::make_shared<Material>(sky);
        env->sky_material = sky_mat;
    } else {
        // sky_mat stays null in this case, which makes refresh() skip the sky colours.
        warnf("[game] sky shader unavailable: {}", error);
        env->sky_enabled = false;
    }
    env->ambient_color = {0.78f, 0.76f, 0.72f};
    env->ambient_energy = C::DAY_AMBIENT;
    env->ambient_sky_contribution = 0.5f;
    env->tonemap = ToneMap::Filmic;
    env->exposure = C::DAY_EXPOSURE;
    env->white = C::DAY_WHITE;
    env->fog_enabled = true;
    env->fog_color = C::FOG_DAY;
    env->fog_energy = 1.0f;
    env->fog_density = 1.0f;
    env->fog_begin = C::FOG_BEGIN_DAY;
    env->fog_end = C::FOG_END_DAY;
    // refresh() does not write the curve, the sky share, the height fog, the tone mapper or the
    // moon's colour, so the values given in build() last.
    env->fog_curve = 2.0f;
    env->fog_sky_affect = 0.45f;
    env->height_fog_enabled = true;
    env->fog_height = 20.0f;
    env->fog_height_density = 0.003f;

    sun = parent.emplace<DirectionalLight3D>("Sun");
    sun->energy = C::DAY_SUN;
    sun->color = C::SUN_COLOR;
    moon = parent.emplace<DirectionalLight3D>("Moon");
    moon->energy = 0.0f;
    moon->color = C::MOON_COLOR;
}

bool EnvironmentRig::set_time_of_day(double hours) {
    if (!std::isfinite(hours)) return false;
    // fmod keeps the sign of its input, hence the correction below: 25.5 becomes 1.5, and -1
    // becomes 23.
    clock_ = std::fmod(hours, 24.0);
    if (clock_ < 0) clock_ += 24.0;
    return true;
}

bool EnvironmentRig::advance(double dt) {
    set_time_of_day(clock_ + dt * time_scale);
    // Measured from the last refresh and not from the last frame, so steps too small to matter
    // alone add up. From 23.9 to 0.1 the plain difference is 23.8, and the shorter way round gives
    // 0.2.
    double moved = std::abs(clock_ - refreshed_at_);
    moved = std::min(moved, 24.0 - moved);  // across midnight
    return moved > DayNightConstants::REFRESH_HOURS;
}

bool EnvironmentRig::hour_key(bool allowed) {
    if (!allowed || !Input::get().is_key_just_pressed(SDL_SCANCODE_T)) return false;
    // The wrap in set_time_of_day carries the hour past midnight, from 23.5 to 0.5.
    return set_time_of_day(clock_ + 1.0);
}

float EnvironmentRig::refresh(const FogDistances& fog, GlobalShaderInputs* globals) {
    // Restarts the distance that advance() measures.
    refreshed_at_ = clock_;
    last = compute_day_night(clock_, fog);
    const DayNightState& s = last;
    if (sky_mat) {
        sky_mat->set_param("sky_top_color", s.sky_top);
        sky_mat->set_param("sky_horizon_color", s.sky_horizon);
        sky_mat->set_param("ground_horizon_color", s.ground_horizon);
        sky_mat->set_param("ground_bottom_color", s.ground_bottom);
    }
    if (env) {
        env->ambient_energy = s.ambient_energy;
        env->ambient_color = s.ambient_color;
        // The sky's half of the ambient light: its mean colour between zenith and horizon.
        auto linear = [](const glm::vec3& c) { return glm::pow(c, glm::vec3(2.2f)); };
        // Averaged after the conversion because the order matters: 0 and 1 give 0.5 this way, but
        // about 0.22 if averaged first.
        env->sky_ambient = (linear(s.sky_top) + linear(s.sky_horizon)) * 0.5f;
        env->exposure = s.exposure;
        env->white = s.white;
        env->fog_color = s.fog_color;
        env->fog_begin = s.fog_begin;
        env->fog_end = s.fog_end;
    }
    if (sun) {
        sun->set_transform(light_basis(s.sun.toward));
        sun->energy = s.sun.energy;
        sun->color = s.sun.color;
    }
    if (moon) {
        moon->set_transform(light_basis(s.moon.toward));
        moon->energy = s.moon.energy;
    }
    // GameRoot passes null when there is no render device.
    if (globals) {
        globals->set("g_sun_dir", s.g_sun_dir);
        globals->set("g_sun_col", s.g_sun_col);
        globals->set("g_amb_col", s.g_amb_col);
        globals->set("g_night", s.g_night);
    }
    return s.night;
}

}  // namespace vel
