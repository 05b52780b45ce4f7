/*
 * Turns text into positioned glyphs and keeps the rendered glyphs in atlas textures. A code point
 * is resolved through a chain of faces to a face position and a glyph index; that pair is rendered
 * once per pixel size and outline and packed into a page. Line layout adds up advances and
 * kerning, and wrapping and text measuring build on it. Resolved code points are cached per font,
 * the rest per size and outline. Glyph ids hold positions in chain_, so replacing the fallbacks
 * has to drop these caches.
 */
#include "engine/ui/font.h"

#include <algorithm>

#include "engine/ui/font_face.h"
#include "engine/ui/utf8.h"

namespace vel {

namespace {
// Smallest power of two not below v: 300 gives 512, and zero or less gives 1.
int next_pow2(int v) {
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
}  // namespace

// A face of the chain; system fallbacks open lazily, on the first code point that needs them.
struct Font::Slot {
    std::shared_ptr<FontFace> face;
    std::vector<std::string> candidates;
    bool tried = false;

    FontFace* get() {
        if (!face && !tried) {
            // Set before the search, so a slot whose candidates all fail is not searched again on
            // later lookups.
            tried = true;
            for (const auto& path : candidates)
                if ((face = FontFace::open_file(path))) break;
        }
        return face.get();
    }
};

struct Font::SizeCache {
    struct Page {
        TextureRef texture;
        int channels = 1;
        // cx and cy are where the next glyph goes, starting one pixel in from the edge. shelf is
        // the height of the tallest glyph in the current row and decides how far down the next row
        // starts.
        int cx = 1, cy = 1, shelf = 0;
    };
    std::vector<Page> pages;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs;
    std::unordered_map<uint64_t, float> kerning;    // (face, left, right) -> pixels
    std::unordered_map<std::string, float> widths;  // measured lines (outline 0 caches only)
    bool have_metrics = false;
    FontMetrics metrics;
    int page_dim = 256;
};

namespace {

const std::vector<std::vector<std::string>>& system_font_paths() {
    // Sans text first (also covers ✕ ⟲ ● ○ • ‹ › and accented letters), then symbol fonts,
    // then colour emoji. Debian package paths, then Android's.
    static const std::vector<std::vector<std::string>> paths = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/system/fonts/Roboto-Regular.ttf"},
        {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
         "/system/fonts/NotoSans-Regular.ttf", "/system/fonts/DroidSans.ttf"},
        {"/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
         "/system/fonts/NotoSansSymbols-Regular-Subsetted2.ttf"},
        {"/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf",
         "/system/fonts/NotoSansSymbols-Regular-Subsetted.ttf"},
        {"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
         "/usr/share/fonts/truetype/symbola/Symbola.ttf"},
        {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", "/system/fonts/NotoColorEmoji.ttf"},
    };
    return paths;
}

}  // namespace

Font::Font() = default;
Font::~Font() = default;

// The slots are shared by the fonts that hold them, so a fallback file opened for one font serves
// the others too. Building the list opens nothing.
std::vector<std::shared_ptr<Font::Slot>>& Font::system_slots() {
    static std::vector<std::shared_ptr<Slot>> slots = [] {
        std::vector<std::shared_ptr<Slot>> out;
        for (const auto& c : system_font_paths()) {
            auto s = std::make_shared<Slot>();
            s->candidates = c;
            out.push_back(s);
        }
        return out;
    }();
    return slots;
}

// A null face gives a null font, which is how the loaders report a file or buffer that could not
// be opened.
std::shared_ptr<Font> Font::from_face(std::shared_ptr<FontFace> face, float weight) {
    if (!face) return nullptr;
    auto font = std::shared_ptr<Font>(new Font());
    auto own = std::make_shared<Slot>();
    own->face = std::move(face);
    own->tried = true;
    font->chain_.push_back(own);
    for (auto& s : system_slots())
        font->chain_.push_back(s);
    font->weight_ = weight;
    return font;
}

std::shared_ptr<Font> Font::load_file(const std::string& path, float weight) {
    return from_face(FontFace::open_file(path, weight), weight);
}

std::shared_ptr<Font> Font::load_first(const std::vector<std::string>& paths, float weight) {
    for (const auto& p : paths)
        if (auto f = load_file(p, weight)) return f;
    return nullptr;
}

std::shared_ptr<Font> Font::load_memory(std::vector<uint8_t> bytes, float weight) {
    return from_face(
        FontFace::open(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), weight),
        weight);
}

// Takes the first system face that opens and is scalable, passing over fixed-size bitmap faces.
// The search runs once, so a null result is kept as well.
std::shared_ptr<Font> Font::default_font() {
    static std::shared_ptr<Font> font = [] {
        for (auto& slot : system_slots())
            if (FontFace* f = slot->get(); f && f->is_scalable()) return from_face(slot->face, 0);
        return std::shared_ptr<Font>();
    }();
    return font;
}

// Opens a second face on the same font bytes, leaving this font untouched. Returns nullptr if
// there is no own face or it can't be opened again.
std::shared_ptr<Font> Font::with_weight(float weight) const {
    auto face = chain_.empty() || !chain_[0]->face
                    ? nullptr
                    : FontFace::open(chain_[0]->face->bytes(), weight);
    auto font = from_face(std::move(face), weight);
    if (font) {
        // from_face has appended the system slots. They are cut off and replaced by this font's
        // own fallbacks, so both chains match after the first entry. A non-null font implies that
        // chain_ is not empty, so begin() + 1 is valid.
        font->chain_.resize(1);
        font->chain_.insert(font->chain_.end(), chain_.begin() + 1, chain_.end());
        font->extra_spacing_ = extra_spacing_;
    }
    return font;
}

bool Font::has_weight_axis() const {
    return !chain_.empty() && chain_[0]->face && chain_[0]->face->has_weight_axis();
}

// Replaces everything after the own face, including the system slots, which clear_fallbacks
// therefore does not bring back. Only the first slot of each given font is taken; its own
// fallbacks are not followed.
void Font::set_fallbacks(const std::vector<std::shared_ptr<Font>>& fonts) {
    chain_.resize(std::min<size_t>(chain_.size(), 1));
    for (const auto& f : fonts)
        if (f && !f->chain_.empty()) chain_.push_back(f->chain_[0]);
    // Cached ids name faces by chain position, so position 1 may now mean a different font.
    // References handed out by glyph() end here too.
    cmap_.clear();
    sizes_.clear();
}

void Font::clear_fallbacks() {
    set_fallbacks({});
}

void Font::set_extra_spacing(float px) {
    extra_spacing_ = px;
    // Cached widths include the extra spacing; glyphs and kerning do not and can stay.
    for (auto& entry : sizes_)
        entry.second->widths.clear();
}

FontFace* Font::face(size_t i) {
    return i < chain_.size() ? chain_[i]->get() : nullptr;
}

// The first face in the chain that knows the code point wins. Glyph index 0 means missing, and a
// miss is cached as {0, 0}, so it shows the own face's missing glyph and does not walk the chain
// again. The bound on i keeps the position within 16 bits.
GlyphId Font::resolve(char32_t cp) {
    if (auto it = cmap_.find(cp); it != cmap_.end()) return it->second;
    GlyphId id{0, 0};
    for (size_t i = 0; i < chain_.size() && i < 0xFFFF; ++i) {
        FontFace* f = face(i);
        if (!f) continue;
        if (uint32_t gi = f->index_of(cp)) {
            id = {uint16_t(i), gi};
            break;
        }
    }
    cmap_[cp] = id;
    return id;
}

bool Font::has_glyph(char32_t cp) {
    return resolve(cp).index != 0;
}

Font::SizeCache& Font::cache(int size, int outline) {
    // The size takes the low 16 bits and the outline the bits above: size 32 with outline 2 gives
    // 0x20020.
    const uint32_t key = uint32_t(size) | (uint32_t(outline) << 16);
    auto& slot = sizes_[key];
    if (!slot) {
        slot = std::make_unique<SizeCache>();
        // Size 40 with outline 2 asks for 440 and gets a 512 pixel page; small sizes get 256 and
        // very large ones stop at 2048.
        slot->page_dim = std::clamp(next_pow2(size * 10 + outline * 20), 256, 2048);
    }
    return *slot;
}

FontMetrics Font::metrics(int size) {
    size = std::clamp(size, 1, 1024);
    SizeCache& c = cache(size, 0);
    if (!c.have_metrics) {
        // Only the own face counts, so the line height does not depend on which fallbacks a text
        // uses.
        if (FontFace* f = face(0)) c.metrics = f->metrics(size);
        c.have_metrics = true;
    }
    return c.metrics;
}

float Font::kerning(GlyphId a, GlyphId b, int size) {
    // Kerning pairs exist only within one face.
    if (a.face != b.face) return 0;
    SizeCache& c = cache(size, 0);
    // Glyph indices of real fonts stay far below 2^24.
    const uint64_t key =
        (uint64_t(a.face) << 48) | (uint64_t(a.index & 0xFFFFFF) << 24) | (b.index & 0xFFFFFF);
    if (auto it = c.kerning.find(key); it != c.kerning.end()) return it->second;
    FontFace* f = face(a.face);
    const float k = f ? f->kerning(a.index, b.index, size) : 0;
    c.kerning.emplace(key, k);
    return k;
}

const AtlasGlyph& Font::glyph(int size, int outline, GlyphId id) {
    size = std::clamp(size, 1, 1024);
    outline = std::clamp(outline, 0, 255);
    SizeCache& c = cache(size, outline);
    const uint64_t key = (uint64_t(id.face) << 32) | id.index;
    if (auto it = c.glyphs.find(key); it != c.glyphs.end()) return it->second;
    // The entry exists before rendering starts, so a glyph that fails to render or has no pixels
    // is remembered and not tried again.
    AtlasGlyph& g = c.glyphs[key];
    GlyphRaster r;
    FontFace* f = face(id.face);
    if (!f || !f->render(id.index, size, outline, r)) return g;
    // Advance and bearing are filled in before the check for an empty bitmap, so a space still
    // moves the pen while taking no atlas room.
    g.advance = r.advance;
    g.bearing = r.bearing;
    g.color = r.channels == 4;
    if (r.w <= 0 || r.h <= 0) return g;
    // Shelf packing with a 1 px gap so filtering never bleeds between glyphs.
    SizeCache::Page* page = nullptr;
    for (auto& p : c.pages) {
        if (p.channels != r.channels) continue;
        const int dim = p.texture->width();
        // A full row closes here: on a 256 pixel page with cx at 240, a glyph 20 wide would need
        // 261, so the next row starts below the tallest glyph of this one.
        if (p.cx + r.w + 1 > dim) {
            p.cy += p.shelf + 1;
            p.cx = 1;
            p.shelf = 0;
        }
        // The width is tested again because a glyph wider than the whole page does not fit in a
        // fresh row either.
        if (p.cy + r.h + 1 <= dim && p.cx + r.w + 1 <= dim) {
            page = &p;
            break;
        }
    }
    if (!page) {
        // An oversized glyph gets a larger page: 300 pixels plus the border needs 302 and gives
        // 512. Past 4096 the glyph keeps its advance but has no bitmap.
        const int dim = std::max(c.page_dim, next_pow2(std::max(r.w, r.h) + 2));
        if (dim > 4096) return g;
        Image img{dim, dim, r.channels, std::vector<uint8_t>(size_t(dim) * dim * r.channels, 0)};
        c.pages.push_back(
            {std::make_shared<Texture>(std::move(img), TextureFilter::Linear, TextureWrap::Clamp),
             r.channels});
        page = &c.pages.back();
    }
    Image& img = page->texture->edit_image();
    for (int y = 0; y < r.h; ++y)
        std::copy_n(r.px.data() + size_t(y) * r.w * r.channels, size_t(r.w) * r.channels,
                    img.at(page->cx, page->cy + y));
    page->texture->mark_changed();
    // Stored as an index because c.pages may reallocate as it grows; page() turns it back into a
    // texture.
    g.page = int(page - c.pages.data());
    g.x = page->cx;
    g.y = page->cy;
    g.w = r.w;
    g.h = r.h;
    page->cx += r.w + 1;
    page->shelf = std::max(page->shelf, r.h);
    return g;
}

TextureRef Font::page(int size, int outline, int index) {
    // Clamped exactly as in glyph(), so that both reach the same cache for the same arguments.
    size = std::clamp(size, 1, 1024);
    outline = std::clamp(outline, 0, 255);
    SizeCache& c = cache(size, outline);
    return index >= 0 && size_t(index) < c.pages.size() ? c.pages[size_t(index)].texture : nullptr;
}

// Returns the pen position after the last glyph, extra spacing included. Line breaks take no room
// and are not placed, so callers split lines first.
float Font::layout_line(std::string_view text, int size, std::vector<PlacedGlyph>* out) {
    size = std::clamp(size, 1, 1024);
    SizeCache& c = cache(size, 0);
    // Interfaces measure the same short texts every frame: keep their widths.
    const bool cacheable = !out && text.size() <= 256;
    if (cacheable)
        if (auto it = c.widths.find(std::string(text)); it != c.widths.end()) return it->second;
    float pen = 0;
    GlyphId prev;
    bool has_prev = false;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t cp = utf8_next(text, i);
        if (cp == '\n' || cp == '\r') continue;
        const GlyphId id = resolve(cp == '\t' ? U' ' : cp);
        if (has_prev) pen += kerning(prev, id, size);
        const uint64_t key = (uint64_t(id.face) << 32) | id.index;
        auto it = c.glyphs.find(key);
        const float advance =
            it != c.glyphs.end() ? it->second.advance : glyph(size, 0, id).advance;
        if (out) out->push_back({id, cp, pen, at});
        // A tab is laid out as a space with four times its advance; the extra spacing is added
        // once.
        pen += advance * (cp == '\t' ? 4 : 1) + extra_spacing_;
        prev = id;
        has_prev = true;
    }
    if (cacheable) {
        // The whole map is emptied when it grows past the limit, which bounds memory for texts
        // that keep changing.
        if (c.widths.size() > 4096) c.widths.clear();
        c.widths.emplace(std::string(text), pen);
    }
    return pen;
}

// Each paragraph is laid out once and then cut at its pen positions. With glyphs 10 wide, "aa bb"
// and a limit of 30, the first b ends at 40, so "aa" is emitted and the next line starts at x 30.
// An empty text gives one empty line, and so does the end of a text after a final newline.
std::vector<std::string> Font::wrap(std::string_view text, int size, float max_width) {
    std::vector<std::string> lines;
    std::vector<PlacedGlyph> placed;
    size_t p0 = 0;
    while (true) {
        const size_t nl = text.find('\n', p0);
        const std::string_view para =
            text.substr(p0, nl == std::string_view::npos ? std::string_view::npos : nl - p0);
        placed.clear();
        const float total = layout_line(para, size, &placed);
        const size_t n = placed.size();
        auto right_of = [&](size_t k) { return k + 1 < n ? placed[k + 1].x : total; };
        // Takes glyph numbers and cuts at their byte offsets, so multibyte characters stay whole;
        // n stands for the end of the paragraph.
        auto emit = [&](size_t a, size_t b) {
            const size_t from = a < n ? placed[a].byte : para.size();
            const size_t to = b < n ? placed[b].byte : para.size();
            std::string line(para.substr(from, to - from));
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            lines.push_back(std::move(line));
        };
        size_t start = 0;
        float start_x = 0;
        size_t last_space = SIZE_MAX;
        for (size_t k = 0; k < n; ++k) {
            if (placed[k].cp == ' ') {
                last_space = k;
                continue;
            }
            // A limit of zero or less turns wrapping off. The k == start test leaves at least one
            // glyph on a line, however narrow the limit. Spaces never cause a break, since emit
            // trims them from the end.
            if (max_width <= 0 || right_of(k) - start_x <= max_width || k == start) continue;
            if (last_space != SIZE_MAX && last_space >= start) {
                emit(start, last_space);
                start = last_space + 1;
                while (start < k && placed[start].cp == ' ')
                    ++start;
            } else {
                // A word longer than the line has no space to break at and is split before the
                // glyph that overflows.
                emit(start, k);
                start = k;
            }
            start_x = placed[start].x;
            last_space = SIZE_MAX;
        }
        emit(start, n);
        if (nl == std::string_view::npos) break;
        p0 = nl + 1;
    }
    return lines;
}

// Lines are measured again after wrapping because their trailing spaces are gone. An empty text is
// still one line high.
glm::vec2 Font::text_size(std::string_view text, int size, float max_width) {
    auto lines = wrap(text, size, max_width);
    float w = 0;
    for (const auto& l : lines)
        w = std::max(w, text_width(l, size));
    return {w, float(lines.size()) * metrics(size).line_height};
}

}  // namespace vel
