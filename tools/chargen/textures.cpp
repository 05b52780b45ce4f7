/*
 * Paints the character textures pixel by pixel from noise and simple shapes, and writes images out
 * as PNG. Each painter fills a Canvas, draws over it in order so that later shapes cover earlier
 * ones, and returns the image. Skin, head, hair and cloth are opaque with three channels; face
 * features and tattoos start fully transparent with four, so they can lie over a surface. The
 * random detail depends on one shared seed, which has to be set before the textures that should
 * use it are painted.
 */
#include "tools/chargen/textures.h"

#include "tools/chargen/chargen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <stb_image_write.h>

namespace vel::chargen {

namespace {

// Mixed into each hash, so the same seed and arguments repeat the same pixels.
uint32_t g_seed = 1;

// Unsigned arithmetic wraps, which the mixing relies on. The s argument separates layers: two
// calls at the same pixel with different s give unrelated values.
uint32_t hash(uint32_t x, uint32_t y, uint32_t s) {
    uint32_t h = x * 374761393u + y * 668265263u + (s + g_seed * 0x9E3779B9u) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Takes the low 16 bits, so both 0 and 1 can occur.
float rnd(int x, int y, uint32_t s) {
    return float(hash(uint32_t(x), uint32_t(y), s) & 0xFFFF) / 65535.0f;
}

// Smooth value noise in 0..1 with the given cell size in pixels, tiling over `period` cells.
float noise(float x, float y, float cell, uint32_t s, int period = 1 << 20) {
    // Blends the random values at the four corners of the cell holding the point. The picture
    // tiles when cell * period equals its size, as with size / 8 and period 8: the corner at index
    // 8 wraps to 0.
    float fx = x / cell, fy = y / cell;
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = fx - float(ix), ty = fy - float(iy);
    // Smoothstep flattens the slope at cell borders, which hides the grid; 0.25 becomes about
    // 0.156.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    // The second modulo handles negative indices: with period 8, -1 % 8 is -1, and adding 8 gives
    // 7.
    auto at = [&](int a, int b) {
        return rnd(((a % period) + period) % period, ((b % period) + period) % period, s);
    };
    float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// A square picture with colours handled as floats in 0..1 and stored as bytes. Drawing may run
// past the edges, since set and blend drop pixels outside; get does no such check, so its caller
// must.
struct Canvas {
    Image img;
    Canvas(int size, int channels, glm::vec4 fill) {
        // The dimensions and the pixel storage must be in place before the fill, because set
        // checks against the first and writes into the second.
        img.width = img.height = size;
        img.channels = channels;
        img.pixels.resize(size_t(size) * size * channels);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                set(x, y, fill);
    }
    int size() const { return img.width; }
    glm::vec4 get(int x, int y) const {
        const uint8_t* p = img.at(x, y);
        glm::vec4 c(p[0], p[1], p[2], img.channels == 4 ? p[3] : 255);
        return c / 255.0f;
    }
    void set(int x, int y, glm::vec4 c) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
        // Adding 0.5 rounds to nearest when the cast truncates: 0.5 becomes 128, and 1.0 becomes
        // 255.5, stored as 255.
        c = glm::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f;
        uint8_t* p = img.at(x, y);
        for (int i = 0; i < img.channels; i++)
            p[i] = uint8_t(c[i]);
    }
    // Paints colour c with coverage a (0..1) over pixel (x, y).
    void blend(int x, int y, glm::vec3 c, float a) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height || a <= 0) return;
        glm::vec4 o = get(x, y);
        a = std::min(a, 1.0f);
        // A nearly clear pixel takes the new colour whole and keeps the coverage in alpha. Mixing
        // with its black would leave dark rims: an edge at half coverage stores the pure colour
        // with alpha 0.5. Alpha takes the larger value, so overlapping strokes do not add up.
        glm::vec3 rgb = glm::mix(glm::vec3(o), c, img.channels == 4 && o.a < 0.01f ? 1.0f : a);
        set(x, y, glm::vec4(rgb, std::max(o.a, a)));
    }
    // Filled ellipse in unit coordinates (0..1 of the picture), soft edge of one pixel.
    void ellipse(glm::vec2 c, glm::vec2 r, glm::vec3 col, float alpha = 1) {
        int n = size();
        for (int y = int((c.y - r.y) * n) - 1; y <= int((c.y + r.y) * n) + 1; y++) {
            for (int x = int((c.x - r.x) * n) - 1; x <= int((c.x + r.x) * n) + 1; x++) {
                glm::vec2 p((x + 0.5f) / n, (y + 0.5f) / n);
                glm::vec2 d = (p - c) / r;
                // Approximate distance from the outline in pixels, negative inside. Coverage is
                // 0.5 on the outline, and reaches 1 half a pixel inside and 0 half a pixel
                // outside, measured along the shorter radius.
                float dist = (glm::length(d) - 1.0f) * std::min(r.x, r.y) * n;
                blend(x, y, col, glm::clamp(0.5f - dist, 0.0f, 1.0f) * alpha);
            }
        }
    }
    // Thick line between unit points.
    void line(glm::vec2 a, glm::vec2 b, float width, glm::vec3 col, float alpha = 1) {
        int n = size();
        glm::vec2 lo = glm::min(a, b) - width, hi = glm::max(a, b) + width;
        for (int y = int(lo.y * n) - 1; y <= int(hi.y * n) + 1; y++) {
            for (int x = int(lo.x * n) - 1; x <= int(hi.x * n) + 1; x++) {
                glm::vec2 p((x + 0.5f) / n, (y + 0.5f) / n);
                glm::vec2 ab = b - a;
                // Clamping to the segment gives round ends. When both points coincide, t stays 0
                // and the line becomes a dot, without a division by zero.
                float t = glm::dot(ab, ab) > 0
                              ? glm::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f)
                              : 0;
                float dist = (glm::length(p - (a + ab * t)) - width * 0.5f) * n;
                blend(x, y, col, glm::clamp(0.5f - dist, 0.0f, 1.0f) * alpha);
            }
        }
    }
    // The round ends of neighbouring segments overlap and fill the corners. Fewer than two points
    // draw nothing.
    void polyline(const std::vector<glm::vec2>& pts, float width, glm::vec3 col, float alpha = 1) {
        for (size_t i = 0; i + 1 < pts.size(); i++)
            line(pts[i], pts[i + 1], width, col, alpha);
    }
};

glm::vec3 rgb(const Rgb& c) {
    return glm::vec3(c) / 255.0f;
}
constexpr float PI = 3.14159265f;

}  // namespace

// Affects only textures painted afterwards.
void set_texture_seed(uint32_t seed) {
    g_seed = seed;
}

Image skin_texture(int tone, int size) {
    glm::vec3 base = rgb(TONES[size_t(std::clamp(tone, 0, 5))]);
    Canvas c(size, 3, glm::vec4(base, 1));
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            // Two tiling layers whose weights sum to 1, so n stays in 0..1 and brightness in
            // 0.95..1.03 of the base. At size 256 the cells are 32 and 8 pixels.
            float n = noise(float(x), float(y), size / 8.0f, 11, 8) * 0.6f +
                      noise(float(x), float(y), size / 32.0f, 12, 32) * 0.4f;
            glm::vec3 col = base * (0.95f + 0.08f * n);
            // A broader layer lifts red alone by up to 3 percent, giving slightly warmer patches.
            col.r *= 1.0f + 0.03f * noise(float(x), float(y), size / 4.0f, 13, 4);
            c.set(x, y, glm::vec4(col, 1));
        }
    }
    return c.img;
}

Image head_texture(int tone, int size) {
    Canvas c(size, 3, glm::vec4(0));
    Image skin = skin_texture(tone, size);
    // Replaces the blank fill, so the face is drawn over the same skin that skin_texture gives for
    // this tone and size.
    c.img = skin;
    glm::vec3 base = rgb(TONES[size_t(std::clamp(tone, 0, 5))]);
    auto vy = [](float row) { return 1.0f - row / 9.0f; };  // head loft row to image y
    // Eyes: lid shade, white, iris, pupil and the upper lid line; brows above them. Sized to
    // read at a few metres, not only close up.
    const glm::vec3 brow = glm::mix(base * 0.55f, glm::vec3(0.16f, 0.11f, 0.08f), 0.7f);
    // The order matters, as each smaller ellipse covers the middle of the one before it and leaves
    // a ring visible.
    for (float du : {-0.058f, 0.058f}) {
        glm::vec2 e(0.5f + du, vy(3.7f));
        c.ellipse(e, {0.031f, 0.017f}, base * 0.62f);
        c.ellipse(e, {0.027f, 0.013f}, {0.95f, 0.94f, 0.92f});
        c.ellipse(e, {0.012f, 0.012f}, {0.32f, 0.21f, 0.12f});
        c.ellipse(e, {0.0055f, 0.0055f}, {0.03f, 0.025f, 0.025f});
        c.line(e + glm::vec2(-0.028f, -0.008f), e + glm::vec2(0.028f, -0.009f), 0.008f,
               {0.09f, 0.07f, 0.06f});
        c.ellipse(e + glm::vec2(0, 0.024f), {0.034f, 0.011f}, base * 0.85f, 0.5f);  // under-eye
        // The brow rises toward the nose side and thins toward the temple.
        const float out = du < 0 ? -1.0f : 1.0f;
        c.polyline({e + glm::vec2(-0.036f * out, -0.03f), e + glm::vec2(-0.01f * out, -0.04f),
                    e + glm::vec2(0.022f * out, -0.038f), e + glm::vec2(0.036f * out, -0.031f)},
                   0.011f, brow);
    }
    // Nose shading and nostrils.
    c.ellipse({0.5f, vy(3.25f)}, {0.018f, 0.05f}, base * 0.9f, 0.35f);
    for (float du : {-0.011f, 0.011f})
        c.ellipse({0.5f + du, vy(2.85f)}, {0.005f, 0.003f}, base * 0.45f, 0.8f);
    // Lips: the upper one darker, the line between them, the corners.
    glm::vec3 lip = glm::mix(base * 0.72f, glm::vec3(0.62f, 0.25f, 0.25f), 0.55f);
    c.ellipse({0.5f, vy(2.16f)}, {0.04f, 0.011f}, lip * 0.9f);
    c.ellipse({0.5f, vy(2.02f)}, {0.036f, 0.012f}, lip);
    c.line({0.462f, vy(2.1f)}, {0.538f, vy(2.1f)}, 0.005f, lip * 0.45f);
    // Ears and jaw shadow, a little cheek warmth.
    for (float u : {0.25f, 0.75f})
        c.ellipse({u, vy(3.9f)}, {0.02f, 0.05f}, base * 0.82f, 0.6f);
    for (float du : {-0.09f, 0.09f})
        c.ellipse({0.5f + du, vy(2.9f)}, {0.03f, 0.03f}, glm::vec3(0.85f, 0.45f, 0.42f), 0.12f);
    return c.img;
}

Image hair_texture(const Rgb& colour, int size) {
    glm::vec3 base = rgb(colour);
    Canvas c(size, 3, glm::vec4(base, 1));
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            // Scaling x by 4 and y by 0.25 makes each 6-unit cell 1.5 pixels wide and 24 tall,
            // which reads as vertical strands.
            float strand = noise(float(x) * 4.0f, float(y) * 0.25f, 6.0f, 21, 1 << 20);
            float fine = rnd(x, y / 3, 22);
            float shade = 0.7f + 0.45f * strand + 0.1f * fine;
            // The sixth power confines the highlight to the brightest strands: 0.5 gives under
            // 0.02, 1 gives the full 0.06.
            glm::vec3 col = base * shade + glm::vec3(0.06f) * std::pow(strand, 6.0f);
            c.set(x, y, glm::vec4(col, 1));
        }
    }
    return c.img;
}

// The class selects beards and the name prefix selects eyebrows; the rest are treated as makeup. A
// name that matches no shape in the beard or makeup branch leaves the picture fully transparent.
Image feature_texture(const Feature& f, int size) {
    Canvas c(size, 4, glm::vec4(0));
    glm::vec3 dark(0.12f, 0.09f, 0.07f);
    if (f.cls == "beards") {
        // Patch space: the mouth sits at (0.5, 0.43); the beard fills below the cheek line.
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
                float du = u - 0.5f;
                bool mouth = std::abs(du) < 0.12f && std::abs(v - 0.43f) < 0.035f;
                bool cover = false;
                // The upper edge curves down toward the sides, from v 0.16 in the middle to 0.46
                // at the borders.
                if (f.name == "beard_1")
                    cover = v > 0.16f + 0.3f * std::abs(du) * std::abs(du) * 4 && !mouth;
                if (f.name == "beard_2")
                    cover = (std::abs(du) < 0.13f && v > 0.33f && !mouth) ||
                            (std::abs(du) < 0.15f && std::abs(v - 0.38f) < 0.025f);
                // A band that narrows downward, from a half width of 0.185 at v 0.345 to 0.135 at
                // v 0.395, where the mouth gap of the other styles begins.
                if (f.name == "beard_3")
                    cover = std::abs(du) < 0.17f - (v - 0.36f) && v > 0.345f && v < 0.395f;
                // The threshold keeps about 55 percent of the pixels, which gives stubble. The
                // shade below uses another layer number, so it does not follow this choice.
                if (f.name == "beard_4") cover = v > 0.22f && !mouth && rnd(x, y, 31) > 0.45f;
                if (!cover) continue;
                float speck = rnd(x, y, 32);
                c.set(x, y, glm::vec4(dark * (0.8f + 0.5f * speck), 1));
            }
        }
    } else if (f.name.rfind("eyebrown", 0) == 0) {
        float thick = f.name == "eyebrown_2" ? 0.22f : f.name == "eyebrown_3" ? 0.08f : 0.14f;
        float arch = f.name == "eyebrown_4" ? 0.25f : 0.1f;
        for (float side : {-1.0f, 1.0f}) {
            std::vector<glm::vec2> pts;
            for (int i = 0; i <= 10; i++) {
                float t = float(i) / 10.0f;
                float x = 0.5f + side * (0.14f + 0.3f * t);
                // Smaller y is higher, so the sine term lifts the middle. At t 0.5 the usual arch
                // gives 0.495, and that of eyebrown_4 gives 0.375.
                float y = 0.55f - arch * std::sin(t * PI) * 0.8f + 0.05f * t;
                pts.push_back({x, y});
            }
            c.polyline(pts, thick, dark);
        }
    } else {
        // Makeup patch: lips at (0.5, 0.757), eyes at (0.5 +- 0.196, 0.324).
        if (f.name == "makeup_1") c.ellipse({0.5f, 0.757f}, {0.11f, 0.035f}, {0.72f, 0.08f, 0.16f});
        // Placed just above the eye centres, from 0.255 to 0.325, so the colour falls on the upper
        // lids.
        if (f.name == "makeup_2") {
            for (float s : {-1.0f, 1.0f})
                c.ellipse({0.5f + s * 0.196f, 0.29f}, {0.1f, 0.035f}, {0.36f, 0.22f, 0.55f});
        }
        if (f.name == "makeup_3") {
            for (float s : {-1.0f, 1.0f})
                c.ellipse({0.5f + s * 0.34f, 0.55f}, {0.1f, 0.07f}, {0.88f, 0.45f, 0.5f});
        }
    }
    return c.img;
}

// A design name that matches none of the branches gets the script.
Image tattoo_texture(const std::string& d, int size) {
    Canvas c(size, 4, glm::vec4(0));
    glm::vec3 ink(0.08f, 0.1f, 0.16f), red(0.65f, 0.1f, 0.12f), green(0.15f, 0.4f, 0.2f);
    // Angles run clockwise because y points down, so 0 to PI is the lower half. The last point of
    // a full turn repeats the first and closes the ring.
    auto circle = [&](glm::vec2 ctr, float r, float w, glm::vec3 col, float a0 = 0,
                      float a1 = 2 * PI) {
        std::vector<glm::vec2> pts;
        for (int i = 0; i <= 32; i++) {
            float a = a0 + (a1 - a0) * float(i) / 32.0f;
            pts.push_back(ctr + r * glm::vec2(std::cos(a), std::sin(a)));
        }
        c.polyline(pts, w, col);
    };
    if (d == "tribal") {
        for (float s : {-1.0f, 1.0f}) {
            std::vector<glm::vec2> pts;
            for (int i = 0; i <= 24; i++) {
                float t = float(i) / 24.0f;
                pts.push_back({0.5f + s * (0.05f + 0.35f * t),
                               0.5f + 0.25f * std::sin(t * 2.5f * PI) * (1 - t)});
            }
            c.polyline(pts, 0.07f, ink);
            // Spurs start at points 6, 12 and 18 of the 25, a quarter, half and three quarters
            // along the curve.
            for (int k = 1; k < 4; k++) {
                glm::vec2 p = pts[size_t(k * 6)];
                c.line(p, p + glm::vec2(s * 0.08f, -0.12f), 0.035f, ink);
            }
        }
    } else if (d == "rosa") {
        c.line({0.5f, 0.55f}, {0.48f, 0.92f}, 0.03f, green);
        c.ellipse({0.4f, 0.75f}, {0.07f, 0.03f}, green);
        c.ellipse({0.58f, 0.68f}, {0.07f, 0.03f}, green);
        // Painted after the stem, whose top at 0.55 just meets the lower edge of the bloom, 0.38 +
        // 0.17.
        c.ellipse({0.5f, 0.38f}, {0.2f, 0.17f}, red);
        for (int i = 0; i < 3; i++)
            circle({0.5f, 0.38f}, 0.05f + 0.05f * i, 0.02f, ink, 0.3f * i, 0.3f * i + 1.6f * PI);
    } else if (d == "caveira") {
        c.ellipse({0.5f, 0.42f}, {0.27f, 0.25f}, {0.92f, 0.9f, 0.86f});
        circle({0.5f, 0.42f}, 0.26f, 0.03f, ink);
        // Drawn after the outline so that the jaw covers the bottom of the ring and joins the
        // skull.
        c.ellipse({0.5f, 0.7f}, {0.14f, 0.09f}, {0.92f, 0.9f, 0.86f});
        for (float s : {-1.0f, 1.0f})
            c.ellipse({0.5f + s * 0.1f, 0.44f}, {0.07f, 0.08f}, ink);
        c.ellipse({0.5f, 0.58f}, {0.025f, 0.04f}, ink);
        for (int i = -2; i <= 2; i++)
            c.line({0.5f + i * 0.045f, 0.66f}, {0.5f + i * 0.045f, 0.77f}, 0.015f, ink);
    } else if (d == "ancora") {
        c.line({0.5f, 0.15f}, {0.5f, 0.85f}, 0.05f, ink);
        c.line({0.33f, 0.3f}, {0.67f, 0.3f}, 0.045f, ink);
        circle({0.5f, 0.1f}, 0.05f, 0.03f, ink);
        // An arc of the lower half only; its ends near (0.5 +- 0.27, 0.69) meet the short flukes
        // drawn next.
        circle({0.5f, 0.55f}, 0.3f, 0.05f, ink, 0.15f * PI, 0.85f * PI);
        for (float s : {-1.0f, 1.0f})
            c.line({0.5f + s * 0.28f, 0.68f}, {0.5f + s * 0.36f, 0.58f}, 0.04f, ink);
    } else if (d == "estrela") {
        std::vector<glm::vec2> pts;
        // Even points lie on the outer radius and odd ones on the inner, starting straight up.
        // Point 10 repeats point 0 to close the outline.
        for (int i = 0; i <= 10; i++) {
            float a = -PI / 2 + float(i) * PI / 5;
            float r = i % 2 ? 0.17f : 0.4f;
            pts.push_back(glm::vec2(0.5f, 0.52f) + r * glm::vec2(std::cos(a), std::sin(a)));
        }
        c.polyline(pts, 0.035f, ink);
        for (int i = 0; i < 10; i += 2)
            c.line({0.5f, 0.52f}, pts[size_t(i)], 0.02f, red);
    } else {  // escrita: two lines of looping script
        for (int row = 0; row < 2; row++) {
            std::vector<glm::vec2> pts;
            for (int i = 0; i <= 80; i++) {
                float t = float(i) / 80.0f;
                float y = 0.38f + 0.24f * row;
                // The cosine term swings at up to 0.02 * 40 = 0.8, just cancelling the steady
                // advance, so x pauses once per wave and the strokes bunch like handwriting.
                // Adding row shifts the second line's phase.
                pts.push_back({0.1f + 0.8f * t + 0.02f * std::cos(t * 40),
                               y + 0.06f * std::sin(t * 40 + row)});
            }
            c.polyline(pts, 0.02f, ink);
        }
    }
    return c.img;
}

Image cloth_texture(const Item& it, bool police, int size) {
    glm::vec3 a = rgb(it.c1), b = rgb(it.c2);
    Canvas c(size, 3, glm::vec4(a, 1));
    // FNV-1a hash of the item name, so each name has a repeatable grain of its own; s + 1 to s + 4
    // give the patterns separate noise layers.
    uint32_t s = 2166136261u;
    for (char ch : it.name)
        s = (s ^ uint8_t(ch)) * 16777619u;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            float fx = float(x), fy = float(y);
            // Grain of at most 5 percent either way, random plus a one-pixel checkerboard, applied
            // over whichever pattern is chosen.
            float weave = 0.04f * (rnd(x, y, s) - 0.5f) + 0.03f * (((x + y) & 1) ? 1.0f : -1.0f);
            glm::vec3 col = a;
            switch (it.pattern) {
                case Pattern::Solid:
                    break;
                case Pattern::Stripes:
                    // Integer division cuts the height into eight bands, and the odd ones are
                    // tinted; at size 256 each is 32 pixels tall.
                    col = ((y * 8 / size) & 1) ? glm::mix(a, b, 0.7f) : a;
                    break;
                case Pattern::Checks: {
                    bool cx = (x * 6 / size) & 1, cy = (y * 6 / size) & 1;
                    // Odd columns crossing odd rows give the full second colour, a single odd one
                    // a 40 percent mix, as in gingham.
                    col = cx && cy ? b : (cx || cy ? glm::mix(a, b, 0.4f) : a);
                    break;
                }
                case Pattern::Denim: {
                    // Marks two pixels in every eight along a row and moves two pixels left with
                    // each row down, forming diagonal lines.
                    float twill = float(((x + y * 2) / 2) % 4 == 0);
                    col =
                        glm::mix(a, b, 0.18f * twill + 0.1f * noise(fx, fy, size / 6.0f, s + 1, 6));
                    break;
                }
                case Pattern::Camo: {
                    float n = noise(fx, fy, size / 5.0f, s + 2, 5) * 0.7f +
                              noise(fx, fy, size / 12.0f, s + 3, 12) * 0.3f;
                    col = n < 0.38f ? b : (n < 0.55f ? glm::mix(a, b, 0.5f) : a);
                    break;
                }
                case Pattern::Knit:
                    // The absolute value doubles the 16 waves into 32 vertical ribs, shaded from
                    // 0.85 to 1.1.
                    col = a * (0.85f + 0.25f * std::abs(std::sin(fx * 2 * PI * 16 / size)));
                    break;
                case Pattern::Leather:
                    // The period is used as a modulus, so size must be at least 3 here.
                    col = a * (0.8f + 0.35f * noise(fx, fy, 3.0f, s + 4, size / 3));
                    break;
                case Pattern::Metal:
                    col = a * (0.75f +
                               0.5f * std::pow(std::abs(std::sin((fx + fy) * PI / size)), 4.0f));
                    break;
                case Pattern::Print: {
                    glm::vec2 p(fx / size - 0.5f, fy / size - 0.45f);
                    float r = glm::length(p);
                    // The outline radius swings between 0.10 and 0.18 five times per turn, giving
                    // five points, with a half-mixed rim 0.02 wide.
                    float star = std::cos(5 * std::atan2(p.y, p.x)) * 0.04f + 0.14f;
                    col = r < star ? b : (r < star + 0.02f ? glm::mix(a, b, 0.5f) : a);
                    break;
                }
            }
            c.set(x, y, glm::vec4(col * (1.0f + weave), 1));
        }
    }
    // These trims are painted after the grain, so they stay flat in colour. Shirts with a pattern
    // get none.
    if (police && it.type == "t-shirts" && it.pattern == Pattern::Solid) {
        // Shirts: a badge on the chest (u = 0.5 faces forward) and an accent band low down.
        c.line({0, 0.9f}, {1, 0.9f}, 0.04f, b);
        c.ellipse({0.56f, 0.3f}, {0.04f, 0.05f}, b);
        c.ellipse({0.56f, 0.3f}, {0.02f, 0.025f}, a);
    } else if (police && it.type == "pants") {
        for (float x : {0.25f, 0.75f})
            c.line({x, 0}, {x, 1}, 0.035f, b);  // side stripes
    } else if (police && it.type == "hat") {
        c.line({0, 0.85f}, {1, 0.85f}, 0.12f, b);
    }
    return c.img;
}

// Encodes in memory before opening the file, so an empty image or an encoding failure leaves an
// existing file untouched. A later write failure can leave a partial one.
bool write_png(const std::string& path, const Image& image) {
    if (image.empty()) return false;
    std::vector<uint8_t> out;
    // Appends, so the output is complete however many pieces the encoder delivers.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        auto* p = static_cast<uint8_t*>(data);
        v->insert(v->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &out, image.width, image.height, image.channels,
                                image.pixels.data(), int(image.row_bytes())))
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the handle is released even after a short write; it also reports
    // errors from flushing buffered data.
    return std::fclose(f) == 0 && ok;
}

}  // namespace vel::chargen
