#pragma once
// Immediate 2D drawing into a DrawList2D: the render device draws the list later, in order.
// Shapes are tessellated here; edges are antialiased by a 1 px fringe whose alpha falls to 0.
// A transform stack (scale and translate) maps drawing coordinates to target pixels, a clip
// stack intersects rectangles in target pixels, and a modulate stack tints everything drawn.
//
// The canvas only appends to the list it was given; the caller owns the list and clears it
// between frames. Main thread (fonts are touched while drawing text).
#include <span>
#include <string_view>
#include <vector>

#include "engine/render/draw2d.h"
#include "engine/ui/font.h"
#include "engine/ui/geometry.h"

namespace vel {

struct TextStyle {
    FontRef font;
    int size = 16;
    Color color = COLOR_WHITE;
    int outline = 0;  // outline width in pixels around every glyph (0 none)
    Color outline_color{0, 0, 0, 1};
};

class Canvas {
  public:
    explicit Canvas(DrawList2D& list);

    DrawList2D& list() { return list_; }

    // Transform: the new transform is current * t.
    void push_transform(const Affine2& t);
    void pop_transform();
    const Affine2& transform() const { return transforms_.back(); }
    // Clip rectangle in local coordinates, intersected with the current one.
    void push_clip(const Rect2& local);
    void pop_clip();
    Rect2 clip() const;
    void push_modulate(const Color& c);
    void pop_modulate();
    const Color& modulate() const { return modulates_.back(); }
    // A screen shader for what is drawn until the matching pop (nullptr: the plain program).
    void push_material(std::shared_ptr<Material> m);
    void pop_material();

    void draw_rect(const Rect2& r, const Color& c);
    // Colours at the corners: top-left, top-right, bottom-right, bottom-left (gradients).
    void draw_rect_colors(const Rect2& r, const Color corners[4]);
    void draw_rect_outline(const Rect2& r, const Color& c, float width);
    void draw_line(glm::vec2 a, glm::vec2 b, const Color& c, float width = 1, bool aa = true);
    void draw_polyline(std::span<const glm::vec2> pts, const Color& c, float width = 1,
                       bool closed = false, bool aa = true);
    // Any simple polygon (concave too), either winding; triangulated by ear clipping.
    void draw_polygon(std::span<const glm::vec2> pts, const Color& c, bool aa = true);
    // uvs parallel to pts; per-vertex colours optional (empty: c everywhere).
    void draw_textured_polygon(std::span<const glm::vec2> pts, std::span<const glm::vec2> uvs,
                               const TextureRef& tex, const Color& c = COLOR_WHITE);
    // segments 0 picks a count from the radius.
    void draw_circle(glm::vec2 center, float radius, const Color& c, int segments = 0,
                     bool aa = true);
    // Angles in radians, 0 along +x, growing clockwise on screen (y down).
    void draw_arc(glm::vec2 center, float radius, float start, float end, int segments,
                  const Color& c, float width = 1, bool aa = true);
    void draw_texture_rect(const TextureRef& tex, const Rect2& r, const Color& c = COLOR_WHITE,
                           Rect2 uv = {0, 0, 1, 1});
    // margins: left, top, right, bottom in texture pixels; drawn at the same pixel size.
    void draw_nine_patch(const TextureRef& tex, const Rect2& r, const float margins[4],
                         const Color& c = COLOR_WHITE, bool draw_center = true);
    // A line of text with its baseline at pos.y, starting at pos.x. Outline glyphs go first.
    void draw_text(glm::vec2 baseline, std::string_view text, const TextStyle& s);
    // Raw triangles in local coordinates (colours are modulated).
    void draw_triangles(std::span<const Vertex2D> verts, std::span<const uint32_t> indices,
                        const TextureRef& tex);

    // Convex fill with a fringe: the building block of style boxes and circles.
    void fill_convex(std::span<const glm::vec2> pts, const Color& c, float fringe = 1.0f);
    // A shape with a soft falloff of `feather` pixels outside pts (drop shadows).
    void fill_convex_feathered(std::span<const glm::vec2> pts, const Color& c, float feather);
    // Ring between two outlines of the same point count (borders).
    void fill_ring(std::span<const glm::vec2> outer, std::span<const glm::vec2> inner,
                   const Color& c, bool aa = true);

  private:
    uint32_t begin(const TextureRef& tex, size_t verts, size_t indices);
    uint32_t vert(glm::vec2 local_pos, glm::vec2 uv, const Color& c);
    uint32_t vert(glm::vec2 local_pos, uint32_t packed_rgba);
    uint32_t vert_px(glm::vec2 px, glm::vec2 uv, uint32_t rgba);
    void tri(uint32_t a, uint32_t b, uint32_t c);
    // Triangle fan over n vertices `stride` apart from base.
    void fan(uint32_t base, size_t n, uint32_t stride);
    // Quads between n cross-sections of `per` vertices each, laid out one after another from
    // base: section i joins section i + 1, and the last joins the first when closed.
    void join_sections(uint32_t base, size_t n, size_t per, bool closed);
    // A rectangle with colours at its corners (top-left first, clockwise).
    void quad(const TextureRef& tex, const Rect2& r, const Rect2& uv, const Color corners[4]);
    // n target pixels in local units (the transform's mean scale).
    float pixels(float n) const;
    uint32_t rgba(const Color& c) const;

    DrawList2D& list_;
    std::vector<Affine2> transforms_;
    std::vector<ClipRect> clips_;
    std::vector<Color> modulates_;
    std::vector<std::shared_ptr<Material>> materials_;
};

// Triangulates a simple polygon by ear clipping: indices into pts, 3 per triangle; empty for
// fewer than 3 points. Degenerate (collinear) points are tolerated.
std::vector<uint32_t> triangulate_polygon(std::span<const glm::vec2> pts);

}  // namespace vel
