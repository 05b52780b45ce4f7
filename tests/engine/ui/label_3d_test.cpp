#include "engine/ui/label_3d.h"

#include <gtest/gtest.h>

using namespace vel;

// The camera-facing label: a textured quad sized by metres per pixel that turns with the
// camera and hides beyond its visible distance.

TEST(Label3D, FacesTheCameraAndHidesFarAway) {
    SceneTree tree;
    auto* world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("W")));
    auto* cam = world->emplace<Camera3D>("Cam");
    cam->set_transform(Transform3D::looking_at({10, 2, 10}, {0, 2, 0}));
    cam->make_current();
    auto* label = world->emplace<Label3D>("Maria Silva", "Tag");
    label->set_position({0, 2, 0});
    label->metres_per_pixel = 0.01f;
    label->visible_distance = 30.0f;
    tree.process(0.016);
    ASSERT_TRUE(label->mesh);
    EXPECT_GT(label->size_metres().x, label->size_metres().y);
    EXPECT_GT(label->size_metres().x, 0.3f);
    // The quad's normal (+z) points the way the camera's +z does: back toward the camera.
    glm::vec3 normal = label->global_transform().basis[2];
    EXPECT_NEAR(glm::dot(normal, cam->global_transform().basis[2]), 1.0f, 1e-4f);
    EXPECT_TRUE(label->visible());
    cam->set_transform(Transform3D::looking_at({100, 2, 100}, {0, 2, 0}));
    tree.process(0.016);
    EXPECT_FALSE(label->visible());
}

// With a near distance of 4 m the label's on-screen size stops growing inside 4 m: its scale
// falls with the distance there, and beyond it the label keeps its own size.
TEST(Label3D, KeepsItsScreenSizeUpClose) {
    SceneTree tree;
    auto* world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("W")));
    auto* cam = world->emplace<Camera3D>("Cam");
    cam->make_current();
    auto* label = world->emplace<Label3D>("Maria Silva (3)", "Tag");
    label->set_position({0, 2, 0});
    label->near_distance = 4.0f;
    struct Case {
        float distance, scale;
    } cases[] = {{8.0f, 1.0f}, {4.0f, 1.0f}, {2.0f, 0.5f}, {1.0f, 0.25f}, {0.0f, 0.0125f}};
    for (const Case& c : cases) {
        cam->set_transform(Transform3D::looking_at({0, 2, c.distance}, {0, 2, -1}));
        tree.process(0.016);
        EXPECT_NEAR(glm::length(label->global_transform().basis[0]), c.scale, 1e-4f) << c.distance;
    }
}
