#pragma once
// The character database: the data file "custom/custom_data.json", the character model files it
// names and the textures of skins, hair, clothes and tattoos. Answers skin questions, loads
// model templates once, and builds the dressed mesh of a dressing plan: every group of parts
// that shares a texture becomes one merged surface with one material.
//
// Everything is static and process-wide, cached for the run: equal plans on one model return
// the very same mesh object, equal surfaces share their arrays, equal (texture, double-sided,
// alpha) triples share one material and every texture file is decoded once. Cached results are
// shared: callers must not change them.
//
// Failure values: a missing or broken data file leaves the database an empty object (no
// character can be built); an unreadable model logs "custom: could not load <path>" and gives
// an empty source record; a missing texture gives nullptr (the material is made without it).
// Main thread only; the caches have no locks.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/scene_template.h"
#include "engine/core/json.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vel {

// A dressing plan: material key -> part names. A key is a texture path (the parts share it and
// merge into one surface) or "#" + part name (that part keeps its own model material).
using DressingPlan = std::map<std::string, std::vector<std::string>>;

struct CharacterSource {
    std::shared_ptr<const SceneTemplate> tpl;  // null when the model could not be loaded
    std::shared_ptr<const ModelMesh> mesh;     // of the first mesh holder found depth-first
    std::map<std::string, int> parts;          // part name -> surface index
    bool empty() const { return !tpl || !mesh; }
};

class CustomDB {
  public:
    static constexpr const char* DATA_FILE = "custom/custom_data.json";
    static constexpr size_t MESH_CACHE_LIMIT = 64;

    static const Json& load_data();
    static const Json& data() { return load_data(); }

    static const Json& skin_info(int skin);
    static std::string gender_of(int skin);
    static bool is_police(int skin);
    static int casual_skin(const std::string& gender) { return gender == "male" ? 7 : 9; }
    static int police_skin(const std::string& gender) { return gender == "male" ? 271 : 272; }
    static std::string model_key(int skin);

    // "assets/<rel>" names a file of the packaged assets: it is read from the asset root.
    static std::string path_of(const std::string& path);
    static std::shared_ptr<const SceneTemplate> load_scene(const std::string& path);
    static TextureRef load_texture(const std::string& path);

    static const CharacterSource& source(const std::string& model_key);
    static MaterialRef material_for(const std::string& texture, const std::string& part,
                                    const std::shared_ptr<const ModelMesh>& mesh, int surface);
    // Vertex arrays of one source surface; an empty set for an unknown model or index.
    static const SurfaceArrays& surface_arrays(const std::string& model_key, int surface);
    static std::shared_ptr<Mesh> build_mesh(const std::string& model_key, const DressingPlan& plan);
    static SurfaceArrays _merge(const std::string& model_key, const std::vector<int>& surfaces);

    // The mesh cache key of a plan on a model.
    static std::string signature(const std::string& model_key, const DressingPlan& plan);
    // Drops every cache and the loaded database (tests that switch asset trees).
    static void reset();
    // How many dressed meshes are cached (diagnostics and tests).
    static size_t cached_meshes();
};

}  // namespace vel
