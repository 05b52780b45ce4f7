#pragma once
// One FreeType face of a font chain (internal to the font code): opening from bytes that it
// keeps alive, the variable-font weight axis, per-size metrics, kerning, and rasterising one
// glyph (fill, outline through the stroker, or a colour bitmap scaled to the size).
// Main thread only, like the Font that owns it; failures return false, empty or nullptr.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/font.h"

namespace vel {

// The process's FreeType library; every face holds it so it outlives them all.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

std::shared_ptr<FtLibrary> ft_library();

// A rasterised glyph before packing.
struct GlyphRaster {
    int w = 0, h = 0, channels = 1;
    std::vector<uint8_t> px;
    glm::vec2 bearing{0};
    float advance = 0;
};

class FontFace {
  public:
    static std::shared_ptr<FontFace> open(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                          float weight);
    static std::shared_ptr<FontFace> open_file(const std::string& path, float weight = 0);
    ~FontFace() { FT_Done_Face(face_); }

    const std::shared_ptr<const std::vector<uint8_t>>& bytes() const { return bytes_; }
    bool has_weight_axis() const { return has_wght_; }
    bool is_scalable() const { return FT_IS_SCALABLE(face_); }
    uint32_t index_of(char32_t cp) const { return FT_Get_Char_Index(face_, FT_ULong(cp)); }

    FontMetrics metrics(int size);

    float kerning(uint32_t a, uint32_t b, int size);

    // outline: stroke radius in pixels; 0 renders the fill. A colour or bitmap glyph has no
    // outline: its outline pass is an empty bitmap with the right advance.
    bool render(uint32_t gi, int size, int outline, GlyphRaster& out);

  private:
    FontFace(std::shared_ptr<FtLibrary> lib, std::shared_ptr<const std::vector<uint8_t>> bytes,
             FT_Face face)
        : lib_(std::move(lib)), bytes_(std::move(bytes)), face_(face) {}

    void apply_weight(float weight);

    bool set_size(int size);

    std::shared_ptr<FtLibrary> lib_;                     // outlives the face
    std::shared_ptr<const std::vector<uint8_t>> bytes_;  // FreeType reads from it
    FT_Face face_;
    int size_ = -1;
    float scale_ = 1;
    bool has_wght_ = false;
};

}  // namespace vel
