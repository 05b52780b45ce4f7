/*
 * Paints the city's textures in memory, encodes them as PNG and writes them out with a material
 * table. One list holds a name, size, material values and drawing callback per texture; worker
 * threads run the callbacks, each on a pen of its own, and after they have joined the caller's
 * thread writes the results in list order. The pen's noise is seeded from the caller's seed and
 * the texture's name, so a picture does not depend on the thread that drew it. The functions
 * outside the anonymous namespace hand out the window layouts, atlas rectangles, wall colours and
 * texture names that the painters themselves use, so code that places these pictures can agree
 * with them.
 */
#include "tools/citygen/textures.h"

#include <cmath>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "game/world/asset_layout.h"
#include "tools/citygen/noise.h"
#include "tools/citygen/png.h"

namespace vel::citygen {
namespace {

// The atlas code in trim and trim_cell, and the 16 px columns in road, hold literal pixel counts
// that assume 256 here, so they have to change together with this size.
constexpr int S = 256;  // detailed texture size
constexpr int M = 128;  // plain grain textures: half size, a quarter of the decoding
constexpr int L = 64;   // LOD texture size

// A picture being drawn and the seed of its noise. set writes four bytes per pixel and does no
// bounds check itself, so painters keep x and y inside the image.
struct Pen {
    Image img;
    uint64_t seed;
    int w() const { return img.width; }
    int h() const { return img.height; }
    // Channels are clamped to 0..1, so a colour brightened past 1 by noise saturates instead of
    // wrapping round. Adding 0.5 rounds to nearest: 0.5 becomes 128.
    void set(int x, int y, double r, double g, double b, double a = 1.0) {
        uint8_t* p = img.at(x, y);
        p[0] = uint8_t(std::clamp(r, 0.0, 1.0) * 255 + 0.5);
        p[1] = uint8_t(std::clamp(g, 0.0, 1.0) * 255 + 0.5);
        p[2] = uint8_t(std::clamp(b, 0.0, 1.0) * 255 + 0.5);
        p[3] = uint8_t(std::clamp(a, 0.0, 1.0) * 255 + 0.5);
    }
    // Tileable grain: lattice noise wrapped on the texture size.
    double grain(int x, int y, int cell) const {
        // The number of lattice cells across the picture, at least one so the modulo below is
        // defined. A 256 px width with 16 px cells gives 16, and column 16 reads column 0 again,
        // which closes the repeat when cell divides the width. The height uses the same count,
        // which suits square pictures.
        int n = std::max(1, w() / cell);
        double fx = double(x) / cell, fy = double(y) / cell;
        int ix = int(fx), iy = int(fy);
        double tx = fx - ix, ty = fy - iy;
        // Adding n before the second modulo keeps the index in 0..n-1 even for a negative
        // coordinate.
        auto l = [&](int a, int b) { return lattice(seed, ((a % n) + n) % n, ((b % n) + n) % n); };
        double top = l(ix, iy) * (1 - tx) + l(ix + 1, iy) * tx;
        double bot = l(ix, iy + 1) * (1 - tx) + l(ix + 1, iy + 1) * tx;
        return top * (1 - ty) + bot * ty;
    }
    // The seed offset keeps this noise apart from the lattice grain reads; without it both would
    // sample the same values.
    double speck(int x, int y) const {
        return lattice(seed + 99, x, y);  // per-pixel grain
    }
};

using Draw = std::function<void(Pen&)>;

// Fills the whole picture with one colour under three scales of noise: broad, about a quarter of
// that, and single pixels. All channels share the factor k, so only brightness varies. Other
// painters call it first as a base coat and draw over it.
void ground(Pen& p, glm::dvec3 c, double var, int cell) {
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            // The + 1 keeps the finer cell from reaching zero, which grain would divide by: a cell
            // of 2 gives 2 / 4 + 1 = 1, a cell of 32 gives 9.
            double n = 0.6 * p.grain(x, y, cell) + 0.25 * p.grain(x, y, cell / 4 + 1) +
                       0.15 * p.speck(x, y);
            double k = 1.0 + var * n;
            p.set(x, y, c.r * k, c.g * k, c.b * k);
        }
}

// Position inside the facade repeat: bay and floor fractions of pixel (x, y) of a w x h
// picture that spans two bays and two floors.
void bay_floor(int x, int y, int w, int h, double& fu, double& fv) {
    // In a 256 px picture each bay is 128 px wide: x = 192 gives u = 1.5, so fu = 0.5, the middle
    // of the second bay. fv grows downwards from the top of a floor.
    double u = double(x) / w * 2.0, v = double(y) / h * 2.0;
    fu = u - std::floor(u);
    fv = v - std::floor(v);
}

// mx is the wall margin on both sides of the bay, y0 and y1 the top and bottom of the opening, all
// as fractions of the bay or floor.
bool in_window(const WindowLayout& l, double fu, double fv) {
    return fu > l.mx && fu < 1 - l.mx && fv > l.y0 && fv < l.y1;
}

// Facade kinds: wall colour, window layout and the drawing of the wall between the windows.
const glm::dvec3 WALLS[FACADE_KINDS] = {
    {0.74, 0.72, 0.68}, {0.9, 0.9, 0.87},  {0.3, 0.42, 0.48}, {0.78, 0.7, 0.56}, {0.86, 0.78, 0.6},
    {0.6, 0.34, 0.26},  {0.3, 0.26, 0.22}, {0.9, 0.88, 0.82}, {0.92, 0.9, 0.86}, {0.9, 0.88, 0.82}};

// Draws two bays by two floors of one facade kind. Each pixel starts as wall, then takes the
// kind's pattern, then glass or wall details; later assignments replace earlier ones, so the order
// of these tests decides what shows.
void facade(Pen& p, int k) {
    const glm::dvec3 wall = WALLS[k];
    // The layout goes through the facade's glow kind, the same one glow uses, so the lit windows
    // fall on the glass drawn here.
    const WindowLayout lay = window_layout(facade_glow_kind(k));
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            double fu, fv;
            bay_floor(x, y, p.w(), p.h(), fu, fv);
            double n = 1.0 + 0.07 * p.grain(x, y, 16) + 0.04 * p.speck(x, y);
            glm::dvec3 c = wall * n;
            bool win = in_window(lay, fu, fv);
            if (k == 4 && (x % 4 == 0 || y % 4 == 0)) c *= 0.88;                     // mosaic tiles
            // Courses are 8 px high with a 1 px joint, and upright joints come every 16 px, moved
            // half a brick per course: at x = 0 and 16 in the first, at 8 and 24 in the second.
            if (k == 5 && ((y % 8) < 1 || ((x + (y / 8) * 8) % 16) < 1)) c *= 0.75;  // brick
            if (k == 7 && !win && fu > 0.72 && (x % 8 < 3 || y % 8 < 3)) c *= 0.45;  // cobogo
            if (win) {
                // Glass: sky reflection above, darker below, a frame and a mullion.
                double g = 0.2 + 0.16 * (1.0 - (fv - lay.y0) / (lay.y1 - lay.y0));
                // g falls from 0.36 at the top of the opening to 0.2 at its bottom. Kind 6 gets a
                // warm tint, the others a blue one.
                c = k == 6 ? glm::dvec3(g * 0.9, g * 0.75, g * 0.55)
                           : glm::dvec3(g * 0.7, g * 0.88, g * 1.1);
                // Distance to the nearest side of the opening, in bay or floor fractions. The 0.02
                // frame limit below is about 2.5 px when a bay takes 128 px.
                double edge = std::min({fu - lay.mx, 1 - lay.mx - fu, fv - lay.y0, lay.y1 - fv});
                bool mullion = std::abs(fu - 0.5) < 0.012 || (k == 2 && std::abs(fv - 0.62) < 0.01);
                if (edge < 0.02 || mullion) c = k == 2 || k == 6 ? wall * 0.6 : glm::dvec3(0.9);
                // With a margin of 0.2 the limit is 0.16 from the bay's centre, so shutters cover
                // fu from 0.2 to 0.34 and its mirror image. Coming after the frame test, they also
                // cover the frame there.
                if (k == 8 && std::abs(fu - 0.5) > 0.36 - lay.mx)
                    c = {0.35, 0.22, 0.14};  // shutters
            } else {
                if (fv > lay.y1 && fv < lay.y1 + 0.05) c *= 0.8;          // sill
                // The band lies on both sides of the floor line, so it joins up across floors and
                // across the repeat. It replaces the colour outright, including any sill shade.
                if (k == 2 && (fv > 0.94 || fv < 0.06)) c = wall * 0.55;  // spandrel band
                if (k == 1 && fv < 0.28 && fv > 0.02) c = {0.95, 0.95, 0.93};
            }
            // Outside the window branches on purpose of order: the fins run across glass and wall
            // alike. Four per bay make 32 px steps in a 256 px picture, of which the first 5 px
            // are fin.
            if (k == 3 && std::fmod(fu * 4, 1.0) < 0.14) c = wall * 1.12 * n;  // sun fins
            p.set(x, y, c.r, c.g, c.b);
        }
}

// Lit windows, one floor per row; each row its own mix of lit, half-lit and dark windows.
void glow(Pen& p, int k) {
    // Each window draws its random numbers in a fixed order, and a dark one stops after the first.
    // Adding, removing or moving a draw therefore changes the windows that follow.
    Rng rng(p.seed + uint64_t(k) * 13);
    const WindowLayout lay = window_layout(k);
    // Both divisions are whole-number ones, so the row and bay counts should divide the picture
    // size; a remainder would stay unlit at the bottom or right edge.
    const int rows = GLOW_ROWS, row_h = p.h() / rows, bay_w = p.w() / GLOW_BAYS;
    // Clears alpha as well as colour. The image arrives as opaque black, and unlit pixels must end
    // up fully transparent.
    p.img.pixels.assign(p.img.pixels.size(), 0);
    // One chance per floor row, for rows 0 to 13 only. Rows from 14 on are shops and must not
    // index this table.
    static const double LIT[14] = {0.9,  0.75, 0.6,  0.5,  0.4,  0.3,  0.2,
                                   0.65, 0.85, 0.45, 0.35, 0.55, 0.25, 0.7};
    static const glm::dvec3 COLS[4] = {
        {1.0, 0.8, 0.48}, {1.0, 0.9, 0.7}, {0.75, 0.88, 1.0}, {0.55, 0.66, 1.0}};
    for (int r = 0; r < rows; ++r) {
        for (int b = 0; b < GLOW_BAYS; ++b) {
            bool shop = r >= 14;
            double lit = shop ? 1.0 : LIT[r];
            if (!rng.chance(lit)) continue;
            // Shops pick from the first two, warmer colours; the other windows may take any of the
            // four.
            glm::dvec3 c = COLS[size_t(rng.below(shop ? 2 : 4))];
            // The values 0 and 3 have no branch below and leave the whole window lit.
            int part = shop ? 0 : rng.below(4);  // 1: lower half (curtains), 2: left half
            double bright = rng.range(0.7, 1.0);
            for (int y = r * row_h; y < (r + 1) * row_h; ++y)
                for (int x = b * bay_w; x < (b + 1) * bay_w; ++x) {
                    double fu = double(x - b * bay_w) / bay_w;
                    double fv = double(y - r * row_h + 0.5) / row_h;  // 0 at the ceiling
                    bool on;
                    if (shop) {
                        // Shop windows (door left dark) and the sign band, as on the shops.
                        on = (fu > 0.1 && fu < 0.9 && fv > 0.4 && fv < 0.9 &&
                              std::abs(fu - 0.5) > 0.1) ||
                             (fu > 0.06 && fu < 0.94 && fv > 0.08 && fv < 0.24);
                        if (fv < 0.3)
                            c = r == 14 ? glm::dvec3(1.0, 0.3, 0.25) : glm::dvec3(0.3, 0.8, 1.0);
                    } else {
                        // The light is pulled in from the opening's edges so that it stays off the
                        // frame, which facade draws within 0.02 of them.
                        on = fu > lay.mx + 0.02 && fu < 1 - lay.mx - 0.02 && fv > lay.y0 + 0.03 &&
                             fv < lay.y1 - 0.03;
                        if (part == 1)
                            on = on && fv > (lay.y0 + lay.y1) / 2;  // curtains half drawn
                        if (part == 2) on = on && fu < 0.5;
                    }
                    if (on) p.set(x, y, c.r * bright, c.g * bright, c.b * bright, 1.0);
                }
        }
    }
}

// House walls: painted stucco (the colour comes with the model), a darker base band, windows
// with grilles and a door. Four layouts; u spans the whole wall.
void house(Pen& p, int k) {
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            double n = 1.0 + 0.05 * p.grain(x, y, 8) + 0.03 * p.speck(x, y);
            double u = double(x) / p.w(), v = double(y) / p.h();
            glm::dvec3 c = glm::dvec3(0.93, 0.91, 0.87) * n;
            if (v > 0.86) c *= 0.72;  // base band
            // Odd layouts put the window on the right and the door on the left, even ones the
            // reverse, and layouts 2 and 3 have the wider window. For k = 3 the window spans 0.55
            // to 0.87 and the door 0.14 to 0.31, so they do not overlap.
            double wu0 = k % 2 ? 0.55 : 0.1, wu1 = wu0 + (k >= 2 ? 0.32 : 0.24);
            double du0 = k % 2 ? 0.14 : 0.66, du1 = du0 + 0.17;
            bool win = u > wu0 && u < wu1 && v > 0.3 && v < 0.62;
            bool frame = u > wu0 - 0.02 && u < wu1 + 0.02 && v > 0.28 && v < 0.64 && !win;
            // There is no lower limit, so the door reaches the ground; being painted later, it
            // covers the base band.
            bool door = u > du0 && u < du1 && v > 0.3;
            if (frame) c = {0.96, 0.96, 0.95};
            if (win) {
                c = {0.16, 0.2, 0.26};
                if (int(u * 90) % 4 == 0 || int(v * 60) % 5 == 0) c = {0.15, 0.15, 0.15};  // grille
            }
            if (door)
                c = (k % 3 == 0 ? glm::dvec3(0.42, 0.27, 0.16) : glm::dvec3(0.2, 0.36, 0.3)) * n;
            if (k == 3 && v < 0.12) c = {0.88, 0.86, 0.8};  // cornice
            p.set(x, y, c.r, c.g, c.b);
        }
}

// Shopfronts along a ground floor, on the atlas's upper half: four 4 m shops per repeat, each
// with its sign band colour, pillars, shop windows and a door; v runs down from the top of the
// 4.5 m ground floor.
void shops(Pen& p) {
    static const glm::dvec3 BANDS[4] = {
        {0.8, 0.16, 0.12}, {0.14, 0.3, 0.66}, {0.1, 0.5, 0.26}, {0.95, 0.7, 0.1}};
    // The width has to be a multiple of four: otherwise the last pixels would give k = 4 and read
    // past BANDS.
    const int unit = p.w() / 4;
    const int rows = p.h() / 2;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < p.w(); ++x) {
            int k = x / unit;
            double u = double(x - k * unit) / unit, v = double(y) / rows;
            double n = 1.0 + 0.05 * p.speck(x, y);
            glm::dvec3 c = glm::dvec3(0.85, 0.83, 0.78) * n;
            if (v > 0.06 && v < 0.26 && u > 0.04 && u < 0.96) {
                c = BANDS[k] * n;
                // Every third step of u * 40 is left as a gap, which breaks the light strip into
                // blocks like letters.
                if (v > 0.11 && v < 0.21 && int(u * 40) % 3 && u > 0.2 && u < 0.8)
                    c = {0.97, 0.95, 0.9};  // lettering
            }
            if (v > 0.38 && v < 0.92 && u > 0.08 && u < 0.92) {
                double g = 0.18 + 0.15 * (0.92 - v);
                c = {g * 0.8, g * 0.95, g * 1.1};
                if (std::abs(u - 0.5) < 0.1 && v > 0.45) c = {0.12, 0.12, 0.13};  // door
                // At 64 px per shop each bar is a single pixel column, x = 19 and x = 45 within
                // the shop.
                if (std::abs(u - 0.3) < 0.008 || std::abs(u - 0.7) < 0.008) c = {0.7, 0.7, 0.7};
            }
            if (v > 0.92) c = glm::dvec3(0.5, 0.5, 0.48) * n;
            p.set(x, y, c.r, c.g, c.b);
        }
}

// The shared atlas: shopfronts on its upper half, 8 x 4 cells of 32 px on its lower half.
void trim(Pen& p) {
    // The base coat covers the whole atlas, so it has to come first; shops then takes the upper
    // half and the cells the lower. Any slot past T_CELLS keeps this grey.
    ground(p, {0.6, 0.6, 0.6}, 0.1, 8);
    shops(p);
    // Indexed by the T_ cell numbers, so the order here must follow theirs.
    static const glm::dvec3 CELL[T_CELLS] = {
        {0.42, 0.42, 0.42}, {0.72, 0.71, 0.68}, {0.45, 0.47, 0.5}, {0.2, 0.42, 0.72},
        {0.78, 0.12, 0.1},  {0.1, 0.5, 0.26},   {0.12, 0.3, 0.66}, {0.95, 0.72, 0.1},
        {0.1, 0.1, 0.11},   {0.94, 0.94, 0.92}, {0.66, 0.3, 0.18}, {0.3, 0.36, 0.4},
        {0.82, 0.14, 0.14}, {0.14, 0.3, 0.72},  {0.96, 0.8, 0.12}, {0.1, 0.56, 0.3},
        {0.48, 0.32, 0.18}, {0.68, 0.38, 0.24}, {0.55, 0.7, 0.78}, {0.08, 0.08, 0.08},
        {0.96, 0.96, 0.96}, {0.3, 0.22, 0.14},  {1.0, 0.1, 0.05},  {0.1, 1.0, 0.3},
        {0.2, 0.45, 0.75},  {0.95, 0.5, 0.12},  {0.62, 0.6, 0.56}, {0.5, 0.5, 0.52}};
    for (int c = 0; c < T_CELLS; ++c) {
        // Cell 10 starts at x = 64, y = 160. trim_cell repeats this arithmetic, and the two must
        // stay equal or models will show the wrong cell.
        int cx = (c % 8) * 32, cy = 128 + (c / 8) * 32;
        for (int y = cy; y < cy + 32; ++y)
            for (int x = cx; x < cx + 32; ++x) {
                double n = 1.0 + 0.08 * p.grain(x, y, 4) + 0.05 * p.speck(x, y);
                glm::dvec3 col = CELL[c] * n;
                int lx = x - cx, ly = y - cy;
                // The range test relies on the awning cells having consecutive numbers from
                // T_AWN_RED to T_AWN_YELLOW.
                if (c >= T_AWN_RED && c <= T_AWN_YELLOW && (lx / 4) % 2) col = {0.95, 0.95, 0.93};
                if (c == T_CLAY && ly % 8 < 2) col *= 0.7;  // roof tile rows
                if (c == T_RAIL && (lx % 8 < 2 || ly < 3)) col = {0.2, 0.2, 0.22};
                if (c == T_TILE_BLUE && (lx % 8 == 0 || ly % 8 == 0)) col = {0.9, 0.9, 0.9};
                if (c == T_STONE && (lx % 16 == 0 || ly % 11 == 0)) col *= 0.7;
                if (c == T_DECK && (ly < 3 || ly > 28)) col = {0.85, 0.85, 0.82};
                p.set(x, y, col.r, col.g, col.b);
            }
    }
}

// Road markings; u runs across the roadway, v along it (one unit per roadway width).
// kind 0: street (edge lines, dashed centre), 1: highway (lanes), 2: downtown avenue
// (double yellow centre, lane dashes, parking bays along both kerbs; markings on the first
// DT_MARKED of u, then the asphalt, paint and kerb columns).
void road(Pen& p, int kind) {
    ground(p, {0.2, 0.2, 0.21}, 0.25, 32);
    // Dividing by this share stretches u so that 0..1 covers just the marked part, and u >= 1
    // selects the extra columns of the downtown picture.
    const double marked = kind == 2 ? DT_MARKED : 1.0;
    for (int y = 0; y < p.h(); ++y)
        for (int x = 0; x < p.w(); ++x) {
            double u = double(x) / (p.w() * marked), v = double(y) / p.h();
            if (u >= 1.0) {
                // 16 px columns: asphalt, zebra (white half of every stripe period), paint
                // and, at the right edge, kerb concrete.
                double n = 1.0 + 0.1 * p.grain(x, y, 4) + 0.06 * p.speck(x, y);
                // Columns count from three quarters of the width, so DT_MARKED and this start have
                // to agree. At 256 px, asphalt begins at x = 192, zebra at 208, paint at 224 and
                // kerb at 240.
                const int col = (x - p.w() * 3 / 4) / 16;
                // The height is cut into twice ZEBRA_STRIPES bands, white first and asphalt last,
                // so the stripes continue evenly across the repeat.
                const bool stripe = (y * ZEBRA_STRIPES * 2 / p.h()) % 2 == 0;
                if (col == 3)
                    p.set(x, y, 0.72 * n, 0.71 * n, 0.68 * n);
                else if (col == 2 || (col == 1 && stripe))
                    p.set(x, y, 0.92, 0.92, 0.9);
                else
                    p.set(x, y, 0.21 * n, 0.21 * n, 0.22 * n);
                continue;
            }
            bool white = false, yellow = false;
            if (kind == 2) {
                yellow = std::abs(u - 0.48) < 0.007 || std::abs(u - 0.52) < 0.007;
                // Lane dashes cover the first 45% of each half repeat. The solid lines at 0.16 and
                // 0.84 bound the parking strips, and the last term draws the short cross lines
                // between bays, two per repeat.
                white = ((std::abs(u - 0.33) < 0.006 || std::abs(u - 0.67) < 0.006) &&
                         std::fmod(v * 2, 1.0) < 0.45) ||
                        std::abs(u - 0.16) < 0.005 || std::abs(u - 0.84) < 0.005 ||
                        ((u < 0.16 || u > 0.84) && std::fmod(v * 2, 1.0) < 0.025);
            } else {
                white = (u > 0.04 && u < 0.06) || (u > 0.94 && u < 0.96) ||
                        (kind == 1 && (std::abs(u - 0.27) < 0.008 || std::abs(u - 0.73) < 0.008) &&
                         v < 0.4);
                // The highway's centre line is solid; on a street it fills the first half of v,
                // which gives one dash per repeat.
                yellow = std::abs(u - 0.5) < 0.012 && (kind == 1 || v < 0.5);
            }
            if (white) p.set(x, y, 0.9, 0.9, 0.88);
            if (yellow) p.set(x, y, 0.95, 0.78, 0.2);
        }
}

// Lays ground down, then scales the bytes already there for 2 px joints at the start of each cell,
// so the grain shows through them. joint should stay within 0..1 to keep a byte from overflowing,
// and cell should divide the picture size for even spacing across the repeat.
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

// Scatters overlapping discs of leaves on a transparent picture; later discs cover earlier ones,
// and the varied shades give depth.
void foliage(Pen& p, int k) {
    Rng rng(p.seed + 500 + uint64_t(k));
    p.img.pixels.assign(p.img.pixels.size(), 0);
    glm::dvec3 base = k ? glm::dvec3(0.22, 0.42, 0.16) : glm::dvec3(0.16, 0.33, 0.12);
    for (int i = 0; i < 520; ++i) {
        double cx = rng.range(0, p.w()), cy = rng.range(0, p.h() * 0.95);
        double dx = cx - p.w() / 2.0, dy = cy - p.h() / 2.0;
        // Only disc centres are held to this circle. Its radius is about 120 px of a 128 px half
        // width, so a disc of radius 9 can still cross the picture's edge, which is why the pixel
        // loop tests bounds.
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

// One texture to make: a square picture of size pixels and its painter. mode, emit and lod_mode do
// not affect the drawing; they go into the material table.
struct TexDef {
    std::string name;
    int size;
    int mode;
    double emit;
    int lod_mode;  // -1: no third value
    Draw draw;
};

// Names must be unique, since each one serves as noise seed, file name and key in the material
// table.
std::vector<TexDef> texture_table() {
    std::vector<TexDef> t;
    auto add = [&](std::string n, int size, int mode, double emit, int lod, Draw d) {
        t.push_back({std::move(n), size, mode, emit, lod, std::move(d)});
    };
    add("road", S, 0, 0, -1, [](Pen& p) { road(p, 0); });
    add("road_dt", S, 0, 0, -1, [](Pen& p) { road(p, 2); });
    add("highway", S, 0, 0, -1, [](Pen& p) { road(p, 1); });
    add("sidewalk", S, 0, 0, -1, [](Pen& p) { tiles_pattern(p, {0.5, 0.49, 0.46}, 64, 0.78); });
    add("plaza", S, 0, 0, -1, [](Pen& p) {
        // Black and white stone waves, as on the seaside promenades.
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                // The wave repeats every 128 px and a dark and light pair of bands every 64 px, so
                // both fit a 256 px picture a whole number of times.
                double wy = y + 14.0 * std::sin(2 * M_PI * x / 128.0);
                // Near the top wy can be negative. Rounding down puts -14 in band -1, and
                // comparing with zero counts its remainder of -1 as dark, matching the dark band
                // at the bottom edge.
                bool dark = int(std::floor(wy / 32.0)) % 2 != 0;
                double n = 1.0 + 0.08 * p.speck(x, y) - ((x % 6 == 0 || y % 6 == 0) ? 0.12 : 0);
                if (dark)
                    p.set(x, y, 0.3 * n, 0.29 * n, 0.28 * n);
                else
                    p.set(x, y, 0.8 * n, 0.77 * n, 0.72 * n);
            }
    });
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
    add("roof", M, 0, 0, -1, [](Pen& p) { ground(p, {0.36, 0.36, 0.37}, 0.3, 4); });
    add("concrete", M, 0, 0, -1, [](Pen& p) { tiles_pattern(p, {0.7, 0.7, 0.68}, 64, 0.85); });
    add("metal", L, 0, 0, -1, [](Pen& p) { ground(p, {0.3, 0.32, 0.34}, 0.1, 16); });
    add("bark", M, 0, 0, -1, [](Pen& p) { ground(p, {0.33, 0.24, 0.16}, 0.35, 2); });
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
                // Border lines are 3 px on each side, so two neighbouring repeats meet in a 6 px
                // line; the middle line covers x = 127 to 129.
                bool line =
                    x < 3 || y < 3 || x > p.w() - 4 || y > p.h() - 4 || std::abs(x - p.w() / 2) < 2;
                if (line)
                    p.set(x, y, 0.95, 0.95, 0.95);
                else
                    p.set(x, y, stripe ? 0.2 : 0.25, stripe ? 0.55 : 0.62, 0.2);
            }
    });
    // k is captured by value here and in the loops below because the painters run long after the
    // loop variable is gone.
    for (int k = 0; k < FACADE_KINDS; ++k)
        add(facade_tex(k), S, 0, 0, -1, [k](Pen& p) { facade(p, k); });
    for (int k = 0; k < GLOW_KINDS; ++k)
        add(glow_tex(k), S, 1, 1.1, 1, [k](Pen& p) { glow(p, k); });
    for (int k = 0; k < HOUSE_KINDS; ++k)
        add(house_tex(k), S, 0, 0, -1, [k](Pen& p) { house(p, k); });
    add("glass", S, 2, 0, -1, [](Pen& p) {
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                // Frames are opaque while the panes carry an alpha of 0.45.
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
        // A lit crown band: white-blue light strips between dark steel frames.
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                bool strip = (y >= 20 && y < 44 && x % 16 >= 2) || y < 4 || (y >= 58 && y < 62);
                double n = 1.0 + 0.05 * p.speck(x, y);
                if (strip)
                    p.set(x, y, 0.62 * n, 0.86 * n, 1.0);
                else
                    p.set(x, y, 0.1 * n, 0.12 * n, 0.15 * n);
            }
    });
    add(TRIM, S, 0, 0, -1, trim);
    add("runway_light", 32, 0, 1.5, -1, [](Pen& p) { ground(p, {1.0, 0.95, 0.8}, 0.02, 8); });
    add("lod_ground", L, 0, 0, -1, [](Pen& p) { ground(p, {0.85, 0.85, 0.85}, 0.12, 16); });
    add("lod_city", L, 0, 0, -1, [](Pen& p) {
        for (int y = 0; y < p.h(); ++y)
            for (int x = 0; x < p.w(); ++x) {
                double fu, fv;
                bay_floor(x, y, p.w(), p.h(), fu, fv);
                if (in_window(window_layout(0), fu, fv))
                    p.set(x, y, 0.32, 0.36, 0.42);
                else
                    p.set(x, y, 0.85, 0.84, 0.8);
            }
    });
    return t;
}

}  // namespace

// The single source of window openings for facade, glow and lod_city; changing a number moves
// glass and light together. Kind 0 and unknown kinds take the default.
WindowLayout window_layout(int glow_kind) {
    switch (glow_kind) {
        case 1:
            return {0.03, 0.3, 0.78};  // ribbon windows
        case 2:
            return {0.02, 0.08, 0.92};  // curtain wall
        default:
            return {0.2, 0.28, 0.8};  // punched windows
    }
}

// Clamps the index, so facade -1 is treated as 0. Each entry should be below GLOW_KINDS, or no
// glow texture of that kind exists. A new facade kind needs an entry here and in WALLS, as missing
// ones become zero.
int facade_glow_kind(int facade) {
    static const int KIND[FACADE_KINDS] = {0, 1, 2, 1, 0, 0, 2, 0, 0, 0};
    return KIND[std::clamp(facade, 0, FACADE_KINDS - 1)];
}

// Returns the cell's rectangle as left, top, right, bottom in 0..1 atlas units, drawn in by 3 px
// per side so that filtering does not blend in the neighbouring cells. Cell 10 gives 67, 163, 93
// and 189, each over 256.
glm::vec4 trim_cell(int cell) {
    const float px = 1.0f / 256.0f;
    float x = float((cell % 8) * 32), y = float(128 + (cell / 8) * 32);
    return {(x + 3) * px, (y + 3) * px, (x + 29) * px, (y + 29) * px};
}

std::string facade_tex(int k) {
    return fmt::format("facade_{}", k);
}
std::string glow_tex(int k) {
    return fmt::format("winglow_{}", k);
}
glm::vec3 facade_wall(int k) {
    return glm::vec3(WALLS[std::clamp(k, 0, FACADE_KINDS - 1)]);
}
std::string house_tex(int k) {
    return fmt::format("house_{}", k);
}

// Returns true only if every texture and the material table were written. A failed write does not
// stop the others.
bool write_textures(WorldOut& out, uint64_t seed, int threads) {
    std::vector<TexDef> table = texture_table();
    // Sized before the threads start, so each worker fills its own slots and no lock is needed.
    std::vector<std::string> png(table.size());
    std::vector<std::thread> pool;
    threads = std::max(1, threads);
    for (int w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
            // Workers take every threads-th entry: with four, worker 1 draws entries 1, 5, 9 and
            // so on. A worker numbered past the table's end does nothing.
            for (size_t i = size_t(w); i < table.size(); i += size_t(threads)) {
                const uint8_t black[4] = {0, 0, 0, 255};
                Pen p{make_image(table[i].size, table[i].size, 4, black),
                      mix64(seed ^ hash_str(table[i].name))};
                table[i].draw(p);
                png[i] = encode_png(p.img);
            }
        });
    // All workers must finish before png is read below.
    for (auto& t : pool)
        t.join();
    bool ok = true;
    Json mats = Json::object();
    for (size_t i = 0; i < table.size(); ++i) {
        // The write stands on the left of && so that it still runs once ok is false.
        ok = out.write_file(layout::texture(table[i].name), png[i]) && ok;
        // An entry is [mode, emit], with the LOD mode as a third element only where it is not
        // negative; winglow textures give [1, 1.1, 1].
        Json m = Json::array({table[i].mode, table[i].emit});
        if (table[i].lod_mode >= 0) m.push_back(table[i].lod_mode);
        mats[table[i].name] = std::move(m);
    }
    return out.write_file(layout::MATERIAL_TABLE, json_dump(mats, 1)) && ok;
}

}  // namespace vel::citygen
