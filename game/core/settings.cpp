/*
 * Nothing is cached here: every getter goes to the settings file through load() and every setter
 * goes through write(), so a value that was saved is seen by the very next read and each call
 * costs file work.
 */
#include "game/core/settings.h"

#include "engine/os/device.h"
#include "engine/os/paths.h"
#include "engine/os/settings_file.h"

namespace vel::settings {
namespace {

os::SettingsFile load() {
    return os::SettingsFile::load(path());
}

// The callback moves value into the file object, so it is good for one call only.
bool write(std::string_view section, std::string_view key, os::SettingValue value) {
    return os::SettingsFile::update(
        path(), [&](os::SettingsFile& f) { return f.set(section, key, std::move(value)); });
}

}  // namespace

std::string path() {
    return os::user_path("settings.cfg");
}

bool performance() {
    // The device decides only while the key is unset; a stored choice wins.
    return load().get_bool("graphics", "performance", os::is_mobile());
}
bool set_performance(bool on) {
    return write("graphics", "performance", on);
}

int64_t launcher_server() {
    return load().get_int("launcher", "server", 0);
}
bool set_launcher_server(int64_t index) {
    return write("launcher", "server", index);
}

std::string player_name() {
    return load().get_text("player", "name", "");
}
bool set_player_name(std::string_view name) {
    return write("player", "name", std::string(name));
}

namespace {
bool known_channel(std::string_view c) {
    return c == "master" || c == "effects" || c == "ambience" || c == "music";
}
}  // namespace

double volume(std::string_view channel) {
    if (!known_channel(channel)) return 0.0;
    const double v = load().get_real("audio", channel, channel == "music" ? 0.5 : 0.8);
    // Written so that a stored NaN fails both tests and reads as 0; 1.7 reads as 1 and -0.2 as 0.
    return v >= 0.0 && v <= 1.0 ? v : (v > 1.0 ? 1.0 : 0.0);
}
bool set_volume(std::string_view channel, double value) {
    if (!known_channel(channel)) return false;
    return write("audio", channel, value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value);
}

}  // namespace vel::settings
