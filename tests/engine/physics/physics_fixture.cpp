/*
 * Builds test geometry as a flat list of triangle corners, three per triangle, and turns a
 * finished list into one static body. Shapes appended to the same list before that step share the
 * body.
 */
#include "physics_fixture.h"

#include <cmath>

namespace vel::test {

void add_quad(Soup& s, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    s.insert(s.end(), {a, b, c, a, c, d});
}

void add_box(Soup& s, glm::vec3 lo, glm::vec3 hi) {
    auto p = [&](int x, int y, int z) {
        return glm::vec3(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z);
    };
    // Corners are ordered so that all six faces wind counter-clockwise seen from outside; p(1, 0,
    // 1) is (hi.x, lo.y, hi.z).
    add_quad(s, p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1));
    add_quad(s, p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0));
    add_quad(s, p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0));
    add_quad(s, p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1));
    add_quad(s, p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0));
    add_quad(s, p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1));
}

void add_floor(Soup& s, float half, float y) {
    add_quad(s, {-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half});
}

void add_ramp(Soup& s, float x0, float degrees, float length, float width) {
    float a = degrees * 3.14159265f / 180.0f;
    // The length is measured along the slope: 8 at 30 degrees from x0 = 2 ends near x = 8.93, y =
    // 4.
    float x1 = x0 + length * std::cos(a), y1 = length * std::sin(a), w = width * 0.5f;
    add_quad(s, {x0, 0, -w}, {x0, 0, w}, {x1, y1, w}, {x1, y1, -w});
}

BodyId add_static(PhysicsWorld& w, const Soup& s, uint32_t layer, BodyUser user) {
    StaticBodyDesc d;
    d.shape = CollisionShape::triangle_soup(s);
    d.layer = layer;
    d.user = user;
    return w.add_static_body(d);
}

}  // namespace vel::test
