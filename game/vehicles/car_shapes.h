#pragma once
// Procedural meshes of a car's cabin: boxes (seats, dashboard, floor, spokes) and the torus of
// the steering wheel. Outward normals, counter-clockwise front faces. Any thread.
#include <glm/vec3.hpp>

#include "engine/render/mesh.h"

namespace vel {

// A box of the given full size centred on the origin.
MeshRef make_box_mesh(const glm::vec3& size, const MaterialRef& material);
// A ring in the xz plane around the y axis between the inner and outer radius, with `rings`
// steps around the ring and `segments` around its tube.
MeshRef make_torus_mesh(float inner, float outer, int rings, int segments,
                        const MaterialRef& material);

}  // namespace vel
