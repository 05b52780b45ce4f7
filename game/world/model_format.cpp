/*
 * Encodes and decodes streamed models and their reduced index lists, and measures a decoded model.
 * Writers append fields in exactly the order the readers take them, so a change to one side needs
 * the same change on the other. Readers test each count against the bytes left before they
 * allocate, give up on the whole file when a count does not fit, and otherwise drop only the bad
 * indices or levels and carry on. Messages go through note, which does nothing when the caller
 * passes no list.
 */
#include "game/world/model_format.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "game/world/byte_io.h"

namespace vel::world {
namespace {

void note(std::vector<std::string>* problems, std::string text) {
    if (problems) problems->push_back(std::move(text));
}

}  // namespace

std::string write_model(const ModelData& model) {
    ByteWriter w;
    w.bytes("KTM1", 4);
    w.u32(uint32_t(model.surfaces.size()));
    // This third header word is written as zero, and read_model skips it without looking.
    w.u32(0);
    for (const ModelSurface& s : model.surfaces) {
        char name[TEXTURE_NAME_BYTES] = {};
        // The buffer starts zeroed, so a short name is zero-padded. A name of 16 bytes or more
        // fills it with no terminator, which is why read_model measures it with strnlen.
        std::memcpy(name, s.texture.data(), std::min(s.texture.size(), TEXTURE_NAME_BYTES));
        w.bytes(name, TEXTURE_NAME_BYTES);
        const size_t v = s.positions.size();
        uint32_t max_index = 0;
        for (uint32_t i : s.indices)
            max_index = std::max(max_index, i);
        // One wide index makes the whole surface wide: a largest index of 65535 still fits 16
        // bits, 65536 does not. The byte written next is a code and not a size: 1 means 2-byte
        // indices, and read_model takes any other value as 4-byte ones.
        const bool narrow = max_index <= 0xFFFF;
        w.u8(narrow ? 1 : 4);
        w.u8(0);
        w.u16(0);
        w.u32(uint32_t(v));
        w.u32(uint32_t(s.indices.size()));
        // Each attribute is stored as its own run over all vertices, not interleaved: positions,
        // normals, uvs, colours, then indices. The position count sets the length of every vertex
        // run, so extra normals, uvs or colours are not written.
        for (size_t i = 0; i < v; ++i)
            for (int k = 0; k < 3; ++k)
                w.f32(s.positions[i][k]);
        for (size_t i = 0; i < v; ++i)
            for (int k = 0; k < 3; ++k)
                w.f32(i < s.normals.size() ? s.normals[i][k] : 0.0f);
        for (size_t i = 0; i < v; ++i)
            for (int k = 0; k < 2; ++k)
                w.f32(i < s.uvs.size() ? s.uvs[i][k] : 0.0f);
        for (size_t i = 0; i < v; ++i) {
            std::array<uint8_t, 4> c =
                i < s.colors.size() ? s.colors[i] : std::array<uint8_t, 4>{255, 255, 255, 255};
            w.bytes(c.data(), 4);
        }
        for (uint32_t i : s.indices) {
            if (narrow)
                w.u16(uint16_t(i));
            else
                w.i32(int32_t(i));
        }
    }
    return std::move(w.out());
}

std::optional<ModelData> read_model(std::string_view bytes, std::vector<std::string>* problems) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "KTM1") {
        note(problems, "not a KTM1 file");
        return std::nullopt;
    }
    ByteReader r(bytes);
    r.skip(4);
    uint32_t count = 0;
    r.take_u32(count);
    r.skip(4);
    // Every surface record is at least 28 bytes, so the count itself is bounded by the file.
    if (!r.fits(count, 28)) {
        note(problems, fmt::format("surface count {} runs past the end of the file", count));
        return std::nullopt;
    }
    ModelData model;
    model.surfaces.reserve(count);
    for (uint32_t si = 0; si < count; ++si) {
        char name[TEXTURE_NAME_BYTES];
        uint8_t width = 0;
        uint32_t v = 0, n = 0;
        // The record header is 16 name bytes, 1 width byte, 3 skipped bytes and two 4-byte counts,
        // 28 in all. The chain stops at the first short read, so v and n are used only when the
        // whole header was there.
        if (!r.take_bytes(name, TEXTURE_NAME_BYTES) || !r.take_u8(width) || !r.skip(3) ||
            !r.take_u32(v) || !r.take_u32(n)) {
            note(problems, fmt::format("surface {}: header runs past the end of the file", si));
            return std::nullopt;
        }
        const uint64_t index_bytes = width == 1 ? 2 : 4;
        // A vertex takes 36 bytes: 12 position, 12 normal, 8 uv and 4 colour. Three vertices with
        // three narrow indices need 108 + 6 = 114. Once this fits, the reads below cannot run
        // short, so their results are ignored.
        const uint64_t need = 36ull * v + index_bytes * n;
        if (need > r.left()) {
            note(problems, fmt::format("surface {}: {} vertices and {} indices run past the end "
                                       "of the file",
                                       si, v, n));
            return std::nullopt;
        }
        ModelSurface s;
        s.texture.assign(name, strnlen(name, TEXTURE_NAME_BYTES));
        s.positions.resize(v);
        s.normals.resize(v);
        s.uvs.resize(v);
        s.colors.resize(v);
        for (auto& p : s.positions)
            r.take_f32(p.x), r.take_f32(p.y), r.take_f32(p.z);
        for (auto& p : s.normals)
            r.take_f32(p.x), r.take_f32(p.y), r.take_f32(p.z);
        for (auto& p : s.uvs)
            r.take_f32(p.x), r.take_f32(p.y);
        for (auto& c : s.colors)
            r.take_bytes(c.data(), 4);
        s.indices.resize(n);
        // The loop goes on after a bad index so that the reader ends exactly at the next surface's
        // header.
        bool bad = false;
        for (auto& idx : s.indices) {
            if (width == 1) {
                uint16_t u = 0;
                r.take_u16(u);
                idx = u;
            } else {
                int32_t i = 0;
                r.take_i32(i);
                // The sign is tested before the cast, which would turn a negative index into a
                // large positive one.
                if (i < 0) bad = true;
                idx = uint32_t(i);
            }
            if (idx >= v) bad = true;
        }
        if (bad) {
            note(problems,
                 fmt::format("surface {} ('{}'): index outside its {} vertices", si, s.texture, v));
            s.indices.clear();
        } else if (n % 3 != 0) {
            note(problems, fmt::format("surface {} ('{}'): index count {} is not a multiple of 3",
                                       si, s.texture, n));
            // Cuts back to whole triangles: 7 indices become 6.
            s.indices.resize(n - n % 3);
        }
        model.surfaces.push_back(std::move(s));
    }
    return model;
}

// Indices are 32-bit here whatever their size, unlike in write_model, and there is no width byte.
std::string write_lod(std::span<const LodTable> surfaces) {
    ByteWriter w;
    w.bytes("KTL1", 4);
    w.u32(uint32_t(surfaces.size()));
    for (const LodTable& t : surfaces) {
        w.u32(uint32_t(t.size()));
        for (const LodLevel& l : t) {
            w.f32(l.threshold);
            w.u32(uint32_t(l.indices.size()));
            for (uint32_t i : l.indices)
                w.i32(int32_t(i));
        }
    }
    return std::move(w.out());
}

std::optional<std::vector<LodTable>> read_lod(std::string_view bytes,
                                              std::span<const uint32_t> vertex_counts,
                                              std::vector<std::string>* problems) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != "KTL1") {
        note(problems, "not a KTL1 file");
        return std::nullopt;
    }
    ByteReader r(bytes);
    r.skip(4);
    uint32_t count = 0;
    r.take_u32(count);
    // A surface table holds at least its 4-byte level count, so this bounds the reserve below.
    if (!r.fits(count, 4)) {
        note(problems, fmt::format("surface count {} runs past the end of the file", count));
        return std::nullopt;
    }
    const bool check = !vertex_counts.empty();
    std::vector<LodTable> tables;
    tables.reserve(count);
    for (uint32_t si = 0; si < count; ++si) {
        uint32_t levels = 0;
        // A level takes at least 8 bytes, its threshold and its index count.
        if (!r.take_u32(levels) || !r.fits(levels, 8)) {
            note(problems, fmt::format("surface {}: level count runs past the end", si));
            return std::nullopt;
        }
        LodTable table;
        table.reserve(levels);
        for (uint32_t li = 0; li < levels; ++li) {
            LodLevel level;
            uint32_t n = 0;
            if (!r.take_f32(level.threshold) || !r.take_u32(n) || !r.fits(n, 4)) {
                note(problems,
                     fmt::format("surface {} level {}: indices run past the end", si, li));
                return std::nullopt;
            }
            level.indices.resize(n);
            bool bad = false;
            // A table past the given surfaces gets a limit of 0, so any index in it counts as bad.
            // Without vertex_counts the limit is not used.
            const uint64_t limit = check && si < vertex_counts.size() ? vertex_counts[si] : 0;
            for (auto& idx : level.indices) {
                int32_t i = 0;
                r.take_i32(i);
                if (i < 0 || (check && uint64_t(i) >= limit)) bad = true;
                idx = uint32_t(i);
            }
            if (bad) {
                note(problems,
                     fmt::format("surface {} level {}: index outside its surface", si, li));
                // Only this level is dropped, after all its indices were read, so the next level
                // starts at the right byte. Later levels move up, so a position in the table may
                // differ from the level number in the file.
                continue;
            }
            table.push_back(std::move(level));
        }
        // Tested only after the levels were read, because the reader must pass over them. A
        // surplus table with a bad count therefore still fails the whole file.
        if (check && si >= vertex_counts.size()) {
            note(problems, fmt::format("surface table {} has no model surface", si));
            continue;
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

Bounds model_bounds(const ModelData& model) {
    Bounds b;
    bool first = true;
    for (const auto& s : model.surfaces)
        for (const auto& p : s.positions) {
            // Starting from the first vertex keeps the origin out of the box: a lone vertex at (5,
            // 5, 5) gives min and max of 5, not a box from 0 to 5. Surfaces that lost their
            // indices still count.
            if (first) {
                b.min = b.max = p;
                first = false;
            }
            b.min = glm::min(b.min, p);
            b.max = glm::max(b.max, p);
        }
    return b;
}

size_t model_triangles(const ModelData& model) {
    size_t n = 0;
    for (const auto& s : model.surfaces)
        n += s.indices.size() / 3;
    return n;
}

}  // namespace vel::world
