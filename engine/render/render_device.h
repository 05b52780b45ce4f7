#pragma once
// The render device: draws viewports. The frame logic (culling through the scene, sorting,
// upload budget, statistics, 2D lists) is shared; a backend only issues the draws. Two
// backends exist: GL (gl_device.h, needs a Window) and null (no context at all, for tests and
// headless runs), which keeps the same statistics as GL would, draw for draw.
//
// Frame: begin_frame(), render() each viewport (offscreen ones first, so their pictures are
// ready for the window's), end_frame(). Main thread only. Resources are uploaded at first use
// within the per-frame upload budget (bytes); a draw whose resources are over budget waits for
// a later frame and is counted as deferred. GPU objects are freed on the main thread after the
// last reference to their resource goes.
//
// Context loss: every GPU state records the context generation it was made in (its release
// queue, gpu_release.h). After a loss the device's generation moves on; stale names are never
// deleted nor bound, and each resource is made again at its next use from what it keeps on
// the CPU (textures and meshes with their data, shaders from their source, offscreen targets
// at their size). What dropped its CPU copy after upload is not drawn until its owner builds
// it again, which context_reset tells it to do.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/image/image.h"
#include "engine/render/viewport.h"

namespace vel {

enum class ShaderPass : uint8_t { Spatial, Sky, Canvas };

inline constexpr double UPLOAD_TIME_BUDGET_MS = 1.0;

class RenderDevice {
  public:
    virtual ~RenderDevice();
    static std::unique_ptr<RenderDevice> create_null();

    virtual bool is_null() const = 0;
    // The table of global shader inputs seen by every program.
    GlobalShaderInputs& globals() { return globals_; }

    // Empty when the shader builds for that pass on this device, else the compiler's words
    // (the null device checks only the text's layout).
    virtual std::string shader_error(const Shader& s, ShaderPass pass) = 0;

    // Per frame: bytes, and main-thread milliseconds of upload calls (after the first upload
    // of a frame, which always goes, no upload starts once either is used up). The time is
    // unlimited unless set: the game sets UPLOAD_TIME_BUDGET_MS, so that a frame that meets
    // many new streamed meshes and textures does not stall on them.
    void set_upload_budget(uint64_t bytes) { upload_budget_ = bytes; }
    uint64_t upload_budget() const { return upload_budget_; }
    void set_upload_time_budget(double ms) { upload_time_budget_ms_ = ms; }
    double upload_time_budget() const { return upload_time_budget_ms_; }
    // CPU and GPU frame timing ("[perf]" and the benchmark): off by default.
    void set_time_measurement(bool on) { measure_time_ = on; }

    void begin_frame();
    // Renders the viewport if its update mode asks (the window's always); true when it did.
    bool render(Viewport& vp);
    void end_frame();
    // Statistics of the last finished frame, summed over its viewports.
    const RenderStats& frame_stats() const { return last_frame_; }

    // The viewport's last picture, RGBA8 rows top to bottom; false when there is none (the null
    // device has no pixels).
    virtual bool read_pixels(Viewport& vp, Image& out) = 0;
    // The offscreen viewport's last depth picture as distances along the camera's view axis in
    // metres (the far distance where nothing was drawn), rows as read_pixels gives them; false
    // for the window, for devices without pixels and where the driver cannot read depth.
    virtual bool read_depth(Viewport& vp, std::vector<float>& out) = 0;
    // read_pixels written as PNG; false with error on failure.
    bool capture_png(Viewport& vp, const std::string& path, std::string* error = nullptr);

    // The context the device's objects live in is gone and another one is current (a phone's
    // system replaced it while the app was away, a driver reset): the generation moves on,
    // every GPU object made so far is forgotten without a delete, and context_reset is raised.
    // The GL device calls it itself at begin_frame when the window reports a new context;
    // others call it when they learn of a loss another way. Main thread, outside a frame.
    void context_lost();
    // 1 for the first context, one more after each loss.
    uint64_t generation() const { return release_queue_->generation(); }
    // Raised by context_lost, for owners of resources that dropped their CPU data and must
    // build them again (the streamed world).
    Signal<> context_reset;

    uint64_t video_memory_bytes() const { return video_bytes_; }
    uint64_t texture_memory_bytes() const { return texture_bytes_; }
    uint64_t frame_number() const { return frame_; }

  protected:
    RenderDevice();
    struct FrameContext {
        Viewport* vp = nullptr;
        const Environment* env = nullptr;
        glm::mat4 view{1.0f}, proj{1.0f}, view_proj{1.0f};
        glm::vec3 camera_pos{0.0f};
        std::vector<const LightData*> dir_lights, omni_lights;
        double time = 0.0;
    };

    // Backend hooks. Uploads run only on resources not yet uploaded (or changed) and fill the
    // resource's GPU names; the frame logic does the byte accounting.
    virtual void release(const std::vector<GpuObject>& objects) = 0;
    virtual void upload_texture(Texture& t) = 0;
    virtual void upload_mesh(Mesh& m) = 0;
    virtual void upload_multimesh(MultiMesh& mm) = 0;
    virtual void prepare_target(Viewport& vp) = 0;  // makes the FBO and picture texture
    virtual void begin_target(FrameContext& fc, bool clear_to_background) = 0;
    virtual void draw_sky(FrameContext& fc, Material& sky) = 0;
    virtual void draw_item(FrameContext& fc, const DrawItem& item, Material& mat) = 0;
    virtual void draw_2d(FrameContext& fc, const DrawList2D& list, const DrawCmd2D& cmd) = 0;
    virtual void end_target(FrameContext& fc) = 0;
    // At each begin_frame, before anything is drawn: a backend that can tell whether its
    // context was replaced calls context_lost here.
    virtual void check_context() {}
    // From context_lost: the backend forgets its own objects (programs, buffers of its own)
    // without deleting them and makes what it needs in the new context.
    virtual void forget_context() {}
    // Whether GPU state tied to this release queue was made in an earlier context.
    bool stale(const GpuReleaseQueueRef& made_in) const {
        return made_in && made_in->generation() != release_queue_->generation();
    }
    virtual void gpu_frame_begin() {}
    virtual double gpu_frame_end() { return 0.0; }  // ms of a finished earlier frame, or 0

    GpuReleaseQueueRef release_queue_ = std::make_shared<GpuReleaseQueue>();
    MaterialRef default_material_;
    TextureRef white_texture_;
    uint64_t video_bytes_ = 0, texture_bytes_ = 0;

  private:
    bool texture_ready(Texture* t, RenderStats& st);
    bool material_ready(Material& m, RenderStats& st);
    bool mesh_ready(Mesh& m, RenderStats& st);
    bool multimesh_ready(MultiMesh& mm, RenderStats& st);
    bool budget_allows(uint64_t bytes);
    // Books a finished upload of `bytes` at `version` (a texture's, mesh's or multi-mesh's GPU
    // state); returns what the object held before.
    template <class Gpu>
    uint64_t _note_upload(Gpu& g, uint64_t version, uint64_t bytes, RenderStats& st,
                          double since_ms);

    GlobalShaderInputs globals_;
    uint64_t upload_budget_ = 8ull << 20;
    uint64_t uploaded_this_frame_ = 0;
    double upload_time_budget_ms_ = std::numeric_limits<double>::infinity();
    double upload_ms_this_frame_ = 0.0;
    bool measure_time_ = false;
    bool in_frame_ = false;
    uint64_t frame_ = 0;
    RenderStats current_, last_frame_;
    CullResult cull_;
    std::vector<uint32_t> seen_slots_;
    double start_time_ = 0.0;
};

}  // namespace vel
