/*
 * Composites laid-out text into an RGBA image on the CPU. rasterise_text wraps the text, sizes the
 * image from the widest line and the line count, then copies each glyph from the font's atlas
 * pages, pixel by pixel, through blend. The image starts fully transparent, and its colours are
 * not multiplied by alpha.
 */
#include "engine/ui/text_image.h"

#include <algorithm>
#include <cmath>

namespace vel {

namespace {

// Straight-alpha "over" of one pixel.
void blend(uint8_t* d, float r, float g, float b, float a) {
    // Besides saving work, this keeps the division by oa away from zero.
    if (a <= 0) return;
    const float da = d[3] / 255.0f;
    // Over an empty pixel da is 0, so oa equals a and the source colour is stored unchanged,
    // without darkening towards the black background.
    const float oa = a + da * (1 - a);
    auto ch = [&](int i, float s) {
        d[i] = uint8_t(
            std::clamp((s * a + d[i] / 255.0f * da * (1 - a)) / oa, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    ch(0, r), ch(1, g), ch(2, b);
    d[3] = uint8_t(std::clamp(oa, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

// Empty text or an image over the size limit returns a default TextImage with no pixels and lines
// at 0, so callers must check before using the picture.
TextImage rasterise_text(Font& font, std::string_view text, const TextImageStyle& st) {
    TextImage out;
    const auto lines = font.wrap(text, st.size, st.max_width);
    if (text.empty() || lines.empty()) return out;
    const FontMetrics m = font.metrics(st.size);
    // Room on each side for the outline plus one pixel for soft glyph edges: an outline of 2 makes
    // the image 6 pixels wider and higher.
    const int pad = std::max(st.outline, 0) + 1;
    std::vector<float> widths;
    float w = 0;
    for (const auto& l : lines) {
        widths.push_back(font.text_width(l, st.size));
        w = std::max(w, widths.back());
    }
    const int iw = int(std::ceil(w)) + 2 * pad;
    const int ih = int(std::ceil(m.line_height * float(lines.size()))) + 2 * pad;
    // The limit is 67,108,864 pixels, or 256 MiB at four bytes each. The product is taken in
    // size_t because it could overflow an int.
    if (iw <= 0 || ih <= 0 || size_t(iw) * size_t(ih) > (64u << 20)) return out;
    out.image = Image{iw, ih, 4, std::vector<uint8_t>(size_t(iw) * ih * 4, 0)};
    out.size = {float(iw), float(ih)};
    out.baseline = float(pad) + m.ascent;
    out.lines = int(lines.size());

    std::vector<PlacedGlyph> placed;
    for (size_t li = 0; li < lines.size(); ++li) {
        placed.clear();
        font.layout_line(lines[li], st.size, &placed);
        // Lines align within the widest one: a 60 pixel line in a 100 pixel block moves by 20 when
        // centred and by 40 when right-aligned.
        const float x0 = float(pad) + (st.align == HAlign::Left     ? 0
                                       : st.align == HAlign::Center ? (w - widths[li]) * 0.5f
                                                                    : w - widths[li]);
        // Rounded from the exact position for each line, so rounding errors do not build up down
        // the block.
        const float base = std::round(out.baseline + m.line_height * float(li));
        // Pass 0 draws the outlines of the whole line and pass 1 the letters; done glyph by glyph,
        // an outline could cover the letter before it.
        for (int pass = st.outline > 0 ? 0 : 1; pass < 2; ++pass) {
            const int outline = pass == 0 ? st.outline : 0;
            const Color& c = pass == 0 ? st.outline_color : st.color;
            for (const PlacedGlyph& pg : placed) {
                const AtlasGlyph& g = font.glyph(st.size, outline, pg.id);
                TextureRef page = g.page >= 0 ? font.page(st.size, outline, g.page) : nullptr;
                if (!page) continue;
                const Image& src = page->image();
                const int gx = int(std::round(x0 + pg.x + g.bearing.x));
                const int gy = int(base + g.bearing.y);
                for (int y = 0; y < g.h; ++y)
                    for (int x = 0; x < g.w; ++x) {
                        const int dx = gx + x, dy = gy + y, sx = g.x + x, sy = g.y + y;
                        if (dx < 0 || dy < 0 || dx >= iw || dy >= ih || sx >= src.width ||
                            sy >= src.height)
                            continue;
                        const uint8_t* s = src.at(sx, sy);
                        uint8_t* d = out.image.at(dx, dy);
                        // Four-channel pages keep their own colours and take only the alpha of c;
                        // otherwise the first channel is coverage, tinted with c.
                        if (src.channels == 4)
                            blend(d, s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f,
                                  s[3] / 255.0f * c.a);
                        else
                            blend(d, c.r, c.g, c.b, s[0] / 255.0f * c.a);
                    }
            }
        }
    }
    return out;
}

}  // namespace vel
