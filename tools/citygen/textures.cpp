#include "tools/citygen/textures.h"

#include <cmath>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "tools/citygen/noise.h"
#include "tools/citygen/png.h"

namespace vel::citygen {
namespace {

constexpr int S = 256;  // detailed texture size
constexpr int L = 64;   // LOD texture size

struct Pen {
    Image img;
    uint64_t seed;
    int w() const { return img.width; }
    int h() const { return img.height; }
    void set(int x, int y, double r, double g, double b, double a = 1.0) {
        uint8_t* p = img.at(x, y);
        p[0] = uint8_t(std::clamp(r, 0.0, 1.0) * 255 + 0.5);
        p[1] = uint8_t(std::clamp(g, 0.0, 1.0) * 255 + 0.5);
        p[2] = uint8_t(std::clamp(b, 0.0, 1.0) * 255 + 0.5);
        p[3] = uint8_t(std::clamp(a, 0.0, 1.0) * 255 + 0.5);
    }
    // Tileable grain: lattice noise wrapped on the texture size.
    double grain(int x, int y, int cell) const {
        int n = std::max(1, w() / cell);
        double fx = double(x) / cell, fy = double(y) / cell;
        int ix = int(fx), iy = int(fy);
        double tx = fx - ix, ty = fy - iy;
        auto l = [&](int a, int b) { return lattice(seed, ((a % n) + n) % n, ((b % n) + n) % n); };
        double top = l(ix, iy) * (1 - tx) + l(ix + 1, iy) * tx;
        double bot = l(ix, iy + 1) * (1 - tx) + l(ix + 1, iy + 1) * tx;
        return top * (1 - ty) + bot * ty;
    }
    double speck(int x, int y) const {
        return lattice(seed + 99, x, y);  // per-pixel grain
    }
};

using Draw = std::function<void(Pen&)>;

void ground(Pen& p, glm::dvec3 c, double var, int cell) {
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            double n = 0.6 * p.grain(x, y, cell) + 0.25 * p.grain(x, y, cell / 4 + 1) +
                       0.15 * p.speck(x, y);
            double k = 1.0 + var * n;
            p.set(x, y, c.r * k, c.g * k, c.b * k);
        }
}

// Windows laid out as in the facades: 2 bays by 2 floors per repeat (8 m x 7 m).
bool window_at(int x, int y, int w, int h, int style, int& bay, int& floor) {
    double u = double(x) / w * 2.0, v = double(y) / h * 2.0;
    bay = int(u);
    floor = int(v);
    double fu = u - bay, fv = v - floor;
    double mx = style % 2 ? 0.12 : 0.2, top = style >= 4 ? 0.15 : 0.25;
    return fu > mx && fu < 1 - mx && fv > top && fv < 0.8;
}

void facade(Pen& p, int k) {
    static const glm::dvec3 WALLS[FACADE_KINDS] = {{0.72, 0.68, 0.6},  {0.55, 0.33, 0.26},
                                                   {0.82, 0.8, 0.76},  {0.4, 0.42, 0.46},
                                                   {0.78, 0.62, 0.45}, {0.3, 0.36, 0.42}};
    glm::dvec3 wall = WALLS[k];
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            int bay, fl;
            double n = 1.0 + 0.08 * p.grain(x, y, 16) + 0.04 * p.speck(x, y);
            bool win = window_at(x, y, p.w(), p.h(), k, bay, fl);
            if (win) {
                double g = 0.25 + 0.1 * ((y % (p.h() / 2)) / double(p.h() / 2));
                p.set(x, y, g * 0.7, g * 0.85, g * 1.1);
            } else {
                // A ledge under each floor's windows.
                double v = double(y) / p.h() * 2.0;
                double fv = v - int(v);
                double ledge = (fv > 0.8 && fv < 0.86) ? 0.8 : 1.0;
                p.set(x, y, wall.r * n * ledge, wall.g * n * ledge, wall.b * n * ledge);
            }
        }
}

void glow(Pen& p, int k) {
    Rng rng(p.seed + uint64_t(k) * 13);
    bool lit[2][2];
    glm::dvec3 col[2][2];
    for (auto& row : lit)
        for (bool& l : row)
            l = rng.chance(0.55);
    for (auto& row : col)
        for (auto& c : row)
            c = rng.chance(0.7) ? glm::dvec3(1.0, 0.82, 0.5) : glm::dvec3(0.75, 0.9, 1.0);
    lit[0][0] = true;
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            int bay, fl;
            bool win = window_at(x, y, p.w(), p.h(), 2 * k, bay, fl);
            if (win && lit[bay][fl])
                p.set(x, y, col[bay][fl].r, col[bay][fl].g, col[bay][fl].b, 1.0);
            else
                p.set(x, y, 0, 0, 0, 0);
        }
}

void house(Pen& p, int k) {
    static const glm::dvec3 WALLS[HOUSE_KINDS] = {
        {0.93, 0.87, 0.72}, {0.72, 0.83, 0.86}, {0.9, 0.72, 0.62}, {0.85, 0.85, 0.8}};
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            double n = 1.0 + 0.06 * p.grain(x, y, 8);
            double u = double(x) / p.w(), v = double(y) / p.h();
            glm::dvec3 c = WALLS[k] * n;
            bool win = u > 0.12 && u < 0.42 && v > 0.3 && v < 0.62;
            bool door = u > 0.62 && u < 0.82 && v > 0.35;
            if (win) c = {0.2, 0.26, 0.34};
            if (door) c = glm::dvec3(0.4, 0.26, 0.16) * n;
            p.set(x, y, c.r, c.g, c.b);
        }
}

void road(Pen& p, bool highway) {
    ground(p, {0.2, 0.2, 0.21}, 0.25, 32);
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            double u = double(x) / p.w(), v = double(y) / p.h();
            bool edge = (u > 0.04 && u < 0.06) || (u > 0.94 && u < 0.96);
            bool centre = std::abs(u - 0.5) < 0.012 && (highway || v < 0.5);
            bool lanes =
                highway && (std::abs(u - 0.27) < 0.008 || std::abs(u - 0.73) < 0.008) && v < 0.4;
            if (edge || lanes) p.set(x, y, 0.9, 0.9, 0.88);
            if (centre) p.set(x, y, 0.95, 0.78, 0.2);
        }
}

void tiles_pattern(Pen& p, glm::dvec3 c, int cell, double joint) {
    ground(p, c, 0.12, 16);
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x)
            if (x % cell < 2 || y % cell < 2) {
                uint8_t* q = p.img.at(x, y);
                for (int k = 0; k < 3; ++k)
                    q[k] = uint8_t(q[k] * joint);
            }
}

void foliage(Pen& p, int k) {
    Rng rng(p.seed + 500 + uint64_t(k));
    p.img.pixels.assign(p.img.pixels.size(), 0);
    glm::dvec3 base = k ? glm::dvec3(0.22, 0.42, 0.16) : glm::dvec3(0.16, 0.33, 0.12);
    for (int i = 0; i < 520; ++i) {
        double cx = rng.range(0, p.w()), cy = rng.range(0, p.h() * 0.95);
        double dx = cx - p.w() / 2.0, dy = cy - p.h() / 2.0;
        if (dx * dx + dy * dy > (p.w() * 0.47) * (p.w() * 0.47)) continue;
        double r = rng.range(3, 9), shade = rng.range(0.7, 1.3);
        for (int y = int(cy - r); y <= int(cy + r); ++y)
            for (int x = int(cx - r); x <= int(cx + r); ++x) {
                if (x < 0 || y < 0 || x >= p.w() || y >= p.h()) continue;
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
                p.set(x, y, base.r * shade, base.g * shade, base.b * shade, 1.0);
            }
    }
}

struct TexDef {
    std::string name;
    int size;
    int mode;
    double emit;
    int lod_mode;  // -1: no third value
    Draw draw;
};

std::vector<TexDef> texture_table() {
    std::vector<TexDef> t;
    auto add = [&](std::string n, int size, int mode, double emit, int lod, Draw d) {
        t.push_back({std::move(n), size, mode, emit, lod, std::move(d)});
    };
    add("asphalt", S, 0, 0, -1, [](Pen& p) { ground(p, {0.22, 0.22, 0.23}, 0.25, 32); });
    add("road", S, 0, 0, -1, [](Pen& p) { road(p, false); });
    add("highway", S, 0, 0, -1, [](Pen& p) { road(p, true); });
    add("sidewalk", S, 0, 0, -1, [](Pen& p) { tiles_pattern(p, {0.66, 0.65, 0.62}, 64, 0.75); });
    add("plaza", S, 0, 0, -1, [](Pen& p) { tiles_pattern(p, {0.78, 0.72, 0.62}, 32, 0.8); });
    add("grass", S, 0, 0, -1, [](Pen& p) { ground(p, {0.3, 0.46, 0.2}, 0.3, 32); });
    add("field", S, 0, 0, -1, [](Pen& p) {
        ground(p, {0.55, 0.48, 0.26}, 0.2, 32);
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x)
                if ((x / 8) % 2) p.set(x, y, 0.42, 0.5, 0.22);
    });
    add("sand", S, 0, 0, -1, [](Pen& p) { ground(p, {0.86, 0.78, 0.58}, 0.15, 16); });
    add("rock", S, 0, 0, -1, [](Pen& p) { ground(p, {0.5, 0.48, 0.45}, 0.35, 16); });
    add("urban", S, 0, 0, -1, [](Pen& p) { ground(p, {0.5, 0.5, 0.44}, 0.25, 16); });
    add("roof", S, 0, 0, -1, [](Pen& p) { ground(p, {0.36, 0.36, 0.37}, 0.3, 8); });
    add("concrete", S, 0, 0, -1, [](Pen& p) { tiles_pattern(p, {0.7, 0.7, 0.68}, 128, 0.85); });
    add("metal", S, 0, 0, -1, [](Pen& p) { ground(p, {0.3, 0.32, 0.34}, 0.1, 64); });
    add("bark", S, 0, 0, -1, [](Pen& p) { ground(p, {0.33, 0.24, 0.16}, 0.35, 4); });
    add("tiles_roof", S, 0, 0, -1, [](Pen& p) { tiles_pattern(p, {0.62, 0.26, 0.17}, 32, 0.7); });
    add("runway", S, 0, 0, -1, [](Pen& p) {
        ground(p, {0.3, 0.3, 0.31}, 0.2, 32);
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                double u = double(x) / p.w(), v = double(y) / p.h();
                if ((std::abs(u - 0.5) < 0.01 && v < 0.5) || u < 0.02 || u > 0.98)
                    p.set(x, y, 0.92, 0.92, 0.9);
            }
    });
    add("stadium", S, 0, 0, -1, [](Pen& p) {
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                bool row = (y / 8) % 2;
                double n = 1.0 + 0.1 * p.speck(x, y);
                if (row)
                    p.set(x, y, 0.1 * n, 0.35 * n, 0.7 * n);
                else
                    p.set(x, y, 0.85 * n, 0.85 * n, 0.88 * n);
            }
    });
    add("pitch", S, 0, 0, -1, [](Pen& p) {
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                bool stripe = (x / 32) % 2;
                bool line =
                    x < 3 || y < 3 || x > p.w() - 4 || y > p.h() - 4 || std::abs(x - p.w() / 2) < 2;
                if (line)
                    p.set(x, y, 0.95, 0.95, 0.95);
                else
                    p.set(x, y, stripe ? 0.2 : 0.25, stripe ? 0.55 : 0.62, 0.2);
            }
    });
    for (int k = 0; k < FACADE_KINDS; ++k)
        add(facade_tex(k), S, 0, 0, -1, [k](Pen& p) { facade(p, k); });
    for (int k = 0; k < GLOW_KINDS; ++k)
        add(glow_tex(k), S, 1, 1.1, 1, [k](Pen& p) { glow(p, k); });
    for (int k = 0; k < HOUSE_KINDS; ++k)
        add(house_tex(k), S, 0, 0, -1, [k](Pen& p) { house(p, k); });
    add("glass", S, 2, 0, -1, [](Pen& p) {
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                bool frame = x % 64 < 3 || y % 64 < 3;
                double n = 0.05 * p.grain(x, y, 64);
                if (frame)
                    p.set(x, y, 0.25, 0.27, 0.3, 1.0);
                else
                    p.set(x, y, 0.35 + n, 0.55 + n, 0.68 + n, 0.45);
            }
    });
    add("water", S, 3, 0, -1, [](Pen& p) {
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                double n = 0.06 * p.grain(x, y, 32);
                p.set(x, y, 0.12 + n, 0.38 + n, 0.5 + n, 0.7);
            }
    });
    add("foliage_0", S, 1, 0, 1, [](Pen& p) { foliage(p, 0); });
    add("foliage_1", S, 1, 0, 1, [](Pen& p) { foliage(p, 1); });
    add("lamp_glow", 32, 0, 2.0, -1, [](Pen& p) { ground(p, {1.0, 0.9, 0.7}, 0.02, 8); });
    add("neon", 64, 0, 1.6, -1, [](Pen& p) {
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                bool on = (x / 8 + y / 16) % 3 != 0;
                p.set(x, y, on ? 1.0 : 0.3, on ? 0.25 : 0.1, on ? 0.6 : 0.2);
            }
    });
    add("runway_light", 32, 0, 1.5, -1, [](Pen& p) { ground(p, {1.0, 0.95, 0.8}, 0.02, 8); });
    add("lod_ground", L, 0, 0, -1, [](Pen& p) { ground(p, {0.85, 0.85, 0.85}, 0.12, 16); });
    add("lod_city", L, 0, 0, -1, [](Pen& p) {
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                int bay, fl;
                if (window_at(x, y, p.w(), p.h(), 0, bay, fl))
                    p.set(x, y, 0.32, 0.36, 0.42);
                else
                    p.set(x, y, 0.85, 0.84, 0.8);
            }
    });
    add("lod_road", L, 0, 0, -1, [](Pen& p) { ground(p, {0.25, 0.25, 0.26}, 0.1, 16); });
    return t;
}

}  // namespace

std::string facade_tex(int k) {
    return fmt::format("facade_{}", k);
}
std::string glow_tex(int k) {
    return fmt::format("winglow_{}", k);
}
std::string house_tex(int k) {
    return fmt::format("house_{}", k);
}

bool write_textures(WorldOut& out, uint64_t seed, int threads) {
    std::vector<TexDef> table = texture_table();
    std::vector<std::string> png(table.size());
    std::vector<std::thread> pool;
    threads = std::max(1, threads);
    for (int w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
            for (size_t i = size_t(w); i < table.size(); i += size_t(threads)) {
                const uint8_t black[4] = {0, 0, 0, 255};
                Pen p{make_image(table[i].size, table[i].size, 4, black),
                      mix64(seed ^ hash_str(table[i].name))};
                table[i].draw(p);
                png[i] = encode_png(p.img);
            }
        });
    for (auto& t : pool)
        t.join();
    bool ok = true;
    Json mats = Json::object();
    for (size_t i = 0; i < table.size(); ++i) {
        ok = out.write_file("textures/" + table[i].name + ".png", png[i]) && ok;
        Json m = Json::array({table[i].mode, table[i].emit});
        if (table[i].lod_mode >= 0) m.push_back(table[i].lod_mode);
        mats[table[i].name] = std::move(m);
    }
    return out.write_file("world/materials.json", json_dump(mats, 1)) && ok;
}

}  // namespace vel::citygen
