/*
 * Maps a wheel position to its art name; the modulo keeps out-of-range values inside the table.
 */
#include "game/player/weapons.h"

namespace vel {

std::string_view slot_name(Slot s) {
    static constexpr std::string_view NAMES[SLOT_COUNT] = {"top",    "tr", "right", "br",
                                                           "bottom", "bl", "left",  "tl"};
    return NAMES[size_t(s) % SLOT_COUNT];
}

}  // namespace vel
