#include "engine/ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MULTIPLE_MASTERS_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/ui/utf8.h"

namespace vel {

namespace {

struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

std::shared_ptr<FtLibrary> ft_library() {
    static std::shared_ptr<FtLibrary> lib = std::make_shared<FtLibrary>();
    return lib;
}

std::shared_ptr<const std::vector<uint8_t>> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    std::streamoff n = in.tellg();
    if (n <= 0 || n > (256 << 20)) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(n));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), n)) return nullptr;
    return bytes;
}

int next_pow2(int v) {
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// A rasterised glyph before packing.
struct Raster {
    int w = 0, h = 0, channels = 1;
    std::vector<uint8_t> px;
    glm::vec2 bearing{0};
    float advance = 0;
};

void copy_bitmap(const FT_Bitmap& bm, Raster& out) {
    out.w = int(bm.width);
    out.h = int(bm.rows);
    out.channels = bm.pixel_mode == FT_PIXEL_MODE_BGRA ? 4 : 1;
    out.px.assign(size_t(out.w) * out.h * out.channels, 0);
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int y = 0; y < out.h; ++y) {
        const uint8_t* row = bm.buffer + size_t(bm.pitch >= 0 ? y : out.h - 1 - y) * pitch;
        uint8_t* dst = out.px.data() + size_t(y) * out.w * out.channels;
        for (int x = 0; x < out.w; ++x) {
            switch (bm.pixel_mode) {
                case FT_PIXEL_MODE_GRAY:
                    dst[x] = row[x];
                    break;
                case FT_PIXEL_MODE_MONO:
                    dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    break;
                case FT_PIXEL_MODE_BGRA:
                    dst[x * 4 + 0] = row[x * 4 + 2];
                    dst[x * 4 + 1] = row[x * 4 + 1];
                    dst[x * 4 + 2] = row[x * 4 + 0];
                    dst[x * 4 + 3] = row[x * 4 + 3];
                    break;
                default:
                    dst[x] = 0;
            }
        }
    }
}

// Box-filters premultiplied RGBA to the new size, then straightens the alpha.
void scale_rgba(Raster& r, float s) {
    const int dw = std::max(1, int(std::lround(r.w * s))),
              dh = std::max(1, int(std::lround(r.h * s)));
    std::vector<uint8_t> out(size_t(dw) * dh * 4);
    for (int y = 0; y < dh; ++y) {
        int y0 = y * r.h / dh, y1 = std::max(y0 + 1, (y + 1) * r.h / dh);
        for (int x = 0; x < dw; ++x) {
            int x0 = x * r.w / dw, x1 = std::max(x0 + 1, (x + 1) * r.w / dw);
            float acc[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1 && sy < r.h; ++sy)
                for (int sx = x0; sx < x1 && sx < r.w; ++sx)
                    for (int c = 0; c < 4; ++c)
                        acc[c] += r.px[(size_t(sy) * r.w + sx) * 4 + c];
            const float n = float((y1 - y0) * (x1 - x0));
            uint8_t* d = &out[(size_t(y) * dw + x) * 4];
            const float a = acc[3] / n;
            for (int c = 0; c < 3; ++c)
                d[c] = a > 0 ? uint8_t(std::min(255.0f, acc[c] / n * 255.0f / a)) : 0;
            d[3] = uint8_t(std::min(255.0f, a));
        }
    }
    r.w = dw;
    r.h = dh;
    r.px = std::move(out);
}

}  // namespace

class FontFace {
  public:
    static std::shared_ptr<FontFace> open(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                          float weight) {
        auto lib = ft_library();
        if (!lib->lib || !bytes || bytes->empty()) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(lib->lib, bytes->data(), FT_Long(bytes->size()), 0, &face) != 0)
            return nullptr;
        auto f = std::shared_ptr<FontFace>(new FontFace(lib, std::move(bytes), face));
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        f->apply_weight(weight);
        return f;
    }
    static std::shared_ptr<FontFace> open_file(const std::string& path, float weight = 0) {
        return open(read_file(path), weight);
    }
    ~FontFace() { FT_Done_Face(face_); }

    const std::shared_ptr<const std::vector<uint8_t>>& bytes() const { return bytes_; }
    bool has_weight_axis() const { return has_wght_; }
    bool is_scalable() const { return FT_IS_SCALABLE(face_); }
    uint32_t index_of(char32_t cp) const { return FT_Get_Char_Index(face_, FT_ULong(cp)); }

    FontMetrics metrics(int size) {
        if (!set_size(size)) return {};
        const FT_Size_Metrics& m = face_->size->metrics;
        FontMetrics out{m.ascender / 64.0f * scale_, -m.descender / 64.0f * scale_,
                        m.height / 64.0f * scale_};
        if (out.line_height <= 0) out.line_height = out.ascent + out.descent;
        return out;
    }

    float kerning(uint32_t a, uint32_t b, int size) {
        if (!FT_HAS_KERNING(face_) || !set_size(size)) return 0;
        FT_Vector v{0, 0};
        if (FT_Get_Kerning(face_, a, b, FT_KERNING_DEFAULT, &v) != 0) return 0;
        return v.x / 64.0f * scale_;
    }

    // outline: stroke radius in pixels; 0 renders the fill. A colour or bitmap glyph has no
    // outline: its outline pass is an empty bitmap with the right advance.
    bool render(uint32_t gi, int size, int outline, Raster& out) {
        if (!set_size(size)) return false;
        FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
        if (FT_HAS_COLOR(face_)) flags |= FT_LOAD_COLOR;
        if (outline > 0 && FT_IS_SCALABLE(face_)) flags |= FT_LOAD_NO_BITMAP;
        if (FT_Load_Glyph(face_, gi, flags) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        out.advance = slot->advance.x / 64.0f * scale_;
        if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
            if (outline > 0) return true;
            copy_bitmap(slot->bitmap, out);
            out.bearing = {slot->bitmap_left * scale_, -slot->bitmap_top * scale_};
            if (scale_ != 1.0f && out.w > 0 && out.h > 0) {
                if (out.channels == 1) {  // treat grey as white with alpha to reuse the filter
                    std::vector<uint8_t> rgba(out.px.size() * 4);
                    for (size_t i = 0; i < out.px.size(); ++i)
                        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4 + 3] =
                            out.px[i];
                    out.px = std::move(rgba);
                    out.channels = 4;
                    scale_rgba(out, scale_);
                    std::vector<uint8_t> grey(size_t(out.w) * out.h);
                    for (size_t i = 0; i < grey.size(); ++i)
                        grey[i] = out.px[i * 4 + 3];
                    out.px = std::move(grey);
                    out.channels = 1;
                } else {
                    scale_rgba(out, scale_);
                }
            }
            return true;
        }
        if (outline <= 0) {
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
            copy_bitmap(slot->bitmap, out);
            out.bearing = {float(slot->bitmap_left), float(-slot->bitmap_top)};
            return true;
        }
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(slot, &glyph) != 0) return false;
        FT_Stroker stroker = nullptr;
        bool ok = FT_Stroker_New(lib_->lib, &stroker) == 0;
        if (ok) {
            FT_Stroker_Set(stroker, FT_Fixed(outline) * 64, FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            ok = FT_Glyph_Stroke(&glyph, stroker, 1) == 0 &&
                 FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
            FT_Stroker_Done(stroker);
        }
        if (ok) {
            auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
            copy_bitmap(bg->bitmap, out);
            out.bearing = {float(bg->left), float(-bg->top)};
        }
        FT_Done_Glyph(glyph);
        return ok;
    }

  private:
    FontFace(std::shared_ptr<FtLibrary> lib, std::shared_ptr<const std::vector<uint8_t>> bytes,
             FT_Face face)
        : lib_(std::move(lib)), bytes_(std::move(bytes)), face_(face) {}

    void apply_weight(float weight) {
        if (!FT_HAS_MULTIPLE_MASTERS(face_)) return;
        FT_MM_Var* mm = nullptr;
        if (FT_Get_MM_Var(face_, &mm) != 0 || !mm) return;
        std::vector<FT_Fixed> coords(mm->num_axis);
        for (FT_UInt i = 0; i < mm->num_axis; ++i) {
            const FT_Var_Axis& ax = mm->axis[i];
            coords[i] = ax.def;
            if (ax.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
                has_wght_ = true;
                if (weight > 0)
                    coords[i] = std::clamp(FT_Fixed(weight * 65536.0f), ax.minimum, ax.maximum);
            }
        }
        if (has_wght_ && weight > 0)
            FT_Set_Var_Design_Coordinates(face_, FT_UInt(coords.size()), coords.data());
        FT_Done_MM_Var(lib_->lib, mm);
    }

    bool set_size(int size) {
        if (size == size_) return true;
        if (FT_IS_SCALABLE(face_)) {
            if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(size)) != 0) return false;
            scale_ = 1;
        } else if (face_->num_fixed_sizes > 0) {
            // The strike nearest above the size (colour emoji come in one big strike).
            int best = 0;
            for (int i = 1; i < face_->num_fixed_sizes; ++i) {
                int bi = int(face_->available_sizes[best].y_ppem >> 6);
                int ci = int(face_->available_sizes[i].y_ppem >> 6);
                bool better = bi < size ? ci > bi : (ci >= size && ci < bi);
                if (better) best = i;
            }
            if (FT_Select_Size(face_, best) != 0) return false;
            float ppem = face_->available_sizes[best].y_ppem / 64.0f;
            scale_ = ppem > 0 ? float(size) / ppem : 1.0f;
        } else {
            return false;
        }
        size_ = size;
        return true;
    }

    std::shared_ptr<FtLibrary> lib_;                     // outlives the face
    std::shared_ptr<const std::vector<uint8_t>> bytes_;  // FreeType reads from it
    FT_Face face_;
    int size_ = -1;
    float scale_ = 1;
    bool has_wght_ = false;
};

// A face of the chain; system fallbacks open lazily, on the first code point that needs them.
struct Font::Slot {
    std::shared_ptr<FontFace> face;
    std::vector<std::string> candidates;
    bool tried = false;

    FontFace* get() {
        if (!face && !tried) {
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

std::shared_ptr<Font> Font::load_memory(std::vector<uint8_t> bytes, float weight) {
    return from_face(
        FontFace::open(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), weight),
        weight);
}

std::shared_ptr<Font> Font::default_font() {
    static std::shared_ptr<Font> font = [] {
        for (auto& slot : system_slots())
            if (FontFace* f = slot->get(); f && f->is_scalable()) return from_face(slot->face, 0);
        return std::shared_ptr<Font>();
    }();
    return font;
}

std::shared_ptr<Font> Font::with_weight(float weight) const {
    auto face = chain_.empty() || !chain_[0]->face
                    ? nullptr
                    : FontFace::open(chain_[0]->face->bytes(), weight);
    auto font = from_face(std::move(face), weight);
    if (font) {
        font->chain_.resize(1);
        font->chain_.insert(font->chain_.end(), chain_.begin() + 1, chain_.end());
        font->extra_spacing_ = extra_spacing_;
    }
    return font;
}

bool Font::has_weight_axis() const {
    return !chain_.empty() && chain_[0]->face && chain_[0]->face->has_weight_axis();
}

void Font::set_fallbacks(const std::vector<std::shared_ptr<Font>>& fonts) {
    chain_.resize(std::min<size_t>(chain_.size(), 1));
    for (const auto& f : fonts)
        if (f && !f->chain_.empty()) chain_.push_back(f->chain_[0]);
    cmap_.clear();
    sizes_.clear();
}

void Font::clear_fallbacks() { set_fallbacks({}); }

void Font::set_extra_spacing(float px) {
    extra_spacing_ = px;
    for (auto& entry : sizes_) entry.second->widths.clear();
}

FontFace* Font::face(size_t i) {
    return i < chain_.size() ? chain_[i]->get() : nullptr;
}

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
    const uint32_t key = uint32_t(size) | (uint32_t(outline) << 16);
    auto& slot = sizes_[key];
    if (!slot) {
        slot = std::make_unique<SizeCache>();
        slot->page_dim = std::clamp(next_pow2(size * 10 + outline * 20), 256, 2048);
    }
    return *slot;
}

FontMetrics Font::metrics(int size) {
    size = std::clamp(size, 1, 1024);
    SizeCache& c = cache(size, 0);
    if (!c.have_metrics) {
        if (FontFace* f = face(0)) c.metrics = f->metrics(size);
        c.have_metrics = true;
    }
    return c.metrics;
}

float Font::kerning(GlyphId a, GlyphId b, int size) {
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
    AtlasGlyph& g = c.glyphs[key];
    Raster r;
    FontFace* f = face(id.face);
    if (!f || !f->render(id.index, size, outline, r)) return g;
    g.advance = r.advance;
    g.bearing = r.bearing;
    g.color = r.channels == 4;
    if (r.w <= 0 || r.h <= 0) return g;
    // Shelf packing with a 1 px gap so filtering never bleeds between glyphs.
    SizeCache::Page* page = nullptr;
    for (auto& p : c.pages) {
        if (p.channels != r.channels) continue;
        const int dim = p.texture->width();
        if (p.cx + r.w + 1 > dim) {
            p.cy += p.shelf + 1;
            p.cx = 1;
            p.shelf = 0;
        }
        if (p.cy + r.h + 1 <= dim && p.cx + r.w + 1 <= dim) {
            page = &p;
            break;
        }
    }
    if (!page) {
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
    size = std::clamp(size, 1, 1024);
    outline = std::clamp(outline, 0, 255);
    SizeCache& c = cache(size, outline);
    return index >= 0 && size_t(index) < c.pages.size() ? c.pages[size_t(index)].texture : nullptr;
}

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
        pen += advance * (cp == '\t' ? 4 : 1) + extra_spacing_;
        prev = id;
        has_prev = true;
    }
    if (cacheable) {
        if (c.widths.size() > 4096) c.widths.clear();
        c.widths.emplace(std::string(text), pen);
    }
    return pen;
}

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
            if (max_width <= 0 || right_of(k) - start_x <= max_width || k == start) continue;
            if (last_space != SIZE_MAX && last_space >= start) {
                emit(start, last_space);
                start = last_space + 1;
                while (start < k && placed[start].cp == ' ')
                    ++start;
            } else {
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

glm::vec2 Font::text_size(std::string_view text, int size, float max_width) {
    auto lines = wrap(text, size, max_width);
    float w = 0;
    for (const auto& l : lines)
        w = std::max(w, text_width(l, size));
    return {w, float(lines.size()) * metrics(size).line_height};
}

}  // namespace vel
