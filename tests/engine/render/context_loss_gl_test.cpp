// A GL context really lost: the scene is drawn, the context destroyed and a new one made on the
// same window (as a phone's system does after the app was away), and the scene drawn again.
// The pictures must match, nothing the device made before may be deleted or bound in the new
// context (the new context hands out the same small names to other objects), and GL reports no
// error. Under the offscreen video driver, on desktop GL and on GLES.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/engine/render/scene_checks.h"
#include "tests/support/gl_variant.h"
#include "tests/support/scratch_file.h"

namespace vel {
namespace {

constexpr int W = 320, H = 180;

// Objects another part of the program made in the new context before the device drew again.
// They take the first names the new context gives, which are the names the device's objects
// had in the old one. Their textures are magenta, so a stale name bound by mistake shows.
struct Foreign {
    GLuint textures[4] = {}, buffers[4] = {}, arrays[2] = {};
    void make() {
        glGenTextures(4, textures);
        const uint8_t magenta[4] = {255, 0, 255, 255};
        for (GLuint t : textures) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenBuffers(4, buffers);
        for (GLuint b : buffers) {
            glBindBuffer(GL_ARRAY_BUFFER, b);
            glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glGenVertexArrays(2, arrays);
        for (GLuint a : arrays)
            glBindVertexArray(a);
        glBindVertexArray(0);
    }
    void expect_alive() const {
        for (GLuint t : textures)
            EXPECT_TRUE(glIsTexture(t)) << "texture " << t << " of the new context was deleted";
        for (GLuint b : buffers)
            EXPECT_TRUE(glIsBuffer(b)) << "buffer " << b << " of the new context was deleted";
        for (GLuint a : arrays)
            EXPECT_TRUE(glIsVertexArray(a)) << "vertex array " << a << " was deleted";
    }
};

class ContextLoss : public test::GLSuite {
  protected:
    static void SetUpTestSuite() { open_gl("context loss test", W, H); }
    void TearDown() override {
        if (device_) device_->context_reset.disconnect_all();
    }

    // The street of the shared city scene with a mirror (an offscreen view drawn once, shown on
    // the canvas) and a line of text over it.
    struct Street {
        test::CityScene city;
        Viewport view{W, H, true};
        Viewport mirror{96, 54, true};
        FontRef font = Font::load_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        explicit Street(RenderDevice& d) {
            test::CityScene::set_day(d);
            view.scene = mirror.scene = &city.scene;
            view.camera = test::street_camera();
            mirror.camera = test::street_camera();
            mirror.camera.transform = Transform3D::from_yaw(0.3f, glm::vec3(4, 3.0f, -25.0f));
            mirror.set_update_mode(UpdateMode::Once);
        }
        void frame(RenderDevice& d) {
            view.canvas.clear();
            Canvas c(view.canvas);
            c.draw_rect({8, 8, 150, 30}, Color{0.1f, 0.1f, 0.15f, 0.8f});
            c.draw_text({14, 30}, "Praça da Sé", {font, 16, Color{1, 0.9f, 0.4f, 1}});
            c.draw_texture_rect(mirror.texture(), {W - 104.0f, 8, 96, 54});
            d.begin_frame();
            d.render(mirror);
            d.render(view);
            d.end_frame();
        }
        // Frames until nothing waits for an upload (at most 20); the last picture.
        Image draw(RenderDevice& d) {
            for (int n = 0; n < 20; ++n) {
                frame(d);
                if (d.frame_stats().deferred == 0 && n > 0) break;
            }
            EXPECT_EQ(d.frame_stats().deferred, 0);
            Image img;
            EXPECT_TRUE(d.read_pixels(view, img));
            return img;
        }
    };

    static void save(RenderDevice& d, Viewport& vp, const std::string& name) {
        std::string err;
        EXPECT_TRUE(d.capture_png(vp, test::scratch_file(name), &err)) << err;
        test::expect_file_like_desktop(test::scratch_file(name));
    }
    static void expect_alike(const Image& before, const Image& after) {
        const test::PictureDifference d = test::picture_difference(before, after);
        ASSERT_TRUE(d.comparable);
        EXPECT_LT(d.mean, 1.0);
        EXPECT_LT(d.off_fraction, 0.002);
    }
};

// As SDL does on Android: the old context is gone, a new one is current, and SDL says so with
// its render-device-reset event.
TEST_F(ContextLoss, NewContextFromTheSystemDrawsTheSamePicture) {
    Street street(*device_);
    ASSERT_NE(street.font, nullptr);
    const Image before = street.draw(*device_);
    save(*device_, street.view, "context_before.png");
    const uint64_t generation = device_->generation();
    int resets = 0;
    device_->context_reset.connect([&] { ++resets; });

    SDL_Window* sdl = window_->sdl();
    SDL_GLContext old = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(sdl, nullptr);
    SDL_GL_DeleteContext(old);
    SDL_GLContext fresh = SDL_GL_CreateContext(sdl);
    ASSERT_NE(fresh, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(sdl, fresh), 0);
    Foreign foreign;
    foreign.make();
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&reset);
    SDL_FlushEvent(SDL_RENDER_DEVICE_RESET);

    const Image after = street.draw(*device_);
    save(*device_, street.view, "context_after.png");
    EXPECT_EQ(device_->generation(), generation + 1);
    EXPECT_EQ(resets, 1);
    foreign.expect_alive();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_alike(before, after);
    // The mirror (drawn once) was drawn again: what it shows is in its corner again, not the
    // white a missing picture would leave.
    for (int y : {14, 40}) {
        const uint8_t* p = after.at(W - 56, y);
        EXPECT_LT(int(p[0]) + p[1] + p[2], 3 * 250) << y;
    }
}

// The window's own way (a context the driver reset, or one that could not be made current
// again): the device sees the new context at its next frame without being told. A mesh that
// dropped its data after upload cannot come back: it is not drawn (nor bound) until its owner
// builds it again, which the device's context_reset is there for.
TEST_F(ContextLoss, ReplacedContextAndMeshesWithoutData) {
    Street street(*device_);
    auto dropped = test::make_building(street.city.wall_mat, street.city.roof_mat, {1, 6, 1});
    dropped->set_discard_after_upload(true);
    const RenderId tower = street.city.scene.instance_create();
    street.city.scene.instance_set_mesh(tower, dropped);
    street.city.scene.instance_set_transform(tower, Transform3D(glm::vec3(4, 0, -25)));
    street.draw(*device_);
    ASSERT_TRUE(dropped->cpu_data_discarded());

    bool rebuilt = false;
    device_->context_reset.connect([&] {
        // Its owner makes it again from its source (here: the same shape).
        auto again = test::make_building(street.city.wall_mat, street.city.roof_mat, {1, 6, 1});
        street.city.scene.instance_set_mesh(tower, again);
        rebuilt = true;
    });
    const uint64_t generation = device_->generation();
    std::string err;
    ASSERT_TRUE(window_->replace_context(&err)) << err;
    Foreign foreign;
    foreign.make();
    const Image after = street.draw(*device_);
    save(*device_, street.view, "context_replaced.png");
    EXPECT_EQ(device_->generation(), generation + 1);
    EXPECT_TRUE(rebuilt);
    foreign.expect_alive();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The tower stands again in front of the block (wall colour, not the sky behind it).
    const uint8_t* p = after.at(W / 2 + 22, H / 2 - 30);
    EXPECT_GT(int(p[0]) - int(p[2]), 10) << "tower missing after the context came back";

    // Without an owner that rebuilds it, the dropped mesh waits: counted, never drawn.
    dropped = test::make_building(street.city.wall_mat, street.city.roof_mat, {1, 6, 1});
    dropped->set_discard_after_upload(true);
    street.city.scene.instance_set_mesh(tower, dropped);
    street.draw(*device_);
    device_->context_reset.disconnect_all();
    ASSERT_TRUE(window_->replace_context(&err)) << err;
    street.frame(*device_);
    EXPECT_EQ(device_->frame_stats().deferred, 4);  // its two surfaces, in the view and the mirror
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace vel
