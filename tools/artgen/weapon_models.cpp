// Low-poly models of the weapons held in the hands, in the weapon frame the animator places:
// -Z along the barrel toward the muzzle, +Y up, metres. The grips sit where the animator puts
// the hands (the long guns share one set of grip points, the pistol has its own), and the
// barrel is the part reaching furthest along -Z, so its tip is the muzzle.
#include <cmath>
#include <map>

#include "game/world/model_format.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/catalog.h"

namespace vel::art {

namespace {

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb METAL{40, 41, 46};
constexpr Rgb POLYMER{20, 20, 22};
constexpr Rgb WOOD{108, 64, 32};

// Surfaces by role (the game's material for each), filled part by part.
class WeaponBuilder {
  public:
    // An axis-aligned box with flat faces.
    void box(const char* role, Rgb c, glm::vec3 lo, glm::vec3 hi) {
        world::ModelSurface& s = surface(role);
        const glm::vec3 n[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
        for (const glm::vec3& f : n) {
            // Two axes across the face, ordered so the winding faces outward.
            const glm::vec3 u = f.x != 0 ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
            const glm::vec3 v = glm::cross(f, u);
            const glm::vec3 mid = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
            const glm::vec3 centre = mid + f * half;
            const uint32_t base = uint32_t(s.positions.size());
            for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                s.positions.push_back(centre + u * half * float(a) + v * half * float(b));
                s.normals.push_back(f);
                s.uvs.push_back({a * 0.5f + 0.5f, b * 0.5f + 0.5f});
                s.colors.push_back({c.r, c.g, c.b, 255});
            }
            s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    // An eight-sided tube along z from z0 to z1 (z0 < z1), closed at both ends.
    void tube(const char* role, Rgb c, float x, float y, float r, float z0, float z1) {
        world::ModelSurface& s = surface(role);
        constexpr int SIDES = 8;
        const uint32_t base = uint32_t(s.positions.size());
        for (int i = 0; i < SIDES; ++i) {
            const float a = float(i) * 6.2831853f / SIDES;
            const glm::vec3 n(std::cos(a), std::sin(a), 0.0f);
            for (float z : {z0, z1}) {
                s.positions.push_back({x + r * n.x, y + r * n.y, z});
                s.normals.push_back(n);
                s.uvs.push_back({float(i) / SIDES, z == z0 ? 0.0f : 1.0f});
                s.colors.push_back({c.r, c.g, c.b, 255});
            }
        }
        for (uint32_t i = 0; i < SIDES; ++i) {
            const uint32_t a = base + 2 * i, b = base + 2 * ((i + 1) % SIDES);
            s.indices.insert(s.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
        for (int end = 0; end < 2; ++end) {  // caps as fans of their own vertices
            const float z = end ? z1 : z0;
            const glm::vec3 n(0, 0, end ? 1.0f : -1.0f);
            const uint32_t cap = uint32_t(s.positions.size());
            for (int i = 0; i < SIDES; ++i) {
                const float a = float(i) * 6.2831853f / SIDES;
                s.positions.push_back({x + r * std::cos(a), y + r * std::sin(a), z});
                s.normals.push_back(n);
                s.uvs.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
                s.colors.push_back({c.r, c.g, c.b, 255});
            }
            for (uint32_t i = 1; i + 1 < SIDES; ++i) {
                if (end)
                    s.indices.insert(s.indices.end(), {cap, cap + i, cap + i + 1});
                else
                    s.indices.insert(s.indices.end(), {cap, cap + i + 1, cap + i});
            }
        }
    }
    world::ModelData take() {
        world::ModelData m;
        for (auto& [role, s] : surfaces_)
            m.surfaces.push_back(std::move(s));
        return m;
    }

  private:
    world::ModelSurface& surface(const char* role) {
        world::ModelSurface& s = surfaces_[role];
        s.texture = role;
        return s;
    }
    std::map<std::string, world::ModelSurface> surfaces_;
};

// Long guns: firing hand at (0, -0.055, 0.205), support hand at (0, -0.005, -0.13), stock end
// at z 0.44, magazine near z 0.07.
world::ModelData rifle() {
    WeaponBuilder b;
    b.box("metal", METAL, {-0.022f, -0.03f, -0.10f}, {0.022f, 0.035f, 0.26f});
    b.box("metal", METAL, {-0.01f, 0.035f, -0.06f}, {0.01f, 0.05f, 0.2f});
    b.box("black", POLYMER, {-0.027f, -0.035f, -0.38f}, {0.027f, 0.03f, -0.1f});
    b.tube("metal", METAL, 0.0f, 0.0f, 0.01f, -0.62f, -0.38f);
    b.box("metal", METAL, {-0.005f, 0.03f, -0.4f}, {0.005f, 0.075f, -0.38f});
    b.tube("metal", METAL, 0.0f, 0.0f, 0.015f, -0.66f, -0.62f);
    b.box("black", POLYMER, {-0.014f, -0.2f, 0.03f}, {0.014f, -0.03f, 0.11f});
    b.box("black", POLYMER, {-0.016f, -0.13f, 0.18f}, {0.016f, -0.03f, 0.23f});
    b.box("black", POLYMER, {-0.02f, -0.045f, 0.26f}, {0.02f, 0.03f, 0.44f});
    return b.take();
}

world::ModelData smg() {
    WeaponBuilder b;
    b.box("metal", METAL, {-0.02f, -0.03f, -0.1f}, {0.02f, 0.035f, 0.24f});
    b.box("black", POLYMER, {-0.024f, -0.035f, -0.22f}, {0.024f, 0.025f, -0.1f});
    b.tube("metal", METAL, 0.0f, 0.0f, 0.009f, -0.32f, -0.22f);
    b.box("black", POLYMER, {-0.012f, -0.24f, 0.03f}, {0.012f, -0.03f, 0.09f});
    b.box("black", POLYMER, {-0.016f, -0.13f, 0.18f}, {0.016f, -0.03f, 0.23f});
    b.box("metal", METAL, {-0.015f, -0.01f, 0.24f}, {0.015f, 0.01f, 0.41f});
    b.box("black", POLYMER, {-0.018f, -0.05f, 0.41f}, {0.018f, 0.03f, 0.44f});
    return b.take();
}

world::ModelData shotgun() {
    WeaponBuilder b;
    b.box("metal", METAL, {-0.022f, -0.035f, -0.05f}, {0.022f, 0.03f, 0.17f});
    b.tube("metal", METAL, 0.0f, 0.012f, 0.012f, -0.72f, -0.05f);
    b.tube("metal", METAL, 0.0f, -0.016f, 0.011f, -0.6f, -0.05f);
    b.box("wood", WOOD, {-0.026f, -0.045f, -0.3f}, {0.026f, 0.002f, -0.08f});
    b.box("wood", WOOD, {-0.02f, -0.1f, 0.17f}, {0.02f, 0.02f, 0.25f});
    b.box("wood", WOOD, {-0.022f, -0.075f, 0.25f}, {0.022f, 0.025f, 0.44f});
    return b.take();
}

// The pistol: firing hand at (0, -0.028, 0.004), support hand beside it, muzzle at z -0.178.
world::ModelData pistol() {
    WeaponBuilder b;
    b.box("metal", METAL, {-0.014f, -0.005f, -0.17f}, {0.014f, 0.03f, 0.035f});
    b.box("black", POLYMER, {-0.013f, -0.025f, -0.15f}, {0.013f, -0.005f, 0.03f});
    b.box("black", POLYMER, {-0.015f, -0.12f, -0.015f}, {0.015f, -0.02f, 0.035f});
    b.box("black", POLYMER, {-0.004f, -0.048f, -0.06f}, {0.004f, -0.025f, -0.015f});
    b.tube("metal", METAL, 0.0f, 0.012f, 0.006f, -0.178f, -0.17f);
    return b.take();
}

}  // namespace

void make_weapon_models(Output& out) {
    const std::pair<std::string_view, world::ModelData> models[] = {
        {"pistol", pistol()}, {"smg", smg()}, {"rifle", rifle()}, {"shotgun", shotgun()}};
    for (const auto& [id, m] : models)
        out.write(Root::RES, std::string(WEAPON_DIR) + std::string(id) + ".ktm",
                  world::write_model(m));
}

}  // namespace vel::art
