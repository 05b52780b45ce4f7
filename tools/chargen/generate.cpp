/*
 * Writes the whole set of character assets below one output directory: a skinned GLB per model,
 * the textures as PNG, the JSON database and a GLB of motion clips. generate() drives it in that
 * order, collecting each model's parts and hairs on the way because build_database needs them. It
 * stops at the first failure and returns a message, leaving files already written in place; an
 * empty string means success.
 */
#include <filesystem>
#include <fstream>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/anim/glb_writer.h"
#include "tools/chargen/catalog.h"
#include "tools/chargen/chargen.h"
#include "tools/chargen/mocap_clips.h"
#include "tools/chargen/parts.h"
#include "tools/chargen/textures.h"

namespace vel::chargen {

namespace {

// Binary mode stops newline translation from altering GLB bytes, and trunc drops the tail of a
// longer file from an earlier run.
bool write_file(const std::string& path, const void* data, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(f);
}

std::vector<uint8_t> model_glb(const ModelParts& m) {
    GlbWriter w;
    int arm = w.add_node("Armature", -1);
    std::vector<int> nodes;
    std::vector<glm::mat4> ibm;
    for (size_t i = 0; i < m.rig.names.size(); i++) {
        int p = m.rig.parents[i];
        BoneTransform t;
        // Heads are in model space but a node's position is relative to its parent: a bone at
        // height 1.5 under one at 1.0 gets 0.5. Parents must come before their children in the
        // rig, since nodes[p] is read while the list is still being filled.
        t.position = m.rig.heads[i] - (p < 0 ? glm::vec3(0) : m.rig.heads[size_t(p)]);
        nodes.push_back(w.add_node(m.rig.names[i], p < 0 ? arm : nodes[size_t(p)], t));
        // The inverse bind matrix undoes the full model-space offset, so the same bone gets -1.5
        // here, not -0.5.
        ibm.push_back(glm::translate(glm::mat4(1.0f), -m.rig.heads[i]));
    }
    int holder = w.add_node("character", -1);
    int skin = w.add_skin("character", nodes, ibm);
    w.set_node_mesh(holder, w.add_mesh(m.mesh), skin);
    return w.finish();
}

// Numeric args go through std::stoi, which throws on text that is not a number. Clothes are
// searched in a freshly built list, so reduced must match the value the jobs were made with.
Image draw(const TextureJob& job, bool reduced) {
    int small = reduced ? 32 : 128, big = reduced ? 64 : 256;
    if (job.kind == "skin") return skin_texture(std::stoi(job.arg), big);
    // The head carries the face: twice the body's resolution, so eyes and mouth stay sharp.
    if (job.kind == "head") return head_texture(std::stoi(job.arg), big * 2);
    if (job.kind == "hair") {
        for (const auto& c : hair_colours()) {
            if (c.id == job.arg) return hair_texture(c.rgb, small);
        }
    }
    if (job.kind == "feature") {
        for (const auto& f : features()) {
            if (f.name == job.arg) return feature_texture(f, reduced ? 64 : 128);
        }
    }
    if (job.kind == "tattoo") return tattoo_texture(job.arg, reduced ? 64 : 128);
    bool police = job.kind == "police";
    for (const auto& it : police ? police_items(reduced) : casual_items(reduced)) {
        if (it.name == job.arg) return cloth_texture(it, police, small);
    }
    return {};
}

}  // namespace

std::string generate(const Options& o) {
    namespace fs = std::filesystem;
    if (o.out.empty()) return "no output directory given";
    // Must come before the first draw() so that the seed applies to all textures.
    set_texture_seed(o.seed);
    std::error_code ec;
    // Creating the texture folders also creates "characters", where the models go. Folders that
    // already exist are not an error, so a rerun works.
    for (const char* d : {"custom", "anims", "characters/textures/face",
                          "characters/textures/tattoo", "characters/textures/cloth"}) {
        fs::create_directories(fs::path(o.out) / d, ec);
        if (ec) return "cannot create " + (fs::path(o.out) / d).string() + ": " + ec.message();
    }
    std::map<std::string, ModelInfo> models;
    for (const auto& spec : model_specs()) {
        ModelParts m = build_model(spec, o.reduced);
        auto bytes = model_glb(m);
        std::string path = (fs::path(o.out) / "characters" / (spec.key + ".glb")).string();
        if (!write_file(path, bytes.data(), bytes.size())) return "cannot write " + path;
        models[spec.key] = {spec.key, m.parts, m.hairs};
    }
    for (const auto& job : texture_jobs(o.reduced)) {
        Image img = draw(job, o.reduced);
        std::string path = (fs::path(o.out) / job.rel).string();
        if (!write_png(path, img)) return "cannot write " + path;
    }
    Json db = build_database(models, o.reduced);
    std::string text = json_dump(db, 1) + "\n";
    std::string db_path = (fs::path(o.out) / "custom" / "custom_data.json").string();
    if (!write_file(db_path, text.data(), text.size())) return "cannot write " + db_path;
    auto mocap = build_mocap_glb();
    std::string mocap_path = (fs::path(o.out) / "anims" / "mocap_base.glb").string();
    if (!write_file(mocap_path, mocap.data(), mocap.size())) return "cannot write " + mocap_path;
    return {};
}

}  // namespace vel::chargen
