/*
 * Turns font bytes into one FreeType face and answers for it at a pixel size: line metrics,
 * kerning and the pixels of a single glyph. Opening selects the Unicode character map and applies
 * the weight; after that metrics, kerning and render rely on set_size, which remembers the size
 * the face is set to and the factor scale_ that brings a fixed bitmap strike to the wanted size.
 * Metrics, kerning and advances arrive in 26.6 fixed point, so they are divided by 64 and
 * multiplied by scale_, which is 1 for scalable faces.
 */
#include "engine/ui/font_face.h"

#include FT_GLYPH_H
#include FT_MULTIPLE_MASTERS_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <fstream>

namespace vel {

// Each face holds its own reference, so the library stays open for a face that outlives this
// static at process exit.
std::shared_ptr<FtLibrary> ft_library() {
    static std::shared_ptr<FtLibrary> lib = std::make_shared<FtLibrary>();
    return lib;
}

namespace {

std::shared_ptr<const std::vector<uint8_t>> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    std::streamoff n = in.tellg();
    // Rejects an empty file, a failed tellg (-1) and anything above 256 MiB.
    if (n <= 0 || n > (256 << 20)) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(n));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), n)) return nullptr;
    return bytes;
}

// Copies a FreeType bitmap into tightly packed rows, top row first. The source may pad its rows,
// so it is stepped by pitch and the destination by w * channels; a pixel mode without a case of
// its own gives zeros.
void copy_bitmap(const FT_Bitmap& bm, GlyphRaster& out) {
    out.w = int(bm.width);
    out.h = int(bm.rows);
    out.channels = bm.pixel_mode == FT_PIXEL_MODE_BGRA ? 4 : 1;
    out.px.assign(size_t(out.w) * out.h * out.channels, 0);
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int y = 0; y < out.h; ++y) {
        // A negative pitch means the bottom row is stored first: with 10 rows, output row 0 comes
        // from stored row 9.
        const uint8_t* row = bm.buffer + size_t(bm.pitch >= 0 ? y : out.h - 1 - y) * pitch;
        uint8_t* dst = out.px.data() + size_t(y) * out.w * out.channels;
        for (int x = 0; x < out.w; ++x) {
            switch (bm.pixel_mode) {
                case FT_PIXEL_MODE_GRAY:
                    dst[x] = row[x];
                    break;
                case FT_PIXEL_MODE_MONO:
                    // One bit per pixel, leftmost in the highest bit: x = 10 reads byte 1 with
                    // mask 0x20.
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
void scale_rgba(GlyphRaster& r, float s) {
    const int dw = std::max(1, int(std::lround(r.w * s))),
              dh = std::max(1, int(std::lround(r.h * s)));
    std::vector<uint8_t> out(size_t(dw) * dh * 4);
    for (int y = 0; y < dh; ++y) {
        // Output row y averages the source rows from y0 up to, not including, y1. Shrinking 136
        // rows to 32 gives row 1 the source rows 4 to 7; when enlarging, y0 + 1 keeps at least one
        // row in the range.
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
            // Dividing by the mean alpha undoes the premultiplication: mean red 64 under mean
            // alpha 128 gives 127. A fully transparent area has no colour to recover and becomes
            // 0.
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

// FT_New_Memory_Face does not copy the data, so the FontFace takes a share of the bytes and keeps
// it until its destructor has closed the face.
std::shared_ptr<FontFace> FontFace::open(std::shared_ptr<const std::vector<uint8_t>> bytes,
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

std::shared_ptr<FontFace> FontFace::open_file(const std::string& path, float weight) {
    return open(read_file(path), weight);
}

FontMetrics FontFace::metrics(int size) {
    if (!set_size(size)) return {};
    const FT_Size_Metrics& m = face_->size->metrics;
    // FreeType's descender is negative below the baseline, hence the sign change. An ascender of
    // 1216 is 19 pixels at scale 1.
    FontMetrics out{m.ascender / 64.0f * scale_, -m.descender / 64.0f * scale_,
                    m.height / 64.0f * scale_};
    if (out.line_height <= 0) out.line_height = out.ascent + out.descent;
    return out;
}

// Both indices must be glyphs of this face. A pair without kerning and a failed lookup both give
// 0.
float FontFace::kerning(uint32_t a, uint32_t b, int size) {
    if (!FT_HAS_KERNING(face_) || !set_size(size)) return 0;
    FT_Vector v{0, 0};
    if (FT_Get_Kerning(face_, a, b, FT_KERNING_DEFAULT, &v) != 0) return 0;
    return v.x / 64.0f * scale_;
}

// Loads the glyph, then takes one of three paths: an embedded bitmap copied and scaled, a fill
// rasterised by FreeType, or a stroked outline. The advance is set before the paths part, so the
// fill and outline passes both report one.
bool FontFace::render(uint32_t gi, int size, int outline, GlyphRaster& out) {
    if (!set_size(size)) return false;
    FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
    if (FT_HAS_COLOR(face_)) flags |= FT_LOAD_COLOR;
    // A bitmap cannot be stroked, so a scalable face is asked for its contours instead of an
    // embedded strike.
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
                    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4 + 3] = out.px[i];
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
    // The copy from FT_Get_Glyph belongs to this function. Stroking and bitmap conversion each
    // replace it and destroy the one before, so whichever glyph is left is freed once at the end,
    // on failure too.
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0) return false;
    FT_Stroker stroker = nullptr;
    bool ok = FT_Stroker_New(lib_->lib, &stroker) == 0;
    if (ok) {
        // The radius is in 26.6 units: an outline of 2 becomes 128 and reaches two pixels to
        // either side of the contour.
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

void FontFace::apply_weight(float weight) {
    if (!FT_HAS_MULTIPLE_MASTERS(face_)) return;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face_, &mm) != 0 || !mm) return;
    std::vector<FT_Fixed> coords(mm->num_axis);
    // The coordinates are set for all axes in one call, so the other axes are filled with their
    // defaults. has_wght_ is recorded even when weight is 0 and the default instance stays.
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        const FT_Var_Axis& ax = mm->axis[i];
        coords[i] = ax.def;
        if (ax.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
            has_wght_ = true;
            // Design coordinates are 16.16 fixed point: 700 becomes 45875200. Clamping turns 950
            // into 900 on an axis that ends there.
            if (weight > 0)
                coords[i] = std::clamp(FT_Fixed(weight * 65536.0f), ax.minimum, ax.maximum);
        }
    }
    if (has_wght_ && weight > 0)
        FT_Set_Var_Design_Coordinates(face_, FT_UInt(coords.size()), coords.data());
    FT_Done_MM_Var(lib_->lib, mm);
}

bool FontFace::set_size(int size) {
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
            // While the best strike is too small, any larger one wins; once it is big enough, only
            // a smaller one that still covers the size does. For size 32 and strikes 20, 109, 64
            // the choice goes 20, 109, 64, and scale_ becomes 0.5.
            bool better = bi < size ? ci > bi : (ci >= size && ci < bi);
            if (better) best = i;
        }
        if (FT_Select_Size(face_, best) != 0) return false;
        float ppem = face_->available_sizes[best].y_ppem / 64.0f;
        scale_ = ppem > 0 ? float(size) / ppem : 1.0f;
    } else {
        return false;
    }
    // Recorded only after success, so a size that failed is tried again instead of passing the
    // early return.
    size_ = size;
    return true;
}

}  // namespace vel
