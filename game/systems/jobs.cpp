// Scaffolding until the jobs part lands.
#include "game/systems/jobs.h"

#include "engine/ui/button.h"

namespace vel {

Jobs::Jobs(PanelHost& host) : host_(host) {}
void Jobs::setup() {}
void Jobs::set_run(const Json&) {}
void Jobs::work_vehicle(bool) {}
void Jobs::checkpoint(double) {}
std::unique_ptr<Button> Jobs::spot_button(const std::string&) const {
    return nullptr;
}
std::string Jobs::marker_title(const std::string&) const {
    return "Emprego";
}

}  // namespace vel
