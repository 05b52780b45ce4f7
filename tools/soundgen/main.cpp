// velmora-soundgen: writes the demo's sounds and their table into a folder (see soundgen.h).
#include <cstdio>

#include "engine/core/flags.h"
#include "tools/soundgen/soundgen.h"

// The result has three outcomes, tested in order: an error goes to stderr with status 1, a skipped
// run says so, and otherwise the written files are counted. The error comes first because generate
// can list written files and still fail, for example on the stamp.
int main(int argc, char** argv) {
    vel::soundgen::Options o;
    vel::Flags flags("velmora-soundgen", "synthesises the demo's sounds as Ogg Vorbis");
    flags.text("--out", &o.out, "DIR", "the sounds folder of the asset tree").required();
    flags.integer("--seed", &o.seed, "N", "the seed every sound is made from (1)");
    flags.toggle("--cached", &o.cached, "do nothing when DIR already holds this seed and version");
    if (auto rc = flags.parse(argc, argv)) return *rc;
    const vel::soundgen::Result r = vel::soundgen::generate(o);
    if (!r.error.empty()) {
        std::fprintf(stderr, "[soundgen] error: %s\n", r.error.c_str());
        return 1;
    }
    if (r.skipped)
        std::printf("[soundgen] %s is up to date\n", o.out.c_str());
    else
        std::printf("[soundgen] wrote %zu files\n", r.written.size());
    return 0;
}
