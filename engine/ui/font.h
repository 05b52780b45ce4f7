#pragma once
// Fonts through FreeType: TTF and OTF files (also variable fonts, with the OpenType weight
// axis), any pixel size, true outlines drawn with FreeType's stroker, kerning from the font's
// kern table, and a fallback chain for the symbols a font lacks. Glyphs are rasterised on
// first use into atlas pages kept per (size, outline): single-channel coverage textures, plus
// RGBA pages for colour emoji; a full page is never resized (uvs already handed out stay
// valid), a new page is added instead.
//
// Threads: a Font and everything it returns belong to the main thread (FreeType faces are not
// thread-safe). Failure: loading returns nullptr; a code point no font of the chain has draws
// the primary font's missing-glyph box.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/texture.h"

namespace vel {

class FontFace;  // one FreeType face (font.cpp)

struct FontMetrics {
    float ascent = 0;       // baseline below the line top, pixels
    float descent = 0;      // below the baseline, positive
    float line_height = 0;  // baseline to baseline
};

// A glyph as stored in an atlas page.
struct AtlasGlyph {
    int page = -1;                   // -1: nothing to draw (a space)
    int x = 0, y = 0, w = 0, h = 0;  // pixel rectangle in the page
    glm::vec2 bearing{0};            // bitmap top-left relative to the pen on the baseline (y down)
    float advance = 0;               // pen advance, pixels
    bool color = false;              // RGBA page (emoji): drawn untinted except for alpha
};

// Which face of the chain and which glyph of that face.
struct GlyphId {
    uint16_t face = 0;
    uint32_t index = 0;
    bool operator==(const GlyphId&) const = default;
};

struct PlacedGlyph {
    GlyphId id;
    char32_t cp = 0;
    float x = 0;      // pen position on the baseline, from the line start
    size_t byte = 0;  // offset of the code point in the laid-out text
};

class Font {
  public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // weight: a value for the "wght" axis of a variable font (400 regular, 700 bold); 0 keeps
    // the font's default instance. Ignored by fonts without the axis. The system fallback chain
    // is attached. nullptr when the file is missing or not a font FreeType can read.
    static std::shared_ptr<Font> load_file(const std::string& path, float weight = 0);
    static std::shared_ptr<Font> load_memory(std::vector<uint8_t> bytes, float weight = 0);
    // The first of the paths that loads (a packaged font, then system ones), or nullptr.
    static std::shared_ptr<Font> load_first(const std::vector<std::string>& paths,
                                            float weight = 0);
    // The system's sans-serif font (found by path: Debian's font packages, Android's
    // /system/fonts) with the fallback chain, made once; nullptr only when none is present.
    static std::shared_ptr<Font> default_font();
    // The same font file at another weight (shares the bytes, not the glyph cache).
    std::shared_ptr<Font> with_weight(float weight) const;

    bool has_weight_axis() const;
    float weight() const { return weight_; }
    // Replaces the fallbacks (the primary faces of these fonts, in order).
    void set_fallbacks(const std::vector<std::shared_ptr<Font>>& fonts);
    void clear_fallbacks();
    // Extra pixels after every glyph (a spaced variant of a title font).
    void set_extra_spacing(float px);
    float extra_spacing() const { return extra_spacing_; }

    FontMetrics metrics(int size);
    // True when some face of the chain (own or fallback) has the code point.
    bool has_glyph(char32_t cp);
    GlyphId resolve(char32_t cp);

    // One line (no line breaks are interpreted; '\n' draws nothing). Returns the advance width.
    float layout_line(std::string_view text, int size, std::vector<PlacedGlyph>* out);
    float text_width(std::string_view text, int size) { return layout_line(text, size, nullptr); }
    // Breaks at '\n' and, with max_width > 0, at spaces so that no line is wider than
    // max_width; a single word wider than that is broken between letters. Trailing spaces of a
    // broken line are dropped.
    std::vector<std::string> wrap(std::string_view text, int size, float max_width);
    // Size of a block of lines as wrap() makes them.
    glm::vec2 text_size(std::string_view text, int size, float max_width = 0);

    // The glyph at a size, with outline (stroke width in pixels on each side) 0 for the fill.
    // Rasterises and packs it on first use.
    const AtlasGlyph& glyph(int size, int outline, GlyphId id);
    // Atlas page texture of (size, outline); nullptr for a bad index.
    TextureRef page(int size, int outline, int index);

  private:
    struct Slot;
    struct SizeCache;
    Font();
    static std::shared_ptr<Font> from_face(std::shared_ptr<FontFace> face, float weight);
    static std::vector<std::shared_ptr<Slot>>& system_slots();
    FontFace* face(size_t i);
    SizeCache& cache(int size, int outline);
    float kerning(GlyphId a, GlyphId b, int size);

    std::vector<std::shared_ptr<Slot>> chain_;  // [0] is this font's own face
    std::unordered_map<char32_t, GlyphId> cmap_;
    std::unordered_map<uint32_t, std::unique_ptr<SizeCache>> sizes_;
    float weight_ = 0;
    float extra_spacing_ = 0;
};

using FontRef = std::shared_ptr<Font>;

}  // namespace vel
