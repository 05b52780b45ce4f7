/*
 * Makes coarser versions of a model's triangle lists with meshoptimizer. One path keeps the
 * vertices and returns extra index lists per surface, each with an error in metres; the other
 * replaces a surface outright. Both go through the same reduction helper and leave surfaces under
 * 60 indices alone.
 */
#include "tools/citygen/lod_index.h"

#include <meshoptimizer.h>

namespace vel::citygen {
namespace {

std::vector<uint32_t> reduce(const world::ModelSurface& s, size_t target, float max_err,
                             float& err_m) {
    std::vector<uint32_t> out(s.indices.size());
    float scale = meshopt_simplifyScale(&s.positions[0].x, s.positions.size(), sizeof(glm::vec3));
    // meshoptimizer takes and returns error relative to the mesh extent, so metres are divided by
    // scale here and multiplied back below.
    float rel = scale > 0 ? max_err / scale : 0.01f;
    float res = 0;
    size_t n = meshopt_simplify(out.data(), s.indices.data(), s.indices.size(), &s.positions[0].x,
                                s.positions.size(), sizeof(glm::vec3), target, rel, 0, &res);
    out.resize(n);
    err_m = res * scale;
    return out;
}

}  // namespace

std::vector<world::LodTable> lod_tables(const world::ModelData& m) {
    std::vector<world::LodTable> tables;
    bool any = false;
    for (const auto& s : m.surfaces) {
        world::LodTable t;
        if (s.indices.size() >= 60) {
            float prev = 0;
            for (float ratio : {0.5f, 0.2f}) {
                // Rounds down to whole triangles: 99 indices at 0.5 give 49, then 48.
                size_t target = size_t(s.indices.size() * ratio) / 3 * 3;
                float err = 0;
                auto idx = reduce(s, target, 1e9f, err);
                if (idx.empty() || idx.size() >= s.indices.size()) continue;
                if (!t.empty() && idx.size() >= t.back().indices.size()) continue;
                // Keeps thresholds strictly rising: errors 0.004 and 0.006 become 0.01 and 0.02.
                float threshold = std::max(err, prev + 0.01f);
                t.push_back({threshold, std::move(idx)});
                prev = threshold;
            }
        }
        any = any || !t.empty();
        // Pushed even when empty, so table i still belongs to surface i.
        tables.push_back(std::move(t));
    }
    if (!any) tables.clear();
    return tables;
}

void simplify_surface(world::ModelSurface& s, float ratio, float max_error_m) {
    if (s.indices.size() < 60) return;
    float err = 0;
    size_t target = size_t(s.indices.size() * ratio) / 3 * 3;
    auto idx = reduce(s, target, max_error_m, err);
    if (idx.empty()) return;
    // Compact the vertices the reduced list still uses.
    std::vector<int64_t> map(s.positions.size(), -1);
    world::ModelSurface out;
    out.texture = s.texture;
    for (uint32_t& i : idx) {
        // Vertices are renumbered in order of first use; normals, uvs and colors must be as long
        // as positions.
        if (map[i] < 0) {
            map[i] = int64_t(out.positions.size());
            out.positions.push_back(s.positions[i]);
            out.normals.push_back(s.normals[i]);
            out.uvs.push_back(s.uvs[i]);
            out.colors.push_back(s.colors[i]);
        }
        out.indices.push_back(uint32_t(map[i]));
    }
    s = std::move(out);
}

}  // namespace vel::citygen
