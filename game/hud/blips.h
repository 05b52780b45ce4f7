#pragma once
// The blip catalogue: the map's points of interest from "custom/blips/blips.json" and their
// category icons from "custom/blips/atlas.png" (category c is the cell x cell square at column
// c mod cols, row c div cols). One per process, loaded by the first ensure(); a failed load is
// not tried again. Without the JSON the catalogue is empty; without the atlas the blips stay
// (the map screen still offers them to taps) but no icon is drawn. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/canvas.h"

namespace vel {

struct Blip {
    glm::vec2 position{0};  // map coordinates
    int category = 0;
    std::string name;
    float size = 0;  // stored as given, unused
};

struct BlipCategory {
    int prio = 1;
    std::string label;
};

class BlipCatalogue {
  public:
    static BlipCatalogue& get();

    // Loads from the asset root on the first call.
    void ensure();
    // Loads from a JSON text and an atlas (either may be empty); replaces what was there.
    void load(std::string_view json_text, TextureRef atlas);
    bool loaded() const { return loaded_; }

    std::vector<Blip> list;
    std::vector<BlipCategory> cats;
    TextureRef atlas;
    int cell = 64;
    int cols = 8;

    // The category's "prio"; 1 beyond the list.
    int priority(int category) const;
    // The category's icon as a size x size square centred on the point; nothing without atlas.
    void draw(Canvas& c, int category, glm::vec2 center, float size) const;
    // The atlas rectangle of the category in 0..1 texture coordinates.
    Rect2 icon_uv(int category) const;

  private:
    bool loaded_ = false;
};

}  // namespace vel
