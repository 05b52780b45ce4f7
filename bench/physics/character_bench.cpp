// Cost of one character step (move_and_slide: overlap recovery, slide iterations, floor snap)
// against a single raw convex sweep of the same capsule in the same world.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/physics/character_body.h"

namespace {

using namespace vel;

// A street block: floor, kerbs, walls and boxes as triangle soups, like streamed collision.
struct Scene {
    PhysicsWorld world;
    std::vector<ShapeRef> shapes;

    static void box(std::vector<glm::vec3>& s, glm::vec3 lo, glm::vec3 hi) {
        // Each 0 or 1 picks the low or high bound on that axis.
        auto p = [&](int x, int y, int z) {
            return glm::vec3(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z);
        };
        // Corners run around each face so that a, b, c and a, c, d split it into two triangles
        // whose normals, by the right-hand rule, point out of the box. Reordering a row can flip
        // or break its face.
        const int f[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                                {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
                                {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
                                {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                                {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
                                {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
        for (auto& q : f) {
            glm::vec3 a = p(q[0][0], q[0][1], q[0][2]), b = p(q[1][0], q[1][1], q[1][2]),
                      c = p(q[2][0], q[2][1], q[2][2]), d = p(q[3][0], q[3][1], q[3][2]);
            s.insert(s.end(), {a, b, c, a, c, d});
        }
    }

    Scene() {
        std::vector<glm::vec3> s;
        for (int x = -20; x < 20; ++x)  // a tiled floor, 2 triangles per square metre
            for (int z = -20; z < 20; ++z) {
                glm::vec3 a(x, 0, z), b(x, 0, z + 1), c(x + 1, 0, z + 1), d(x + 1, 0, z);
                s.insert(s.end(), {a, b, c, a, c, d});
            }
        for (int i = 0; i < 40; ++i) {
            // The multipliers scatter the boxes without a random generator: i = 1 lands at (-11,
            // -5). Only i = 18 falls on (0, 0), where its box would enclose the start at (0.5,
            // 0.5), so it is skipped.
            float x = float((i * 7) % 36 - 18), z = float((i * 13) % 36 - 18);
            if (std::abs(x) < 3 && std::abs(z) < 3) continue;  // keep the start clear
            // Every third box is a 0.3 m kerb, the others are 2.5 m walls.
            box(s, {x, 0, z}, {x + 1.5f, (i % 3) ? 2.5f : 0.3f, z + 1.5f});
        }
        box(s, {-20, 0, -21}, {20, 4, -20});
        box(s, {-20, 0, 20}, {20, 4, 21});
        shapes.push_back(CollisionShape::triangle_soup(s));
        StaticBodyDesc d;
        d.shape = shapes.back();
        world.add_static_body(d);
    }
};

CharacterSettings player() {
    CharacterSettings c;
    c.floor_snap_length = 0.5f;
    // 50 degrees in radians, about 0.873.
    c.floor_max_angle = 50.0f * 3.14159265f / 180.0f;
    return c;
}

void BM_MoveAndSlide(benchmark::State& state) {
    Scene scene;
    CharacterBody c(scene.world, player(), {0.5f, 0.02f, 0.5f});
    float t = 0;
    for (auto _ : state) {
        // Time advances by a fixed step per iteration, so the steering doesn't depend on how fast
        // the machine is.
        t += 1.0f / 60;
        // x and z are set afresh each step; only y carries over, gaining about 0.37 m/s of fall
        // per step off the floor.
        c.velocity.x = 5.4f * std::cos(t * 0.3f);
        c.velocity.z = 5.4f * std::sin(t * 0.7f);
        if (!c.is_on_floor()) c.velocity.y -= 22.0f / 60;
        c.move_and_slide(1.0f / 60);
        // The end walls close z only and the floor stops at 20, so going past 18 on either axis
        // returns the character to the start.
        if (std::abs(c.position().x) > 18 || std::abs(c.position().z) > 18)
            c.set_position({0.5f, 0.02f, 0.5f});
    }
    benchmark::DoNotOptimize(c.position());
}
BENCHMARK(BM_MoveAndSlide);

void BM_RawSweepBaseline(benchmark::State& state) {
    Scene scene;
    auto capsule = CollisionShape::capsule(0.34f, 1.8f);
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        // The path follows a formula and ignores earlier hits. 0.92 is half of 1.8 plus the 0.02 m
        // start height used above.
        glm::vec3 from(0.5f + 10 * std::cos(t * 0.3f), 0.92f, 0.5f + 10 * std::sin(t * 0.7f));
        // 0.09 m is one 60 Hz step at 5.4 m/s, the peak speed per axis in the character benchmark.
        glm::vec3 motion(0.09f * std::cos(t), -0.01f, 0.09f * std::sin(t));
        benchmark::DoNotOptimize(scene.world.shape_cast(*capsule, Transform3D(from), motion));
    }
}
BENCHMARK(BM_RawSweepBaseline);

}  // namespace

BENCHMARK_MAIN();
