#pragma once
// The 2D drawing contract between the interface toolkit (which fills draw lists) and the render
// device (which draws them over the 3D picture, in order). Positions are in target pixels,
// origin top-left; colours are straight (not premultiplied) RGBA8.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/texture.h"

namespace vel {

class Material;

struct Vertex2D {
    glm::vec2 pos;
    glm::vec2 uv;
    uint32_t rgba;  // 0xAABBGGRR in memory order R, G, B, A
};

struct ClipRect {
    float x = 0, y = 0, w = 1e9f, h = 1e9f;
};

// One draw: a run of indices with one texture (none = white) and one clip rectangle.
// Glyph atlases are single-channel textures used as coverage: the device treats a 1-channel
// texture as alpha with white colour.
// material (optional): a screen shader drawing this run instead of the plain 2D program; it
// sees the command's texture and vertices (see engine/render/shader.h, 2D programs).
struct DrawCmd2D {
    TextureRef texture;
    uint32_t index_offset = 0;
    uint32_t index_count = 0;
    ClipRect clip;
    std::shared_ptr<Material> material;
};

struct DrawList2D {
    std::vector<Vertex2D> vertices;
    std::vector<uint32_t> indices;
    std::vector<DrawCmd2D> commands;

    void clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
    bool empty() const { return commands.empty(); }
};

inline uint32_t pack_rgba(float r, float g, float b, float a) {
    auto c = [](float v) { return uint32_t(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
    return c(r) | (c(g) << 8) | (c(b) << 16) | (c(a) << 24);
}

}  // namespace vel
