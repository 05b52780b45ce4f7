#pragma once
// The window and its GL 3.3 core context (SDL2). Under SDL_VIDEODRIVER=offscreen the context
// is a real EGL one without any display, which tests and captures use; hidden makes the window
// invisible on a desktop. One window per process; main thread only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/os/device.h"

struct SDL_Window;
union SDL_Event;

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
    // system may have replaced the surface meanwhile). When the context is gone, takes the one
    // SDL made in its place (SDL on Android does so when the old one was lost) or makes a new
    // one: the context serial moves on and the device makes its objects again. False, with the
    // reason, only when no context can be had.
    bool resume(std::string* error);

    // The context: 1 for the first, one more each time another one takes its place. The GL
    // device compares it at every frame.
    uint64_t context_serial() const { return serial_; }
    // At the start of a frame: notices a context replaced behind our back (the current one is
    // not ours), SDL's render-device-reset event, or a reset the driver reports (where it
    // offers robustness queries; a reset context is replaced by a new one), and takes the
    // current context as ours. False, with the reason, when no context can be had.
    bool check_context(std::string* error = nullptr);
    // Destroys the context and makes a new one on the window, as a phone's system does with a
    // context it lost: every GL object goes with the old one. Also the tests' way to lose it.
    bool replace_context(std::string* error);
    // What the system's bars leave of the window, as drawable pixels cut from each edge (SDL's
    // usable display bounds; all zero when the window lies inside them).
    os::SafeInsets usable_insets() const;
    std::string gl_version() const;
    std::string gl_renderer() const;

  private:
    Window() = default;
    // Takes `current` as the window's context (made by SDL or by us): the serial moves on and
    // what belonged to the old one is dropped without a GL call.
    void adopt(void* current);
    static int watch_events(void* self, ::SDL_Event* event);
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    uint64_t serial_ = 1;
    std::atomic<bool> device_reset_{false};  // SDL said so, maybe from another thread
    int reset_query_ = -1;                   // how this context reports resets; -1: not asked
    bool owns_sdl_video_ = false;
    void* fences_[2] = {nullptr, nullptr};  // GLsync of the last two frames
    int fence_index_ = 0;
};

}  // namespace vel
