#pragma once
// The demo car, a small three-door hatchback, as plain triangle arrays. Body space: front toward
// -z, up +y, driver on the -x side, ground at y = -GROUND_DROP. The body is lofted from profile
// curves (side silhouette, plan width, cabin line) into cross-sections, with the wheel arches
// cut out of the sill line; lights, grille, bumpers, mirrors and handles are added as boxes.
// Surface names are material roles: paint1, paint2, glass, chrome, black, tyre, rim, hlight,
// tlight.
#include <array>
#include <string>
#include <vector>

namespace vel::art {

struct CarSurface {
    std::string role;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<uint32_t> indices;
};

struct CarPart {
    std::string name;
    std::vector<CarSurface> surfaces;
};

inline constexpr double WHEEL_RADIUS = 0.31;
inline constexpr double WHEEL_Y = -0.35;  // wheel centre height of the dummies
inline constexpr double GROUND_DROP = WHEEL_RADIUS - WHEEL_Y;
inline constexpr double WHEEL_X = 0.695;
inline constexpr double FRONT_AXLE_Z = -1.235;
inline constexpr double REAR_AXLE_Z = 1.235;
// Driver seat: low and far enough back that the interior dashboard stays under the hood.
inline constexpr std::array<double, 3> SEAT{-0.36, -0.32, 0.30};

CarPart build_car_body();
CarPart build_car_wheel();  // centred on its axle (the x axis), rim facing +x

// Side silhouette for pictures: the roof line and the sill line (with arches) as (z, y) points
// from front to back.
struct CarSide {
    std::vector<std::array<double, 2>> top, bottom;
};
CarSide car_side();

}  // namespace vel::art
