/*
 * Maps each kind of ground to the name of its step sound.
 */
#include "game/audio/footsteps.h"

namespace vel {

std::string step_sound(Ground g) {
    switch (g) {
        case Ground::Asphalt:
            return "step_asphalt";
        case Ground::Pavement:
            return "step_pavement";
        case Ground::Grass:
            return "step_grass";
        case Ground::Sand:
            return "step_sand";
        case Ground::Water:
            return "step_water";
    }
    // Reached only by a value outside the enum, which then sounds like asphalt.
    return "step_asphalt";
}

}  // namespace vel
