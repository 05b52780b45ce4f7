// Writes the car model folder: one model file per part and the layout file that places them.
#include <algorithm>
#include <cmath>

#include "game/world/model_format.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/car_shape.h"

namespace vel::art {

namespace {

// Vertices are copied one to one and in order, so the part's indices stay valid unchanged. The
// material role travels in the texture field.
world::ModelData to_model(const CarPart& part) {
    world::ModelData m;
    for (const CarSurface& s : part.surfaces) {
        world::ModelSurface out;
        out.texture = s.role;
        for (size_t i = 0; i < s.positions.size(); ++i) {
            const auto& p = s.positions[i];
            const auto& n = s.normals[i];
            out.positions.push_back({p[0], p[1], p[2]});
            out.normals.push_back({n[0], n[1], n[2]});
            // Planar side mapping; the car's materials do not sample textures, but the layout
            // carries coordinates for tools that do.
            out.uvs.push_back({p[2] * 0.25f + 0.5f, 0.5f - p[1] * 0.25f});
            // The underside reads a little darker for materials that use the vertex colour.
            const uint8_t shade =
                uint8_t(std::clamp(200.0f + 55.0f * (n[1] * 0.5f + 0.5f), 0.0f, 255.0f));
            // A normal pointing straight up gives a shade of 255, a level one 227 and one pointing
            // straight down 200.
            out.colors.push_back({shade, shade, shade, 255});
        }
        out.indices = s.indices;
        m.surfaces.push_back(std::move(out));
    }
    return m;
}

// Rounds to four decimals, so that a float such as 0.3f, which widens to about 0.300000012, is
// written as 0.3.
Json vec(double x, double y, double z) {
    auto r = [](double v) { return std::round(v * 10000.0) / 10000.0; };
    return Json::array({r(x), r(y), r(z)});
}

}  // namespace

// The models are built first because the layout's bounds are measured on them.
void make_car(Output& out) {
    const world::ModelData body = to_model(build_car_body());
    const world::ModelData wheel = to_model(build_car_wheel());
    const std::string dir(CAR_DIR);
    out.write(Root::RES, dir + "body.ktm", world::write_model(body));
    out.write(Root::RES, dir + "wheel.ktm", world::write_model(wheel));

    world::Bounds b = world::model_bounds(body);
    const world::Bounds w = world::model_bounds(wheel);
    // The body's bounds do not include the wheels, so the box is grown by a wheel at each axle.
    // The wheel's outer face is on its +x side and the left wheel is its mirror image, which is
    // why w.max.x serves both sides. The top is left to the body.
    for (double zw : {FRONT_AXLE_Z, REAR_AXLE_Z}) {
        b.min.x = std::min(b.min.x, float(-WHEEL_X - w.max.x));
        b.max.x = std::max(b.max.x, float(WHEEL_X + w.max.x));
        b.min.y = std::min(b.min.y, float(WHEEL_Y + w.min.y));
        b.min.z = std::min(b.min.z, float(zw + w.min.z));
        b.max.z = std::max(b.max.z, float(zw + w.max.z));
    }
    Json layout = Json::object();
    layout["bounds"] = {{"min", vec(b.min.x, b.min.y, b.min.z)},
                        {"max", vec(b.max.x, b.max.y, b.max.z)}};
    // Both models are built around their own origin, so their pivots are zero; the points below
    // say where a wheel goes.
    layout["parts"] = {{"body", {{"pivot", vec(0, 0, 0)}}}, {"wheel", {{"pivot", vec(0, 0, 0)}}}};
    // One wheel model serves four places, so the layout lists four positions instead of four wheel
    // parts.
    layout["dummies"] = {
        {"wheel_lf_dummy", vec(-WHEEL_X, WHEEL_Y, FRONT_AXLE_Z)},
        {"wheel_rf_dummy", vec(WHEEL_X, WHEEL_Y, FRONT_AXLE_Z)},
        {"wheel_lb_dummy", vec(-WHEEL_X, WHEEL_Y, REAR_AXLE_Z)},
        {"wheel_rb_dummy", vec(WHEEL_X, WHEEL_Y, REAR_AXLE_Z)},
        {"ped_frontseat", vec(SEAT[0], SEAT[1], SEAT[2])},
    };
    layout["wheel_radius"] = WHEEL_RADIUS;
    layout["scale"] = 1.0;
    out.write(Root::RES, dir + "gol.json", json_dump(layout, 2) + "\n");
}

}  // namespace vel::art
