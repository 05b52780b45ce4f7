/*
 * Chooses the quality level by fixed rules, kept apart from the device queries so that they can be
 * run with given values.
 */
#include "game/core/game_options.h"

#include "engine/os/device.h"

namespace vel {

std::string choose_quality(const GameOptions& options, bool mobile, double physical_memory) {
    if (options.quality == "low" || options.quality == "high" || options.quality == "phone")
        return options.quality;
    // Unknown memory (0) skips this test, so such a phone gets "low", while a desktop with unknown
    // memory gets "high".
    if (mobile && physical_memory > 0 && physical_memory <= PHONE_MEMORY_BYTES) return "phone";
    if (mobile) return "low";
    if (physical_memory > 0 && physical_memory < 6.5 * 1024.0 * 1024.0 * 1024.0) return "low";
    return "high";
}

std::string choose_quality(const GameOptions& options) {
    return choose_quality(options, os::is_mobile(), double(os::physical_memory()));
}

}  // namespace vel
