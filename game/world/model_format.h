#pragma once
// Model files ("KTM1") and LOD index files ("KTL1"): little-endian byte formats of streamed
// models. Pure data: no renderer. Readers take the whole file as bytes and never read past its
// end; counts are checked against the bytes left before anything is allocated. Problems that do
// not stop reading are listed in `problems` (when given) so tools can report them; every
// function is reentrant and may be called from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace vel::world {

inline constexpr size_t TEXTURE_NAME_BYTES = 16;

struct ModelSurface {
    std::string texture;  // at most 16 bytes; empty = plain material
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::array<uint8_t, 4>> colors;  // prelit RGBA
    std::vector<uint32_t> indices;               // triangle list into this surface's vertices
};

struct ModelData {
    std::vector<ModelSurface> surfaces;
};

// Bytes of a model file. Index width is 16-bit when every index fits, else 32-bit. Texture
// names longer than 16 bytes are cut. The vertex arrays of a surface must have equal lengths
// (shorter normal/uv/colour arrays are padded with zeros / white).
std::string write_model(const ModelData& model);

// Decodes a model file. None when the file is shorter than 12 bytes, has the wrong magic, or
// any surface's counts run past the end of the file. A surface with an index outside its
// vertices keeps its vertices but loses all its indices (so it is empty and skipped by drawing
// code, and surface numbering is kept); an index count that is not a multiple of 3 loses the
// trailing indices. Both are listed in problems.
std::optional<ModelData> read_model(std::string_view bytes,
                                    std::vector<std::string>* problems = nullptr);

struct LodLevel {
    float threshold = 0.0f;
    std::vector<uint32_t> indices;
};
using LodTable = std::vector<LodLevel>;  // one per model surface, in surface order

std::string write_lod(std::span<const LodTable> surfaces);

// Decodes a LOD index file. None when shorter than 8 bytes, wrong magic, or counts run past
// the end. When vertex_counts is given (the vertex count of each model surface), a level with
// a negative index or one at or past its surface's vertex count is dropped and listed in
// problems; tables beyond the given surfaces are dropped too. Without vertex_counts only
// negative indices drop a level.
std::optional<std::vector<LodTable>> read_lod(std::string_view bytes,
                                              std::span<const uint32_t> vertex_counts = {},
                                              std::vector<std::string>* problems = nullptr);

// Axis-aligned bounds of every vertex of every surface; {0,0} for an empty model.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};
Bounds model_bounds(const ModelData& model);
size_t model_triangles(const ModelData& model);

}  // namespace vel::world
