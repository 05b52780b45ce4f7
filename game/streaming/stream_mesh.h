#pragma once
// The one multi-instance mesh a streamed model gets per cell (or per far-scenery tile): every
// instance with its full transform, bounds = the mesh box under every instance transform, no
// shadows, and a visibility range by kind measured from the camera to the centre of the bounds:
//   Hd   hidden beyond clamp(9 r + 80, 100, hd + 2 r) + s (s: 0 for one instance, else half
//        the bounds' diagonal), 10 m margin
//   Big  no limit
//   Lod  hidden nearer than 0.35 x hd, 20 m margin; far LOD models ("lod_far_") have no near
//        limit (the cover mask keeps them out of the detailed squares near the camera)
// hd is the detailed distance when the mesh is made; later changes do not touch it.
// With vis_ranges false (the "--no-vis-range" argument) no range is set. Main thread.
#include <memory>
#include <span>
#include <string>

#include "engine/render/render_nodes.h"

namespace vel::streaming {

enum class MeshKind { Hd, Big, Lod };

struct StreamMeshParams {
    MeshKind kind = MeshKind::Hd;
    float radius = 0.0f;
    float hd_dist = 380.0f;
    bool vis_ranges = true;
    bool far = false;  // a far LOD model
};

std::unique_ptr<MultiMeshInstance3D> make_stream_mesh(std::string name, MeshRef mesh,
                                                      std::span<const Transform3D> transforms,
                                                      const StreamMeshParams& p);

// The visibility range the mesh above gets for bounds of that diagonal length.
VisibilityRange stream_visibility(const StreamMeshParams& p, int instances, float diagonal);

}  // namespace vel::streaming
