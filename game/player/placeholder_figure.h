#pragma once
// The stand-in humanoid shown until a character exists: a dark blue capsule body and a
// skin-coloured sphere head, on the standard material. Main thread only.
#include "engine/core/node3d.h"
#include "engine/render/mesh.h"

namespace vel {

// A capsule mesh standing on its axis (y), centred on the origin: `height` is the full height
// with both rounded ends (raised to 2 x radius, which makes a sphere). Outward normals,
// counter-clockwise front faces.
MeshRef make_capsule_mesh(float radius, float height, const MaterialRef& material,
                          int segments = 16, int rings = 6);

// Adds the two figure meshes under parent ("PlaceholderBody", "PlaceholderHead") and returns
// the node that holds them ("Placeholder"), so it can be hidden as a whole.
Node3D* add_placeholder_figure(Node3D& parent);

}  // namespace vel
