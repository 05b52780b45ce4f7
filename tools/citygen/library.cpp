#include "tools/citygen/library.h"

#include <cmath>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "tools/citygen/lod_index.h"
#include "tools/citygen/mesh.h"
#include "tools/citygen/noise.h"
#include "tools/citygen/textures.h"

namespace vel::citygen {
namespace {

constexpr float BASE_DEPTH = -3.0f;  // walls reach below y = 0 to cover sloping ground

struct Built {
    MeshBuilder mesh;
    std::vector<Light> lights;
    bool lod_index = false;
};

void building(Built& b, const BuildingVariant& v, uint64_t seed) {
    Rng rng(seed ^ hash_str(v.name));
    float hw = float(v.w / 2), hd = float(v.d / 2), top = float(v.floors * FLOOR_H);
    MeshBuilder& m = b.mesh;
    m.box({-hw, BASE_DEPTH, -hd}, {hw, top, hd}, facade_tex(v.facade), "roof", {8, 7});
    // Lit windows: the same wall layout 5 cm in front, alpha-cut, glowing at night.
    const float o = 0.05f;
    m.box({-hw - o, 0, -hd - o}, {hw + o, top - 0.2f, hd + o}, glow_tex(v.glow), "", {8, 7}, WHITE,
          false);
    // Parapet and roof units.
    m.box({-hw, top, -hd}, {hw, top + 1.0f, -hd + 0.4f}, "concrete", "concrete", {4, 4});
    m.box({-hw, top, hd - 0.4f}, {hw, top + 1.0f, hd}, "concrete", "concrete", {4, 4});
    int units = 1 + rng.below(3);
    for (int i = 0; i < units; ++i) {
        float ux = float(rng.range(-hw + 3, hw - 5)), uz = float(rng.range(-hd + 3, hd - 5));
        m.box({ux, top, uz}, {ux + 2.5f, top + 2.0f, uz + 2.0f}, "metal", "metal", {2, 2});
    }
    if (v.floors >= 18) {
        m.box({-2, top, -2}, {2, top + 8, 2}, "metal", "metal", {2, 2}, WHITE, false);
        b.lights.push_back({0, top + 8.5f, 0, 1.0f, 0.1f, 0.05f, 1.4f, 0.9f});
    }
    b.lod_index = false;
}

void house(Built& b, int k, int v) {
    MeshBuilder& m = b.mesh;
    float hw = v ? 6.0f : 5.0f, hd = v ? 5.0f : 6.0f, wall = v ? 6.0f : 3.2f;
    m.box({-hw, BASE_DEPTH, -hd}, {hw, wall, hd}, house_tex(k), "", {2 * hw, wall});
    // Pitched roof along x.
    float r = wall + 2.6f, e = 0.5f;
    glm::vec3 a{-hw - e, wall, -hd - e}, bb{hw + e, wall, -hd - e}, c{hw + e, wall, hd + e},
        d{-hw - e, wall, hd + e}, ra{-hw - e, r, 0}, rb{hw + e, r, 0};
    m.quad("tiles_roof", {d, c, rb, ra},
           {glm::vec2(0, 0), glm::vec2(3, 0), glm::vec2(3, 1), glm::vec2(0, 1)}, WHITE, true);
    m.quad("tiles_roof", {bb, a, ra, rb},
           {glm::vec2(0, 0), glm::vec2(3, 0), glm::vec2(3, 1), glm::vec2(0, 1)}, WHITE, true);
    m.quad(house_tex(k),
           {glm::vec3(-hw, wall, hd), glm::vec3(-hw, wall, -hd), glm::vec3(-hw, r - 0.3f, 0),
            glm::vec3(-hw, r - 0.3f, 0)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(0.5f, 0.4f), glm::vec2(0.5f, 0.4f)});
    m.quad(house_tex(k),
           {glm::vec3(hw, wall, -hd), glm::vec3(hw, wall, hd), glm::vec3(hw, r - 0.3f, 0),
            glm::vec3(hw, r - 0.3f, 0)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(0.5f, 0.4f), glm::vec2(0.5f, 0.4f)});
    m.box({hw - 3.0f, wall, -1.5f}, {hw - 2.2f, r + 0.6f, -0.7f}, "concrete", "concrete", {1, 1});
}

// Two crossed, double-sided foliage cards over a trunk.
void tree(Built& b, int k) {
    MeshBuilder& m = b.mesh;
    float h = 6.0f + 2.0f * k, r = 2.6f + 0.6f * k;
    m.box({-0.22f, 0, -0.22f}, {0.22f, h * 0.55f, 0.22f}, "bark", "", {1, 2});
    std::string leaves = k == 1 ? "foliage_1" : "foliage_0";
    for (int card = 0; card < 3; ++card) {
        float a = float(card) * float(M_PI) / 3.0f;
        glm::vec3 dir{std::cos(a) * r, 0, std::sin(a) * r};
        glm::vec3 lo{0, h * 0.3f, 0}, hi{0, h, 0};
        std::array<glm::vec3, 4> front{lo - dir, lo + dir, hi + dir, hi - dir};
        std::array<glm::vec3, 4> back{lo + dir, lo - dir, hi - dir, hi + dir};
        Color tint{uint8_t(200 + 20 * card), 255, uint8_t(200 + 10 * card), 255};
        m.quad(leaves, front, {glm::vec2(0, 1), glm::vec2(1, 1), glm::vec2(1, 0), glm::vec2(0, 0)},
               tint);
        m.quad(leaves, back, {glm::vec2(1, 1), glm::vec2(0, 1), glm::vec2(0, 0), glm::vec2(1, 0)},
               tint);
    }
    // Trunk collision only: walking into the canopy is fine.
    glm::vec3 p[4] = {{-0.3f, 0, -0.3f}, {0.3f, 0, -0.3f}, {0.3f, 0, 0.3f}, {-0.3f, 0, 0.3f}};
    for (int i = 0; i < 4; ++i) {
        glm::vec3 a = p[i], c = p[(i + 1) % 4];
        m.solid_tri(a, c, c + glm::vec3(0, 3, 0));
        m.solid_tri(a, c + glm::vec3(0, 3, 0), a + glm::vec3(0, 3, 0));
    }
}

void lamp(Built& b) {
    MeshBuilder& m = b.mesh;
    m.box({-0.1f, 0, -0.1f}, {0.1f, 7.0f, 0.1f}, "metal", "metal", {1, 1});
    m.box({-0.06f, 6.8f, 0.0f}, {0.06f, 6.95f, 1.6f}, "metal", "metal", {1, 1}, WHITE, false);
    m.box({-0.25f, 6.6f, 1.3f}, {0.25f, 6.8f, 1.9f}, "lamp_glow", "metal", {1, 1}, WHITE, false);
    m.quad("lamp_glow",
           {glm::vec3(-0.25f, 6.59f, 1.3f), glm::vec3(0.25f, 6.59f, 1.3f),
            glm::vec3(0.25f, 6.59f, 1.9f), glm::vec3(-0.25f, 6.59f, 1.9f)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)});
    b.lights.push_back({0, 6.5f, 1.6f, 1.0f, 0.85f, 0.62f, 1.0f, 0.2f});
}

void fountain(Built& b) {
    MeshBuilder& m = b.mesh;
    const int N = 16;
    const float R = 7.0f, W = 0.6f, H = 0.7f;
    for (int i = 0; i < N; ++i) {
        float a0 = float(i) / N * 2 * float(M_PI), a1 = float(i + 1) / N * 2 * float(M_PI);
        glm::vec3 o0{std::cos(a0) * R, 0, std::sin(a0) * R},
            o1{std::cos(a1) * R, 0, std::sin(a1) * R};
        glm::vec3 i0 = o0 * ((R - W) / R), i1 = o1 * ((R - W) / R);
        glm::vec3 up{0, H, 0};
        m.quad("concrete", {o1, o0, o0 + up, o1 + up},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.2f), glm::vec2(0, 0.2f)}, WHITE,
               true);
        m.quad("concrete", {i0 + up, o0 + up, o1 + up, i1 + up},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.2f), glm::vec2(0, 0.2f)}, WHITE,
               true);
        m.quad("concrete", {i0, i1, i1 + up, i0 + up},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.2f), glm::vec2(0, 0.2f)});
        glm::vec3 wl{0, H - 0.15f, 0};
        uint32_t c = m.vertex("water", wl, {0, 1, 0}, {0.5f, 0.5f});
        uint32_t p0 = m.vertex("water", i0 + wl, {0, 1, 0}, {0.5f + i0.x / 14, 0.5f + i0.z / 14});
        uint32_t p1 = m.vertex("water", i1 + wl, {0, 1, 0}, {0.5f + i1.x / 14, 0.5f + i1.z / 14});
        m.tri("water", c, p1, p0);
    }
    m.box({-0.6f, 0, -0.6f}, {0.6f, 2.8f, 0.6f}, "concrete", "concrete", {1, 1});
    b.lights.push_back({0, 3.2f, 0, 0.6f, 0.8f, 1.0f, 1.2f, 0.6f});
}

void gas_station(Built& b) {
    MeshBuilder& m = b.mesh;
    // Canopy only (no collision) so cars and rays reach the pumps' ground under it.
    m.box({-11, 5.2f, -8}, {11, 6.0f, 8}, "neon", "roof", {4, 1}, WHITE, false);
    for (float x : {-9.5f, 9.5f})
        for (float z : {-6.5f, 6.5f})
            m.box({x - 0.3f, 0, z - 0.3f}, {x + 0.3f, 5.2f, z + 0.3f}, "metal", "", {1, 2}, WHITE,
                  false);
    for (float x : {-9.0f, 0.0f, 9.0f})
        b.lights.push_back({x, 5.0f, 0, 1.0f, 1.0f, 0.95f, 1.0f, 0.7f});
}

void tower(Built& b) {
    MeshBuilder& m = b.mesh;
    const int SIDES = 32, STACKS = 52;
    const float R = 22.0f, H = 182.0f;
    for (int s = 0; s < STACKS; ++s) {
        float y0 = H * s / STACKS, y1 = H * (s + 1) / STACKS;
        float taper0 = 1.0f - 0.25f * s / STACKS, taper1 = 1.0f - 0.25f * (s + 1) / STACKS;
        for (int i = 0; i < SIDES; ++i) {
            float a0 = float(i) / SIDES * 2 * float(M_PI),
                  a1 = float(i + 1) / SIDES * 2 * float(M_PI);
            auto pt = [&](float a, float y, float t, float r) {
                return glm::vec3(std::cos(a) * r * t, y, std::sin(a) * r * t);
            };
            float u0 = float(i) / 4, u1 = float(i + 1) / 4, v0 = y0 / 7, v1 = y1 / 7;
            m.quad(facade_tex(5),
                   {pt(a1, y0, taper0, R - 0.8f), pt(a0, y0, taper0, R - 0.8f),
                    pt(a0, y1, taper1, R - 0.8f), pt(a1, y1, taper1, R - 0.8f)},
                   {glm::vec2(u0, v0), glm::vec2(u1, v0), glm::vec2(u1, v1), glm::vec2(u0, v1)},
                   WHITE, true);
            m.quad("glass",
                   {pt(a1, y0, taper0, R), pt(a0, y0, taper0, R), pt(a0, y1, taper1, R),
                    pt(a1, y1, taper1, R)},
                   {glm::vec2(u0, v0), glm::vec2(u1, v0), glm::vec2(u1, v1), glm::vec2(u0, v1)});
            if (s % 3 == 0)
                m.quad(
                    glow_tex(s % GLOW_KINDS),
                    {pt(a1, y0, taper0, R - 0.7f), pt(a0, y0, taper0, R - 0.7f),
                     pt(a0, y1, taper1, R - 0.7f), pt(a1, y1, taper1, R - 0.7f)},
                    {glm::vec2(u0, v0), glm::vec2(u1, v0), glm::vec2(u1, v1), glm::vec2(u0, v1)});
        }
    }
    m.box({-8, H, -8}, {8, H + 6, 8}, "neon", "roof", {4, 2}, WHITE, true);
    m.box({-0.5f, H + 6, -0.5f}, {0.5f, H + 40, 0.5f}, "metal", "", {1, 4}, WHITE, false);
    b.lights.push_back({0, H + 40.5f, 0, 1.0f, 0.1f, 0.05f, 2.0f, 0.95f});
    for (int i = 0; i < 4; ++i) {
        float a = float(i) * float(M_PI) / 2;
        b.lights.push_back(
            {std::cos(a) * 8, H + 6.5f, std::sin(a) * 8, 0.7f, 0.9f, 1.0f, 1.4f, 0.8f});
    }
    b.lod_index = true;
}

void stadium(Built& b) {
    MeshBuilder& m = b.mesh;
    const int N = 48;
    const float A = 95.0f, B = 72.0f, IA = 58.0f, IB = 38.0f, H = 24.0f;
    for (int i = 0; i < N; ++i) {
        float a0 = float(i) / N * 2 * float(M_PI), a1 = float(i + 1) / N * 2 * float(M_PI);
        glm::vec3 in0{std::cos(a0) * IA, 1.0f, std::sin(a0) * IB},
            in1{std::cos(a1) * IA, 1.0f, std::sin(a1) * IB};
        glm::vec3 out0{std::cos(a0) * A, H, std::sin(a0) * B},
            out1{std::cos(a1) * A, H, std::sin(a1) * B};
        glm::vec3 g0{out0.x, 0, out0.z}, g1{out1.x, 0, out1.z};
        m.quad("stadium", {in0, in1, out1, out0},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 4), glm::vec2(0, 4)}, WHITE, true);
        m.quad(facade_tex(3), {g1, g0, out0, out1},
               {glm::vec2(0, 0), glm::vec2(2, 0), glm::vec2(2, 3), glm::vec2(0, 3)}, WHITE, true);
        glm::vec3 gi0{in0.x, 0, in0.z}, gi1{in1.x, 0, in1.z};
        m.quad("concrete", {gi0, gi1, in1, in0},
               {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 0.2f), glm::vec2(0, 0.2f)}, WHITE,
               true);
        if (i % 12 == 0)
            b.lights.push_back({out0.x, H + 14, out0.z, 1.0f, 1.0f, 0.95f, 2.5f, 0.75f});
    }
    m.quad("pitch",
           {glm::vec3(-52, 0.3f, 34), glm::vec3(52, 0.3f, 34), glm::vec3(52, 0.3f, -34),
            glm::vec3(-52, 0.3f, -34)},
           {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)}, WHITE, true);
    for (const Light& l : std::vector<Light>(b.lights))
        m.box({l[0] - 0.4f, 0, l[2] - 0.4f}, {l[0] + 0.4f, H + 14, l[2] + 0.4f}, "metal",
              "lamp_glow", {1, 4}, WHITE, false);
}

void terminal(Built& b) {
    MeshBuilder& m = b.mesh;
    m.box({-130, BASE_DEPTH, -30}, {130, 16, 30}, facade_tex(2), "roof", {8, 7});
    m.box({-130.3f, 2, -30.3f}, {130.3f, 14, 30.3f}, "glass", "", {8, 8}, WHITE, false);
    m.box({-30, 16, -18}, {30, 24, 18}, "glass", "roof", {8, 8});
    m.box({100, 0, -20}, {108, 46, -12}, facade_tex(3), "metal", {4, 7});
    m.box({96, 46, -24}, {112, 52, -8}, "glass", "roof", {4, 4});
    b.lights.push_back({104, 53, -16, 1.0f, 0.2f, 0.1f, 1.6f, 0.9f});
    for (int i = 0; i < 9; ++i)
        b.lights.push_back({-120.0f + 30 * i, 15.5f, -31, 1.0f, 0.95f, 0.85f, 1.2f, 0.6f});
}

void hangar(Built& b) {
    MeshBuilder& m = b.mesh;
    m.box({-40, BASE_DEPTH, -30}, {40, 18, 30}, "metal", "roof", {8, 6});
    b.lights.push_back({0, 18.5f, -30.5f, 1.0f, 0.9f, 0.7f, 1.0f, 0.6f});
}

struct Job {
    std::string name;
    std::function<void(Built&)> make;
};

}  // namespace

const std::vector<BuildingVariant>& building_variants() {
    static const std::vector<BuildingVariant> list = [] {
        std::vector<BuildingVariant> v;
        const double widths[] = {16, 24, 32, 42};
        const int floors[] = {2, 4, 6, 9, 13, 18, 26, 36};
        int k = 0;
        for (double w : widths)
            for (int f : floors) {
                if (w < 20 && f > 18) continue;
                double d = (k % 3 == 0) ? w * 0.75 : w;
                v.push_back({fmt::format("bld_{}x{}_{}", int(w), int(d), f), w, d, f,
                             k % FACADE_KINDS, k % GLOW_KINDS});
                ++k;
            }
        return v;
    }();
    return list;
}

const std::vector<PropModel>& house_models() {
    static const std::vector<PropModel> list = [] {
        std::vector<PropModel> v;
        for (int k = 0; k < HOUSE_KINDS; ++k)
            for (int t = 0; t < 2; ++t)
                v.push_back({fmt::format("house_{}_{}", k, t), t ? 6.0 : 5.0, t ? 5.0 : 6.0});
        return v;
    }();
    return list;
}

const std::vector<PropModel>& tree_models() {
    static const std::vector<PropModel> list = {
        {"tree_0", 2.6, 2.6}, {"tree_1", 3.2, 3.2}, {"tree_2", 3.8, 3.8}};
    return list;
}

glm::dvec2 prop_half_extent(const std::string& model) {
    if (model == TOWER) return {22, 22};
    if (model == STADIUM) return {95, 72};
    if (model == TERMINAL) return {130, 30};
    if (model == HANGAR) return {40, 30};
    if (model == FOUNTAIN) return {7, 7};
    if (model == GAS_STATION) return {11, 8};
    for (const auto& v : building_variants())
        if (v.name == model) return {v.w / 2, v.d / 2};
    for (const auto& h : house_models())
        if (h.name == model) return {h.hw, h.hd};
    return {1, 1};
}

bool write_library(WorldOut& out, uint64_t seed, int threads) {
    std::vector<Job> jobs;
    for (const auto& v : building_variants())
        jobs.push_back({v.name, [v, seed](Built& b) { building(b, v, seed); }});
    for (int k = 0; k < HOUSE_KINDS; ++k)
        for (int t = 0; t < 2; ++t)
            jobs.push_back(
                {fmt::format("house_{}_{}", k, t), [k, t](Built& b) { house(b, k, t); }});
    for (int k = 0; k < 3; ++k)
        jobs.push_back({fmt::format("tree_{}", k), [k](Built& b) { tree(b, k); }});
    jobs.push_back({LAMP, lamp});
    jobs.push_back({FOUNTAIN, fountain});
    jobs.push_back({GAS_STATION, gas_station});
    jobs.push_back({TOWER, tower});
    jobs.push_back({STADIUM, stadium});
    jobs.push_back({TERMINAL, terminal});
    jobs.push_back({HANGAR, hangar});

    std::vector<std::vector<Light>> lights(jobs.size());
    std::vector<int> ok(jobs.size(), 1);
    std::vector<std::thread> pool;
    threads = std::max(1, threads);
    for (int w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
            for (size_t i = size_t(w); i < jobs.size(); i += size_t(threads)) {
                Built b;
                jobs[i].make(b);
                world::ModelData m = b.mesh.model();
                world::CollisionData c = b.mesh.collision();
                std::vector<world::LodTable> lod;
                if (b.lod_index || world::model_triangles(m) >= 400) lod = lod_tables(m);
                ok[i] = out.add_model(jobs[i].name, m, &c, &lod);
                lights[i] = std::move(b.lights);
            }
        });
    for (auto& t : pool)
        t.join();
    bool all = true;
    for (size_t i = 0; i < jobs.size(); ++i) {
        all = all && ok[i];
        if (!lights[i].empty()) out.set_lights(jobs[i].name, lights[i]);
    }
    return all;
}

}  // namespace vel::citygen
