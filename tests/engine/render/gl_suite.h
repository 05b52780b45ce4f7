#pragma once
// A window and GL device shared by every test of a suite, under the offscreen video driver (on
// GLES 3.0 in the GLES run, tests/support/gl_variant.h). A
// missing context is a failure, never a skip. A suite opens them in its own SetUpTestSuite with
// open_gl(); they are closed after its last test.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "engine/render/gl_device.h"
#include "engine/render/window.h"
#include "tests/support/gl_variant.h"

namespace vel::test {

class GLSuite : public ::testing::Test {
  protected:
    static void open_gl(const char* title, int width, int height) {
        std::string err;
        window_ = Window::create(gl_window_options(title, width, height), &err).release();
        ASSERT_NE(window_, nullptr) << "no GL context: " << err;
        device_ = create_gl_device(*window_, &err).release();
        ASSERT_NE(device_, nullptr) << err;
    }
    static void TearDownTestSuite() {
        delete device_;
        delete window_;
        device_ = nullptr;
        window_ = nullptr;
        SDL_Quit();
    }
    void SetUp() override { ASSERT_NE(device_, nullptr) << "no GL context"; }

    static inline Window* window_ = nullptr;
    static inline RenderDevice* device_ = nullptr;
};

}  // namespace vel::test
