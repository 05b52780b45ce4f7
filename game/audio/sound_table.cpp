/*
 * Turns the JSON text of the sound table into SoundEntry records keyed by sound name.
 * load_sound_table reads the text and hands it to parse_sound_table, which first checks the
 * document as a whole and then each entry on its own. A fault in the whole document returns
 * nullopt and fills *error when that pointer is not null; a fault in one entry costs that entry
 * alone. On success *error is left untouched.
 */
#include "game/audio/sound_table.h"

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/os/files.h"
#include "game/world/asset_layout.h"

namespace vel {
namespace {

std::optional<audio::Bus> bus_of(const std::string& s) {
    if (s == "effects") return audio::Bus::Effects;
    if (s == "ambience") return audio::Bus::Ambience;
    if (s == "music") return audio::Bus::Music;
    if (s == "ui") return audio::Bus::Ui;
    return std::nullopt;
}

std::optional<audio::VoicePriority> priority_of(const std::string& s) {
    if (s == "low") return audio::VoicePriority::Low;
    if (s == "normal") return audio::VoicePriority::Normal;
    if (s == "high") return audio::VoicePriority::High;
    if (s == "critical") return audio::VoicePriority::Critical;
    return std::nullopt;
}

// A plain file name: no folders, no parent references, nothing hidden.
bool plain_name(const std::string& f) {
    // The test for a leading dot covers "." and ".." as well as hidden files. A name may have up
    // to 127 bytes, and an embedded null is refused because a C path would end there.
    return !f.empty() && f.size() < 128 && f[0] != '.' && f.find('/') == std::string::npos &&
           f.find('\\') == std::string::npos && f.find('\0') == std::string::npos;
}

}  // namespace

std::optional<SoundTable> parse_sound_table(std::string_view text, const std::string& folder,
                                            std::string* error) {
    auto root = parse_json_object(text);
    if (!root) {
        if (error) *error = "sounds.json is not a JSON object";
        return std::nullopt;
    }
    if (json_int(*root, "version", 0) != 1) {
        if (error) *error = "sounds.json has an unknown version";
        return std::nullopt;
    }
    const Json& sounds = json_at(*root, "sounds");
    if (!sounds.is_object()) {
        if (error) *error = "sounds.json has no \"sounds\" object";
        return std::nullopt;
    }
    SoundTable t;
    for (auto it = sounds.begin(); it != sounds.end(); ++it) {
        const Json& e = it.value();
        SoundEntry s;
        std::string why;
        const Json& files = json_at(e, "files");
        if (files.is_array())
            for (const Json& f : files) {
                // One bad name drops the whole entry, even when the names before it were good,
                // because why is then set.
                if (!f.is_string() || !plain_name(f.get<std::string>())) {
                    why = "a file name that is not a plain name";
                    break;
                }
                s.files.push_back(folder + "/" + f.get<std::string>());
            }
        if (s.files.empty() && why.empty()) why = "no files";
        auto bus = bus_of(json_str(e, "bus", "effects"));
        auto pri = priority_of(json_str(e, "priority", "normal"));
        s.gain = float(json_real(e, "gain", 1.0));
        s.ref_distance = float(json_real(e, "ref_distance", 4.0));
        s.max_distance = float(json_real(e, "max_distance", 80.0));
        s.stream = json_bool(e, "stream", false);
        s.loop = json_bool(e, "loop", false);
        s.rpm = int(json_int(e, "rpm", 0));
        // Each check runs only while why is still empty, so the log names the first fault found.
        if (why.empty() && !bus) why = "an unknown bus";
        if (why.empty() && !pri) why = "an unknown priority";
        // Written as a negated range so that NaN, which fails every such comparison, is refused
        // too; the distances below use the same form.
        if (why.empty() && !(s.gain >= 0.0f && s.gain <= 1.0f)) why = "a gain outside 0..1";
        if (why.empty() && !(s.ref_distance > 0.0f && s.max_distance >= s.ref_distance &&
                             s.max_distance < 100000.0f))
            why = "bad distances";
        if (why.empty() && (s.rpm < 0 || s.rpm > 20000)) why = "a bad rpm";
        if (!why.empty()) {
            logf("[audio]", "sound {} skipped: {}", it.key(), why);
            continue;
        }
        // Both optionals hold a value here, since an unknown bus or priority has already set why
        // and skipped the entry.
        s.bus = *bus;
        s.priority = *pri;
        t.sounds[it.key()] = std::move(s);
    }
    return t;
}

std::optional<SoundTable> load_sound_table(const std::string& folder, std::string* error) {
    const std::string path = folder + "/" + layout::SOUND_TABLE_NAME;
    auto text = os::read_file(path, 1 << 20);
    if (!text) {
        if (error) *error = path + " is missing";
        return std::nullopt;
    }
    return parse_sound_table(*text, folder, error);
}

}  // namespace vel
