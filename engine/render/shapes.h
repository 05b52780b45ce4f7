#pragma once
// Vertex arrays of simple shapes for markers and test scenes, ready for Mesh::add_surface.
#include "engine/render/mesh.h"

namespace vel {

// The side of an upright cylinder without caps, standing on the origin (y from 0 to height):
// outward normals, u running once round, v 1 at the foot and 0 at the top. Fewer than 3
// segments are taken as 3.
SurfaceArrays open_cylinder(float radius, float height, int segments = 48);

// A see-through marker ring: that open cylinder, unshaded, in one colour (alpha included) and
// drawn from both sides, as one mesh ready to show.
MeshRef marker_ring(float radius, float height, const glm::vec4& color);

}  // namespace vel
