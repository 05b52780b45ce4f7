/*
 * Renders the whole sound set into a folder and describes it in a JSON table. For each variant of
 * each spec, samples are synthesised, encoded and written, and the file name is gathered for that
 * sound's table entry. The table follows once all sounds exist, and a small stamp file comes last
 * to mark the folder as complete. A cached run compares that stamp with the current seed and
 * generator version and returns early on a match.
 */
#include "tools/soundgen/soundgen.h"

#include <fmt/format.h>

#include "engine/core/json.h"
#include "engine/os/files.h"
#include "game/world/asset_layout.h"

namespace vel::soundgen {
namespace {

constexpr const char* STAMP = ".soundgen-stamp";

// Compared byte for byte with the file on disk, so a change of seed or generator version makes the
// folder count as out of date.
std::string stamp_text(const Options& o) {
    return fmt::format("seed={} version={}\n", o.seed, GENERATOR_VERSION);
}

// Variants count from 0 in code and from 1 in names: variant 0 of a sound with three becomes
// "step_sand_1.ogg", while a single one is just "horn.ogg".
std::string file_name(const SoundSpec& s, int variant) {
    return s.variants > 1 ? fmt::format("{}_{}.ogg", s.name, variant + 1) : s.name + ".ogg";
}

}  // namespace

Result generate(const Options& o) {
    Result r;
    if (o.out.empty()) {
        r.error = "no output folder";
        return r;
    }
    const std::string stamp_path = o.out + "/" + STAMP;
    if (o.cached) {
        auto old = os::read_file(stamp_path, 4096);
        if (old && *old == stamp_text(o) &&
            os::read_file(o.out + "/" + layout::SOUND_TABLE_NAME, 1 << 20)) {
            r.skipped = true;
            return r;
        }
    }
    if (!os::make_dirs(o.out)) {
        r.error = "cannot create " + o.out;
        return r;
    }
    // The old stamp goes before anything is overwritten, so a run that stops halfway cannot pass
    // for complete on the next cached run.
    os::remove_file(stamp_path);
    Json table = Json::object();
    table["version"] = TABLE_VERSION;
    table["seed"] = o.seed;
    Json sounds = Json::object();
    uint64_t serial = o.seed;
    for (const SoundSpec& s : sound_set()) {
        Json files = Json::array();
        for (int v = 0; v < s.variants; v++) {
            const Buffer pcm = synthesise(s, v, o.seed);
            // The serial grows with each file, giving every stream its own number: seed 1 yields
            // 2, 3, 4 and so on in set order.
            const std::string ogg = encode_vorbis(pcm, s.channels, RATE, ++serial);
            const std::string name = file_name(s, v);
            if (ogg.empty() || !os::write_file(o.out + "/" + name, ogg)) {
                r.error = "cannot write " + o.out + "/" + name;
                return r;
            }
            r.written.push_back(name);
            files.push_back(name);
        }
        Json e = Json::object();
        e["files"] = files;
        e["bus"] = s.bus;
        e["priority"] = s.priority;
        e["gain"] = s.gain;
        e["stream"] = s.stream;
        e["loop"] = s.loop;
        e["ref_distance"] = s.ref_distance;
        e["max_distance"] = s.max_distance;
        if (s.rpm) e["rpm"] = s.rpm;
        sounds[s.name] = e;
    }
    table["sounds"] = sounds;
    if (!os::write_file(o.out + "/" + layout::SOUND_TABLE_NAME, json_dump(table, 1) + "\n")) {
        r.error = "cannot write " + o.out + "/" + layout::SOUND_TABLE_NAME;
        return r;
    }
    r.written.push_back(layout::SOUND_TABLE_NAME);
    // Without the stamp the next --cached run only makes the same files again.
    if (!os::write_file(stamp_path, stamp_text(o))) r.error = "cannot write " + stamp_path;
    return r;
}

}  // namespace vel::soundgen
