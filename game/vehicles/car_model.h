#pragma once
// A car model as read from its folder "vehicles/<model>/" in the packaged resources: the layout
// file "<model>.json" (bounds, parts at their pivots, named dummies, wheel radius, interior
// scale) and one model file ("KTM1") per part, whose surface names are material roles. Parts
// become meshes with one surface each (so every car can draw a shared surface with its own
// paint and light materials); meshes and the role materials are cached per process and shared
// by every car.
//
// Broken input never stops a car: a missing or broken part file, a missing wheel dummy or a
// surface without a role is logged once per model and left out (a missing wheel dummy is
// replaced by a point derived from the bounds, so the car still stands on four wheels). A
// missing or malformed layout file gives no model at all.
//
// Main thread only (the caches are plain maps).
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vel {

struct CarLayout {
    glm::vec3 bounds_min{0.0f}, bounds_max{0.0f};
    struct Part {
        std::string name;
        glm::vec3 pivot{0.0f};
    };
    std::vector<Part> parts;  // in file order, without "wheel"
    // Wheel points in the order LF, RF, LB, RB; the seat dummy "ped_frontseat".
    std::array<glm::vec3, 4> wheels{};
    glm::vec3 seat{0.37f, -0.25f, 0.1f};
    float wheel_radius = 0.34f;
    float scale = 1.0f;
};

inline constexpr std::array<const char*, 4> WHEEL_DUMMIES = {"wheel_lf_dummy", "wheel_rf_dummy",
                                                             "wheel_lb_dummy", "wheel_rb_dummy"};

// Parses a layout file's text. None when it is not a JSON object or lacks "bounds", "parts" or
// "dummies"; problems (missing wheel dummies) are appended to `problems`.
std::optional<CarLayout> parse_car_layout(std::string_view text,
                                          std::vector<std::string>* problems = nullptr);

// One drawable surface of a part: the mesh and its material role.
struct CarSurface {
    MeshRef mesh;
    std::string role;
    glm::vec4 vertex_color{0.8f};  // mean prelit colour (for surfaces of no known role)
};

struct CarModel {
    std::string name;
    CarLayout layout;
    struct Part {
        std::string name;
        glm::vec3 pivot{0.0f};
        std::vector<CarSurface> surfaces;
    };
    std::vector<Part> parts;
    std::vector<CarSurface> wheel;  // the "wheel" part, empty when its file is missing
};
using CarModelRef = std::shared_ptr<const CarModel>;

// The cached model, read on first use from os::res_path("vehicles/<name>/"). None when the
// name is not a plain folder name or the layout cannot be read.
CarModelRef load_car_model(const std::string& name);
// True when the name could name a model folder (letters, digits, '_' and '-').
bool valid_model_name(std::string_view name);
// Forgets the cached models and materials (tests).
void clear_car_caches();

// The shared material of a role ("paint1" and "paint2" per paint colour; "hlight" and
// "tlight" are made per car, see make_light_material). Unknown roles take the surface's
// vertex colour x 0.8.
MaterialRef car_material(const std::string& role, const glm::vec3& paint,
                         const glm::vec4& vertex_color);
bool is_light_role(std::string_view role);
// A fresh head or tail light material (its emission strength is set by the car).
MaterialRef make_light_material(std::string_view role);
// Emission colour of a light role at strength 1.
glm::vec3 light_emission(std::string_view role);

}  // namespace vel
