/*
 * Runs a frame apart from the graphics calls themselves, which are left to virtual methods of a
 * concrete device. begin_frame settles the released objects and resets the counters, render draws
 * one viewport, and end_frame publishes the totals. During render the ready methods compare each
 * resource's version with the uploaded one, upload when they differ and the frame's budget
 * permits, and report whether drawing can go ahead. A scene item or canvas command that is not
 * ready is skipped and counted as deferred.
 */
#include "engine/render/render_device.h"

#include <algorithm>
#include <chrono>

#include <stb_image_write.h>

namespace vel {

namespace {
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
// Estimates the GPU size for the budget and the memory totals. Float pixels count 4 bytes each.
// Mipmaps not supplied by the texture are taken as a third more, the sum of 1/4 + 1/16 and so on:
// 262144 bytes become 349525.
uint64_t texture_bytes_of(const Texture& t) {
    if (t.is_float()) return uint64_t(t.float_pixels().size()) * 4;
    uint64_t b = t.image().pixels.size();
    if (t.filter() != TextureFilter::LinearMipmap) return b;
    if (t.mip_levels().empty()) return b * 4 / 3;
    for (const Image& level : t.mip_levels())
        b += level.pixels.size();
    return b;
}
}  // namespace

void RenderStats::add(const RenderStats& o) {
    draw_calls += o.draw_calls;
    primitives += o.primitives;
    objects += o.objects;
    draws_3d += o.draws_3d;
    draws_2d += o.draws_2d;
    culled_frustum += o.culled_frustum;
    culled_range += o.culled_range;
    uploads += o.uploads;
    upload_bytes += o.upload_bytes;
    upload_ms += o.upload_ms;
    deferred += o.deferred;
    viewports += o.viewports;
    cpu_ms += o.cpu_ms;
    gpu_ms += o.gpu_ms;
}

// ---- Viewport ----

Viewport::Viewport(int width, int height, bool use_3d)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), use_3d_(use_3d) {
    // The image has a size but no pixels, since the device draws into this texture. The
    // render_target flag set below makes texture_ready skip the upload path.
    texture_ = std::make_shared<Texture>(Image{width_, height_, 4, {}}, TextureFilter::Linear,
                                         TextureWrap::Clamp);
    texture_->gpu().render_target = true;
    update_mode_ = UpdateMode::Always;
}

Viewport::~Viewport() {
    // The colour texture is not queued here: it is a shared object that others may still hold.
    if (!gpu_.release) return;
    gpu_.release->push({GpuObject::Framebuffer, gpu_.fbo, 0});
    gpu_.release->push({GpuObject::Renderbuffer, gpu_.depth_rb, 0});
}

std::unique_ptr<Viewport> Viewport::for_window(int width, int height) {
    auto vp = std::make_unique<Viewport>(width, height, true);
    vp->window_ = true;
    // A window has no texture of its own, so code that handles either kind must test texture() for
    // null.
    vp->texture_.reset();
    return vp;
}

void Viewport::set_size(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    // Edits the existing texture instead of making a new one, so whoever holds a reference to it
    // keeps following this viewport.
    if (texture_) texture_->edit_image() = Image{width_, height_, 4, {}};
}

const EnvironmentRef& Viewport::effective_environment() const {
    // Static because the function returns a reference, which must outlive the call when there is
    // no environment.
    static const EnvironmentRef none;
    if (environment) return environment;
    return scene ? scene->environment : none;
}

// ---- RenderDevice ----

RenderDevice::RenderDevice() {
    Image white{1, 1, 4, {255, 255, 255, 255}};
    white_texture_ = std::make_shared<Texture>(white, TextureFilter::Nearest, TextureWrap::Repeat);
    default_material_ = make_standard_material({});
    start_time_ = now_ms();
}

RenderDevice::~RenderDevice() = default;

void RenderDevice::context_lost() {
    // The old queue goes with the names it holds or will be given: none of them is ours now.
    release_queue_ = std::make_shared<GpuReleaseQueue>(release_queue_->generation() + 1);
    video_bytes_ = texture_bytes_ = 0;
    // The white texture belongs to the device, so its record is cleared here; other resources are
    // reset when a ready method or render finds their queue stale.
    white_texture_->gpu() = {};
    forget_context();
    // Emitted last, so handlers find the new queue and zeroed totals already in place.
    context_reset.emit();
}

void RenderDevice::begin_frame() {
    check_context();
    auto gone = release_queue_->take();
    for (const auto& o : gone) {
        // The totals are unsigned, so the subtraction is capped at what is left and cannot wrap
        // below zero.
        video_bytes_ -= std::min(video_bytes_, o.bytes);
        if (o.kind == GpuObject::Texture) texture_bytes_ -= std::min(texture_bytes_, o.bytes);
    }
    if (!gone.empty()) release(gone);
    current_ = {};
    uploaded_this_frame_ = 0;
    upload_ms_this_frame_ = 0.0;
    in_frame_ = true;
    if (measure_time_) gpu_frame_begin();
}

void RenderDevice::end_frame() {
    // Without an open frame this does nothing, so a second call neither overwrites last_frame_ nor
    // advances the frame number.
    if (!in_frame_) return;
    if (measure_time_) current_.gpu_ms = gpu_frame_end();
    last_frame_ = current_;
    in_frame_ = false;
    ++frame_;
}

// Asks for room for a first upload and charges its bytes when granted. With a budget of 8 MB and 6
// MB already charged, 4 MB more is refused until a later frame, while 20 MB passes if nothing has
// been charged yet. Replacing something already uploaded does not ask here, though its time still
// counts through _note_upload.
bool RenderDevice::budget_allows(uint64_t bytes) {
    // The first upload of a frame always goes, so nothing larger than the budget waits forever.
    if (uploaded_this_frame_ > 0 && (uploaded_this_frame_ + bytes > upload_budget_ ||
                                     upload_ms_this_frame_ >= upload_time_budget_ms_))
        return false;
    uploaded_this_frame_ += bytes;
    return true;
}

// Records a finished upload; since_ms must be taken just before it began. The old size is swapped
// for the new in the total: 100 with 30 replaced by 50 gives 120. Storing the current queue lets
// the resource hand its names back later and lets stale() judge them. The old size is returned so
// that texture_ready can adjust its own total too.
template <class Gpu>
uint64_t RenderDevice::_note_upload(Gpu& g, uint64_t version, uint64_t bytes, RenderStats& st,
                                    double since_ms) {
    const double took = now_ms() - since_ms;
    upload_ms_this_frame_ += took;
    st.upload_ms += took;
    const uint64_t old = g.bytes;
    g.uploaded_version = version;
    g.release = release_queue_;
    g.bytes = bytes;
    video_bytes_ = video_bytes_ - std::min(old, video_bytes_) + bytes;
    ++st.uploads;
    st.upload_bytes += bytes;
    return old;
}

bool RenderDevice::texture_ready(Texture* t, RenderStats& st) {
    if (!t) return true;
    auto& g = t->gpu();
    if (stale(g.release)) {
        // The flag describes the texture's role rather than a GPU name, so it has to survive the
        // reset; otherwise a viewport's picture would be handled as an ordinary image.
        const bool target = g.render_target;
        g = {};
        g.render_target = target;
    }
    // A target is filled by drawing, so it is ready once the device has given it a name. Until
    // then, whatever samples it is deferred.
    if (g.render_target) return g.id != 0;
    if (t->image().empty() && !t->is_float()) return true;  // nothing to upload: drawn white
    if (g.id != 0 && g.uploaded_version == t->version()) return true;
    uint64_t bytes = texture_bytes_of(*t);
    if (g.id == 0 && !budget_allows(bytes)) return false;
    const double t0 = now_ms();
    upload_texture(*t);
    uint64_t old = _note_upload(g, t->version(), bytes, st, t0);
    texture_bytes_ = texture_bytes_ - std::min(old, texture_bytes_) + bytes;
    if (t->discard_after_upload() && !t->is_float()) t->discard_pixels();
    return true;
}

bool RenderDevice::material_ready(Material& m, RenderStats& st) {
    if (!m.shader() || !m.shader()->valid()) return false;
    bool ok = true;
    // The call stands before "&& ok" so that it runs even after an earlier texture failed. Each
    // texture gets its chance at this frame's budget instead of waiting for the one before it.
    for (const auto& [name, v] : m.params())
        if (auto* t = std::get_if<TextureRef>(&v)) ok = texture_ready(t->get(), st) && ok;
    for (const auto& u : m.shader()->uniforms()) {
        // Samplers the material does not set itself fall back to the global of the same name,
        // which must be ready as well. rfind with position 0 tests for a prefix, so it matches
        // sampler2D and samplerCube alike.
        if (u.type.rfind("sampler", 0) != 0 || m.param(u.name)) continue;
        if (auto* g = globals_.get(u.name))
            if (auto* t = std::get_if<TextureRef>(g)) ok = texture_ready(t->get(), st) && ok;
    }
    return ok;
}

bool RenderDevice::mesh_ready(Mesh& m, RenderStats& st) {
    auto& g = m.gpu();
    if (stale(g.release)) g = {};
    // Mesh versions start at 1, so an uploaded_version of 0 means never uploaded and cannot match
    // by accident.
    if (g.uploaded_version == m.version()) return true;
    if (m.cpu_data_discarded()) return false;  // its owner must build it again
    uint64_t bytes = m.gpu_bytes();
    if (g.uploaded_version == 0 && !budget_allows(bytes)) return false;
    const double t0 = now_ms();
    upload_mesh(m);
    _note_upload(g, m.version(), bytes, st, t0);
    // Must follow the upload, which reads these bytes, and gpu_bytes(), which was taken above
    // while they were still present.
    if (m.discard_after_upload()) m.discard_cpu_data();
    return true;
}

bool RenderDevice::multimesh_ready(MultiMesh& mm, RenderStats& st) {
    auto& g = mm.gpu();
    if (stale(g.release)) g = {};
    if (g.uploaded_version == mm.version()) return true;
    uint64_t bytes = uint64_t(mm.instance_data().size()) * sizeof(float);
    // Only the first upload can be put off. A table that is already on the GPU is replaced at
    // once, so a changed instance does not wait for budget.
    if (g.uploaded_version == 0 && !budget_allows(bytes)) return false;
    const double t0 = now_ms();
    upload_multimesh(mm);
    _note_upload(g, mm.version(), bytes, st, t0);
    return true;
}

// Draws the sky, then the scene's items, then the canvas on top, and returns false only when the
// update mode says to skip the viewport. It opens a frame itself if none is open; the caller still
// has to close it with end_frame.
bool RenderDevice::render(Viewport& vp) {
    if (!in_frame_) begin_frame();
    if (!vp.is_window() && stale(vp.gpu().release)) {
        // Its picture died with the old context: drawn again once, whatever its update mode.
        vp.gpu() = {};
        if (const TextureRef& t = vp.texture()) {
            t->gpu() = {};
            t->gpu().render_target = true;
        }
        // Once turns into Never as soon as it is used, so a viewport that has already drawn is set
        // back to Once to restore its picture. One that never drew stays off.
        if (vp.update_mode_ == UpdateMode::Never && vp.rendered_once_)
            vp.update_mode_ = UpdateMode::Once;
    }
    if (!vp.is_window()) {
        if (vp.update_mode_ == UpdateMode::Never) return false;
        if (vp.update_mode_ == UpdateMode::Once) vp.update_mode_ = UpdateMode::Never;
    }
    const double t0 = now_ms();
    RenderStats st;
    st.viewports = 1;
    prepare_target(vp);

    FrameContext fc;
    fc.vp = &vp;
    fc.time = (t0 - start_time_) / 1000.0;
    // Without a scene the viewport is treated as 2D only: no camera, lights, sky or culling, just
    // the canvas.
    const bool three_d = vp.uses_3d() && vp.scene;
    const Environment* env = three_d ? vp.effective_environment().get() : nullptr;
    fc.env = env;
    if (three_d) {
        fc.view = vp.camera.view();
        fc.proj = vp.camera.projection(float(vp.width()) / float(vp.height()));
        fc.view_proj = fc.proj * fc.view;
        fc.camera_pos = vp.camera.position();
        vp.scene->collect_lights(fc.camera_pos, fc.dir_lights, fc.omni_lights);
    }
    begin_target(fc, true);

    if (three_d) {
        if (env && env->sky_enabled && env->sky_material) {
            if (material_ready(*env->sky_material, st)) {
                draw_sky(fc, *env->sky_material);
                ++st.draw_calls;
                st.primitives += 1;
            }
        }
        vp.scene->cull(vp.camera, vp.width(), vp.height(), vp.cull_mask, vp.vis_state_, cull_);
        st.culled_frustum = cull_.culled_frustum;
        st.culled_range = cull_.culled_range;
        // No instance drawn yet. Several draws in a row from one instance are then noted once in
        // seen.
        uint32_t last_slot = ~0u;
        std::vector<uint32_t>& seen = seen_slots_;
        seen.clear();
        for (const DrawItem& item : cull_.items) {
            Material& mat = item.material ? *item.material : *default_material_;
            bool ok = material_ready(mat, st);
            // As in material_ready, each check runs whatever the earlier ones returned, so one
            // refused upload does not hold back the others.
            ok = mesh_ready(*item.mesh, st) && ok;
            if (item.multimesh) ok = multimesh_ready(*item.multimesh, st) && ok;
            if (!ok || item.index_count == 0) {
                ++st.deferred;
                continue;
            }
            draw_item(fc, item, mat);
            ++st.draw_calls;
            ++st.draws_3d;
            // Widened to 64 bits before multiplying: 36 indices drawn 100 times make 1200
            // triangles, but large instance counts could overflow 32 bits.
            st.primitives += int64_t(item.index_count / 3) * int64_t(item.instances);
            if (item.instance != last_slot) seen.push_back(item.instance);
            last_slot = item.instance;
        }
        // An instance's draws need not be adjacent, so repeats are removed after sorting. Draws
        // from 3, 3, 5, 3 leave 3, 5, 3 in seen, which sorts to 3, 3, 5 and counts as 2 objects.
        std::sort(seen.begin(), seen.end());
        st.objects = int(std::unique(seen.begin(), seen.end()) - seen.begin());
    }

    const DrawList2D& list = vp.canvas;
    for (const DrawCmd2D& cmd : list.commands) {
        if (cmd.index_count == 0) continue;
        // Added in 64 bits so that a huge offset cannot wrap round and pass the test.
        if (uint64_t(cmd.index_offset) + cmd.index_count > list.indices.size()) continue;
        bool bad = false;
        // Each index is checked against the vertex list, because the canvas has no earlier check
        // here as mesh surfaces do in add_surface. A command with a bad index is dropped whole and
        // not counted as deferred, since waiting would not help it.
        for (uint32_t i = 0; i < cmd.index_count && !bad; ++i)
            bad = list.indices[cmd.index_offset + i] >= list.vertices.size();
        if (bad) continue;
        bool ok = texture_ready(cmd.texture.get(), st);
        if (cmd.material) ok = material_ready(*cmd.material, st) && ok;
        if (!ok) {
            ++st.deferred;
            continue;
        }
        draw_2d(fc, list, cmd);
        ++st.draw_calls;
        ++st.draws_2d;
        st.primitives += cmd.index_count / 3;
    }
    end_target(fc);
    vp.rendered_once_ = true;
    st.cpu_ms = now_ms() - t0;
    vp.stats_ = st;
    current_.add(st);
    return true;
}

bool RenderDevice::capture_png(Viewport& vp, const std::string& path, std::string* error) {
    Image img;
    if (!read_pixels(vp, img) || img.empty()) {
        if (error) *error = "no picture to capture";
        return false;
    }
    // The row size is passed as the stride; stb returns 0 when the file cannot be written.
    int ok = stbi_write_png(path.c_str(), img.width, img.height, img.channels, img.pixels.data(),
                            int(img.row_bytes()));
    if (!ok) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

// ---- Null device ----

namespace {

// A device that draws nothing but hands out made-up names, so the shared logic for versions,
// budget, deferral and statistics runs as it would with a real one. Reading back fails, so
// capture_png reports that there is no picture.
class NullDevice final : public RenderDevice {
  public:
    bool is_null() const override { return true; }
    bool read_pixels(Viewport&, Image&) override { return false; }
    bool read_depth(Viewport&, std::vector<float>&) override { return false; }
    std::string shader_error(const Shader& s, ShaderPass) override { return s.error(); }

  protected:
    // Counts up before returning, so the first name is 1; 0 means no name throughout.
    uint32_t fake() { return ++next_; }
    void release(const std::vector<GpuObject>&) override {}
    void upload_texture(Texture& t) override {
        if (!t.gpu().id) t.gpu().id = fake();
    }
    void upload_mesh(Mesh& m) override {
        auto& g = m.gpu();
        g.surfaces.resize(size_t(m.surface_count()));
        // Surfaces that already have names keep them; only entries added by the resize are still
        // zero and get three new ones.
        for (auto& s : g.surfaces)
            if (!s.vbo) s = {fake(), fake(), fake()};
    }
    void upload_multimesh(MultiMesh& mm) override {
        if (!mm.gpu().instance_vbo) mm.gpu().instance_vbo = fake();
    }
    void prepare_target(Viewport& vp) override {
        // A window has no texture to name. For other viewports this name is what makes
        // texture_ready accept their picture.
        if (vp.texture() && !vp.texture()->gpu().id) vp.texture()->gpu().id = fake();
    }
    void begin_target(FrameContext&, bool) override {}
    void draw_sky(FrameContext&, Material&) override {}
    void draw_item(FrameContext&, const DrawItem&, Material&) override {}
    void draw_2d(FrameContext&, const DrawList2D&, const DrawCmd2D&) override {}
    void end_target(FrameContext&) override {}

  private:
    uint32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RenderDevice> RenderDevice::create_null() {
    return std::make_unique<NullDevice>();
}

}  // namespace vel
