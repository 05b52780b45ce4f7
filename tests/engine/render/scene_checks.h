#pragma once
// Statistics of the shared city scene, asserted identically on the null and the GL device.
#include <gtest/gtest.h>

#include "tests/engine/render/test_scene.h"

namespace vel::test {

inline RenderStats render_once(RenderDevice& dev, Viewport& vp) {
    dev.begin_frame();
    dev.render(vp);
    dev.end_frame();
    return dev.frame_stats();
}

// Frustum culling, draw counting per (multi-mesh, surface) and LOD choice on the city scene.
inline void check_city_statistics(RenderDevice& dev, CityScene& city, Viewport& vp) {
    CityScene::set_day(dev);
    vp.scene = &city.scene;
    vp.camera = street_camera();
    city.scene.set_lod_threshold(1.0f);
    RenderStats st = render_once(dev, vp);
    // sky + ground + block (2 surfaces) + 6 lone buildings (2 surfaces each)
    EXPECT_EQ(st.draw_calls, 16);
    EXPECT_EQ(st.draws_3d, 15);
    EXPECT_EQ(st.objects, 8);
    EXPECT_EQ(st.culled_frustum, 0);
    EXPECT_EQ(st.deferred, 0);
    const int64_t ground_tris = 16 * 16 * 2, building_tris = 8 + 2;
    EXPECT_EQ(st.primitives, 1 + ground_tris + 16 * building_tris + 6 * building_tris);

    // A coarse threshold takes the reduced wall lists (4 of 8 triangles) everywhere.
    city.scene.set_lod_threshold(1000.0f);
    st = render_once(dev, vp);
    EXPECT_EQ(st.draws_3d, 15);
    EXPECT_EQ(st.primitives, 1 + ground_tris + 22 * (4 + 2));
    city.scene.set_lod_threshold(1.0f);

    // Lone buildings moved behind the camera are culled: no draws, no objects.
    for (size_t i = 0; i < city.singles.size(); ++i)
        city.scene.instance_set_transform(city.singles[i],
                                          Transform3D(glm::vec3(float(i) * 8 - 20, 0, 40)));
    st = render_once(dev, vp);
    EXPECT_EQ(st.draws_3d, 3);
    EXPECT_EQ(st.objects, 2);
    EXPECT_EQ(st.culled_frustum, 6);
    for (size_t i = 0; i < city.singles.size(); ++i)
        city.scene.instance_set_transform(city.singles[i],
                                          Transform3D(glm::vec3(float(i) * 8 - 20, 0, -40)));
}

}  // namespace vel::test
