#pragma once
// A viewport is one picture: the window's own or an offscreen one whose picture is a texture
// usable in materials and 2D draws. A 3D viewport draws a scene through its camera with its
// environment (the scene's unless set); every viewport then draws its 2D list on top, in order.
// Offscreen viewports render only when their update mode asks: Always every frame, Once at the
// next frame (then Never), Never not at all. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/draw2d.h"
#include "engine/render/render_scene.h"

namespace vel {

enum class UpdateMode : uint8_t { Never, Once, Always };

struct RenderStats {
    int draw_calls = 0;  // every draw: sky, 3D and 2D
    int64_t primitives = 0;
    int objects = 0;  // scene instances drawn
    int draws_3d = 0;
    int draws_2d = 0;
    int culled_frustum = 0;
    int culled_range = 0;
    int uploads = 0;  // resources uploaded
    uint64_t upload_bytes = 0;
    double upload_ms = 0.0;  // main-thread time of the uploads
    int deferred = 0;        // draws skipped because their resources wait for upload budget
    int viewports = 0;       // pictures rendered
    double cpu_ms = 0.0;     // culling and submission (always measured)
    double gpu_ms = 0.0;     // with time measurement on, where the driver offers it; else 0

    void add(const RenderStats& o);
};

class Viewport {
  public:
    // An offscreen viewport of that size in pixels; use_3d false makes it 2D-only.
    Viewport(int width, int height, bool use_3d = true);
    ~Viewport();
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;
    // The window's viewport (drawn to the window, always rendered when asked).
    static std::unique_ptr<Viewport> for_window(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    void set_size(int width, int height);
    bool is_window() const { return window_; }
    bool uses_3d() const { return use_3d_; }
    void set_use_3d(bool on) { use_3d_ = on; }

    RenderScene* scene = nullptr;
    CameraData camera;
    EnvironmentRef environment;  // nullptr: the scene's
    uint32_t cull_mask = 0xffffffffu;
    bool transparent_background = false;
    glm::vec4 clear_color{0.0f, 0.0f, 0.0f, 1.0f};  // when no sky is drawn

    void set_update_mode(UpdateMode m) { update_mode_ = m; }
    UpdateMode update_mode() const { return update_mode_; }
    void request_render() { update_mode_ = UpdateMode::Once; }

    // Drawn over the 3D picture; the owner fills and clears it.
    DrawList2D canvas;

    // The picture (offscreen viewports only; nullptr for the window). Valid once rendered.
    const TextureRef& texture() const { return texture_; }
    bool has_picture() const { return rendered_once_; }

    const RenderStats& stats() const { return stats_; }
    const EnvironmentRef& effective_environment() const;

    // Device-owned state.
    struct GpuState {
        uint32_t fbo = 0, depth_rb = 0;
        int width = 0, height = 0;
        GpuReleaseQueueRef release;
    };
    GpuState& gpu() { return gpu_; }
    std::vector<uint32_t>& vis_state() { return vis_state_; }

  private:
    friend class RenderDevice;
    int width_, height_;
    bool use_3d_;
    bool window_ = false;
    bool rendered_once_ = false;
    UpdateMode update_mode_ = UpdateMode::Always;
    TextureRef texture_;
    RenderStats stats_;
    GpuState gpu_;
    std::vector<uint32_t> vis_state_;
};

}  // namespace vel
