// The renderer on an OpenGL ES 3.0 context (what phones have): every packaged shader variant
// builds, and the city draws with the same statistics and a sky as on desktop GL.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/render/gl_device.h"
#include "tests/engine/render/scene_checks.h"

namespace vel {
namespace {

TEST(GLES, ShadersBuildAndCityDraws) {
    std::string err;
    WindowOptions o{"render gles test", 320, 180, true, false, false};
    o.gles = true;
    auto window = Window::create(o, &err);
    ASSERT_NE(window, nullptr) << "no GLES 3.0 context: " << err;
    EXPECT_NE(window->gl_version().find("OpenGL ES"), std::string::npos) << window->gl_version();
    auto dev = create_gl_device(*window, &err);
    ASSERT_NE(dev, nullptr) << err;
    struct Case {
        const char* name;
        ShaderPass pass;
        std::vector<std::string> defines;
    } cases[] = {
        {"sky", ShaderPass::Sky, {}},
        {"world", ShaderPass::Spatial, {"ALPHA_CUT"}},
        {"world", ShaderPass::Spatial, {"ALPHA_BLEND", "LOD"}},
        {"world", ShaderPass::Spatial, {"WATER"}},
        {"world", ShaderPass::Spatial, {"LOD", "VCOLOR"}},
        {"water", ShaderPass::Spatial, {}},
        {"ocean", ShaderPass::Spatial, {}},
        {"corona", ShaderPass::Spatial, {}},
        {"minimap", ShaderPass::Canvas, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dev->shader_error(*test::load_shader(c.name)->with_defines(c.defines), c.pass),
                  "")
            << c.name;
    EXPECT_EQ(dev->shader_error(*standard_shader(), ShaderPass::Spatial), "");
    {
        test::CityScene city;
        Viewport vp(320, 180);
        test::check_city_statistics(*dev, city, vp);
        Image img;
        ASSERT_TRUE(dev->read_pixels(vp, img));
        const uint8_t* top = img.at(160, 1);
        EXPECT_GT(int(top[2]), int(top[0]) + 40);  // blue sky at the top
    }
    dev.reset();
    window.reset();
    SDL_Quit();
}

}  // namespace
}  // namespace vel
