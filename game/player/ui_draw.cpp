/*
 * Loads interface images, places text and textures by measured size, and works out the interface
 * scale and whether the device counts as a touch device. Load failures end in a null texture,
 * which draw_texture_fit() skips, so callers can pass the result straight on.
 */
#include "game/player/ui_draw.h"

#include <algorithm>
#include <set>

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/os/device.h"
#include "engine/os/files.h"
#include "game/core/asset_path.h"

namespace vel {

namespace {

constexpr uint64_t MAX_ART_BYTES = 16u << 20;

void report_once(const std::string& rel, const char* why) {
    static std::set<std::string> reported;
    // insert() reports true only for a path not yet in the set, which limits the log to one line
    // per path whatever the reason.
    if (reported.insert(rel).second)
        log_line("[hud]", fmt::format("{} {}: drawn without it", why, rel));
}

// Half the capital height, 0.36 of the ascent, goes below the centre: an ascent of 20 centred on
// 100 gives a baseline at 107. Rounding keeps it on a whole unit.
float baseline_for(const TextStyle& st, float center_y) {
    const FontMetrics m = st.font->metrics(st.size);
    // Centre the capital height (about 0.72 of the ascent) on center_y.
    return std::round(center_y + m.ascent * 0.36f);
}

}  // namespace

TextureRef load_art(const std::string& rel) {
    const std::optional<std::string> bytes = os::read_file(AssetPath::p(rel), MAX_ART_BYTES);
    if (!bytes) {
        report_once(rel, "missing");
        return nullptr;
    }
    std::optional<Image> img = decode_png(as_bytes(*bytes));
    if (!img || !image_valid(*img)) {
        report_once(rel, "unreadable");
        return nullptr;
    }
    return std::make_shared<Texture>(to_rgba8(*img), TextureFilter::LinearMipmap,
                                     TextureWrap::Clamp);
}

float draw_text_centered(Canvas& c, glm::vec2 center, std::string_view text, const TextStyle& st) {
    if (!st.font || text.empty()) return 0;
    const float w = st.font->text_width(text, st.size);
    c.draw_text({std::round(center.x - w * 0.5f), baseline_for(st, center.y)}, text, st);
    return w;
}

float draw_text_left(Canvas& c, glm::vec2 left_middle, std::string_view text, const TextStyle& st) {
    if (!st.font || text.empty()) return 0;
    c.draw_text({std::round(left_middle.x), baseline_for(st, left_middle.y)}, text, st);
    return st.font->text_width(text, st.size);
}

void draw_texture_fit(Canvas& c, const TextureRef& tex, glm::vec2 center, glm::vec2 box_size,
                      const Color& tint) {
    if (!tex || tex->width() <= 0 || tex->height() <= 0) return;
    const glm::vec2 ts(float(tex->width()), float(tex->height()));
    // The tighter side decides: a 200 x 100 texture in a 120 x 52 box is scaled by 0.52 to 104 x
    // 52. Small textures are enlarged the same way.
    const float k = std::min(box_size.x / ts.x, box_size.y / ts.y);
    const glm::vec2 size = ts * k;
    c.draw_texture_rect(tex, Rect2(center - size * 0.5f, size), tint);
}

float ui_scale(glm::vec2 viewport) {
    // An empty viewport still gives a usable scale, which matters because TouchLayer divides by
    // the result.
    if (viewport.x <= 0 || viewport.y <= 0) return 1.0f;
    return std::clamp(std::min(viewport.x / 1280.0f, viewport.y / 720.0f), 1.0f, 4.0f);
}

namespace {
bool g_act_as_touchscreen = false;
}

void act_as_touchscreen(bool on) {
    g_act_as_touchscreen = on;
}

bool has_touchscreen() {
    if (os::is_mobile() || g_act_as_touchscreen) return true;
    // The device count is asked for only once SDL's video part is running; before that the answer
    // is false.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumTouchDevices() > 0;
}

}  // namespace vel
