#pragma once
// The game's sound table: sounds.json in the asset tree's sounds/ folder (written by
// velmora-soundgen), read once at start-up. A missing or broken table gives an error text and an
// empty table (the game then runs silent); an entry with a bad field is skipped with one log
// line, the others stay. File names must be plain names inside the sounds folder. Main thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"

namespace vel {

struct SoundEntry {
    std::vector<std::string> files;  // full paths, one per variant
    audio::Bus bus = audio::Bus::Effects;
    audio::VoicePriority priority = audio::VoicePriority::Normal;
    float gain = 1.0f;
    bool stream = false, loop = false;
    float ref_distance = 4.0f, max_distance = 80.0f;
    int rpm = 0;  // engine loops: the rpm it was recorded at

    // How a voice of this sound plays: its bus, priority, gain, looping and distances.
    audio::PlayParams play_params() const {
        audio::PlayParams p;
        p.bus = bus;
        p.priority = priority;
        p.gain = gain;
        p.loop = loop;
        p.ref_distance = ref_distance;
        p.max_distance = max_distance;
        return p;
    }
};

struct SoundTable {
    std::map<std::string, SoundEntry> sounds;
    const SoundEntry* find(const std::string& name) const {
        auto it = sounds.find(name);
        return it == sounds.end() ? nullptr : &it->second;
    }
};

// Parses the table text; folder is prepended to every file name. *error on failure.
std::optional<SoundTable> parse_sound_table(std::string_view text, const std::string& folder,
                                            std::string* error);
// Reads <folder>/sounds.json.
std::optional<SoundTable> load_sound_table(const std::string& folder, std::string* error);

}  // namespace vel
