#pragma once
// The options the client was started with, parsed once from the command line by the program
// and handed to whoever acts on them (the game root, the launcher, the world streamer, the
// player). A default value is a plain run: no development run, quality chosen by the device.
#include <optional>
#include <string>
#include <vector>

namespace vel {

struct GameOptions {
    bool shot = false;               // the screenshot series, then quit
    bool test = false;               // the "[test]" line every 3 s; keyboard and mouse ignored
    bool phone = false;              // the phone layout on a desktop (touch controls)
    bool no_vis_range = false;       // no per-group visibility ranges
    std::string quality;             // "low", "high" or "phone" forced; empty: by the device
    std::optional<float> hd;         // detailed-cell distance in metres, replacing the preset's
    std::vector<std::string> views;  // each camera view list given, in order
    bool launcher_shot = false;      // capture the launcher's screens, then quit
    bool download_test = false;      // download the packs in the launcher, then quit
    std::optional<std::string> cdn;  // the launcher's content server for this run
    bool police_locker = false;      // the police locker room opens when the world is ready

    // Keyboard and mouse are ignored and nothing waits for a person (test and shot runs).
    bool automated() const { return test || shot; }
};

// The quality level ("low", "high" or "phone"): the forced one, else "phone" on phones with
// known memory up to PHONE_MEMORY_BYTES, "low" on other phones and on machines with less than
// 6.5 GiB of memory (0: unknown memory, which counts as enough), "high" elsewhere.
inline constexpr double PHONE_MEMORY_BYTES = 3.5 * 1024.0 * 1024.0 * 1024.0;
std::string choose_quality(const GameOptions& options, bool mobile, double physical_memory);
// The same for this device.
std::string choose_quality(const GameOptions& options);

}  // namespace vel
