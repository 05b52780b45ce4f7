// velmora-cityview: renders a still picture of an asset tree on the CPU (no GPU needed), for
// checking a generated city by eye: velmora-cityview --root DIR --out view.png --eye x,y,z
// --look x,y,z [--night] [--size WxH] [--fov DEG]. Detailed models within 500 m of the eye,
// the tiles' LOD models beyond; alpha-cut and blended materials as materials.json says, window
// and lamp emission and street-lamp light at night.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stb_image.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/flags.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/os/files.h"
#include "game/world/asset_layout.h"
#include "game/world/model_format.h"
#include "tools/citygen/png.h"

using namespace vel;

namespace {

// A decoded texture with its material settings. Mode 1 is cut out by alpha, modes 2 and 3 are
// drawn in the blended pass, and other modes are opaque. A width of 0 marks a texture without
// pixels, which at() draws as plain grey.
struct Tex {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGBA
    int mode = 0;
    float emit = 0;
    // Nearest-texel lookup that repeats the texture in both directions. The % operator keeps the
    // sign in C++, so negative results are shifted up: with w = 4, uv.x = -0.25 gives -1, then
    // texel 3.
    glm::vec4 at(glm::vec2 uv) const {
        if (w == 0) return {0.55f, 0.55f, 0.55f, 1};
        int x = int(std::floor(uv.x * w)) % w, y = int(std::floor(uv.y * h)) % h;
        if (x < 0) x += w;
        if (y < 0) y += h;
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
    }
};

// Loads textures and models on first use and keeps them for the whole run. A failed load is kept
// too, so a missing file is looked for once. std::map does not move its entries on insertion, so
// references and pointers handed out stay valid while more are loaded.
struct Scene {
    std::string root;
    Json materials;
    std::map<std::string, std::unique_ptr<Tex>> tex;
    std::map<std::string, std::optional<world::ModelData>> models;
    std::vector<glm::vec3> lamps;

    const Tex& texture(const std::string& name) {
        auto& t = tex[name];
        if (t) return *t;
        t = std::make_unique<Tex>();
        const Json& m = json_at(materials, name);
        // The row starts with the mode and the emission strength. It is applied before the image
        // is read, so it holds even when the image is missing; without a row the texture is opaque
        // and does not glow.
        if (m.is_array() && m.size() >= 2) t->mode = m[0].get<int>(), t->emit = m[1].get<float>();
        if (auto bytes = os::read_file(root + "/" + layout::texture(name))) {
            int n = 0;
            uint8_t* d = stbi_load_from_memory(reinterpret_cast<const uint8_t*>(bytes->data()),
                                               int(bytes->size()), &t->w, &t->h, &n, 4);
            if (d)
                t->px.assign(d, d + size_t(t->w) * t->h * 4);
            else
                t->w = t->h = 0;
            stbi_image_free(d);
        }
        return *t;
    }
    // Null when the file is missing or does not parse. The draw list in main keeps these pointers,
    // so entries must not be removed from the map before drawing ends.
    const world::ModelData* model(const std::string& name) {
        auto it = models.find(name);
        if (it == models.end()) {
            auto bytes = os::read_file(root + "/" + layout::model(name));
            it = models.emplace(name, bytes ? world::read_model(*bytes) : std::nullopt).first;
        }
        return it->second ? &*it->second : nullptr;
    }
};

// Row-major picture with row 0 at the top. Depth holds z after the perspective divide, where
// smaller is nearer; main fills it with 2, beyond the far plane's 1, so the first surface at a
// pixel passes the test.
struct Frame {
    int w, h;
    std::vector<glm::vec3> color;
    std::vector<float> depth;
};

struct Camera {
    glm::mat4 view, proj;
    glm::vec3 eye;
};

struct Light {
    glm::vec3 sun{0.4f, 0.8f, 0.3f}, sun_col{1.0f, 0.96f, 0.9f}, amb{0.45f, 0.5f, 0.58f};
    bool night = false;
};

struct V {
    glm::vec4 clip;
    glm::vec3 world, normal;
    glm::vec2 uv;
    glm::vec3 col;
};

glm::vec3 fog(glm::vec3 c, float dist, const Light& l) {
    glm::vec3 fc = l.night ? glm::vec3(0.03f, 0.04f, 0.08f) : glm::vec3(0.7f, 0.8f, 0.92f);
    float f = 1.0f - std::exp(-dist / 2600.0f);
    return glm::mix(c, fc, f);
}

// Returns the lit, fogged colour before tone mapping, so values may exceed 1. When discard comes
// back true the caller must write neither colour nor depth.
glm::vec3 shade(Scene& s, const Tex& t, const V& v, const Light& l, const Camera& cam, float& alpha,
                bool& discard) {
    glm::vec4 tc = t.at(v.uv);
    alpha = tc.a;
    discard = (t.mode == 1 && tc.a < 0.5f) || (t.mode == 0 && false);
    glm::vec3 base = glm::vec3(tc) * v.col;
    glm::vec3 n = glm::normalize(v.normal);
    float diff = std::max(0.0f, glm::dot(n, glm::normalize(l.sun)));
    glm::vec3 lit = base * (l.amb + l.sun_col * diff);
    if (l.night) {
        // Each lamp reaches 24 m with a squared falloff: at 12 m the linear part is 0.5, squared
        // 0.25, times 1.4 gives a factor of 0.35. The floor of 0.2 leaves some light on surfaces
        // turned away from the lamp.
        for (const auto& p : s.lamps) {
            glm::vec3 d = p - v.world;
            float d2 = glm::dot(d, d);
            if (d2 > 24.0f * 24.0f) continue;
            float att = 1.0f - std::sqrt(d2) / 24.0f;
            lit += base * glm::vec3(1.0f, 0.8f, 0.55f) * att * att * 1.4f *
                   std::max(0.2f, glm::dot(n, glm::normalize(d)));
        }
        if (t.emit > 0) lit += glm::vec3(tc) * t.emit * (t.mode == 1 ? 1.0f : 0.8f);
    } else if (t.emit > 0 && t.mode != 1) {
        lit += glm::vec3(tc) * 0.15f;
    }
    if (t.mode == 1 && t.emit > 0 && !l.night) {
        // Lit windows by day are just dark glass.
        lit = glm::vec3(0.2f, 0.24f, 0.3f) * (l.amb + l.sun_col * diff);
    }
    return fog(lit, glm::length(v.world - cam.eye), l);
}

V lerp(const V& a, const V& b, float t) {
    return {a.clip + (b.clip - a.clip) * t, a.world + (b.world - a.world) * t,
            a.normal + (b.normal - a.normal) * t, a.uv + (b.uv - a.uv) * t,
            a.col + (b.col - a.col) * t};
}

// With a perspective projection w is the distance in front of the eye, so this is the 0.5 m near
// plane given to glm::perspective in main; change both together. It also keeps the later divisions
// by w away from zero and negative values.
constexpr float NEAR_W = 0.5f;

void raster_clipped(Frame& f, Scene& s, const Tex& t, V a, V b, V c, const Light& l,
                    const Camera& cam, bool blend);

// Clips a triangle against the near plane (w = NEAR_W) and rasterises what is left.
void raster(Frame& f, Scene& s, const Tex& t, V a, V b, V c, const Light& l, const Camera& cam,
            bool blend) {
    if (a.clip.w >= NEAR_W && b.clip.w >= NEAR_W && c.clip.w >= NEAR_W)
        return raster_clipped(f, s, t, a, b, c, l, cam, blend);
    V in[3] = {a, b, c};
    std::vector<V> poly;
    // Walks the three edges, keeping inside vertices and adding a point where an edge crosses the
    // plane. One vertex inside leaves a triangle, two leave a quad, none leaves nothing to draw.
    for (int i = 0; i < 3; ++i) {
        const V& p = in[i];
        const V& q = in[(i + 1) % 3];
        bool pin = p.clip.w >= NEAR_W, qin = q.clip.w >= NEAR_W;
        if (pin) poly.push_back(p);
        // From w = 2 to w = -1 the factor is -1.5 / -3 = 0.5, which lands on w = 0.5. The ends lie
        // on different sides here, so the divisor is not zero.
        if (pin != qin) poly.push_back(lerp(p, q, (NEAR_W - p.clip.w) / (q.clip.w - p.clip.w)));
    }
    for (size_t i = 1; i + 1 < poly.size(); ++i)
        raster_clipped(f, s, t, poly[0], poly[i], poly[i + 1], l, cam, blend);
}

// Needs a positive w at all three corners, which raster arranges. Triangles are not clipped at the
// picture's sides; the pixel box below is cut to the picture instead.
void raster_clipped(Frame& f, Scene& s, const Tex& t, V a, V b, V c, const Light& l,
                    const Camera& cam, bool blend) {
    glm::vec3 pa = glm::vec3(a.clip) / a.clip.w, pb = glm::vec3(b.clip) / b.clip.w,
              pc = glm::vec3(c.clip) / c.clip.w;
    auto sx = [&](glm::vec3 p) {
        return glm::vec2((p.x * 0.5f + 0.5f) * f.w, (0.5f - p.y * 0.5f) * f.h);
    };
    glm::vec2 A = sx(pa), B = sx(pb), C = sx(pc);
    // Twice the signed area. Both windings are drawn, since dividing the edge functions by this
    // value makes inside weights positive either way; slivers are dropped before that division.
    float area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    if (std::abs(area) < 1e-6f) return;
    int x0 = std::max(0, int(std::floor(std::min({A.x, B.x, C.x})))),
        x1 = std::min(f.w - 1, int(std::ceil(std::max({A.x, B.x, C.x}))));
    int y0 = std::max(0, int(std::floor(std::min({A.y, B.y, C.y})))),
        y1 = std::min(f.h - 1, int(std::ceil(std::max({A.y, B.y, C.y}))));
    if (x0 > x1 || y0 > y1) return;
    float ia = 1 / a.clip.w, ib = 1 / b.clip.w, ic = 1 / c.clip.w;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            glm::vec2 P(x + 0.5f, y + 0.5f);
            float w0 = ((B.x - P.x) * (C.y - P.y) - (B.y - P.y) * (C.x - P.x)) / area;
            float w1 = ((C.x - P.x) * (A.y - P.y) - (C.y - P.y) * (A.x - P.x)) / area;
            float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            float z = w0 * pa.z + w1 * pb.z + w2 * pc.z;
            size_t k = size_t(y) * f.w + x;
            if (z >= f.depth[k] || z < -1) continue;
            // Perspective-correct weights for the attributes; z above is already linear on screen
            // and needs none. Halfway between corners with w = 1 and w = 3, the shares 0.5 and
            // 0.167 become 0.75 and 0.25, so the nearer corner counts for more.
            float q0 = w0 * ia, q1 = w1 * ib, q2 = w2 * ic, qs = q0 + q1 + q2;
            q0 /= qs, q1 /= qs, q2 /= qs;
            V v;
            v.world = a.world * q0 + b.world * q1 + c.world * q2;
            v.normal = a.normal * q0 + b.normal * q1 + c.normal * q2;
            v.uv = a.uv * q0 + b.uv * q1 + c.uv * q2;
            v.col = a.col * q0 + b.col * q1 + c.col * q2;
            float alpha;
            bool discard;
            glm::vec3 col = shade(s, t, v, l, cam, alpha, discard);
            if (discard) continue;
            if (blend) {
                // Mode 3 has a fixed opacity. Otherwise alpha is raised and bounded: 0.5 becomes
                // 0.6, and 0.1 becomes the minimum 0.25. Depth is not written, so a blended
                // surface never hides one drawn after it.
                float al = t.mode == 3 ? 0.75f : std::clamp(alpha * 1.2f, 0.25f, 1.0f);
                f.color[k] = glm::mix(f.color[k], col, al);
            } else {
                f.color[k] = col;
                f.depth[k] = z;
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, out = "view.png";
    glm::vec3 eye{178, 60, 1100}, look{178, 30, 982};
    int W = 960, H = 540;
    float fov = 60;
    Light light;
    // Builds a parser for one flag: an empty string means accepted, other text is the error. dst
    // is written only once all three numbers are good. The last part runs to the end, so 1,2,3,4
    // fails on the 3,4 that strtof cannot finish.
    auto vec3 = [](glm::vec3* dst) {
        return [dst](const std::string& v) -> std::string {
            float p[3];
            size_t at = 0;
            for (int k = 0; k < 3; ++k) {
                size_t comma = k < 2 ? v.find(',', at) : v.size();
                if (comma == std::string::npos) return "'" + v + "' is not x,y,z";
                std::string part = v.substr(at, comma - at);
                char* end = nullptr;
                p[k] = std::strtof(part.c_str(), &end);
                if (part.empty() || *end || !std::isfinite(p[k])) return "'" + v + "' is not x,y,z";
                at = comma + 1;
            }
            *dst = {p[0], p[1], p[2]};
            return {};
        };
    };
    double fov_deg = fov;
    Flags flags("velmora-cityview", "draws a still picture of an asset tree on the CPU");
    flags.text("--root", &root, "DIR", "asset tree to draw").required();
    flags.text("--out", &out, "PNG", "picture to write (default view.png)");
    flags.custom("--eye", "x,y,z", "camera position, world metres", vec3(&eye));
    flags.custom("--look", "x,y,z", "point the camera looks at", vec3(&look));
    flags.custom("--size", "WxH", "picture size, 1 to 8192 each (default 960x540)",
                 [&](const std::string& v) -> std::string {
                     int w = 0, h = 0;
                     char tail = 0;
                     // The extra %c catches trailing characters: 960x540p fills three fields, and
                     // only exactly two are accepted.
                     if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 ||
                         w > 8192 || h > 8192)
                         return "'" + v + "' is not WxH with each from 1 to 8192";
                     W = w, H = h;
                     return {};
                 });
    flags.number("--fov", &fov_deg, "DEG", "vertical field of view (default 60)", 10, 150);
    flags.toggle("--night", &light.night, "night light: dark sky, lit windows and street lamps");
    if (auto rc = flags.parse(argc, argv)) return *rc;
    fov = float(fov_deg);
    if (light.night)
        light = {{-0.3f, 0.5f, -0.2f}, {0.12f, 0.14f, 0.22f}, {0.05f, 0.06f, 0.1f}, true};
    Scene s;
    s.root = root;
    auto wtext = os::read_file(root + "/" + layout::WORLD);
    auto mtext = os::read_file(root + "/" + layout::MATERIAL_TABLE);
    auto ltext = os::read_file(root + "/" + layout::LIGHT_TABLE);
    if (!wtext) {
        warnf("velmora-cityview: no {} under {}", layout::WORLD, root);
        return 1;
    }
    Json world = parse_json(*wtext);
    s.materials = mtext ? parse_json(*mtext) : Json::object();
    Json lights = ltext ? parse_json(*ltext) : Json::object();
    Camera cam{glm::lookAt(eye, look, glm::vec3(0, 1, 0)),
               glm::perspective(glm::radians(fov), float(W) / H, 0.5f, 6000.0f), eye};
    glm::mat4 vp = cam.proj * cam.view;
    Frame f{W, H, std::vector<glm::vec3>(size_t(W) * H), std::vector<float>(size_t(W) * H, 2.0f)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float t = float(y) / H;
            f.color[size_t(y) * W + x] =
                light.night
                    ? glm::mix(glm::vec3(0.01f, 0.02f, 0.06f), glm::vec3(0.05f, 0.06f, 0.12f), t)
                    : glm::mix(glm::vec3(0.35f, 0.55f, 0.85f), glm::vec3(0.75f, 0.84f, 0.95f), t);
        }
    struct Draw {
        const world::ModelData* m;
        glm::mat4 xf;
    };
    std::vector<Draw> draws;
    for (auto& key : json_at(world, "tiles")) {
        auto t = os::read_file(root + "/" + layout::tile(key.get<std::string>()));
        if (!t) continue;
        Json tile = parse_json(*t);
        for (auto& row : json_at(tile, "instances")) {
            if (!row.is_array() || row.size() < 8) continue;
            std::string name = row[0].get<std::string>();
            glm::vec3 p(row[1].get<float>(), row[2].get<float>(), row[3].get<float>());
            glm::quat q(row[7].get<float>(), row[4].get<float>(), row[5].get<float>(),
                        row[6].get<float>());
            float d = glm::length(glm::vec2(p.x - eye.x, p.z - eye.z));
            bool lod = name.rfind("lod", 0) == 0;
            bool tile_model = name.rfind("terrain_", 0) == 0 || name.rfind("road_", 0) == 0 ||
                              name.rfind("lod_", 0) == 0;
            float reach = tile_model ? 420.0f : 500.0f;
            // Detail is drawn below the reach and LOD from it on, so at one distance they neither
            // overlap nor leave a gap. At 450 m a terrain_ model is already dropped and a lod_
            // model drawn, while an ordinary model stays until 500 m.
            if (lod ? d < reach : d >= reach) continue;
            if (d > 5000) continue;
            // The tables store rotations rounded to three decimals, so the quaternion is
            // normalised first; otherwise the matrix would slightly distort the model.
            glm::mat4 xf = glm::translate(glm::mat4(1), p) * glm::mat4_cast(glm::normalize(q));
            // Lamps come only from instances that passed the distance tests, and only lights whose
            // eighth value is below 0.5 count. Positions are moved from model to world space, as
            // shade expects.
            if (const Json& ls = json_at(lights, name); ls.is_array() && light.night)
                for (auto& l : ls)
                    if (l.size() >= 8 && l[7].get<float>() < 0.5f)
                        s.lamps.push_back(
                            glm::vec3(xf * glm::vec4(l[0].get<float>(), l[1].get<float>(),
                                                     l[2].get<float>(), 1)));
            if (const world::ModelData* m = s.model(name)) draws.push_back({m, xf});
        }
    }
    // Opaque and cut-out surfaces go first to fill the depth buffer; blended ones follow and are
    // tested against it, so that they mix with the opaque picture behind them.
    for (int pass = 0; pass < 2; ++pass)
        for (const Draw& d : draws)
            for (const auto& surf : d.m->surfaces) {
                const Tex& t = s.texture(surf.texture);
                bool blend = t.mode == 2 || t.mode == 3;
                if (blend != (pass == 1)) continue;
                std::vector<V> vs(surf.positions.size());
                for (size_t i = 0; i < vs.size(); ++i) {
                    glm::vec4 w = d.xf * glm::vec4(surf.positions[i], 1);
                    vs[i] = {vp * w, glm::vec3(w), glm::mat3(d.xf) * surf.normals[i], surf.uvs[i],
                             glm::vec3(surf.colors[i][0], surf.colors[i][1], surf.colors[i][2]) /
                                 255.0f};
                }
                for (size_t i = 0; i + 2 < surf.indices.size(); i += 3)
                    raster(f, s, t, vs[surf.indices[i]], vs[surf.indices[i + 1]],
                           vs[surf.indices[i + 2]], light, cam, blend);
            }
    Image img;
    img.width = W;
    img.height = H;
    img.channels = 3;
    img.pixels.resize(size_t(W) * H * 3);
    for (size_t k = 0; k < f.color.size(); ++k) {
        // Maps 0.2 to 0.4 and 1.0 to 1.0, lifting dark tones; brighter values are clamped to white
        // below.
        glm::vec3 c = f.color[k] / (f.color[k] + glm::vec3(0.6f)) * 1.6f;  // gentle tone map
        for (int ch = 0; ch < 3; ++ch)
            img.pixels[k * 3 + ch] = uint8_t(std::clamp(c[ch], 0.0f, 1.0f) * 255);
    }
    if (!os::write_file(out, citygen::encode_png(img))) {
        warnf("velmora-cityview: cannot write {}", out);
        return 1;
    }
    logf("[view]", "{} instances drawn into {}", draws.size(), out);
    return 0;
}
