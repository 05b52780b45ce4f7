/*
 * Draws viewports through OpenGL 3.3 or GLES 3.0: it uploads textures, meshes and instance data,
 * builds shader programs on first use, and draws the sky, 3D surfaces and 2D lists. For a
 * viewport, prepare_target makes the offscreen framebuffer fit, begin_target binds and clears it
 * and fixes the size and flip that the draws read, and end_target unbinds it. A draw looks up its
 * program, makes it current, then sets frame uniforms and material uniforms. Remembered state
 * (last program, material, list and a per-target stamp) lets later draws skip work, so code that
 * disturbs bindings or uniforms must reset it.
 */
#include "engine/render/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/render/gl_prelude.h"

namespace vel {

namespace {

using Pass = ShaderPass;

// A uniform the shader declares itself, as opposed to the engine's "u_" ones. The name is looked
// up in the material and then in the globals, and the GL type picks the glUniform call in
// set_value. A unit of 0 or more marks a sampler that has its own texture unit.
struct UniformSlot {
    std::string name;
    GLint location;
    GLenum type;
    int unit = -1;  // texture unit for samplers
};

// The cached outcome of one build, kept for failures too, so that a broken shader is compiled and
// reported once and not on each draw. The engine map holds the "u_" uniforms the linked program
// really uses.
struct Program {
    GLuint id = 0;
    bool failed = false;
    std::string error;
    std::vector<UniformSlot> user;  // the shader's own uniforms
    std::unordered_map<std::string, GLint> engine;
    uint64_t frame_stamp = 0;  // per-viewport uniforms set for this stamp
    // Gives -1 for a uniform the driver did not report as active, for instance because the shader
    // never reads it; callers test for that and skip the work of computing a value.
    GLint loc(const char* n) const {
        auto it = engine.find(n);
        return it == engine.end() ? -1 : it->second;
    }
};

// Storage format for a channel count. It has to agree with gl_format, which describes the same
// pixels as they lie in memory; counts other than 1 to 3 end up as four channels in both.
GLint gl_internal_format(int channels) {
    switch (channels) {
        case 1:
            return GL_R8;
        case 2:
            return GL_RG8;
        case 3:
            return GL_RGB8;
        default:
            return GL_RGBA8;
    }
}
GLenum gl_format(int channels) {
    switch (channels) {
        case 1:
            return GL_RED;
        case 2:
            return GL_RG;
        case 3:
            return GL_RGB;
        default:
            return GL_RGBA;
    }
}

// Owns the program cache and a few GL objects of its own. Textures, meshes and viewports carry
// their own GL names in their gpu() records, which this class fills in.
class GLDevice final : public RenderDevice {
  public:
    // Needs the window's context current, since GL objects are made at once. The canvas shader is
    // only wrapped in a material here; its program is built by the first draw_2d that uses it.
    explicit GLDevice(Window& w) : window_(w), context_serial_(w.context_serial()) {
        make_own_objects();
        canvas_material_ =
            std::make_shared<Material>(Shader::from_source(gl_prelude::CANVAS_SOURCE, "canvas"));
    }

    // The device's own objects (sky triangle, canvas buffers, bone table, timer queries) and
    // what it learns from the context; once per context.
    void make_own_objects() {
        glGenVertexArrays(1, &sky_vao_);
        glGenBuffers(1, &sky_vbo_);
        glBindVertexArray(sky_vao_);
        glBindBuffer(GL_ARRAY_BUFFER, sky_vbo_);
        // One oversized triangle, (-1,-1), (3,-1), (-1,3), covers the whole -1..1 clip square
        // without the diagonal seam that two triangles would have. Its z of 1 is the far plane.
        const float tri[9] = {-1, -1, 1, 3, -1, 1, -1, 3, 1};
        glBufferData(GL_ARRAY_BUFFER, sizeof(tri), tri, GL_STATIC_DRAW);
        glEnableVertexAttribArray(ATTR_POSITION);
        glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glGenVertexArrays(1, &canvas_vao_);
        glGenBuffers(1, &canvas_vbo_);
        glGenBuffers(1, &canvas_ibo_);
        glBindVertexArray(canvas_vao_);
        glBindBuffer(GL_ARRAY_BUFFER, canvas_vbo_);
        // The element buffer binding is stored in the vertex array, so it is made while
        // canvas_vao_ is bound. The array buffer is captured by each glVertexAttribPointer call
        // instead.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, canvas_ibo_);
        glEnableVertexAttribArray(ATTR_POSITION);
        glVertexAttribPointer(ATTR_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D),
                              (void*)offsetof(Vertex2D, pos));
        glEnableVertexAttribArray(ATTR_UV);
        glVertexAttribPointer(ATTR_UV, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D),
                              (void*)offsetof(Vertex2D, uv));
        glEnableVertexAttribArray(ATTR_COLOR);
        // Four bytes normalised to 0..1, read in memory order, so the lowest byte of rgba on a
        // little-endian machine is red: 255 arrives as 1.0.
        glVertexAttribPointer(ATTR_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D),
                              (void*)offsetof(Vertex2D, rgba));
        glBindVertexArray(0);
        glGenTextures(1, &bone_tex_);
        glBindTexture(GL_TEXTURE_2D, bone_tex_);
        // The texels are matrix rows, which must not be blended with their neighbours. A filter
        // without mipmaps is also needed for completeness, because upload_bones fills level 0
        // only.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Timer queries: core on desktop GL 3.3; GLES has them only as an extension we skip.
        timer_ok_ = epoxy_is_desktop_gl() &&
                    (epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_timer_query"));
        if (timer_ok_) glGenQueries(GLsizei(queries_.size()), queries_.data());
        // Anisotropic filtering keeps textures on surfaces seen at a grazing angle (facades
        // along a street, the road ahead) sharp without the shimmer of a lower mip bias.
        // Software rasterizers (llvmpipe in headless runs) offer it at a cost of minutes per
        // frame on a street seen along its length, so they go without.
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // glGetString may return null, hence the test before strstr.
        const bool software =
            renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                         std::strstr(renderer, "SwiftShader"));
        if (!software && (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                          epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))) {
            GLfloat most = 1.0f;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
            // Takes what the driver offers up to our own cap: an offer of 16 gives 8, an offer of
            // 4 gives 4. When this branch is skipped the field keeps its 1, which upload_texture
            // reads as "leave it alone".
            anisotropy_ = std::clamp(most, 1.0f, MAX_ANISOTROPY);
        }
    }

    // Two separate things are watched: a failed window check, warned about once per context, and a
    // changed serial, which means that the GL names held here belong to a context that is gone.
    void check_context() override {
        std::string error;
        if (!window_.check_context(&error) && !reported_context_) {
            warnf("render: {}", error);
            reported_context_ = true;
        }
        if (window_.context_serial() == context_serial_) return;
        // Stored before context_lost runs, so the next call sees equal serials and does not start
        // the rebuild again.
        context_serial_ = window_.context_serial();
        log_line("[render]", "the GL context was replaced: making the GPU objects again");
        context_lost();
    }

    // Resets the caches and then makes the device's own objects in the new context. The canvas
    // material stays, as it holds no GL name here: its program is simply missing from the emptied
    // cache and gets built again. The stamp may run on, because rebuilt programs start at 0 and
    // cannot match it.
    void forget_context() override {
        // Every name below belongs to the dead context: dropped, never deleted.
        programs_.clear();
        // Keyed by GL texture name, and the new context hands out the same small numbers for other
        // textures.
        channels_.clear();
        last_program_ = nullptr;
        last_material_ = 0;
        last_material_version_ = last_globals_ = last_stamp_ = 0;
        last_list_ = nullptr;
        query_active_ = false;
        query_index_ = 0;
        last_gpu_ms_ = 0.0;
        queries_ = {};
        reported_error_ = false;
        reported_context_ = false;
        // make_own_objects only writes this when anisotropic filtering is offered, so a value from
        // the old context would otherwise survive into one that lacks it.
        anisotropy_ = 1.0f;
        make_own_objects();
    }

    ~GLDevice() override {
        // Objects still waiting in the queue are deleted first, while the context is there to
        // delete them.
        release(release_queue_->take());
        // A program that failed to build has id 0 and nothing to delete.
        for (auto& [k, p] : programs_)
            if (p.id) glDeleteProgram(p.id);
        GLuint vaos[2] = {sky_vao_, canvas_vao_};
        glDeleteVertexArrays(2, vaos);
        GLuint bufs[3] = {sky_vbo_, canvas_vbo_, canvas_ibo_};
        glDeleteBuffers(3, bufs);
        glDeleteTextures(1, &bone_tex_);
        if (timer_ok_) glDeleteQueries(GLsizei(queries_.size()), queries_.data());
        // Resources still alive keep their names; the context goes with the window.
    }

    bool is_null() const override { return false; }

    // Builds the program for the pass if it is not cached yet and returns an empty string on
    // success. Only the variant without skinning is tried. The error is read back from the cache
    // entry, which program() leaves in place after a failure.
    std::string shader_error(const Shader& s, ShaderPass pass) override {
        if (!s.valid()) return s.error();
        Program* p = program(s, pass, 0);
        if (p) return {};
        return programs_[program_key(s, pass, 0)].error;
    }

    // Copies the picture into an RGBA8 image whose row 0 is the top. It waits for the GPU to
    // finish the drawing, as glReadPixels into client memory does, and leaves the default
    // framebuffer bound.
    bool read_pixels(Viewport& vp, Image& out) override {
        if (!vp.has_picture()) return false;
        int w = vp.width(), h = vp.height();
        // The window's back buffer has the drawable's present size, which the viewport only takes
        // over in prepare_target.
        if (vp.is_window()) {
            w = window_.width();
            h = window_.height();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, vp.is_window() ? 0 : vp.gpu().fbo);
        if (vp.is_window()) glReadBuffer(GL_BACK);
        out = Image{w, h, 4, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (vp.is_window()) {  // GL rows run bottom-up on the window; offscreen ones are drawn
                               // flipped
            std::vector<uint8_t> row(out.row_bytes());
            // Swaps rows from the outside in. With h = 5 it exchanges 0 with 4 and 1 with 3, and
            // the middle row stays where it is.
            for (int y = 0; y < h / 2; ++y) {
                std::memcpy(row.data(), out.at(0, y), row.size());
                std::memcpy(out.at(0, y), out.at(0, h - 1 - y), row.size());
                std::memcpy(out.at(0, h - 1 - y), row.data(), row.size());
            }
        }
        return glGetError() == GL_NO_ERROR;
    }

    // Fills out with distances along the view direction in world units, one per pixel, with row 0
    // at the top as begin_target draws offscreen pictures flipped.
    bool read_depth(Viewport& vp, std::vector<float>& out) override {
        // Depth reads are desktop GL only; GLES cannot read a depth attachment back.
        if (vp.is_window() || !vp.has_picture() || !epoxy_is_desktop_gl()) return false;
        const int w = vp.width(), h = vp.height();
        out.assign(size_t(w) * size_t(h), 0.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, vp.gpu().fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const float n = vp.camera.near, f = vp.camera.far;
        // Undoes the perspective depth mapping: 0..1 goes back to -1..1, then to a distance
        // between near and far. With near 1 and far 100, a stored 0 gives 1, a stored 1 gives 100,
        // and 0.5 gives 200/101, about 1.98. Pixels that nothing covered were cleared to 1 and so
        // read as far.
        for (float& d : out) {
            const float z = d * 2.0f - 1.0f;
            d = 2.0f * n * f / (f + n - z * (f - n));
        }
        return glGetError() == GL_NO_ERROR;
    }

  protected:
    // Deletes names through the entry point that matches their kind, since GL numbers each kind
    // separately: buffer 3 and texture 3 are different objects. The context that made them must be
    // current.
    void release(const std::vector<GpuObject>& objects) override {
        for (const auto& o : objects) {
            GLuint id = o.id;
            switch (o.kind) {
                case GpuObject::Buffer:
                    glDeleteBuffers(1, &id);
                    break;
                case GpuObject::Texture:
                    glDeleteTextures(1, &id);
                    break;
                case GpuObject::VertexArray:
                    glDeleteVertexArrays(1, &id);
                    break;
                case GpuObject::Framebuffer:
                    glDeleteFramebuffers(1, &id);
                    break;
                case GpuObject::Renderbuffer:
                    glDeleteRenderbuffers(1, &id);
                    break;
                case GpuObject::Program:
                    glDeleteProgram(id);
                    break;
            }
        }
    }

    // Sends the pixels to the GPU, keeping the GL name if there already is one, so bindings and
    // framebuffers that refer to it stay valid. Float textures go up as RGBA32F with nearest
    // filtering and no mipmaps; byte textures follow the filter they ask for.
    void upload_texture(Texture& t) override {
        auto& g = t.gpu();
        if (!g.id) glGenTextures(1, &g.id);
        glActiveTexture(GL_TEXTURE0 + SCRATCH_UNIT);  // keeps the units of drawn materials intact
        glBindTexture(GL_TEXTURE_2D, g.id);
        // Image rows are packed without padding. At GL's default alignment of 4, a 3-channel row 5
        // pixels wide (15 bytes) would be read as 16 and each following row would shift.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const bool mips = t.filter() == TextureFilter::LinearMipmap && !t.is_float();
        if (t.is_float()) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, t.width(), t.height(), 0, GL_RGBA, GL_FLOAT,
                         t.float_pixels().data());
        } else {
            const Image& im = t.image();
            int ch = std::clamp(im.channels, 1, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, gl_internal_format(ch), im.width, im.height, 0,
                         gl_format(ch), GL_UNSIGNED_BYTE, im.pixels.data());
            // The swizzle makes narrow textures read like RGBA in shaders: one channel v becomes
            // (v, v, v, 1), two channels (v, a) become (v, v, v, a), and three get an alpha of 1.
            // It is written on each upload because the channel count may have changed under the
            // same name.
            GLint sw[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
            if (ch == 1) sw[1] = sw[2] = GL_RED, sw[3] = GL_ONE;
            if (ch == 2) sw[1] = sw[2] = GL_RED, sw[3] = GL_GREEN;
            if (ch == 3) sw[3] = GL_ONE;
            for (int i = 0; i < 4; ++i)
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R + i, sw[i]);
            // Levels made ahead go up as they are; otherwise the driver builds them here.
            const std::vector<Image>& levels = t.mip_levels();
            // Prepared levels are used only if each of them has pixels and the channel count of
            // the base image; a single mismatch sends the whole texture to glGenerateMipmap
            // instead.
            bool own_levels = mips && !levels.empty();
            for (size_t l = 0; own_levels && l < levels.size(); ++l)
                own_levels = levels[l].channels == im.channels && !levels[l].empty();
            if (own_levels) {
                for (size_t l = 0; l < levels.size(); ++l)
                    glTexImage2D(GL_TEXTURE_2D, GLint(l + 1), gl_internal_format(ch),
                                 levels[l].width, levels[l].height, 0, gl_format(ch),
                                 GL_UNSIGNED_BYTE, levels[l].pixels.data());
                // The vector leaves out the base image, so its size is also the number of the last
                // level: a 256 pixel base with 8 levels from 128 down to 1 fills levels 0 to 8.
                // Without this limit a shorter chain would leave the texture incomplete.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels.size()));
            } else if (mips) {
                // Puts GL's default back, in case an earlier upload to this name had set a lower
                // limit.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
                glGenerateMipmap(GL_TEXTURE_2D);
            }
        }
        GLint minf = t.is_float() || t.filter() == TextureFilter::Nearest ? GL_NEAREST
                     : mips                                               ? GL_LINEAR_MIPMAP_LINEAR
                                                                          : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minf);
        // Magnification has no mipmapped modes, so anything but nearest becomes plain linear.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        minf == GL_NEAREST ? GL_NEAREST : GL_LINEAR);
        if (mips && anisotropy_ > 1.0f)
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy_);
        GLint wrap = t.wrap() == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        // Remembered by GL name because draw_2d needs it to tell coverage atlases from colour
        // textures.
        channels_[g.id] = t.is_float() ? 4 : t.image().channels;
        // Makes the next draw bind its textures again. The last material may have been given white
        // for this texture while it had no GL name yet.
        last_material_ = 0;
    }

    // Each surface gets its own vertex array, vertex buffer and index buffer. They are made on the
    // first upload and refilled under the same names afterwards.
    void upload_mesh(Mesh& m) override {
        auto& g = m.gpu();
        g.surfaces.resize(size_t(m.surface_count()));
        for (int i = 0; i < m.surface_count(); ++i) {
            const Surface& s = m.surface(i);
            auto& sg = g.surfaces[size_t(i)];
            if (!sg.vao) {
                glGenVertexArrays(1, &sg.vao);
                glGenBuffers(1, &sg.vbo);
                glGenBuffers(1, &sg.ibo);
            }
            glBindVertexArray(sg.vao);
            glBindBuffer(GL_ARRAY_BUFFER, sg.vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.vertex_bytes.size()), s.vertex_bytes.data(),
                         GL_STATIC_DRAW);
            // Has to come while sg.vao is bound, because the vertex array records which index
            // buffer its draws use.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sg.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.index_bytes.size()),
                         s.index_bytes.data(), GL_STATIC_DRAW);
            bind_vertex_layout(s.layout);
            glBindVertexArray(0);
        }
        ++mesh_uploads_;
    }

    // Replaces the contents but keeps the buffer's name, so the vertex arrays that multimesh_vao
    // has pointed at it remain usable.
    void upload_multimesh(MultiMesh& mm) override {
        auto& g = mm.gpu();
        if (!g.instance_vbo) glGenBuffers(1, &g.instance_vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.instance_vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mm.instance_data().size() * sizeof(float)),
                     mm.instance_data().data(), GL_DYNAMIC_DRAW);
    }

    // Run before begin_target. It returns early when the framebuffer already has the viewport's
    // size; otherwise it allocates colour and depth anew under the existing names and attaches
    // them again.
    void prepare_target(Viewport& vp) override {
        if (vp.is_window()) {  // the window's viewport follows the drawable size
            if (vp.width() != window_.width() || vp.height() != window_.height())
                vp.set_size(window_.width(), window_.height());
            return;
        }
        auto& g = vp.gpu();
        auto& tex = vp.texture()->gpu();
        if (g.fbo && g.width == vp.width() && g.height == vp.height()) return;
        if (!g.fbo) {
            glGenFramebuffers(1, &g.fbo);
            glGenRenderbuffers(1, &g.depth_rb);
            // The handles are given the release queue, so that their names can be handed back for
            // release() to delete when the context is at hand.
            g.release = release_queue_;
        }
        if (!tex.id) glGenTextures(1, &tex.id);
        tex.release = release_queue_;
        // Takes the old size off the total before adding the new one; the minimum keeps the
        // subtraction from going below zero.
        video_bytes_ -= std::min(video_bytes_, tex.bytes);
        // Eight bytes a pixel: four for the RGBA8 colour and four counted for depth. A 1920x1080
        // target adds 16,588,800.
        tex.bytes = uint64_t(vp.width()) * uint64_t(vp.height()) * 8;
        video_bytes_ += tex.bytes;
        glActiveTexture(GL_TEXTURE0 + SCRATCH_UNIT);
        glBindTexture(GL_TEXTURE_2D, tex.id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, vp.width(), vp.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        channels_[tex.id] = 4;
        glBindRenderbuffer(GL_RENDERBUFFER, g.depth_rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, vp.width(), vp.height());
        glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.id, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.depth_rb);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            warnf("render: offscreen viewport {}x{} is incomplete", vp.width(), vp.height());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Recorded even after an incomplete status, so the warning appears once per size and not
        // once per frame.
        g.width = vp.width();
        g.height = vp.height();
    }

    // Sets the target up and rewrites the projection inside fc, so whatever uses fc afterwards
    // sees the flipped matrices. The draws rely on target_w_, target_h_, flip_ and the new stamp
    // from here.
    void begin_target(FrameContext& fc, bool) override {
        Viewport& vp = *fc.vp;
        flip_ = !vp.is_window();
        target_w_ = vp.is_window() ? window_.width() : vp.width();
        target_h_ = vp.is_window() ? window_.height() : vp.height();
        if (flip_) {  // offscreen pictures keep row 0 at the top, like images
            glm::mat4 f(1.0f);
            // Negates clip-space y, which sends the top of the view to GL's row 0. view_proj has
            // to be multiplied out again, since it contains the projection.
            f[1][1] = -1.0f;
            fc.proj = f * fc.proj;
            fc.view_proj = fc.proj * fc.view;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, vp.is_window() ? 0 : vp.gpu().fbo);
        glViewport(0, 0, target_w_, target_h_);
        glFrontFace(flip_ ? GL_CW : GL_CCW);  // the flip mirrors the winding too
        glDisable(GL_SCISSOR_TEST);
        // glClear obeys the depth mask, the colour mask and the scissor. The sky and 2D draws
        // leave depth writes off, so without this line the depth of the previous target would
        // survive.
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The last match wins: the viewport's clear colour, replaced by the environment's
        // background when no sky will be drawn, and replaced by transparent black when the
        // viewport asks for a transparent background.
        glm::vec4 c = vp.clear_color;
        if (fc.env && !(fc.env->sky_enabled && fc.env->sky_material)) c = fc.env->background;
        if (vp.transparent_background) c = glm::vec4(0.0f);
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A new stamp makes each program take its frame uniforms again for this viewport, and the
        // material uniforms too.
        ++stamp_;
        // Forces the first 2D command to upload its vertices, even if a list at the same address
        // was drawn into the previous target.
        last_list_ = nullptr;
    }

    // Fills the target with the sky's shader, testing and writing no depth, so geometry drawn
    // later lands in front of it. fc.env must be set, as it is read without a check.
    void draw_sky(FrameContext& fc, Material& sky) override {
        Program* p = program(*sky.shader(), Pass::Sky, 0);
        if (!p) return;
        glUseProgram(p->id);
        set_frame_uniforms(*p, fc);
        const Environment& e = *fc.env;
        // Half the height of the view at distance 1. A field of view of 90 degrees gives tan 45 =
        // 1, and at 1600x900 the half width is then about 1.78. The clamp keeps the tangent
        // positive and finite.
        float tan_y = std::tan(glm::radians(std::clamp(fc.vp->camera.fov, 1.0f, 179.0f)) * 0.5f);
        float aspect = float(fc.vp->width()) / float(fc.vp->height());
        set_mat3(*p, "u_sky_basis", fc.vp->camera.transform.basis);
        // The sky takes its directions from these tangents and not from the projection, so the
        // offscreen flip has to be repeated here by the sign of y.
        if (GLint l = p->loc("u_sky_tan"); l >= 0)
            glUniform2f(l, tan_y * aspect, flip_ ? -tan_y : tan_y);
        if (GLint l = p->loc("u_sky_affect"); l >= 0) glUniform1f(l, e.fog_sky_affect);
        set_material_uniforms(*p, sky);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(sky_vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
    }

    // Draws one index range of one surface, with instances if the item has a multimesh. Mesh and
    // multimesh must have been uploaded before, as their GL names are used directly.
    void draw_item(FrameContext& fc, const DrawItem& it, Material& mat) override {
        const Surface& s = it.mesh->surface(it.surface);
        // Picks the shader variant: 0 is unskinned, 1 skinned, 3 skinned with eight influences. An
        // item with bones whose surface has fewer than four influences is drawn unskinned.
        int flags = 0;
        if (it.bones && s.bone_influences >= 4) flags |= 1;
        if (it.bones && s.bone_influences == 8) flags |= 2;
        Program* p = program(*mat.shader(), Pass::Spatial, flags);
        if (!p) return;
        glUseProgram(p->id);
        set_frame_uniforms(*p, fc);
        set_material_uniforms(*p, mat);
        if (GLint l = p->loc("u_model"); l >= 0) {
            glm::mat4 m = it.transform.to_mat4();
            glUniformMatrix4fv(l, 1, GL_FALSE, &m[0][0]);
        }
        if (GLint l = p->loc("u_alpha_cut"); l >= 0) glUniform1f(l, mat.alpha_cut);
        if (flags & 1) upload_bones(*p, *it.bones);
        apply_state(mat);
        GLuint vao = 0;
        if (it.multimesh) {
            vao = multimesh_vao(*it.multimesh, *it.mesh, it.surface);
        } else {
            vao = it.mesh->gpu().surfaces[size_t(it.surface)].vao;
            // Stands in for the instance data: an identity transform in three rows, white and
            // zero. These constants belong to the context and not to the vertex array, so they are
            // set for each such draw.
            glVertexAttrib4f(ATTR_INSTANCE_ROW0, 1, 0, 0, 0);
            glVertexAttrib4f(ATTR_INSTANCE_ROW1, 0, 1, 0, 0);
            glVertexAttrib4f(ATTR_INSTANCE_ROW2, 0, 0, 1, 0);
            glVertexAttrib4f(ATTR_INSTANCE_COLOR, 1, 1, 1, 1);
            glVertexAttrib4f(ATTR_INSTANCE_CUSTOM, 0, 0, 0, 0);
        }
        set_default_attribs(s.layout);
        glBindVertexArray(vao);
        GLenum type = s.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        // The offset is in bytes from the start of the bound index buffer: index 300 lies at byte
        // 600 with 16-bit indices and at 1200 with 32-bit ones.
        const void* off = (const void*)(uintptr_t(it.first_index) * (s.index32 ? 4u : 2u));
        if (it.multimesh)
            glDrawElementsInstanced(GL_TRIANGLES, GLsizei(it.index_count), type, off,
                                    GLsizei(it.instances));
        else
            glDrawElements(GL_TRIANGLES, GLsizei(it.index_count), type, off);
        glBindVertexArray(0);
    }

    // Draws one command of a list. The whole list goes to the GPU with its first command and later
    // ones only pick their index range, so a list must not change between its commands within one
    // target.
    void draw_2d(FrameContext& fc, const DrawList2D& list, const DrawCmd2D& cmd) override {
        Material& mat = cmd.material ? *cmd.material : *canvas_material_;
        Program* p = program(*mat.shader(), Pass::Canvas, 0);
        if (!p) return;
        if (last_list_ != &list) {
            glBindBuffer(GL_ARRAY_BUFFER, canvas_vbo_);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(Vertex2D)),
                         list.vertices.data(), GL_STREAM_DRAW);
            glBindVertexArray(canvas_vao_);
            // canvas_vao_ must already be bound here, or the index buffer would be attached to
            // some other vertex array.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, canvas_ibo_);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.indices.size() * 4),
                         list.indices.data(), GL_STREAM_DRAW);
            last_list_ = &list;
        }
        glUseProgram(p->id);
        set_frame_uniforms(*p, fc);
        set_material_uniforms(*p, mat);
        // The target size turns pixel positions into clip space; the third value tells the shader
        // which way up the target is.
        if (GLint l = p->loc("u_canvas"); l >= 0)
            glUniform3f(l, float(target_w_), float(target_h_), flip_ ? -1.0f : 1.0f);
        Texture* t = cmd.texture ? cmd.texture.get() : white_texture_.get();
        // A texture without a GL name is drawn as white. white_id may upload and so change the
        // active unit, which is why it is called before unit 15 is selected.
        GLuint tid = t->gpu().id ? t->gpu().id : white_id();
        // Unit 15 lies above those given to material samplers, the scratch unit and the bone unit,
        // so this binding disturbs none of them.
        glActiveTexture(GL_TEXTURE0 + 15);
        glBindTexture(GL_TEXTURE_2D, tid);
        if (GLint l = p->loc("u_texture"); l >= 0) glUniform1i(l, 15);
        // Mode 1 makes the shader use a single-channel texture as coverage. A name that channels_
        // does not know yields 0 and counts as a colour texture.
        if (GLint l = p->loc("u_texture_mode"); l >= 0) glUniform1i(l, channels_[tid] == 1 ? 1 : 0);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // Alpha has its own factors so the target collects coverage: 0.5 over 0.5 gives 0.5 + 0.5
        // * 0.5 = 0.75, where the colour factors would give 0.5. An opaque target stays at 1.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Clip: the command's rectangle in target pixels, top-left origin.
        float x0 = std::max(cmd.clip.x, 0.0f), y0 = std::max(cmd.clip.y, 0.0f);
        float x1 = std::min(cmd.clip.x + cmd.clip.w, float(target_w_));
        float y1 = std::min(cmd.clip.y + cmd.clip.h, float(target_h_));
        // Nothing is visible. Returning here also keeps a negative size from glScissor, and the
        // scissor test is still off at this point.
        if (x1 <= x0 || y1 <= y0) return;
        glEnable(GL_SCISSOR_TEST);
        // GL counts scissor rows from the bottom, and only the window needs the conversion. In a
        // window 100 high, a clip from y 10 to 30 starts at row 100 - 30 = 70 and is 20 rows high;
        // offscreen, row 10 is used as it is.
        int sy = flip_ ? int(y0) : target_h_ - int(std::ceil(y1));
        // Rounds outwards so that partly covered pixels are kept: x from 10.5 to 20.2 becomes 10
        // to 21, which is 11 wide.
        glScissor(int(x0), sy, int(std::ceil(x1)) - int(x0), int(std::ceil(y1)) - int(y0));
        glBindVertexArray(canvas_vao_);
        glDrawElements(GL_TRIANGLES, GLsizei(cmd.index_count), GL_UNSIGNED_INT,
                       (const void*)(uintptr_t(cmd.index_offset) * 4u));
        glBindVertexArray(0);
        // Left on, the scissor would also cut the 3D draws that follow, as they do not set it.
        glDisable(GL_SCISSOR_TEST);
    }

    // Reports the first GL error only, since a lasting fault would otherwise fill the log on each
    // frame; forget_context arms the report again.
    void end_target(FrameContext&) override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        GLenum err = glGetError();
        if (err != GL_NO_ERROR && !reported_error_) {
            warnf("render: GL error 0x{:x}", unsigned(err));
            reported_error_ = true;
        }
    }

    void gpu_frame_begin() override {
        if (!timer_ok_) return;
        // GL allows one running elapsed-time query at a time, so a second begin before the end is
        // ignored.
        if (query_active_) return;
        glBeginQuery(GL_TIME_ELAPSED, queries_[query_index_ % queries_.size()]);
        query_active_ = true;
    }

    // Returns the latest known GPU time in milliseconds, a few frames old, without waiting for the
    // GPU. It is 0 until the first result arrives, and where timers are not available.
    double gpu_frame_end() override {
        if (!timer_ok_ || !query_active_) return 0.0;
        glEndQuery(GL_TIME_ELAPSED);
        query_active_ = false;
        ++query_index_;
        // Read the oldest query of the ring, whose frame the GPU has most likely finished.
        if (query_index_ < queries_.size()) return last_gpu_ms_;
        // The index has already moved on, so this is both the oldest query and the next one to be
        // reused. After the fourth frame it is 4, and 4 % 4 = 0 reads the query of the first
        // frame.
        GLuint q = queries_[query_index_ % queries_.size()];
        GLint ready = 0;
        glGetQueryObjectiv(q, GL_QUERY_RESULT_AVAILABLE, &ready);
        // If the result is not there yet, the previous time is returned again.
        if (ready) {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(q, GL_QUERY_RESULT, &ns);
            last_gpu_ms_ = double(ns) / 1e6;
        }
        return last_gpu_ms_;
    }

  private:
    // Gives the name of the 1-texture fallback, uploading it on first use. That changes the active
    // texture unit and clears the remembered material.
    GLuint white_id() {
        RenderStats st;
        auto& g = white_texture_->gpu();
        if (!g.id) upload_texture(*white_texture_), g.uploaded_version = white_texture_->version();
        (void)st;
        return g.id;
    }

    // Records the layout in the bound vertex array and points it at the buffer bound to
    // GL_ARRAY_BUFFER at that moment, so callers bind both first.
    static void bind_vertex_layout(const VertexLayout& layout) {
        for (const auto& e : layout.elements) {
            glEnableVertexAttribArray(e.attrib);
            const void* off = (const void*)uintptr_t(e.offset);
            const GLsizei stride = GLsizei(layout.stride);
            switch (e.format) {
                case ElemFormat::F32:
                    glVertexAttribPointer(e.attrib, e.components, GL_FLOAT, GL_FALSE, stride, off);
                    break;
                case ElemFormat::F16:
                    glVertexAttribPointer(e.attrib, e.components, GL_HALF_FLOAT, GL_FALSE, stride,
                                          off);
                    break;
                case ElemFormat::SNorm1010102:
                    // The packed format holds four components in 32 bits, and GL accepts no
                    // smaller count than 4 for it (BGRA order aside), so the element's own count
                    // is not used.
                    glVertexAttribPointer(e.attrib, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride, off);
                    break;
                case ElemFormat::UNorm8:
                    glVertexAttribPointer(e.attrib, e.components, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                          off);
                    break;
                case ElemFormat::UNorm16:
                    glVertexAttribPointer(e.attrib, e.components, GL_UNSIGNED_SHORT, GL_TRUE,
                                          stride, off);
                    break;
                case ElemFormat::U8:
                    glVertexAttribIPointer(e.attrib, e.components, GL_UNSIGNED_BYTE, stride, off);
                    break;
                case ElemFormat::U16:
                    glVertexAttribIPointer(e.attrib, e.components, GL_UNSIGNED_SHORT, stride, off);
                    break;
            }
        }
    }

    // Attributes a surface lacks read constant defaults (white colour, zero custom, up normal).
    void set_default_attribs(const VertexLayout& l) {
        if (!l.find(ATTR_NORMAL)) glVertexAttrib4f(ATTR_NORMAL, 0, 1, 0, 0);
        if (!l.find(ATTR_UV)) glVertexAttrib4f(ATTR_UV, 0, 0, 0, 1);
        if (!l.find(ATTR_TANGENT)) glVertexAttrib4f(ATTR_TANGENT, 1, 0, 0, 1);
        if (!l.find(ATTR_COLOR)) glVertexAttrib4f(ATTR_COLOR, 1, 1, 1, 1);
        if (!l.find(ATTR_CUSTOM0)) glVertexAttrib4f(ATTR_CUSTOM0, 0, 0, 0, 0);
    }

    // Returns a vertex array that joins the mesh's buffers with the instance buffer. One per
    // surface is cached, and all are rebuilt when the mesh, its uploaded version or its surface
    // count differs, because a new upload may have brought another layout.
    GLuint multimesh_vao(MultiMesh& mm, Mesh& mesh, int surface) {
        auto& g = mm.gpu();
        if (g.vao_mesh != &mesh || g.vao_mesh_version != mesh.gpu().uploaded_version ||
            g.vaos.size() != size_t(mesh.surface_count())) {
            for (GLuint v : g.vaos)
                glDeleteVertexArrays(1, &v);
            g.vaos.assign(size_t(mesh.surface_count()), 0);
            for (int i = 0; i < mesh.surface_count(); ++i) {
                glGenVertexArrays(1, &g.vaos[size_t(i)]);
                glBindVertexArray(g.vaos[size_t(i)]);
                const auto& sg = mesh.gpu().surfaces[size_t(i)];
                glBindBuffer(GL_ARRAY_BUFFER, sg.vbo);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sg.ibo);
                bind_vertex_layout(mesh.surface(i).layout);
                glBindBuffer(GL_ARRAY_BUFFER, g.instance_vbo);
                const GLsizei stride = MultiMesh::FLOATS_PER_INSTANCE * 4;
                // Five vec4 attributes at consecutive locations, at bytes 0, 16, 32, 48 and 64 of
                // an instance. A divisor of 1 moves them on once per instance instead of once per
                // vertex.
                for (int k = 0; k < 5; ++k) {
                    GLuint a = GLuint(ATTR_INSTANCE_ROW0 + k);
                    glEnableVertexAttribArray(a);
                    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, stride,
                                          (void*)uintptr_t(k * 16));
                    glVertexAttribDivisor(a, 1);
                }
            }
            glBindVertexArray(0);
            g.vao_mesh = &mesh;
            g.vao_mesh_version = mesh.gpu().uploaded_version;
        }
        return g.vaos[size_t(surface)];
    }

    // Writes the bones to a float texture, one row of three texels per bone. A texel is one row of
    // the matrix with the translation in its fourth component; the constant bottom row is left
    // out.
    void upload_bones(Program& p, const std::vector<glm::mat4>& bones) {
        std::vector<float> rows(bones.size() * 12);
        for (size_t b = 0; b < bones.size(); ++b)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    rows[b * 12 + size_t(r) * 4 + size_t(c)] = bones[b][c][r];
        glActiveTexture(GL_TEXTURE0 + 14);
        glBindTexture(GL_TEXTURE_2D, bone_tex_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, GLsizei(bones.size()), 0, GL_RGBA, GL_FLOAT,
                     rows.data());
        if (GLint l = p.loc("u_bone_tex"); l >= 0) glUniform1i(l, 14);
    }

    // Sets each piece of state outright, whatever the last draw left behind; the sky and 2D draws
    // turn depth testing and culling off and do not restore them.
    void apply_state(const Material& m) {
        // Less-or-equal lets a surface drawn again at exactly the same depth pass the test.
        if (m.depth_test)
            glEnable(GL_DEPTH_TEST), glDepthFunc(GL_LEQUAL);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthMask(m.depth_write ? GL_TRUE : GL_FALSE);
        if (m.double_sided) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        if (m.blend == BlendMode::Opaque) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            // Additive light leaves the target's own colour whole: 0.5 at alpha 0.6 over 0.4 gives
            // 0.3 + 0.4 = 0.7.
            if (m.blend == BlendMode::Add)
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                    GL_ONE_MINUS_SRC_ALPHA);
        }
    }

    void set_mat3(Program& p, const char* name, const glm::mat3& m) {
        if (GLint l = p.loc(name); l >= 0) glUniformMatrix3fv(l, 1, GL_FALSE, &m[0][0]);
    }

    // Sets what is the same for all draws into one target. Uniform values live in the program
    // object, so once per program and stamp is enough. The program must be current, as glUniform
    // writes to the one in use.
    void set_frame_uniforms(Program& p, FrameContext& fc) {
        if (p.frame_stamp == stamp_) return;
        p.frame_stamp = stamp_;
        auto m4 = [&](const char* n, const glm::mat4& m) {
            if (GLint l = p.loc(n); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, &m[0][0]);
        };
        m4("u_view", fc.view);
        m4("u_proj", fc.proj);
        m4("u_view_proj", fc.view_proj);
        if (GLint l = p.loc("u_camera_pos"); l >= 0)
            glUniform3f(l, fc.camera_pos.x, fc.camera_pos.y, fc.camera_pos.z);
        if (GLint l = p.loc("u_time"); l >= 0) glUniform1f(l, float(fc.time));
        const Environment* e = fc.env;
        if (GLint l = p.loc("u_ambient"); l >= 0) {
            // Blends the fixed light with the sky's by the contribution. The default red is 0.78 *
            // 0.42, about 0.33; with a contribution of 0.5 and a sky of 0.5 it becomes about 0.41.
            // Without an environment a flat 0.3 is used.
            glm::vec3 a = e ? glm::mix(e->ambient_color * e->ambient_energy, e->sky_ambient,
                                       std::clamp(e->ambient_sky_contribution, 0.0f, 1.0f))
                            : glm::vec3(0.3f);
            glUniform3f(l, a.r, a.g, a.b);
        }
        if (GLint l = p.loc("u_fog_color"); l >= 0) {
            // The fog colour is a display colour like the sky's; shaders mix it in linear light,
            // so that distant ground fades into the sky's horizon, not into a brighter wall.
            glm::vec3 c = e ? glm::pow(glm::max(e->fog_color, glm::vec3(0.0f)), glm::vec3(2.2f)) *
                                  e->fog_energy
                            : glm::vec3(0.0f);
            // The fourth component switches fog on or off, so without an environment the fog
            // parameters below can be left unset.
            glUniform4f(l, c.r, c.g, c.b, e && e->fog_enabled ? 1.0f : 0.0f);
        }
        if (GLint l = p.loc("u_fog_params"); l >= 0 && e)
            glUniform4f(l, e->fog_begin, e->fog_end, std::max(e->fog_curve, 0.01f), e->fog_density);
        if (GLint l = p.loc("u_fog_height"); l >= 0 && e)
            glUniform3f(l, e->fog_height, e->fog_height_density,
                        e->height_fog_enabled ? 1.0f : 0.0f);
        if (GLint l = p.loc("u_tonemap"); l >= 0) {
            if (e)
                glUniform3f(l, e->exposure, e->white, e->tonemap == ToneMap::Filmic ? 1.0f : 0.0f);
            else
                glUniform3f(l, 1.0f, 1.0f, 0.0f);
        }
        if (p.loc("u_dir_count") >= 0) {
            // Room for four lights; further ones are dropped in list order. The arrays start at
            // zero and go up whole, with the count telling the shader how many entries are real.
            std::array<glm::vec3, 4> dirs{}, cols{};
            int n = 0;
            for (const LightData* d : fc.dir_lights) {
                if (n == 4) break;
                // The light shines along its negative z axis, so the third basis column points
                // back at it. That column must not be zero, or normalising would yield NaN.
                dirs[size_t(n)] = glm::normalize(d->transform.basis[2]);  // toward the light
                cols[size_t(n)] = d->color * d->energy;
                ++n;
            }
            glUniform1i(p.loc("u_dir_count"), n);
            // GL reports an array uniform under the name of its first element, and the engine map
            // keeps that name, so "[0]" is part of the key.
            if (GLint l = p.loc("u_dir_dir[0]"); l >= 0) glUniform3fv(l, 4, &dirs[0].x);
            if (GLint l = p.loc("u_dir_color[0]"); l >= 0) glUniform3fv(l, 4, &cols[0].x);
        }
        if (p.loc("u_omni_count") >= 0) {
            std::array<glm::vec4, 8> pos{}, cols{};
            int n = 0;
            for (const LightData* o : fc.omni_lights) {
                if (n == 8) break;
                // The spare fourth components carry the range here and the attenuation in the
                // colour below.
                pos[size_t(n)] = glm::vec4(o->transform.origin, o->range);
                cols[size_t(n)] = glm::vec4(o->color * o->energy, o->attenuation);
                ++n;
            }
            glUniform1i(p.loc("u_omni_count"), n);
            if (GLint l = p.loc("u_omni_pos[0]"); l >= 0) glUniform4fv(l, 8, &pos[0].x);
            if (GLint l = p.loc("u_omni_color[0]"); l >= 0) glUniform4fv(l, 8, &cols[0].x);
        }
    }

    // The shader's own uniforms: the material's value, else the global input, else zero/white.
    // Consecutive draws of one material (the sort keeps them together) set them once.
    void set_material_uniforms(Program& p, const Material& m) {
        // The check looks at the last draw only and not at each program, because texture units are
        // shared: another program may have bound its own textures to the same units in between.
        if (last_program_ == &p && last_material_ == m.id() &&
            last_material_version_ == m.version() && last_globals_ == globals().version() &&
            last_stamp_ == stamp_)
            return;
        last_program_ = &p;
        last_material_ = m.id();
        last_material_version_ = m.version();
        last_globals_ = globals().version();
        last_stamp_ = stamp_;
        for (const auto& u : p.user) {
            const ShaderValue* v = m.param(u.name);
            if (!v) v = globals().get(u.name);
            if (u.unit >= 0) {
                GLuint tid = 0;
                if (v)
                    if (auto* t = std::get_if<TextureRef>(v))
                        if (*t) tid = (*t)->gpu().id;
                // Must come before glActiveTexture below, because uploading the white texture
                // selects the scratch unit.
                if (!tid) tid = white_id();
                glActiveTexture(GL_TEXTURE0 + GLenum(u.unit));
                glBindTexture(GL_TEXTURE_2D, tid);
                continue;
            }
            set_value(u, v);
        }
    }

    // Widens the value to a vec4 and passes on as many components as the uniform's type takes. A
    // float given to a vec3 becomes (f, 0, 0), and a missing value or a texture becomes zeros.
    static void set_value(const UniformSlot& u, const ShaderValue* v) {
        glm::vec4 x(0.0f);
        if (v) {
            if (auto* f = std::get_if<float>(v))
                x = glm::vec4(*f, 0, 0, 0);
            else if (auto* a = std::get_if<glm::vec2>(v))
                x = glm::vec4(*a, 0, 0);
            else if (auto* b = std::get_if<glm::vec3>(v))
                x = glm::vec4(*b, 0);
            else if (auto* c = std::get_if<glm::vec4>(v))
                x = *c;
        }
        switch (u.type) {
            case GL_FLOAT:
                glUniform1f(u.location, x.x);
                break;
            case GL_FLOAT_VEC2:
                glUniform2f(u.location, x.x, x.y);
                break;
            case GL_FLOAT_VEC3:
                glUniform3f(u.location, x.x, x.y, x.z);
                break;
            case GL_FLOAT_VEC4:
                glUniform4f(u.location, x.x, x.y, x.z, x.w);
                break;
            case GL_INT:
            case GL_BOOL:
                // The cast drops the fraction, so 2.9 arrives as 2.
                glUniform1i(u.location, int(x.x));
                break;
            // Types not listed, such as matrices, keep the value they have in the program.
            default:
                break;
        }
    }

    // Flags stay below 7, so for one shader no two pairs of pass and flags give the same key.
    static uint64_t program_key(const Shader& sh, Pass pass, int flags) {
        return sh.hash() * 31 + uint64_t(pass) * 7 + uint64_t(flags);
    }

    // Returns the cached program or builds it, and null if the build failed now or earlier. The
    // entry goes into the map before the build, so a failure is remembered as well. A new program
    // is left current, but callers still call glUseProgram because a cached one is not.
    Program* program(const Shader& sh, Pass pass, int flags) {
        auto [it, fresh] = programs_.try_emplace(program_key(sh, pass, flags));
        Program& p = it->second;
        if (!fresh) return p.failed ? nullptr : &p;
        std::string defs;
        if (flags & 1) defs += "#define VEL_SKINNED\n";
        if (flags & 2) defs += "#define VEL_SKIN8\n";
        const char* vpre = pass == Pass::Spatial ? gl_prelude::SPATIAL_VERTEX
                           : pass == Pass::Sky   ? gl_prelude::SKY_VERTEX
                                                 : gl_prelude::CANVAS_VERTEX;
        const char* fpre = pass == Pass::Spatial ? gl_prelude::SPATIAL_FRAGMENT
                           : pass == Pass::Sky   ? gl_prelude::SKY_FRAGMENT
                                                 : gl_prelude::CANVAS_FRAGMENT;
        // GLES 3.0 takes the same text under its own version line and default precisions.
        std::string header = sh.header();
        if (!epoxy_is_desktop_gl()) {
            // GLSL wants the version line first, so the header's own first line is cut off and
            // replaced, while the rest of the header is kept.
            size_t nl = header.find('\n');
            header =
                "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                "precision highp sampler2D;\n" +
                header.substr(nl == std::string::npos ? header.size() : nl + 1);
        }
        std::string vs = header + "#define VEL_VERTEX\n" + defs + gl_prelude::VERTEX_COMMON + vpre +
                         sh.stage_body(Shader::Stage::Vertex);
        // The tone mapping code is left out for 2D, whose colours are already meant for display.
        const char* tonemap = pass == Pass::Canvas ? "" : gl_prelude::TONEMAP_FRAGMENT;
        std::string fs = header + "#define VEL_FRAGMENT\n" + defs + gl_prelude::FRAGMENT_COMMON +
                         tonemap + fpre + sh.stage_body(Shader::Stage::Fragment);
        if (!sh.valid()) {
            p.failed = true;
            p.error = sh.error();
            return nullptr;
        }
        // Both stages are compiled before either result is looked at, so the error text holds the
        // messages of both.
        GLuint v = compile(GL_VERTEX_SHADER, vs, sh.name(), p.error);
        GLuint f = compile(GL_FRAGMENT_SHADER, fs, sh.name(), p.error);
        if (!v || !f) {
            if (v) glDeleteShader(v);
            if (f) glDeleteShader(f);
            p.failed = true;
            return nullptr;
        }
        p.id = glCreateProgram();
        glAttachShader(p.id, v);
        glAttachShader(p.id, f);
        glLinkProgram(p.id);
        // The shaders are only marked for deletion while attached; GL frees them together with the
        // program.
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetProgramInfoLog(p.id, sizeof(log), nullptr, log);
            p.error = log;
            warnf("render: cannot link {}: {}", sh.name(), log);
            glDeleteProgram(p.id);
            p.id = 0;
            p.failed = true;
            return nullptr;
        }
        GLint count = 0;
        glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
        // Assigning sampler units below writes to the current program.
        glUseProgram(p.id);
        last_program_ = nullptr;
        int unit = 0;
        for (GLint i = 0; i < count; ++i) {
            char name[256];
            GLsizei len = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(p.id, GLuint(i), sizeof(name), &len, &size, &type, name);
            std::string n(name, size_t(len));
            GLint loc = glGetUniformLocation(p.id, n.c_str());
            if (n.rfind("u_", 0) == 0) {
                p.engine[n] = loc;
                continue;
            }
            UniformSlot s{n, loc, type};
            // Samplers get units from 0 up to SCRATCH_UNIT - 1, which allows 13 in one shader. The
            // unit never changes afterwards, so it is written once here and later draws only bind
            // textures to it.
            if (type == GL_SAMPLER_2D && unit < int(SCRATCH_UNIT)) {
                s.unit = unit++;
                glUniform1i(loc, s.unit);
            }
            p.user.push_back(s);
        }
        return &p;
    }

    // Returns the shader's name or 0 on failure, adding the driver's log to error instead of
    // replacing it, so that the messages of both stages can gather there.
    static GLuint compile(GLenum kind, const std::string& src, const std::string& name,
                          std::string& error) {
        GLuint s = glCreateShader(kind);
        const char* text = src.c_str();
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[4096];
            glGetShaderInfoLog(s, sizeof(log), nullptr, log);
            error += log;
            warnf("render: cannot compile {} ({}): {}", name,
                  kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
            glDeleteShader(s);
            return 0;
        }
        return s;
    }

    // Uploads bind here. Units 0 to 12 belong to material samplers, 14 to the bone table and 15 to
    // the 2D texture, so an upload in the middle of a frame leaves their bindings alone.
    static constexpr GLenum SCRATCH_UNIT = 13;
    Window& window_;
    // References to elements of an unordered_map survive growth, so the pointers from program()
    // and last_program_ hold until the map is cleared.
    std::unordered_map<uint64_t, Program> programs_;
    const Program* last_program_ = nullptr;
    uint32_t last_material_ = 0;
    uint64_t last_material_version_ = 0, last_globals_ = 0, last_stamp_ = 0;
    // Channel count by GL texture name.
    std::unordered_map<GLuint, int> channels_;
    GLuint sky_vao_ = 0, sky_vbo_ = 0, canvas_vao_ = 0, canvas_vbo_ = 0, canvas_ibo_ = 0;
    GLuint bone_tex_ = 0;
    MaterialRef canvas_material_;
    // Counts begin_target calls, so the first target has stamp 1 and a new program's 0 never
    // matches it.
    uint64_t stamp_ = 0;
    // True while the target is offscreen; set by begin_target and read by the sky and 2D draws.
    bool flip_ = false;
    int target_w_ = 1, target_h_ = 1;
    // Compared by address only and never read through, so it does not keep the list alive.
    const DrawList2D* last_list_ = nullptr;
    bool reported_error_ = false, reported_context_ = false;
    uint64_t context_serial_ = 0;
    int mesh_uploads_ = 0;
    bool timer_ok_ = false;
    static constexpr float MAX_ANISOTROPY = 8.0f;
    float anisotropy_ = 1.0f;  // 1: not offered
    bool query_active_ = false;
    // Four queries let a result ripen for three further frames before it is read and its query
    // reused.
    std::array<GLuint, 4> queries_{};
    size_t query_index_ = 0;
    double last_gpu_ms_ = 0.0;
};

}  // namespace

// Needs a current context, which epoxy asks for its version, written as 33 for 3.3. Desktop GL
// must offer at least 3.3 and GLES at least 3.0; otherwise the result is null and error, if given,
// says why. The window must outlive the device, which keeps a reference to it.
std::unique_ptr<RenderDevice> create_gl_device(Window& window, std::string* error) {
    if (epoxy_gl_version() < (epoxy_is_desktop_gl() ? 33 : 30)) {
        if (error) *error = "GL 3.3 core is required";
        return nullptr;
    }
    return std::make_unique<GLDevice>(window);
}

}  // namespace vel
