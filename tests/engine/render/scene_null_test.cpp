// The render scene and the device's frame logic on the null device (no GL context).
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/render/render_nodes.h"
#include "tests/engine/render/scene_checks.h"

namespace vel {
namespace {

using test::render_once;

// Uses the same expected counts as the GL run, though the viewport is 640 x 360 here and 320 x 180
// there.
TEST(NullDevice, CityStatistics) {
    auto dev = RenderDevice::create_null();
    test::CityScene city;
    Viewport vp(640, 360);
    test::check_city_statistics(*dev, city, vp);
}

// Renders one building, then 2000, through the same multi-mesh. The draw count must stay the same
// while the triangle count follows the instances.
TEST(NullDevice, MultiMeshDrawsDoNotGrowWithInstances) {
    auto dev = RenderDevice::create_null();
    test::CityScene city(1, 1, 0);
    Viewport vp(640, 360);
    vp.scene = &city.scene;
    vp.camera = test::street_camera();
    RenderStats small = render_once(*dev, vp);
    city.block->set_instance_count(2000);
    // Fills 40 rows of 50, 6 m apart: x runs from -150 to 144 and z from -60 to -294.
    for (int i = 0; i < 2000; ++i)
        city.block->set_instance_transform(
            i, Transform3D(glm::vec3((i % 50) * 6.0f - 150, 0, -60.0f - (i / 50) * 6.0f)));
    RenderStats big = render_once(*dev, vp);
    EXPECT_EQ(small.draws_3d, big.draws_3d);
    // Taking away 1 for the sky and 16 x 16 x 2 = 512 for the ground leaves 10 triangles per
    // building. All 2000 count, even those at the ends of the near row that lie outside the view,
    // because a multi-mesh is culled as a whole.
    EXPECT_EQ(big.primitives - 1 - 512, 2000 * 10);
}

// Moves one instance back and forth across its far limit. Inside the margin the answer depends on
// whether it was shown the last time, so the order of the steps matters.
TEST(RenderScene, VisibilityRangeHysteresis) {
    RenderScene scene;
    auto mesh = test::make_ground(nullptr, 0.5f, 0.0f, 1);
    RenderId id = scene.instance_create();
    scene.instance_set_mesh(id, mesh);
    // The end is 100 with a margin of 10: a shown instance stays until it is beyond 110, and a
    // hidden one returns only below 90. That is why 105 is shown after 50 but hidden after 111.
    scene.instance_set_visibility_range(id, {0.0f, 100.0f, 0.0f, 10.0f});
    CameraData cam;
    // Far enough that the far plane does not hide the instance at 500 m below, which would look
    // like the range at work.
    cam.far = 1000;
    // Remembers between culls what was shown; the caller keeps it, so each view can have its own
    // history.
    std::vector<uint32_t> state;
    CullResult out;
    struct Step {
        float d;
        bool shown;
    } steps[] = {{50, true},  {105, true}, {111, false}, {105, false},
                 {95, false}, {89, true},  {105, true}};
    for (const auto& s : steps) {
        scene.instance_set_transform(id, Transform3D(glm::vec3(0, 0, -s.d)));
        scene.cull(cam, 100, 100, ~0u, state, out);
        EXPECT_EQ(out.items.size(), s.shown ? 1u : 0u) << "at " << s.d;
    }
    // Switched off ("--no-vis-range"), the range no longer hides anything.
    scene.set_visibility_ranges_enabled(false);
    scene.instance_set_transform(id, Transform3D(glm::vec3(0, 0, -500)));
    scene.cull(cam, 100, 100, ~0u, state, out);
    EXPECT_EQ(out.items.size(), 1u);
    // A near limit: hidden closer than begin.
    scene.set_visibility_ranges_enabled(true);
    scene.instance_set_visibility_range(id, {133.0f, 0.0f, 20.0f, 0.0f});
    // 120 lies within the 20 m margin of the near limit 133, where an instance remembered as shown
    // could stay visible. An empty history leaves only the limit itself to decide.
    std::vector<uint32_t> fresh;
    scene.instance_set_transform(id, Transform3D(glm::vec3(0, 0, -120)));
    scene.cull(cam, 100, 100, ~0u, fresh, out);
    EXPECT_TRUE(out.items.empty());
}

TEST(RenderScene, SortsOpaqueByPriorityThenBlendedBackToFront) {
    RenderScene scene;
    auto sh = test::load_shader("world");
    auto far_mat = std::make_shared<Material>(sh);
    // This one is added last and stands nearest the camera, so only its priority can bring it to
    // the front of the list.
    far_mat->render_priority = -100;
    auto plain = std::make_shared<Material>(sh);
    auto glass = std::make_shared<Material>(sh);
    glass->blend = BlendMode::Mix;
    auto add = [&](MaterialRef m, float z) {
        RenderId id = scene.instance_create();
        scene.instance_set_mesh(id, test::make_ground(m, 1.0f, 0.0f, 1));
        scene.instance_set_transform(id, Transform3D(glm::vec3(0, 0, z)));
        return m.get();
    };
    // The order of adding matches neither the expected order nor the distances, so a list left
    // unsorted fails.
    add(glass, -10);
    add(plain, -20);
    add(glass, -30);
    add(far_mat, -5);
    CameraData cam;
    std::vector<uint32_t> state;
    CullResult out;
    scene.cull(cam, 100, 100, ~0u, state, out);
    ASSERT_EQ(out.items.size(), 4u);
    EXPECT_EQ(out.items[0].material, far_mat.get());
    EXPECT_EQ(out.items[1].material, plain.get());
    EXPECT_EQ(out.items[2].material, glass.get());
    // Blending needs the farther pane drawn first so the nearer one is mixed over it: -30 comes
    // before -10.
    EXPECT_GT(out.items[2].depth, out.items[3].depth);  // farther glass first
}

// Draws whose resources are not uploaded yet are put off and counted as deferred. The city must
// become complete over several frames, and its video memory must return to zero once nothing
// refers to it.
TEST(NullDevice, UploadBudgetDefersDrawsAndFreesOnLastReference) {
    auto dev = RenderDevice::create_null();
    // Every frame may upload one resource even if it is larger than the budget. Otherwise the
    // ground mesh, with its 289 vertices, could never get through.
    dev->set_upload_budget(64);  // one resource per frame
    RenderStats timed;
    {
        // A time budget that the first upload uses up also lets one resource go per frame.
        auto timed_dev = RenderDevice::create_null();
        timed_dev->set_upload_time_budget(0.0);
        test::CityScene scene;
        test::CityScene::set_day(*timed_dev);
        Viewport tvp(320, 180);
        tvp.scene = &scene.scene;
        tvp.camera = test::street_camera();
        timed = render_once(*timed_dev, tvp);
    }
    EXPECT_EQ(timed.uploads, 1);
    EXPECT_GT(timed.deferred, 0);
    auto city = std::make_unique<test::CityScene>();
    test::CityScene::set_day(*dev);
    Viewport vp(320, 180);
    vp.scene = &city->scene;
    vp.camera = test::street_camera();
    RenderStats first = render_once(*dev, vp);
    EXPECT_GT(first.deferred, 0);
    EXPECT_EQ(first.uploads, 1);
    RenderStats st;
    // The condition itself renders the frames, so the body is empty. The limit of 20 keeps a
    // device that never catches up from hanging the test.
    for (int i = 0; i < 20 && (st = render_once(*dev, vp)).deferred > 0; ++i) {
    }
    EXPECT_EQ(st.deferred, 0);
    // Ground 1, block 2 and six lone buildings with 2 surfaces each make 15, the full count with
    // nothing left out.
    EXPECT_EQ(st.draws_3d, 15);
    EXPECT_GT(dev->video_memory_bytes(), 0u);
    city.reset();  // the last references to meshes, textures and materials go
    // The viewport holds a plain pointer to the scene that was just destroyed, so it must be
    // cleared before the next render.
    vp.scene = nullptr;
    // One more frame gives the device the chance to let go of resources that nobody holds any
    // longer.
    render_once(*dev, vp);
    EXPECT_EQ(dev->video_memory_bytes(), 0u);
}

TEST(NullDevice, OffscreenUpdateModesAndCanvasValidation) {
    auto dev = RenderDevice::create_null();
    Viewport vp(64, 64, false);
    // Once allows a single render; the second call returns false until request_render arms it
    // again.
    vp.set_update_mode(UpdateMode::Once);
    dev->begin_frame();
    EXPECT_TRUE(dev->render(vp));
    EXPECT_FALSE(dev->render(vp));
    vp.request_render();
    EXPECT_TRUE(dev->render(vp));
    vp.set_update_mode(UpdateMode::Never);
    EXPECT_FALSE(dev->render(vp));
    dev->end_frame();
    // Never stops new renders but keeps the picture already drawn.
    EXPECT_TRUE(vp.has_picture());

    // Commands whose ranges leave the list are skipped, never drawn.
    vp.set_update_mode(UpdateMode::Always);
    vp.canvas.vertices = {{{0, 0}, {0, 0}, 0xffffffffu},
                          {{10, 0}, {1, 0}, 0xffffffffu},
                          {{0, 10}, {0, 1}, 0xffffffffu}};
    // The last index, 7, points past the three vertices. The first command uses the good triangle,
    // the second covers the one with the 7, and the third asks for 9 indices from position 3 when
    // only 6 exist. Only the first is drawn.
    vp.canvas.indices = {0, 1, 2, 0, 1, 7};
    vp.canvas.commands = {
        {nullptr, 0, 3, {}, nullptr}, {nullptr, 3, 3, {}, nullptr}, {nullptr, 3, 9, {}, nullptr}};
    RenderStats st = render_once(*dev, vp);
    EXPECT_EQ(st.draws_2d, 1);
    EXPECT_EQ(st.draw_calls, 1);
    Image img;
    // The null device produces no pixels, so reading back reports failure.
    EXPECT_FALSE(dev->read_pixels(vp, img));
}

// Meshes, materials and textures built on worker threads, drawn by the main thread.
TEST(NullDevice, ResourcesFromWorkerThreads) {
    // Sized before the threads start and never resized, so the slots stay where they are while the
    // workers fill them.
    std::vector<MeshRef> meshes(8);
    std::vector<std::thread> workers;
    auto shader = test::load_shader("world");
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            // Worker t fills slots t and t + 4, so no two threads write the same one and no lock
            // is needed.
            for (int i = t; i < 8; i += 4) {
                auto m = std::make_shared<Material>(shader->with_defines({"ALPHA_CUT"}));
                m->set_param("albedo_tex", test::solid_texture(uint8_t(i * 20), 100, 100));
                meshes[size_t(i)] = test::make_building(m, m);
            }
        });
    // Joining makes the workers' writes visible here; the meshes must not be read earlier.
    for (auto& w : workers)
        w.join();
    auto dev = RenderDevice::create_null();
    RenderScene scene;
    for (size_t i = 0; i < meshes.size(); ++i) {
        RenderId id = scene.instance_create();
        scene.instance_set_mesh(id, meshes[i]);
        scene.instance_set_transform(id, Transform3D(glm::vec3(float(i) * 5 - 20, 0, -40)));
    }
    Viewport vp(640, 360);
    vp.scene = &scene;
    vp.camera = test::street_camera();
    RenderStats st = render_once(*dev, vp);
    // Eight buildings with a wall and a roof surface each; this scene has no ground.
    EXPECT_EQ(st.draws_3d, 16);
    EXPECT_EQ(st.objects, 8);
    std::set<uint32_t> ids;
    for (auto& m : meshes)
        ids.insert(m->id());
    // A set drops repeats, so 8 entries mean that no two threads were given the same mesh id.
    EXPECT_EQ(ids.size(), 8u);
}

// Nodes only describe the scene; sync copies their transforms, visibility, cameras and lights into
// the render scene and the viewports. Every change is therefore followed by a sync before it is
// checked.
TEST(RenderNodes, SyncTransformsVisibilityAndCamera) {
    auto dev = RenderDevice::create_null();
    SceneTree tree;
    // The tree owns the root and hands back a pointer to it. Pointers from emplace are borrowed in
    // the same way.
    auto* world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>()));
    Viewport vp(320, 180);
    world->viewport = &vp;
    auto* holder = world->emplace<Node3D>("Holder");
    auto* mi = holder->emplace<MeshInstance3D>("Box");
    mi->mesh = test::make_ground(nullptr, 1.0f, 0.0f, 1);
    auto* cam = world->emplace<Camera3D>("Cam");
    cam->set_position({0, 1, 10});
    holder->set_position({0, 0, -5});
    // A mirror camera drives its own viewport, whatever camera is current.
    Viewport mirror(72, 18);
    auto* mirror_cam = holder->emplace<Camera3D>("MirrorCam");
    mirror_cam->target = &mirror;
    mirror_cam->fov = 58.0f;
    world->sync();
    EXPECT_EQ(vp.camera.position(), glm::vec3(0, 1, 10));
    // The mirror camera has no offset of its own, so it takes its holder's place at z = -5.
    EXPECT_EQ(mirror.camera.position(), glm::vec3(0, 0, -5));
    EXPECT_EQ(mirror.camera.fov, 58.0f);
    EXPECT_EQ(mirror.scene, &world->scene());
    // Nothing made this camera current explicitly, and the mirror camera, added later with its own
    // target, has not taken over.
    EXPECT_TRUE(cam->is_current());
    EXPECT_EQ(world->scene().instance_count(), 1);
    EXPECT_EQ(render_once(*dev, vp).draws_3d, 1);
    // Visibility is inherited: the box's own flag is untouched, yet it is no longer drawn.
    holder->set_visible(false);
    world->sync();
    EXPECT_EQ(render_once(*dev, vp).draws_3d, 0);
    auto* sun = holder->emplace<DirectionalLight3D>("Sun");
    sun->energy = 0.95f;
    world->sync();
    std::vector<const LightData*> dirs, omnis;
    world->scene().collect_lights({}, dirs, omnis);
    ASSERT_EQ(dirs.size(), 0u);  // hidden with its holder
    holder->set_visible(true);
    world->sync();
    world->scene().collect_lights({}, dirs, omnis);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_FLOAT_EQ(dirs[0]->energy, 0.95f);
    // queue_free only marks the holder; flush_deletions destroys it with its children, which take
    // their instance and light out of the scene. The pointers mi, sun and mirror_cam must not be
    // used after that.
    holder->queue_free();
    tree.flush_deletions();
    EXPECT_EQ(world->scene().instance_count(), 0);
    // dirs still holds the sun from the last call, so an empty result also shows that
    // collect_lights clears the lists first.
    world->scene().collect_lights({}, dirs, omnis);
    EXPECT_TRUE(dirs.empty());
}

// The world bounds of a multi-mesh instance are cached; moving the node after the first sync,
// changing the multi-mesh's instances or its custom box, or swapping its mesh must show up.
TEST(RenderNodes, CachedMultiMeshBoundsFollowChanges) {
    SceneTree tree;
    auto* world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>()));
    auto* cell = world->emplace<Node3D>("Cell");
    auto* group = cell->emplace<Node>("Group");  // a plain node between the Node3D
    auto* mmi = group->emplace<MultiMeshInstance3D>("Props");
    auto mm = std::make_shared<MultiMesh>(test::make_ground(nullptr, 1.0f, 0.0f, 1));
    mm->set_instance_count(1);
    mmi->multimesh = mm;
    RenderScene& scene = world->scene();
    CameraData cam;  // at the origin looking along -z
    cam.far = 1000;
    std::vector<uint32_t> state;
    CullResult out;
    // Syncs, culls and returns the number of visible surfaces: 1 when the single instance is in
    // view, 0 when it is not. Both steps are needed, as culling sees only what sync has passed on.
    auto drawn = [&] {
        world->sync();
        scene.cull(cam, 100, 100, ~0u, state, out);
        return out.items.size();
    };
    cell->set_position({0, 0, -20});
    EXPECT_EQ(drawn(), 1u);
    // The parent's parent moves behind the camera: the cached global transform and box follow.
    cell->set_position({0, 0, 20});
    // Asked before the next sync, so the node's cached global transform must be out of date as
    // soon as an ancestor moves. The plain Group node between them must pass that on.
    EXPECT_EQ(mmi->global_position(), glm::vec3(0, 0, 20));
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(out.culled_frustum, 1);
    cell->set_position({0, 0, -20});
    EXPECT_EQ(drawn(), 1u);
    // The node itself moves.
    mmi->set_position({0, 0, 40});
    // 40 from the node and -20 from the cell put it at z = 20, behind the camera.
    EXPECT_EQ(drawn(), 0u);
    mmi->set_position({});
    EXPECT_EQ(drawn(), 1u);
    // The instances move (the multi-mesh changes after it was bound).
    mm->set_instance_transform(0, Transform3D(glm::vec3(0, 0, 60)));
    // The instance lands at 60 - 20 = 40. No node moved, so only the multi-mesh's own change can
    // reveal it.
    EXPECT_EQ(drawn(), 0u);
    mm->set_instance_transform(0, Transform3D());
    EXPECT_EQ(drawn(), 1u);
    // A custom box far away culls it; clearing it brings it back.
    mm->set_custom_aabb({{-1, -1, 100}, {1, 1, 102}, true});
    // The box is in local space: 100 to 102 becomes 80 to 82 in the world. It replaces the
    // computed bounds, although the instance itself is still in view.
    EXPECT_EQ(drawn(), 0u);
    mm->clear_custom_aabb();
    EXPECT_EQ(drawn(), 1u);
    // No instances, then some again.
    mm->set_instance_count(0);
    EXPECT_EQ(drawn(), 0u);
    mm->set_instance_count(1);
    EXPECT_EQ(drawn(), 1u);
    // Another multi-mesh bound in its place.
    auto far = std::make_shared<MultiMesh>(test::make_ground(nullptr, 1.0f, 0.0f, 1));
    far->set_instance_count(1);
    // Relative to the cell this is z = 60, behind the camera, so a box kept from the previous
    // multi-mesh would wrongly show it.
    far->set_instance_transform(0, Transform3D(glm::vec3(0, 0, 80)));
    mmi->multimesh = far;
    EXPECT_EQ(drawn(), 0u);
    // Nothing in mm changed while it was unbound, so the swap alone must refresh the bounds.
    mmi->multimesh = mm;
    EXPECT_EQ(drawn(), 1u);
    // Hiding an ancestor hides it; moving the plain node to another parent re-places it.
    cell->set_visible(false);
    EXPECT_EQ(drawn(), 0u);
    cell->set_visible(true);
    EXPECT_EQ(drawn(), 1u);
    auto* behind = world->emplace<Node3D>("Behind");
    behind->set_position({0, 0, 30});
    // remove_child hands over ownership and add_child takes it, so the group and its child survive
    // the move.
    behind->add_child(cell->remove_child(group));
    // Only the new parent's 30 counts now; the cell's -20 no longer applies.
    EXPECT_EQ(mmi->global_position(), glm::vec3(0, 0, 30));
    EXPECT_EQ(drawn(), 0u);
    // Rebinding, hiding and changing parents all kept using one scene instance; none was left
    // behind.
    EXPECT_EQ(scene.instance_count(), 1);
}

// A mesh instance's bounds follow a mesh that gains a surface or a custom box after binding.
TEST(RenderScene, CachedMeshBoundsFollowTheMesh) {
    RenderScene scene;
    auto mesh = std::make_shared<Mesh>();
    RenderId id = scene.instance_create();
    // The mesh is bound while still empty. Up to the layer change below the instance is not
    // touched again, so each new result must come from the mesh itself.
    scene.instance_set_mesh(id, mesh);
    scene.instance_set_transform(id, Transform3D(glm::vec3(0, 0, -20)));
    CameraData cam;
    cam.far = 1000;
    std::vector<uint32_t> state;
    CullResult out;
    scene.cull(cam, 100, 100, ~0u, state, out);
    EXPECT_EQ(out.items.size(), 0u);  // no surfaces yet
    SurfaceArrays a;
    a.positions = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}};
    a.indices = {0, 1, 2};
    ASSERT_TRUE(mesh->add_surface(a, nullptr));
    scene.cull(cam, 100, 100, ~0u, state, out);
    EXPECT_EQ(out.items.size(), 1u);
    // With the instance at -20, the box covers z = 30 to 32, behind the camera.
    mesh->set_custom_aabb({{-1, -1, 50}, {1, 1, 52}, true});
    scene.cull(cam, 100, 100, ~0u, state, out);
    EXPECT_EQ(out.items.size(), 0u);
    scene.instance_set_layers(id, 2);
    // An empty box is not valid, which brings back the bounds computed from the surface.
    mesh->set_custom_aabb({});
    // The mesh is in view again, so layers alone decide: 2 and mask 1 share no bit, while mask 2
    // matches.
    scene.cull(cam, 100, 100, 1u, state, out);
    EXPECT_EQ(out.items.size(), 0u);
    scene.cull(cam, 100, 100, 2u, state, out);
    EXPECT_EQ(out.items.size(), 1u);
    EXPECT_TRUE(scene.instance_aabb(id).valid);
}

}  // namespace
}  // namespace vel
