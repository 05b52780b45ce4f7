/*
 * Loads the launcher's icons as textures, drawing from an SVG file if possible and from a PNG
 * otherwise. Results, blank ones included, stay in a static cache without a lock, so a file added
 * later is not picked up while the program runs.
 */
#include "game/launcher/icons.h"

#include <algorithm>
#include <array>
#include <map>

#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"

namespace vel {
namespace {

constexpr std::array<const char*, 15> NAMES = {
    "user",   "profile", "gear",    "cart",      "play",    "back",     "star", "arrow_ne",
    "chev_l", "chev_r",  "discord", "instagram", "youtube", "whatsapp", "close"};

// A transparent RGBA square, at least 1 x 1 even for a zero or negative size.
Image blank(int px) {
    Image img;
    img.width = img.height = std::max(px, 1);
    img.channels = 4;
    img.pixels.assign(size_t(img.width) * size_t(img.height) * 4, 0);
    return img;
}

}  // namespace

bool Icons::known(const std::string& name) {
    return std::find(NAMES.begin(), NAMES.end(), name) != NAMES.end();
}

TextureRef Icons::tex(const std::string& name, int px) {
    static std::map<std::pair<std::string, int>, TextureRef> cache;
    // The size belongs to the key because an SVG is rasterized for exactly that many pixels.
    auto key = std::make_pair(name, px);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    Image img = blank(px);
    // Names outside the list never become part of a file path.
    if (known(name)) {
        const std::string base = os::res_path("ui/icons/" + name);
        std::optional<Image> decoded;
        if (auto svg = os::read_file(base + ".svg", 1u << 20))
            decoded =
                rasterize_svg({reinterpret_cast<const uint8_t*>(svg->data()), svg->size()}, px, px);
        if (!decoded)
            if (auto png = os::read_file(base + ".png", 4u << 20))
                decoded = decode_png({reinterpret_cast<const uint8_t*>(png->data()), png->size()});
        if (decoded) img = to_rgba8(*decoded);
    }
    auto t = std::make_shared<Texture>(std::move(img), TextureFilter::Linear, TextureWrap::Clamp);
    cache[key] = t;
    return t;
}

}  // namespace vel
