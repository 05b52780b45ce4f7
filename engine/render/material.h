#pragma once
// Materials: a shader (variant) with uniform values and the fixed-function state the device
// applies around its draws. A CPU-side value any thread may build; changes after it is in use
// happen on the main thread. Sorting: opaque and alpha-cut draws go first by render priority
// (lower first), then material, then mesh; blended draws follow by priority, back to front.
//
// GlobalShaderInputs is the one table of values every program sees: a program that declares a
// uniform whose name is in the table gets that value (unless its material sets the name).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <glm/glm.hpp>

#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace vel {

using ShaderValue =
    std::variant<std::monostate, float, glm::vec2, glm::vec3, glm::vec4, TextureRef>;

enum class BlendMode : uint8_t { Opaque, Mix, Add };

class Material {
  public:
    explicit Material(ShaderRef shader = {});
    Material(const Material& o);  // a copy with its own id (e.g. one lake's own "flow")
    Material& operator=(const Material&) = delete;

    const ShaderRef& shader() const { return shader_; }
    void set_shader(ShaderRef s) {
        shader_ = std::move(s);
        ++version_;
    }

    // Colours are vec4 (or vec3). Setting std::monostate removes the value.
    void set_param(const std::string& name, ShaderValue v);
    const ShaderValue* param(const std::string& name) const;
    const std::map<std::string, ShaderValue>& params() const { return params_; }

    int render_priority = 0;  // clamped to -128..127 for sorting
    BlendMode blend = BlendMode::Opaque;
    float alpha_cut = 0.0f;  // fragments with alpha below this are discarded (0 = off)
    bool unshaded = false;   // for shaders with an unlit path (the standard material's UNSHADED)
    bool double_sided = false;
    bool depth_test = true;
    bool depth_write = true;

    bool blended() const { return blend != BlendMode::Opaque; }
    uint32_t id() const { return id_; }
    uint64_t version() const { return version_; }

  private:
    ShaderRef shader_;
    std::map<std::string, ShaderValue> params_;
    uint64_t version_ = 1;
    uint32_t id_;
};

using MaterialRef = std::shared_ptr<Material>;

// The standard material for cars and characters: albedo colour (times an optional texture),
// roughness, specular, metallic and emission, lit by the environment's lights; skinned on the
// GPU when its mesh carries bones and the instance has a bone palette.
struct StandardMaterialParams {
    glm::vec4 albedo{1.0f};
    TextureRef albedo_texture;
    float roughness = 0.7f;
    float specular = 0.5f;
    float metallic = 0.0f;
    glm::vec3 emission{0.0f};
    float emission_energy = 1.0f;
    bool unshaded = false;
    bool transparent = false;  // blended by albedo alpha
    bool double_sided = false;
};
MaterialRef make_standard_material(const StandardMaterialParams& p);
// The shader behind it (one per process).
ShaderRef standard_shader();

class GlobalShaderInputs {
  public:
    void set(const std::string& name, ShaderValue v);
    const ShaderValue* get(const std::string& name) const;
    const std::map<std::string, ShaderValue>& values() const { return values_; }
    uint64_t version() const { return version_; }

  private:
    std::map<std::string, ShaderValue> values_;
    uint64_t version_ = 1;
};

}  // namespace vel
