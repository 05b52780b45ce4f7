#pragma once
// Shader sources. One file holds one shader: its first line is "#version 330 core"; the lines
// up to a line "#pragma vertex" are shared by both stages, the vertex stage follows, and the
// fragment stage starts at a line "#pragma fragment". Variants are made by inserting
// "#define NAME" lines right after the first line (with_defines), so one file serves every
// variant. The device compiles each stage as: the first line, the inserted defines, the stage
// and internal defines, the engine prelude of the pass that draws it, then the file's text.
//
// Engine prelude (what a shader may use without declaring it):
//   3D (materials on meshes): attributes a_position, a_normal, a_uv, a_tangent, a_color,
//     a_custom0 (4 x u8 normalized), instance inputs i_color, i_custom; functions
//     vel_model_matrix(), vel_world_position(), vel_world_normal(); uniforms u_view, u_proj,
//     u_view_proj, u_camera_pos, u_time. Fragment: frag_color (the output), vel_light(...),
//     vel_fog(colour, world position), vel_finish(colour, alpha, world position) (fog, tone
//     mapping, display encoding), vel_alpha_cut(alpha), vel_srgb_to_linear(c).
//   Sky (the environment's sky material, a full-screen pass behind everything): vertex
//     function vel_sky_direction(); fragment vel_sky_finish(colour, direction).
//   2D (a material on a 2D draw command): attributes a_position (pixels), a_uv, a_color;
//     vel_canvas_position(); fragment u_texture, vel_canvas_texel(uv).
// Names starting "u_", "a_", "i_", "vel_" and "VEL_" are the engine's.
//
// Uniforms declared by the file are the shader's inputs: a material sets them by name, and a
// uniform whose name is in the global input table gets that value unless the material sets it.
// Values and GPU state live elsewhere: a Shader is an immutable text, safe on any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

class Shader;
using ShaderRef = std::shared_ptr<const Shader>;

struct UniformDecl {
    std::string type;  // "float", "vec3", "sampler2D"...
    std::string name;
};

class Shader {
  public:
    // Never fails; a text without the "#version" first line or the stage markers reports it in
    // error() and is not drawn.
    static ShaderRef from_source(std::string text, std::string name = {});
    // Reads a file; nullptr (with error set) when it cannot be read.
    static ShaderRef load(const std::string& path, std::string* error = nullptr);

    // A variant with "#define NAME" lines inserted after the first line, in the given order.
    ShaderRef with_defines(const std::vector<std::string>& defines) const;

    const std::string& name() const { return name_; }
    const std::string& source() const { return text_; }
    const std::vector<std::string>& defines() const { return defines_; }
    const std::string& error() const { return error_; }
    bool valid() const { return error_.empty(); }
    const std::vector<UniformDecl>& uniforms() const { return uniforms_; }
    bool declares(std::string_view uniform_name) const;
    uint64_t hash() const { return hash_; }

    enum class Stage { Vertex, Fragment };
    // The stage's text after the first line and the inserted defines, with a #line directive.
    std::string stage_body(Stage stage) const;
    // The first line ("#version 330 core") followed by the inserted defines.
    std::string header() const;

  private:
    Shader() = default;
    void parse();
    std::string base_;  // the file as read
    std::string text_;  // with the defines inserted
    std::string name_;
    std::vector<std::string> defines_;
    std::string error_;
    std::vector<UniformDecl> uniforms_;
    size_t common_begin_ = 0, vertex_begin_ = 0, fragment_begin_ = 0, end_ = 0;
    int common_line_ = 2, vertex_line_ = 0, fragment_line_ = 0;
    uint64_t hash_ = 0;
};

}  // namespace vel
