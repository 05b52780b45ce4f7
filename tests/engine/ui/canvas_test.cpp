/*
 * Feeds shapes, patches, text and styled boxes to a Canvas and checks the vertices, indices and
 * commands that it appends to a DrawList2D. Triangles are read back through the index list, so
 * expected areas, corners and colours can be compared with values worked out by hand. A new
 * command is expected when clip, texture or material changes, and consecutive draws with equal
 * state should merge. Tests that reuse a list clear it and build a new Canvas on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "engine/ui/canvas.h"
#include "engine/ui/style_box.h"

namespace vel {
namespace {

// Half the absolute cross product of two edges, so the winding does not matter. For (0,0), (10,0),
// (0,4) it gives |10 * 4 - 0 * 0| / 2 = 20.
float tri_area(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
}

// Shoelace formula; the modulo joins the last point back to the first. The L shape used below sums
// to 128, which gives an area of 64. Taking the absolute value at the end makes either winding
// work.
float poly_area(const std::vector<glm::vec2>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const glm::vec2 u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) * 0.5f;
}

// Inside test by ray casting, for checking that no triangle leaves a concave outline.
bool inside(const std::vector<glm::vec2>& p, glm::vec2 q) {
    bool in = false;
    // j trails i and starts at the last point, so the closing edge is tested too. An edge counts
    // only if its ends lie on different sides of q.y, which also skips horizontal edges and so
    // keeps the division below from dividing by zero.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > q.y) != (p[j].y > q.y) &&
            q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

TEST(Triangulate, ConcaveOutlinesAreCoveredExactly) {
    struct Case {
        const char* name;
        std::vector<glm::vec2> pts;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"L shape", {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}},
        {"arrow, reversed winding", {{0, 0}, {5, 3}, {10, 0}, {5, 10}}},
        {"star",
         {{50, 0},
          {61, 35},
          {98, 35},
          {68, 57},
          {79, 91},
          {50, 70},
          {21, 91},
          {32, 57},
          {2, 35},
          {39, 35}}},
        {"comb",
         {{0, 0},
          {2, 0},
          {2, 8},
          {3, 8},
          {3, 0},
          {5, 0},
          {5, 8},
          {6, 8},
          {6, 0},
          {8, 0},
          {8, 10},
          {0, 10}}},
        {"collinear points", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto idx = triangulate_polygon(c.pts);
        // Fatal on failure, because the loop below reads three indices at a time.
        ASSERT_EQ(idx.size() % 3, 0u);
        // Two checks work together: the centroid test catches triangles that bridge a notch, and
        // the area sum catches gaps and overlaps that leave every centroid inside.
        float sum = 0;
        for (size_t i = 0; i < idx.size(); i += 3) {
            ASSERT_LT(idx[i + 2], c.pts.size());
            const glm::vec2 a = c.pts[idx[i]], b = c.pts[idx[i + 1]], d = c.pts[idx[i + 2]];
            sum += tri_area(a, b, d);
            EXPECT_TRUE(inside(c.pts, (a + b + d) / 3.0f)) << "triangle " << i / 3 << " outside";
        }
        // The tolerance is relative, 0.1% of the outline's area: 0.064 for the L shape, whose area
        // is 64.
        EXPECT_NEAR(sum, poly_area(c.pts), 1e-3f * poly_area(c.pts));
    }
    // Two points enclose no area, so the result is an empty index list rather than a degenerate
    // triangle.
    EXPECT_TRUE(triangulate_polygon(std::vector<glm::vec2>{{0, 0}, {1, 1}}).empty());
}

TEST(Canvas, AntialiasedPolygonKeepsOutlineAndFadesOutside) {
    DrawList2D list;
    Canvas cv(list);
    const std::vector<glm::vec2> l_shape = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
    cv.draw_polygon(l_shape, COLOR_WHITE, true);
    ASSERT_EQ(list.commands.size(), 1u);
    // Sums only the solid triangles. They must still add up to 64, so the fading fringe has to be
    // added around the outline and not cut into it.
    float opaque = 0;
    for (size_t i = 0; i < list.indices.size(); i += 3) {
        const Vertex2D& a = list.vertices[list.indices[i]];
        const Vertex2D& b = list.vertices[list.indices[i + 1]];
        const Vertex2D& c = list.vertices[list.indices[i + 2]];
        // Alpha is the top byte of the packed colour. A triangle with even one faded corner
        // belongs to the fringe and is left out.
        if ((a.rgba >> 24) == 255 && (b.rgba >> 24) == 255 && (c.rgba >> 24) == 255)
            opaque += tri_area(a.pos, b.pos, c.pos);
    }
    EXPECT_NEAR(opaque, poly_area(l_shape), 1e-3f);
    for (const Vertex2D& v : list.vertices) {
        // Fully transparent vertices are the outer rim of the fringe. At the notch of the L,
        // outwards means into the notch, which a fringe pushed the wrong way would get wrong.
        if ((v.rgba >> 24) == 0) {
            EXPECT_FALSE(inside(l_shape, v.pos));
        }
    }
}

TEST(Canvas, NinePatchUvsFollowTextureMargins) {
    auto tex = std::make_shared<Texture>(Image{40, 20, 4, std::vector<uint8_t>(40 * 20 * 4, 255)});
    DrawList2D list;
    Canvas cv(list);
    // Margins are in texture pixels, in the order left, top, right, bottom, as the expected grid
    // lines below show.
    const float m[4] = {8, 4, 12, 6};
    cv.draw_nine_patch(tex, Rect2(100, 50, 200, 80), m);
    // The nine quads share a 4 x 4 grid of vertices, so 16 are enough; 9 quads of 6 indices give
    // 54.
    ASSERT_EQ(list.vertices.size(), 16u);
    EXPECT_EQ(list.commands[0].texture, tex);
    EXPECT_EQ(list.indices.size(), 54u);
    // Margins keep their pixel size on screen while the middle stretches: 100 + 8 = 108 and 300 -
    // 12 = 288. In the texture the same lines lie at 8 / 40 = 0.2 and 1 - 12 / 40 = 0.7.
    const float xs[4] = {100, 108, 288, 300}, us[4] = {0, 8 / 40.f, 1 - 12 / 40.f, 1};
    const float ys[4] = {50, 54, 124, 130}, vs[4] = {0, 4 / 20.f, 1 - 6 / 20.f, 1};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The grid is stored row by row from the top, four vertices to a row.
            const Vertex2D& v = list.vertices[size_t(y * 4 + x)];
            EXPECT_FLOAT_EQ(v.pos.x, xs[x]);
            EXPECT_FLOAT_EQ(v.pos.y, ys[y]);
            EXPECT_FLOAT_EQ(v.uv.x, us[x]);
            EXPECT_FLOAT_EQ(v.uv.y, vs[y]);
        }
    // Without the centre, 8 quads; a rectangle smaller than its margins shrinks them.
    list.clear();
    Canvas cv2(list);
    cv2.draw_nine_patch(tex, Rect2(0, 0, 10, 100), m, COLOR_WHITE, false);
    EXPECT_EQ(list.indices.size(), 48u);
    // Left and right margins need 8 + 12 = 20 px but only 10 are there, so both are halved to 4
    // and 6 and meet at x = 4.
    EXPECT_FLOAT_EQ(list.vertices[1].pos.x, 4.0f);  // 8 * 10 / 20
}

TEST(Canvas, ClipStackTransformAndModulate) {
    DrawList2D list;
    Canvas cv(list);
    cv.draw_rect(Rect2(0, 0, 10, 10), COLOR_WHITE);
    cv.push_transform(Affine2::translation({100, 50}));
    cv.push_clip(Rect2(0, 0, 200, 100));
    // The newest transform applies first: a point p becomes 2p - 10 and is then moved by (100,50).
    cv.push_transform(Affine2::scaling({2, 2}, {10, 10}));
    cv.push_clip(Rect2(0, 0, 150, 20));  // 2x about (10,10) -> (90,40)..(390,80) px, cut by outer
    cv.push_modulate(Color(1, 1, 1, 0.5f));
    cv.draw_rect(Rect2(10, 10, 5, 5), Color(1, 0, 0, 1));
    cv.pop_modulate();
    // Brings back the outer clip but leaves both transforms in place, so the next rectangle
    // differs from the previous one in its clip.
    cv.pop_clip();
    cv.draw_rect(Rect2(0, 0, 1, 1), COLOR_WHITE);
    // Three draws under three clips: none, the intersection, and the outer one alone.
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_FLOAT_EQ(list.commands[0].clip.w, ClipRect{}.w);
    // The outer clip covers (100,50)..(300,150) in pixels. Cut with (90,40)..(390,80) it leaves
    // (100,50)..(300,80), which is 200 wide and 30 high.
    const ClipRect& c = list.commands[1].clip;
    EXPECT_FLOAT_EQ(c.x, 100);
    EXPECT_FLOAT_EQ(c.y, 50);
    EXPECT_FLOAT_EQ(c.w, 200);
    EXPECT_FLOAT_EQ(c.h, 30);
    EXPECT_EQ(list.commands[2].clip.h, 100);
    // (10,10) is the scale pivot: it stays at (110,60); the 5 px rect is 10 px wide.
    const Vertex2D& v0 = list.vertices[list.indices[list.commands[1].index_offset]];
    EXPECT_FLOAT_EQ(v0.pos.x, 110);
    EXPECT_FLOAT_EQ(v0.pos.y, 60);
    // The second index is the right-hand corner: 15 becomes 2 * 15 - 10 = 20, plus 100 is 120.
    EXPECT_FLOAT_EQ(list.vertices[list.indices[list.commands[1].index_offset + 1]].pos.x, 120);
    EXPECT_EQ(v0.rgba, pack_rgba(1, 0, 0, 0.5f));
    // Commands sharing texture and clip are merged.
    list.clear();
    // cv still has two transforms and a clip pushed; a new Canvas starts without them.
    Canvas cv3(list);
    for (int i = 0; i < 5; ++i)
        cv3.draw_circle({10, 10}, 5, COLOR_WHITE);
    EXPECT_EQ(list.commands.size(), 1u);
}

TEST(StyleBox, RoundedShadowedBorderedBoxDrawsEveryPart) {
    StyleBoxFlat sb;
    sb.bg_color = COLOR_WHITE;
    sb.set_corner_radius_all(14);
    sb.border_color = COLOR_BLACK;
    sb.shadow_size = 6;
    sb.shadow_offset = {0, 3};
    sb.shadow_color = Color(0, 0, 0, 0.35f);
    // Draws the box into a list of its own and returns the distinct vertex colours with the
    // bounding box of the positions.
    auto vertex_colours = [](const StyleBoxFlat& box) {
        DrawList2D list;
        Canvas cv(list);
        box.draw(cv, Rect2(0, 0, 100, 50));
        std::set<uint32_t> colours;
        // The bounds start inverted, so the first vertex sets both of them.
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (auto& v : list.vertices) {
            colours.insert(v.rgba);
            lo = glm::min(lo, v.pos);
            hi = glm::max(hi, v.pos);
        }
        return std::make_tuple(colours, lo, hi);
    };
    // Border width 0 draws no border even with a border colour.
    auto [c0, lo0, hi0] = vertex_colours(sb);
    // The shadow is black as well, but its 0.35 alpha packs to a different value, so it cannot be
    // mistaken for the border.
    EXPECT_FALSE(c0.count(COLOR_BLACK.packed()));
    EXPECT_TRUE(c0.count(COLOR_WHITE.packed()));
    EXPECT_TRUE(c0.count(Color(0, 0, 0, 0.35f).packed()));
    EXPECT_NEAR(hi0.y, 50 + 3 + 6, 0.01f);  // shadow reaches offset + size below
    // The top edge of the shadow is 0 + 3 - 6 = -3.
    EXPECT_NEAR(lo0.y, -3, 0.01f);
    sb.set_border_width_all(3);
    auto [c1, lo1, hi1] = vertex_colours(sb);
    EXPECT_TRUE(c1.count(COLOR_BLACK.packed()));
    // Corners are rounded: no vertex sits at the exact rectangle corner.
    DrawList2D list;
    Canvas cv(list);
    // Without the shadow only the box's own fill and border are left to check.
    sb.shadow_size = 0;
    sb.draw(cv, Rect2(0, 0, 100, 50));
    for (auto& v : list.vertices)
        EXPECT_FALSE(v.pos == glm::vec2(0, 0));
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST(Canvas, OutlinedTextDrawsTheOutlineFirstAtTheBaseline) {
    auto font = Font::load_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(font);
    DrawList2D list;
    Canvas cv(list);
    cv.push_modulate(Color(1, 1, 1, 0.5f));
    cv.draw_text({10.3f, 40}, "Olá ✕", {font, 20, Color(1, 0, 0, 1), 3, COLOR_BLACK});
    // Outline quads (black, outline atlas) then fill quads (red, fill atlas): 4 glyphs each.
    ASSERT_EQ(list.commands.size(), 2u);
    // The text has five characters, but the space draws no quad, so four glyphs of 6 indices
    // remain.
    EXPECT_EQ(list.commands[0].index_count, 4u * 6);
    EXPECT_EQ(list.commands[1].index_count, 4u * 6);
    // Atlas pages are looked up by size, outline width and page number, so outline and fill have
    // different textures and cannot share a command.
    EXPECT_EQ(list.commands[0].texture, font->page(20, 3, 0));
    EXPECT_EQ(list.commands[1].texture, font->page(20, 0, 0));
    EXPECT_EQ(list.commands[0].texture->image().channels, 1);
    // The modulate colour halves the alpha of outline and fill alike.
    EXPECT_EQ(list.vertices[0].rgba, Color(0, 0, 0, 0.5f).packed());
    EXPECT_EQ(list.vertices[list.vertices.size() - 1].rgba, Color(1, 0, 0, 0.5f).packed());
    // The "O" sits on the baseline, snapped to a whole pixel, its outline 3 px around it.
    const AtlasGlyph& o = font->glyph(20, 0, font->resolve(U'O'));
    // Four outline glyphs of four vertices come first, so the fill starts at vertex 16.
    const Vertex2D& fill_o = list.vertices[16];
    EXPECT_FLOAT_EQ(fill_o.pos.x, 10 + o.bearing.x);
    EXPECT_FLOAT_EQ(fill_o.pos.y + o.h, 40 + o.bearing.y + o.h);
    // The outline's left edge lies 3 px further left; the tolerance allows one pixel of rounding.
    EXPECT_NEAR(list.vertices[0].pos.x, fill_o.pos.x - 3, 1.01f);
    EXPECT_FLOAT_EQ(fill_o.uv.x * float(font->page(20, 0, 0)->width()), float(o.x));
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST(Canvas, MaterialRunsAndGradientsStaySeparate) {
    // Only the identity of the material matters to the canvas: an aliasing pointer stands in.
    auto owner = std::make_shared<int>(0);
    // The pointer shares the int's reference count but has the type Material. It may be copied and
    // compared, but not dereferenced.
    std::shared_ptr<Material> night(owner, reinterpret_cast<Material*>(owner.get()));
    DrawList2D list;
    Canvas cv(list);
    cv.draw_rect(Rect2(0, 0, 4, 4), COLOR_WHITE);
    cv.push_material(night);
    cv.draw_rect(Rect2(0, 0, 4, 4), COLOR_WHITE);
    cv.draw_rect(Rect2(4, 0, 4, 4), COLOR_WHITE);
    cv.pop_material();
    cv.draw_rect(Rect2(0, 0, 4, 4), COLOR_WHITE);
    // The two rectangles under the material merge into one command of 12 indices. The last one has
    // the same state as the first but stays separate, since joining them would change the drawing
    // order.
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_EQ(list.commands[0].material, nullptr);
    EXPECT_EQ(list.commands[1].material, night);
    EXPECT_EQ(list.commands[1].index_count, 12u);
    EXPECT_EQ(list.commands[2].material, nullptr);
    const Color shade[4] = {Color(0, 0, 0, 0.42f), COLOR_CLEAR, COLOR_CLEAR, Color(0, 0, 0, 0.42f)};
    list.clear();
    Canvas cv2(list);
    cv2.draw_rect_colors(Rect2(0, 0, 10, 10), shade);
    // Each checked corner colour reaches the vertex with the same index, packed without blending.
    EXPECT_EQ(list.vertices[0].rgba, shade[0].packed());
    EXPECT_EQ(list.vertices[1].rgba, 0u);
    EXPECT_EQ(list.vertices[3].rgba, shade[3].packed());
}

}  // namespace
}  // namespace vel
