/*
 * Turns the blip JSON into a list of points and a list of categories, and a category number into
 * its square of the icon atlas. The first ensure reads the file and passes text and texture to
 * load, which resets every field before it parses, so a bad document leaves an empty catalogue
 * rather than a mix of old and new. Lookups and drawing then use what load left.
 */
#include "game/hud/blips.h"

#include <cmath>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/os/files.h"
#include "game/core/asset_path.h"
#include "game/player/ui_draw.h"
#include "game/world/asset_layout.h"

namespace vel {

namespace {

constexpr uint64_t BLIPS_MAX_BYTES = 8ull << 20;

bool finite_number(const Json& j) {
    return j.is_number() && std::isfinite(j.get<double>());
}

}  // namespace

BlipCatalogue& BlipCatalogue::get() {
    static BlipCatalogue catalogue;
    return catalogue;
}

void BlipCatalogue::ensure() {
    if (loaded_) return;
    const auto text = os::read_file(AssetPath::p(layout::BLIPS), BLIPS_MAX_BYTES);
    if (!text) log_line("[blips]", "missing custom/blips/blips.json: no blips");
    // Called even without a text, so that the catalogue counts as loaded; the atlas is then not
    // read at all.
    load(text ? *text : std::string_view{}, text ? load_art(layout::BLIP_ATLAS) : nullptr);
}

void BlipCatalogue::load(std::string_view json_text, TextureRef atlas_tex) {
    // Set before parsing, so a failed load also counts and ensure does not repeat it.
    loaded_ = true;
    list.clear();
    cats.clear();
    cell = 64;
    cols = 8;
    atlas = std::move(atlas_tex);
    if (json_text.empty()) return;
    const Json doc = parse_json(json_text);
    if (!doc.is_object()) {
        log_line("[blips]", "blips.json is not a JSON object: no blips");
        return;
    }
    // At least 1, because icon_uv divides by the column count.
    cell = int(std::max<int64_t>(1, json_int(doc, "cell", 64)));
    cols = int(std::max<int64_t>(1, json_int(doc, "cols", 8)));
    const Json& c = json_at(doc, "cats");
    // A malformed entry still adds a default category: blips refer to categories by index, and
    // skipping one would shift all that follow.
    if (c.is_array())
        for (const Json& e : c)
            cats.push_back({e.is_object() ? int(json_int(e, "prio", 1)) : 1,
                            e.is_object() ? json_str(e, "label") : std::string{}});
    const Json& b = json_at(doc, "blips");
    if (!b.is_array()) return;
    int skipped = 0;
    // Position, category and name must be valid or the entry is dropped; a bad size only becomes
    // 0. The length is tested before any element is read.
    for (const Json& e : b) {
        // [x, y, size, category, name]
        if (!e.is_array() || e.size() < 5 || !finite_number(e[0]) || !finite_number(e[1]) ||
            !e[3].is_number_integer() || !e[4].is_string() || e[3].get<int64_t>() < 0 ||
            e[3].get<int64_t>() > 1 << 20) {
            ++skipped;
            continue;
        }
        list.push_back({glm::vec2(e[0].get<float>(), e[1].get<float>()), e[3].get<int>(),
                        e[4].get<std::string>(), finite_number(e[2]) ? e[2].get<float>() : 0.0f});
    }
    if (skipped) logf("[blips]", "{} malformed blip entries skipped", skipped);
}

int BlipCatalogue::priority(int category) const {
    if (category < 0 || size_t(category) >= cats.size()) return 1;
    return cats[size_t(category)].prio;
}

// With cell 64 and 8 columns, category 10 is column 2, row 1, so pixel (128, 64); in a 512 x 512
// atlas that gives {0.25, 0.125, 0.125, 0.125}.
Rect2 BlipCatalogue::icon_uv(int category) const {
    if (!atlas || atlas->width() <= 0 || atlas->height() <= 0) return {0, 0, 0, 0};
    const float w = float(atlas->width()), h = float(atlas->height());
    const float x = float((category % cols) * cell), y = float((category / cols) * cell);
    return {x / w, y / h, float(cell) / w, float(cell) / h};
}

void BlipCatalogue::draw(Canvas& c, int category, glm::vec2 center, float size) const {
    if (!atlas || category < 0) return;
    c.draw_texture_rect(atlas, Rect2(center - glm::vec2(size * 0.5f), glm::vec2(size)), COLOR_WHITE,
                        icon_uv(category));
}

}  // namespace vel
