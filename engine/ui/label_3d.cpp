/*
 * Shows a string on a textured quad that turns with the camera. The setters only mark the label
 * dirty; the next process call rebuilds texture and mesh, then sets visibility by distance and
 * replaces the global basis with the camera's. Without a mesh or a current camera, process stops
 * after the rebuild.
 */
#include "engine/ui/label_3d.h"

#include <algorithm>

#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vel {

Label3D::Label3D(std::string text, std::string name)
    : MeshInstance3D(std::move(name)), text_(std::move(text)) {}

void Label3D::set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    dirty_ = true;
}

void Label3D::set_style(const TextImageStyle& style) {
    style_ = style;
    dirty_ = true;
}

void Label3D::rebuild() {
    dirty_ = false;
    FontRef f = font ? font : Font::default_font();
    TextImage img = f ? rasterise_text(*f, text_, style_) : TextImage{};
    // Nothing to show: with the mesh gone, process leaves visibility and transform alone.
    if (img.image.empty()) {
        mesh.reset();
        size_m_ = {0, 0};
        return;
    }
    size_m_ = img.size_in_metres(metres_per_pixel);
    StandardMaterialParams p;
    p.albedo_texture = img.to_texture();
    p.unshaded = true;
    p.transparent = true;
    p.double_sided = true;
    // A quad centred on the node, in its x-y plane, facing +z (toward the camera once turned).
    const float hw = size_m_.x * 0.5f, hh = size_m_.y * 0.5f;
    SurfaceArrays a;
    a.positions = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
    a.normals.assign(4, glm::vec3(0, 0, 1));
    // v runs down the image while y runs up, so the two lower corners take v = 1.
    a.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    a.indices = {0, 1, 2, 0, 2, 3};
    auto m = std::make_shared<Mesh>();
    if (m->add_surface(a, make_standard_material(p))) mesh = std::move(m);
}

void Label3D::process(double) {
    if (dirty_) rebuild();
    RenderWorld* w = world();
    Camera3D* cam = w ? w->current_camera() : nullptr;
    if (!cam || !mesh) return;
    const Transform3D camera = cam->global_transform();
    Transform3D g = global_transform();
    const float distance = glm::length(camera.origin - g.origin);
    set_visible(visible_distance <= 0.0f || distance <= visible_distance);
    // Face the camera: the label's axes follow the camera's, so text reads upright on screen.
    g.basis = camera.basis;
    // The basis was just taken from the camera, so the shrinking does not build up over frames. At
    // distance 1 with near_distance 4 the factor is 0.25; the floor of 0.05 keeps the basis from
    // collapsing to zero.
    if (near_distance > 0.0f && distance < near_distance)
        g.basis = g.basis * (std::max(distance, 0.05f) / near_distance);
    set_global_transform(g);
}

}  // namespace vel
