// velmora-chargen: writes the demo characters under an asset root, or checks a written tree.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/flags.h"
#include "engine/core/log.h"
#include "tools/chargen/chargen.h"

// Parses the flags, then either checks a tree or writes one. Past the flags, exit code 0 means
// success in both modes and 1 means problems were found or writing failed.
int main(int argc, char** argv) {
    vel::chargen::Options opt;
    std::string check;
    vel::Flags flags("velmora-chargen",
                     "writes the demo characters, motion capture and character data");
    flags.text("--out", &opt.out, "ASSET_ROOT", "asset root to write the characters into");
    flags.text("--check", &check, "ASSET_ROOT", "check a written tree instead of writing one");
    flags.integer("--seed", &opt.seed, "N", "varies the texture noise (1)");
    flags.toggle("--reduced", &opt.reduced, "fewer variants and smaller textures (tests)");
    // A value from parse ends the program at once with that exit code.
    if (auto rc = flags.parse(argc, argv)) return *rc;
    // Equal means both empty or both set, so exactly one of the two gets through.
    if (opt.out.empty() == check.empty()) return flags.fail("give either --out or --check");

    if (!check.empty()) {
        auto problems = vel::chargen::check_assets(check);
        // Log the whole list before failing, so one run shows every problem found.
        for (const auto& p : problems)
            vel::warnf("chargen check: {}", p);
        if (!problems.empty()) {
            vel::warnf("chargen check: {} problem(s) in {}", problems.size(), check);
            return 1;
        }
        std::printf("[chargen] %s is consistent\n", check.c_str());
        return 0;
    }
    // Failure comes back as text; an empty string is success.
    std::string err = vel::chargen::generate(opt);
    if (!err.empty()) {
        vel::warnf("velmora-chargen: {}", err);
        return 1;
    }
    vel::logf("[chargen]", "wrote characters to {} (seed {})", opt.out, opt.seed);
    return 0;
}
