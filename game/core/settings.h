#pragma once
// Every key of the game's settings file, "settings.cfg" in the per-user data directory. All
// readers and writers go through here: a writer loads the whole file (missing counts as empty;
// broken lines are skipped, and the file as it was is kept as settings.cfg.broken), sets its
// one key and saves the whole file; a reader loads the file and asks for its one key with the
// key's default. A setter answers false when the file could not be saved. Main thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace vel::settings {

std::string path();

// "graphics"/"performance": performance mode; default true on mobile devices, else false.
bool performance();
[[nodiscard]] bool set_performance(bool on);

// "launcher"/"server": index into the server list; default 0 (the caller clamps it).
int64_t launcher_server();
[[nodiscard]] bool set_launcher_server(int64_t index);

// "player"/"name": the roleplay name typed in the launcher; default empty.
std::string player_name();
[[nodiscard]] bool set_player_name(std::string_view name);

// "audio"/<channel>: the volume of one sound channel in [0, 1] ("master", "effects",
// "ambience", "music"); default 0.8, music 0.5. Stored values outside [0, 1] are clamped, an
// unknown channel reads 0.
double volume(std::string_view channel);
bool set_volume(std::string_view channel, double value);

}  // namespace vel::settings
