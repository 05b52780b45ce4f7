// Scaffolding until the houses part lands.
#include "game/systems/houses.h"

namespace vel {

Houses::Houses(PanelHost& host) : host_(host) {}
void Houses::setup(const Json&) {}
bool Houses::scan() {
    return false;
}
bool Houses::add_buttons(HBoxContainer&) {
    return false;
}
void Houses::refresh_labels() {}
std::string Houses::label_text(int) const {
    return {};
}
void Houses::fill_vault(VBoxContainer&) {}
void Houses::fill_chest(VBoxContainer&) {}
std::pair<int64_t, int64_t> Houses::cell_of(double, double) {
    return {0, 0};
}
Label3D* Houses::label(int) const {
    return nullptr;
}

}  // namespace vel
