// Scaffolding until the health part lands.
#include "game/systems/health.h"

namespace vel {

Health::Health(PanelHost& host) : host_(host) {}
void Health::change_health(double) {}
void Health::set_armor(double) {}
void Health::revive() {}
void Health::teleport(const Json&) {}
void Health::set_hood(bool) {}
void Health::set_cuffed(bool) {}
void Health::countdown(double) {}
void Health::teleport_to(const Vec3d&) {}
void Health::fill_spawn(VBoxContainer&) {}
void Health::die() {}

}  // namespace vel
