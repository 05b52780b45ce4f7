#pragma once
// The test host with the icon caches of the game's panel host: item icons (the item's "icon"
// asset path, WebP) and menu icons ("custom/menu/<id>.png") decoded from the asset root once
// per id, failures cached too, with the file reads counted; and the resources and icons they
// are read from.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "engine/image/image_decode.h"
#include "engine/os/files.h"
#include "game/core/asset_path.h"
#include "game/custom/ui_kit.h"
#include "tests/game/systems/panel_fixture.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"

namespace vel::test {

class IconHost : public TestHost {
  public:
    TextureRef _item_icon(const std::string& id) override {
        return cached(id, json_str(Game().item(id), "icon"), true);
    }
    TextureRef _menu_icon(const std::string& id) override {
        return cached("menu_" + id, "custom/menu/" + id + ".png", false);
    }
    int reads = 0;  // files read from disk

  private:
    TextureRef cached(const std::string& key, const std::string& rel, bool webp) {
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        return cache_[key] = decode(rel, webp);
    }
    TextureRef decode(const std::string& rel, bool webp) {
        if (rel.empty()) return nullptr;
        ++reads;
        auto bytes = os::read_file(AssetPath::p(rel));
        if (!bytes) return nullptr;
        std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes->data()),
                                      bytes->size());
        auto img = webp ? decode_webp(span) : decode_image(span);
        return img ? std::make_shared<Texture>(std::move(*img)) : nullptr;
    }
    std::map<std::string, TextureRef> cache_;
};

// A packaged-resources folder (the source tree's shaders and configuration, the fonts) and an
// asset root with the menu and item icons of the packaged economy.
// Returns what went wrong, empty on success.
inline std::string use_generated_icons(const std::string& dir) {
    namespace fs = std::filesystem;
    const std::string res = dir + "/res/", assets = dir + "/assets/";
    fs::remove_all(dir);
    fs::create_directories(res);
    std::error_code ec;
    for (const char* part : {"shaders", "config"})
        fs::create_directory_symlink(std::string(VELMORA_SOURCE_DIR) + "/res/" + part, res + part,
                                     ec);
    art::Output fonts(dir + "/unused/", res);
    art::copy_fonts(fonts, "/usr/share/fonts");
    if (!fonts.error().empty()) return "fonts: " + fonts.error();
    auto eco = os::read_file(std::string(VELMORA_SOURCE_DIR) + "/res/config/economy.json");
    if (!eco) return "no packaged economy";
    art::Output icons(assets, dir + "/unused/");
    art::make_icon_art(icons, parse_json(*eco));
    if (!icons.error().empty()) return "icons: " + icons.error();
    setenv("VELMORA_ASSET_ROOT", assets.c_str(), 1);
    setenv("VELMORA_RES_DIR", res.c_str(), 1);
    AssetPath::reset();
    UIKit::reset();
    return {};
}

}  // namespace vel::test
