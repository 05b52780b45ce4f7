#pragma once
// Trees for the customization tests: the generated characters (reduced for the screen and the
// pictures, complete for the whole-catalog table) with the interface icons and fonts the art
// generator writes, a hand-made catalog with round prices, and a fresh per-user folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/json.h"
#include "game/characters/custom_db.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/custom/ui_kit.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"
#include "tools/chargen/chargen.h"

namespace vel::test {

inline std::string custom_scratch() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    return std::string(s ? s : "/tmp/velmora-test") + "/custom";
}

inline void put_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A packaged-resources folder: the source tree's shaders and configuration, and the fonts.
inline const std::string& custom_res() {
    static const std::string dir = [] {
        namespace fs = std::filesystem;
        std::string d = custom_scratch() + "/res/";
        fs::remove_all(d);
        fs::create_directories(d);
        std::error_code ec;
        for (const char* part : {"shaders", "config"})
            fs::create_directory_symlink(std::string(VELMORA_SOURCE_DIR) + "/res/" + part, d + part,
                                         ec);
        art::Output out(custom_scratch() + "/unused_assets/", d);
        art::copy_fonts(out, "/usr/share/fonts");
        EXPECT_EQ(out.error(), "");
        return d;
    }();
    return dir;
}

// Points the asset root (and the resources) at a tree and drops every cache.
inline void use_tree(const std::string& root) {
    setenv("VELMORA_ASSET_ROOT", root.c_str(), 1);
    setenv("VELMORA_RES_DIR", custom_res().c_str(), 1);
    AssetPath::reset();
    CustomDB::reset();
    UIKit::reset();
}

// The generated characters with the interface icons.
inline const std::string& generated_custom_tree(bool reduced = true) {
    static std::string trees[2];
    std::string& r = trees[reduced ? 0 : 1];
    if (r.empty()) {
        r = custom_scratch() + (reduced ? "/generated" : "/generated_full");
        std::filesystem::remove_all(r);
        chargen::Options o;
        o.out = r;
        o.reduced = reduced;
        EXPECT_EQ(chargen::generate(o), "");
        art::Output out(r + "/", custom_scratch() + "/unused_res/");
        art::make_icon_art(out, Json::object());
        EXPECT_EQ(out.error(), "");
    }
    return r;
}

inline void use_generated(bool reduced = true) {
    use_tree(generated_custom_tree(reduced));
}

// A fresh per-user folder for the profile, read again.
inline void fresh_profile(const std::string& name) {
    std::string dir = custom_scratch() + "/user/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("VELMORA_USER_DIR", dir.c_str(), 1);
    Game().start();
}

}  // namespace vel::test
