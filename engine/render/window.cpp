#include "engine/render/window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace vel {

std::unique_ptr<Window> Window::create(const WindowOptions& o, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<Window> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    std::unique_ptr<Window> w(new Window());
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("video init failed");
        w->owns_sdl_video_ = true;
    }
#ifdef __ANDROID__
    const bool gles = true;
#else
    const bool gles = o.gles;
#endif
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  o.width, o.height, flags);
    if (!w->window_) return fail("cannot create the window");
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) return fail("cannot create a GL 3.3 core context");
    if (epoxy_gl_version() < (epoxy_is_desktop_gl() ? 33 : 30)) {
        if (error) *error = "GL 3.3 (or GLES 3.0) is not available";
        return nullptr;
    }
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    SDL_AddEventWatch(&Window::watch_events, w.get());
    return w;
}

int Window::watch_events(void* self, SDL_Event* event) {
    if (event->type == SDL_RENDER_DEVICE_RESET)
        static_cast<Window*>(self)->device_reset_.store(true, std::memory_order_release);
    return 0;
}

Window::~Window() {
    if (window_) SDL_DelEventWatch(&Window::watch_events, this);
    for (void* f : fences_)
        if (f) glDeleteSync(static_cast<GLsync>(f));
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (owns_sdl_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
    // Keep at most two frames in flight. Without a display (the offscreen driver) or without
    // vsync the swap does not throttle, and a fast loop would queue thousands of frames that a
    // later read-back (a capture) then has to wait for.
    GLsync& slot = reinterpret_cast<GLsync&>(fences_[fence_index_]);
    if (slot) {
        glClientWaitSync(slot, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
        glDeleteSync(slot);
    }
    slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    fence_index_ = (fence_index_ + 1) % 2;
}

bool Window::resume(std::string* error) {
    void* current = SDL_GL_GetCurrentContext();
    if (current && current != context_) {  // SDL made a new one for the lost one
        adopt(current);
        return true;
    }
    if (SDL_GL_MakeCurrent(window_, context_) == 0 && SDL_GL_GetCurrentContext() == context_)
        return true;
    return replace_context(error);
}

void Window::adopt(void* current) {
    // The old context's syncs are not names of the new one. The old context itself is left to
    // whoever replaced it (SDL keeps its handle).
    fences_[0] = fences_[1] = nullptr;
    fence_index_ = 0;
    context_ = current;
    reset_query_ = -1;
    ++serial_;
}

bool Window::replace_context(std::string* error) {
    if (context_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    void* fresh = SDL_GL_CreateContext(window_);
    if (!fresh || SDL_GL_MakeCurrent(window_, fresh) != 0) {
        if (error)
            *error =
                std::string("the GL context is lost and no new one can be made: ") + SDL_GetError();
        if (fresh) SDL_GL_DeleteContext(fresh);
        return false;
    }
    adopt(fresh);
    return true;
}

namespace {
// How a context reports a reset (robustness): the core query of GL 4.5 / GLES 3.2, else an
// extension's. Without a robust context every query answers "no reset", which costs nothing.
enum ResetQuery { RESET_NONE, RESET_CORE, RESET_ARB, RESET_EXT, RESET_KHR };

int reset_query_of_current() {
    if (epoxy_is_desktop_gl() ? epoxy_gl_version() >= 45 : epoxy_gl_version() >= 32)
        return RESET_CORE;
    if (epoxy_is_desktop_gl()) {
        if (epoxy_has_gl_extension("GL_KHR_robustness")) return RESET_CORE;
        if (epoxy_has_gl_extension("GL_ARB_robustness")) return RESET_ARB;
        return RESET_NONE;
    }
    if (epoxy_has_gl_extension("GL_KHR_robustness")) return RESET_KHR;
    if (epoxy_has_gl_extension("GL_EXT_robustness")) return RESET_EXT;
    return RESET_NONE;
}

GLenum reset_status(int query) {
    switch (query) {
        case RESET_CORE:
            return glGetGraphicsResetStatus();
        case RESET_ARB:
            return glGetGraphicsResetStatusARB();
        case RESET_EXT:
            return glGetGraphicsResetStatusEXT();
        case RESET_KHR:
            return glGetGraphicsResetStatusKHR();
        default:
            return GL_NO_ERROR;
    }
}
}  // namespace

bool Window::check_context(std::string* error) {
    void* current = SDL_GL_GetCurrentContext();
    const bool told = device_reset_.exchange(false, std::memory_order_acq_rel);
    if (!current) return resume(error);
    if (current != context_) {
        adopt(current);
        return true;
    }
    if (reset_query_ < 0) reset_query_ = reset_query_of_current();
    // A context the driver reset is unusable: a new one takes its place.
    if (reset_status(reset_query_) != GL_NO_ERROR) return replace_context(error);
    // SDL says the device was reset while the current context is still ours: its objects
    // cannot be trusted, so they are made again.
    if (told) adopt(current);
    return true;
}

os::SafeInsets Window::usable_insets() const {
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect usable{};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return {};
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return {};
    // Window points to drawable pixels (high-density screens).
    const float kx = float(width()) / float(w), ky = float(height()) / float(h);
    auto cut = [](int v) { return float(v > 0 ? v : 0); };
    return {cut(usable.x - x) * kx, cut(usable.y - y) * ky,
            cut((x + w) - (usable.x + usable.w)) * kx, cut((y + h) - (usable.y + usable.h)) * ky};
}

std::string Window::gl_version() const {
    auto* s = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return s ? s : "";
}

std::string Window::gl_renderer() const {
    auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "";
}

}  // namespace vel
