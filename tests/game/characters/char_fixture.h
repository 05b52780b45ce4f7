/*
 * Builds asset trees on disk and steers the character code to them through environment variables.
 * Each builder keeps its path in a function-local static, so the first call does the work and
 * later ones just return the path. The selection holds for the whole process and stays until the
 * next call, so a test has to select its tree before it touches any character data.
 */
#pragma once
// Character asset trees for the tests: the reduced generated tree (made once per binary) and
// small hand-made trees. Selecting a tree points the asset root at it and drops every cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/characters/custom_db.h"
#include "game/characters/mocap.h"
#include "game/core/asset_path.h"
#include "tools/artgen/art_sets.h"
#include "tools/chargen/chargen.h"

namespace vel::test {

inline std::string char_scratch() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    return std::string(s ? s : "/tmp/velmora-test") + "/characters";
}

// The variable is set before the resets, so whatever loads next reads the new root. Without the
// resets, data cached from the previous tree would still be served.
inline void use_asset_root(const std::string& root) {
    setenv("VELMORA_ASSET_ROOT", root.c_str(), 1);
    AssetPath::reset();
    CustomDB::reset();
    Mocap::reset();
}

// The reduced generated tree, made on first use.
inline const std::string& generated_tree() {
    static const std::string root = [] {
        std::string r = char_scratch() + "/generated";
        // Clears what an earlier run left behind, so a file that is no longer generated cannot go
        // unnoticed.
        std::filesystem::remove_all(r);
        chargen::Options o;
        o.out = r;
        o.reduced = true;
        // ASSERT_EQ cannot be used in a lambda that returns a value. A failure is therefore
        // recorded against the test that first asks for the tree, and the path is returned all the
        // same.
        EXPECT_EQ(chargen::generate(o), "");
        return r;
    }();
    return root;
}

inline void use_generated() {
    use_asset_root(generated_tree());
}

// The weapon models artgen writes, in a resources folder of their own (made once per binary).
inline void use_weapon_models() {
    static const std::string res = [] {
        const std::string r = char_scratch() + "/weapon_res";
        art::Output out(char_scratch() + "/weapon_assets", r);
        art::make_weapon_models(out);
        EXPECT_EQ(out.error(), "");
        return r;
    }();
    // Set on every call, though the models are built once. This variable is separate from the
    // asset root, so the weapon models can be combined with either tree.
    setenv("VELMORA_RES_DIR", res.c_str(), 1);
}

// An output stream does not create missing folders, so they are made first. Binary mode keeps the
// bytes of a .glb file unchanged.
inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace vel::test

#include "engine/anim/glb_writer.h"

namespace vel::test {

// A hand-made tree: one unskinned model "tiny" whose surfaces are named parts (one of them
// unnamed, named by the model's part list), and a data file exercising every plan rule.
inline const std::string& tiny_tree() {
    static const std::string root = [] {
        std::string r = char_scratch() + "/tiny";
        std::filesystem::remove_all(r);
        ModelMesh mesh;
        mesh.name = "tiny";
        // The order matters: the ninth surface has no name and takes extra, the ninth entry of the
        // model's parts list below. A surface added before it shifts that match.
        const char* names[] = {"body.torso", "body.legs", "head_1",     "head_2", "hair_a",
                               "hair_b",     "shirt",     "tattoo_arm", ""};
        float x = 0.0f;
        for (const char* n : names) {
            MeshSurface s;
            s.name = n;
            s.positions = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
            s.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
            s.uvs = {{0, 0}, {1, 0}, {0, 1}};
            if (std::string(n) == "body.torso")
                s.tangents = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
            s.indices = {0, 1, 2};
            mesh.surfaces.push_back(s);
            x += 2.0f;
        }
        // No skeleton is written, which is why a CharBody with this model has no animator.
        GlbWriter w;
        int node = w.add_node("tiny", -1);
        w.set_node_mesh(node, w.add_mesh(mesh));
        auto bytes = w.finish();
        write_file(r + "/characters/tiny.glb", std::string(bytes.begin(), bytes.end()));
        // The expected plans in the appearance test are derived from this data, so a change here
        // changes them too. Some entries are there for the edge cases: skin 50 points to a file
        // that is not written, h_lost has a texture but is in no style list, and body_nope matches
        // no part.
        write_file(r + "/custom/custom_data.json", R"({
  "alpha_tex": ["assets/t/lace.png"],
  "skins": {"7": {"type": "male", "model": "tiny"}, "9": {"type": "female", "model": "tiny"},
            "271": {"type": "male", "genre": "police", "model": "tiny"},
            "50": {"type": "male", "model": "nofile"}},
  "models": {"tiny": {"path": "assets/characters/tiny.glb",
                      "parts": ["", "", "", "", "", "", "", "", "extra"]},
             "nofile": {"path": "assets/characters/missing.glb", "parts": []}},
  "default_clothes": {"7": {"clothes": [{"clotheType": "t-shirts", "clotheName": "old"},
                                         {"clotheType": "t-shirts", "clotheName": "tee"}]}},
  "body_class": {"7": {"body": {"torso": ["body.torso"], "legs": ["body.legs"],
                                "heads": ["head_1", "head_2"], "hairs": ["hair_a", "hair_b"]}},
                 "271": {"body": {"torso": ["body.torso"]}}},
  "clothes_config": {"7": {
      "body": [{"torso": "assets/t/skin1.png", "legs": "assets/t/skin1.png"},
               {"torso": "assets/t/skin2.png"}],
      "heads": [{"heads_1": "assets/t/head.png"}],
      "hairs": {"h_red": "assets/t/red.png", "h_lost": "assets/t/lost.png"},
      "clothes": {"t-shirts": {"tee": "assets/t/tee.png", "lace": "assets/t/lace.png"}},
      "tattoo": {"arm": {"rose": "assets/t/rose.png"}}},
    "271": {"body": [{"torso": "assets/t/skin1.png"}]}},
  "clothes_manage": {"7": {
      "clothes": {"t-shirts": {
          "tee": {"modelName": "shirt", "removeParts": ["body_torso", "hairs_hair_b", "body_nope"]},
          "lace": {"modelName": "shirt", "removeParts": []}},
          "vest": {"open": {"modelName": "", "removeParts": ["shirt"]}}},
      "tattoo": {"arm": {"rose": {"modelName": ["tattoo_arm"], "notApply": ["shirt"]}}}}},
  "create": {"subCategories": {"male": {"hairs": [[{"name": "h_x"}], [{"name": "h_red"}]]}}}
})");
        return r;
    }();
    return root;
}

inline void use_tiny() {
    use_asset_root(tiny_tree());
}

}  // namespace vel::test
