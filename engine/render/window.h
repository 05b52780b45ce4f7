#pragma once
// The window and its GL 3.3 core context (SDL2). Under SDL_VIDEODRIVER=offscreen the context
// is a real EGL one without any display, which tests and captures use; hidden makes the window
// invisible on a desktop. One window per process; main thread only.
#include <memory>
#include <string>

#include "engine/os/device.h"

struct SDL_Window;

namespace vel {

struct WindowOptions {
    std::string title = "Velmora";
    int width = 1280;
    int height = 720;
    bool hidden = false;
    bool resizable = true;
    bool vsync = true;
    bool gles = false;  // ask for OpenGL ES 3.0 instead (always so on Android)
};

class Window {
  public:
    // nullptr with error when no window or no GL 3.3 core context can be had.
    static std::unique_ptr<Window> create(const WindowOptions& options, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return window_; }
    // Drawable size in pixels.
    int width() const;
    int height() const;
    void swap();
    // Back from the background: makes the context current on the window again (a phone's
    // system may have replaced the surface meanwhile). False, with the reason, when the
    // context is gone: every GPU object of the device died with it.
    bool resume(std::string* error);
    // What the system's bars leave of the window, as drawable pixels cut from each edge (SDL's
    // usable display bounds; all zero when the window lies inside them).
    os::SafeInsets usable_insets() const;
    std::string gl_version() const;
    std::string gl_renderer() const;

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool owns_sdl_video_ = false;
    void* fences_[2] = {nullptr, nullptr};  // GLsync of the last two frames
    int fence_index_ = 0;
};

}  // namespace vel
