// Contact sheet: every generated picture as a thumbnail on a checkerboard, and four shaded views
// of the car read back from its written model files, to judge the art by eye.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/os/files.h"
#include "game/world/model_format.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/artgen.h"
#include "tools/artgen/catalog.h"
#include "tools/artgen/image_io.h"

namespace vel::art {

namespace {

// Draws one PNG in three bands from top to bottom: small images in a grid, shaded car views, then
// large pictures two to a row. Files are decoded and shrunk first, because the sheet's height
// depends on how many there are and how tall the large ones come out; only then is the background
// laid and the content blitted over it. The car's model files become one flat triangle list, which
// a software renderer draws once per view. Inputs that cannot be read are left out instead of
// stopping the sheet.
constexpr int CELL = 136, THUMB = 128, COLS = 10;

struct Rgb {
    float r, g, b;
};

// Matches the surface's texture string exactly; a role not listed here falls through to light
// grey, so it still shows up in the views.
Rgb role_color(const std::string& role) {
    if (role == "paint1") return {0.62f, 0.05f, 0.06f};
    if (role == "paint2") return {0.43f, 0.035f, 0.04f};
    if (role == "glass") return {0.16f, 0.2f, 0.25f};
    if (role == "chrome") return {0.78f, 0.8f, 0.84f};
    if (role == "black") return {0.05f, 0.05f, 0.055f};
    if (role == "tyre") return {0.08f, 0.08f, 0.085f};
    if (role == "rim") return {0.72f, 0.73f, 0.76f};
    if (role == "hlight") return {1.0f, 0.97f, 0.85f};
    if (role == "tlight") return {0.8f, 0.05f, 0.04f};
    return {0.8f, 0.8f, 0.8f};
}

// Corners and normal are in car space, after the part has been placed, and one normal serves the
// whole face, which gives flat shading.
struct Tri {
    glm::vec3 p[3];
    glm::vec3 n;
    Rgb c;
};

// Returns an empty list when neither model can be read, and the caller then drops the car band.
std::vector<Tri> load_car(const std::string& res) {
    std::vector<Tri> tris;
    const std::string dir = res + "/" + std::string(CAR_DIR);
    const std::optional<std::string> layout_text = os::read_file(dir + "gol.json", 1u << 20);
    const Json layout = layout_text ? parse_json(*layout_text) : Json();
    auto add = [&](const world::ModelData& m, const glm::mat4& xf) {
        for (const world::ModelSurface& s : m.surfaces)
            for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
                Tri t;
                for (int k = 0; k < 3; ++k)
                    t.p[k] = glm::vec3(xf * glm::vec4(s.positions[s.indices[i + k]], 1));
                // The tiny offset keeps a zero-area triangle from normalising a zero vector, which
                // would give NaN.
                t.n =
                    glm::normalize(glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]) + glm::vec3(1e-9f));
                t.c = role_color(s.texture);
                tris.push_back(t);
            }
    };
    // A missing file gives nullopt, so the body or the wheels can be absent without affecting the
    // other.
    auto read = [&](const std::string& name) -> std::optional<world::ModelData> {
        const std::optional<std::string> b = os::read_file(dir + name + ".ktm", 64u << 20);
        return b ? world::read_model(*b) : std::nullopt;
    };
    if (auto body = read("body")) add(*body, glm::mat4(1));
    if (auto wheel = read("wheel"))
        for (const char* d :
             {"wheel_lf_dummy", "wheel_rf_dummy", "wheel_lb_dummy", "wheel_rb_dummy"}) {
            const Json& v = json_at(json_at(layout, "dummies"), d);
            // A wheel whose position is not a three-element array is skipped, while the others are
            // still placed.
            if (!v.is_array() || v.size() != 3) continue;
            glm::mat4 xf = glm::translate(
                glm::mat4(1), glm::vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>()));
            // Only the two left names contain "_l". The rotation is multiplied on the right of the
            // translation, so the wheel makes its half turn about its own origin before it is
            // moved into place.
            if (std::string(d).find("_l") != std::string::npos)
                xf = glm::rotate(xf, 3.14159265f, glm::vec3(0, 1, 0));
            add(*wheel, xf);
        }
    return tris;
}

// Orthographic z-buffered view of the car, yaw and pitch in radians.
Image car_view(const std::vector<Tri>& tris, int w, int h, float yaw, float pitch) {
    Image img;
    img.width = w;
    img.height = h;
    img.channels = 4;
    // Zero alpha leaves uncovered pixels transparent, so the checkerboard shows through around the
    // car.
    img.pixels.assign(size_t(w) * h * 4, 0);
    std::vector<float> depth(size_t(w) * h, std::numeric_limits<float>::max());
    const glm::mat4 view = glm::rotate(glm::mat4(1), pitch, glm::vec3(1, 0, 0)) *
                           glm::rotate(glm::mat4(1), yaw, glm::vec3(0, 1, 0));
    // Pixels per model unit, taken from the shorter side: a 680 by 340 view gives 85.
    const float scale = std::min(w, h) * 0.25f;
    // Compared with normals that are never turned by the view matrix, so the light is fixed to the
    // car and a face has the same shade in all views.
    const glm::vec3 light = glm::normalize(glm::vec3(-0.4f, 0.8f, -0.45f));
    for (const Tri& t : tris) {
        glm::vec3 s[3];
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 v = glm::vec3(view * glm::vec4(t.p[k], 1));
            // Screen y grows downwards, hence the minus. Depth is the negated view z, so a smaller
            // value is nearer to the viewer.
            s[k] = {w * 0.5f + v.x * scale, h * 0.55f - v.y * scale, -v.z};
        }
        const float diffuse = std::max(0.0f, glm::dot(t.n, light));
        const float shade = 0.32f + 0.68f * diffuse;
        const float area =
            (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
        // Edge-on triangles cover no pixels, and area is the divisor for the weights below.
        if (std::fabs(area) < 1e-6f) continue;
        // The bounding box is clipped to the image, so a triangle wholly outside gives an empty
        // loop.
        const int x0 = std::max(0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
        const int x1 = std::min(w - 1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
        const int y0 = std::max(0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
        const int y1 = std::min(h - 1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                // Barycentric weights at the pixel centre. Dividing by the signed area makes them
                // positive inside for either winding, so faces turned away are drawn too and only
                // depth hides them.
                const float b0 =
                    ((s[1].x - px) * (s[2].y - py) - (s[2].x - px) * (s[1].y - py)) / area;
                const float b1 =
                    ((s[2].x - px) * (s[0].y - py) - (s[0].x - px) * (s[2].y - py)) / area;
                const float b2 = 1 - b0 - b1;
                if (b0 < 0 || b1 < 0 || b2 < 0) continue;
                const float z = b0 * s[0].z + b1 * s[1].z + b2 * s[2].z;
                float& d = depth[size_t(y) * w + x];
                // On equal depth the triangle drawn first stays.
                if (z >= d) continue;
                d = z;
                uint8_t* o = img.at(x, y);
                o[0] = uint8_t(std::clamp(t.c.r * shade, 0.0f, 1.0f) * 255);
                o[1] = uint8_t(std::clamp(t.c.g * shade, 0.0f, 1.0f) * 255);
                o[2] = uint8_t(std::clamp(t.c.b * shade, 0.0f, 1.0f) * 255);
                o[3] = 255;
            }
    }
    return img;
}

// Blends straight-alpha src over dst and clips it at the edges. The alpha of dst is neither read
// nor written, so dst must already be opaque. For example, 200 at alpha 128 over 58 gives 129.
void blit(Image& dst, const Image& src, int dx, int dy) {
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const int tx = x + dx, ty = y + dy;
            if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
            const uint8_t* s = src.at(x, y);
            uint8_t* d = dst.at(tx, ty);
            const int a = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t((s[c] * a + d[c] * (255 - a)) / 255);
        }
}

// Shrinks by a whole factor, rounded up so that the longer side fits: 300 pixels against 128 gives
// 3. Images that already fit are returned as they are, never enlarged.
Image thumb(const Image& img, int size = THUMB) {
    const int f = std::max(1, int(std::ceil(std::max(img.width, img.height) / double(size))));
    return f > 1 ? downscale(img, f) : img;
}

}  // namespace

bool write_contact_sheet(const std::vector<std::string>& files, const std::string& res,
                         const std::string& out_png) {
    std::vector<Image> thumbs, pictures;  // pictures: backgrounds and news, shown larger
    std::string assets;
    for (const std::string& f : files) {
        const bool webp = f.size() > 5 && f.substr(f.size() - 5) == ".webp";
        const bool raster = webp || (f.size() > 4 && (f.substr(f.size() - 4) == ".png" ||
                                                      f.substr(f.size() - 4) == ".jpg"));
        if (!raster) continue;
        const std::optional<std::string> bytes = os::read_file(f, 64u << 20);
        if (!bytes) continue;
        const Image img = webp ? decode_webp(*bytes) : decode_png_or_jpg(*bytes);
        if (img.empty()) continue;
        // The asset root is whatever precedes this known file's path, so the wheel preview appears
        // only if that file was listed and decoded.
        if (const size_t at = f.find("/hud/seg_top.png"); at != std::string::npos)
            assets = f.substr(0, at);
        // Wide JPEGs go to the large band, limited to half the sheet's width, 680 pixels, so that
        // two fit side by side.
        if (img.width >= 320 && f.substr(f.size() - 4) == ".jpg")
            pictures.push_back(thumb(img, COLS * CELL / 2));
        thumbs.push_back(thumb(img));
    }
    if (!assets.empty()) pictures.insert(pictures.begin(), wheel_preview(assets));
    const std::vector<Tri> car = load_car(res);
    const int vw = COLS * CELL / 2, vh = 340;
    // Rounds up to whole rows: 23 thumbnails give 32 / 10 = 3, and none give 0.
    const int rows = int(thumbs.size() + COLS - 1) / COLS;
    Image sheet;
    sheet.width = COLS * CELL;
    int pictures_h = 0;
    for (size_t i = 0; i < pictures.size(); i += 2)
        pictures_h +=
            std::max(pictures[i].height, i + 1 < pictures.size() ? pictures[i + 1].height : 0);
    // The height must add up the same bands that are drawn below, since blit silently drops
    // whatever falls outside.
    sheet.height = rows * CELL + (car.empty() ? 0 : 3 * vh) + pictures_h;
    sheet.channels = 4;
    sheet.pixels.resize(size_t(sheet.width) * sheet.height * 4);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            // Squares of 8 pixels in two dark shades, written fully opaque as blit needs.
            const uint8_t v = ((x / 8 + y / 8) % 2) ? 58 : 76;
            uint8_t* p = sheet.at(x, y);
            p[0] = v;
            p[1] = uint8_t(v + 4);
            p[2] = uint8_t(v + 10);
            p[3] = 255;
        }
    for (size_t i = 0; i < thumbs.size(); ++i) {
        const int cx = int(i % COLS) * CELL, cy = int(i / COLS) * CELL;
        blit(sheet, thumbs[i], cx + (CELL - thumbs[i].width) / 2,
             cy + (CELL - thumbs[i].height) / 2);
    }
    if (!car.empty()) {
        // Yaw and pitch pairs, two views to a row: index 3 lands in the right half of the second
        // row.
        const float views[6][2] = {{1.5708f, 0.0f},  {-1.5708f, 0.0f}, {0.0f, 0.0f},
                                   {3.14159f, 0.0f}, {0.7f, 0.42f},    {2.4f, 0.35f}};
        for (int v = 0; v < 6; ++v)
            blit(sheet, car_view(car, vw, vh, views[v][0], views[v][1]), (v % 2) * vw,
                 rows * CELL + (v / 2) * vh);
    }
    // Starts where the car band ends, or directly under the thumbnails without a car. Each step
    // down is the taller of the pair, as in pictures_h.
    int y = rows * CELL + (car.empty() ? 0 : 3 * vh);
    for (size_t i = 0; i < pictures.size(); i += 2) {
        blit(sheet, pictures[i], 0, y);
        int h = pictures[i].height;
        if (i + 1 < pictures.size()) {
            blit(sheet, pictures[i + 1], COLS * CELL / 2, y);
            h = std::max(h, pictures[i + 1].height);
        }
        y += h;
    }
    // Reports only whether the sheet was written; skipped inputs do not make it false.
    return os::write_file(out_png, encode_png(sheet));
}

}  // namespace vel::art
