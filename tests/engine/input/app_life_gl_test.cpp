// Going to the background and coming back, as a phone's system does it: SDL's
// will-enter-background and did-enter-foreground events, pushed into SDL's own queue, reach the
// loop's hooks once each; nothing is drawn meanwhile while the scene keeps running; held
// fingers are released; and the GL resources uploaded before draw the same picture after.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/input/app.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/engine/render/test_scene.h"

namespace vel {
namespace {

struct Counter : Node {
    int frames = 0;
    Counter() : Node("Counter") {}
    void process(double) override { ++frames; }
};

void push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void push_finger_down() {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.5f;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class AppLifeGl : public test::GLSuite {
  protected:
    static void SetUpTestSuite() { open_gl("app life", 160, 90); }
};

TEST_F(AppLifeGl, BackgroundStopsDrawingAndTheSameSceneDrawsAfter) {
    test::CityScene city;
    test::CityScene::set_day(*device_);
    Viewport vp(160, 90);
    vp.scene = &city.scene;
    vp.camera = test::street_camera();

    SceneTree tree;
    auto* counter = static_cast<Counter*>(tree.set_root(std::make_unique<Counter>()));
    Input::get().reset();
    MainLoop loop(tree);
    loop.event_source = [](std::vector<InputEvent>& out) { Input::get().poll(out); };
    int drawn = 0, idled = 0, backgrounds = 0, foregrounds = 0;
    Image last;
    loop.render = [&](double) {
        device_->begin_frame();
        device_->render(vp);
        device_->end_frame();
        ASSERT_TRUE(device_->read_pixels(vp, last));
        ++drawn;
    };
    loop.idle = [&](double) { ++idled; };
    std::string resume_error;
    loop.on_background = [&] { ++backgrounds; };
    loop.on_foreground = [&] {
        ++foregrounds;
        EXPECT_TRUE(window_->resume(&resume_error)) << resume_error;
    };

    for (int i = 0; i < 3; ++i)
        loop.iteration(1.0 / 60.0);
    ASSERT_EQ(drawn, 3);
    const Image before = last;

    // A finger is down when the phone's home button is pressed.
    push_finger_down();
    loop.iteration(1.0 / 60.0);
    EXPECT_EQ(Input::get().touch_count(), 1);
    push(SDL_APP_WILLENTERBACKGROUND);
    push(SDL_APP_WILLENTERBACKGROUND);  // told twice, news once
    for (int i = 0; i < 5; ++i)
        loop.iteration(1.0 / 60.0);
    EXPECT_EQ(backgrounds, 1);
    EXPECT_TRUE(loop.in_background());
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(idled, 5);
    EXPECT_EQ(counter->frames, 9);  // the scene went on
    EXPECT_EQ(Input::get().touch_count(), 0);

    push(SDL_APP_DIDENTERFOREGROUND);
    for (int i = 0; i < 2; ++i)
        loop.iteration(1.0 / 60.0);
    EXPECT_EQ(foregrounds, 1);
    EXPECT_FALSE(loop.in_background());
    EXPECT_EQ(drawn, 6);
    // The meshes, textures and shaders uploaded before the pause draw the same picture.
    ASSERT_EQ(last.width, before.width);
    ASSERT_EQ(last.height, before.height);
    EXPECT_EQ(last.pixels, before.pixels);
    Input::get().reset();
}

}  // namespace
}  // namespace vel
