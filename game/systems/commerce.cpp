// Scaffolding until the commerce part lands.
#include "game/systems/commerce.h"

namespace vel::commerce {

glm::vec3 paint_color(const Json&, int64_t) {
    return {0.08f, 0.32f, 0.62f};
}
void fill_shop(PanelHost&, VBoxContainer&) {}
void fill_bank(PanelHost&, VBoxContainer&) {}
void fill_garage(PanelHost&, VBoxContainer&) {}
void fill_dealer(PanelHost&, VBoxContainer&) {}
void fill_paint(PanelHost&, VBoxContainer&) {}
void vehicle_out(PanelHost&, int64_t) {}
void vehicle_in(PanelHost&, int64_t) {}

}  // namespace vel::commerce
