// Scaffolding until the phone part lands.
#include "game/systems/phone.h"

namespace vel {

Phone::Phone(PanelHost& host) : host_(host) {}
Control* Phone::build_phone(Control&) {
    return nullptr;
}
void Phone::fill_backpack(VBoxContainer&) {}
void Phone::fill_documents(VBoxContainer&) {}
void Phone::fill_status(VBoxContainer&) {}
void Phone::fill_config(VBoxContainer&) {}
void Phone::fill_faction(VBoxContainer&) {}
void Phone::fill_messages(VBoxContainer&) {}
void Phone::fill_twitter(VBoxContainer&) {}
void Phone::fill_mdt(VBoxContainer&) {}
void Phone::fill_help(VBoxContainer&) {}
bool Phone::is_police() const {
    return false;
}
uint16_t Phone::nearest_other() const {
    return 0;
}

}  // namespace vel
