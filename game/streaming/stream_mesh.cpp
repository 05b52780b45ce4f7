/*
 * Builds one drawable node from a mesh and its instance transforms, deriving the distances at
 * which it shows from the model kind, the instance count and the size of the whole group.
 */
#include "game/streaming/stream_mesh.h"

#include <glm/geometric.hpp>

#include "game/world/world_grid.h"

namespace vel::streaming {

VisibilityRange stream_visibility(const StreamMeshParams& p, int instances, float diagonal) {
    VisibilityRange r;
    if (!p.vis_ranges) return r;
    switch (p.kind) {
        case MeshKind::Hd:
            // The diagonal spans all instances together, so the end distance depends on the group
            // as well as on the single model's radius.
            r.end = world::hd_visible_end(p.radius, p.hd_dist, instances, diagonal);
            r.end_margin = 10.0f;
            break;
        case MeshKind::Big:
            break;
        case MeshKind::Lod:
            // Far models keep the default range; other LOD models get only a begin, tied to
            // hd_dist so it moves with the Hd end.
            if (p.far) break;
            r.begin = p.hd_dist * world::LOD_HIDE_FRACTION;
            r.begin_margin = 20.0f;
            break;
    }
    return r;
}

std::unique_ptr<MultiMeshInstance3D> make_stream_mesh(std::string name, MeshRef mesh,
                                                      std::span<const Transform3D> transforms,
                                                      const StreamMeshParams& p) {
    auto mm = std::make_shared<MultiMesh>(std::move(mesh));
    mm->set_instance_count(int(transforms.size()));
    for (size_t i = 0; i < transforms.size(); ++i)
        mm->set_instance_transform(int(i), transforms[i]);
    // Fix the bounds once: they drive culling and the far-scenery cover test.
    const AABB bounds = mm->aabb();
    // Must follow the loop, since the bounds are computed from the transforms set there.
    mm->set_custom_aabb(bounds);
    auto node = std::make_unique<MultiMeshInstance3D>(std::move(name));
    node->multimesh = std::move(mm);
    node->visibility_range = stream_visibility(p, int(transforms.size()),
                                               bounds.valid ? glm::length(bounds.size()) : 0.0f);
    return node;
}

}  // namespace vel::streaming
